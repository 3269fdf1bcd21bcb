// The core's faults as the emulator reports them: what happened, where, the fault status bits
// and the exception the chip raises, handed to the exception engine (exception_engine.hpp),
// which enters them once the emulator has stopped. An exception return shows up here too, as
// a fetch abort at EXC_RETURN.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chip/board_memory.hpp"
#include "chip/cortex/scb.hpp"
#include "cpu/cpu.hpp"
#include "cpu/exception_engine.hpp"
#include "cpu/store_site.hpp"
#include "run/run_state.hpp"
#include "vkit/elf_image.hpp"

namespace vkit {

class FaultReporter {
 public:
  FaultReporter(RunState& run, Cpu& cpu, const BoardMemory& memory, Scb& scb, ExceptionEngine& engine)
      : run_(run), cpu_(cpu), memory_(memory), scb_(scb), engine_(engine) {}

  // The fault `exception` at `pc`, with its CFSR bits (and the faulting address where they
  // make it valid); `return_pc` 0 means `pc`.
  void fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason = StopReason::Fault,
             uint32_t cfsr = 0, uint32_t address = 0, uint32_t return_pc = 0) {
    engine_.fault(what, exception, pc, reason, cfsr, address, return_pc);
  }
  RunState& run() { return run_; }
  // The instruction of the running block that made a refused access (run/refused_access.cpp);
  // without it, or when none is found, the fault is taken at the emulator's PC.
  std::function<std::optional<StoreSite>(uint32_t target, uint32_t size, Access kind)> locate;
  // An access refused at the address that a usage check sent there (usage_faults.hpp): its fault
  // is the one already raised.
  std::function<bool(uint32_t address)> diverted;

  // From the CPU emulator's hooks.
  bool hook_unmapped(int type, uint64_t address, int size, int64_t value);
  void hook_interrupt(uint32_t intno);
  void hook_flash_read(uint64_t address, int size);
  bool hook_protected(int type, uint64_t address, int size);

 private:
  RunState& run_;
  Cpu& cpu_;
  const BoardMemory& memory_;
  Scb& scb_;
  ExceptionEngine& engine_;
};

}  // namespace vkit
