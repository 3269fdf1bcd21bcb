// The core's faults and exceptions as stop reports: what happened, where, and which handler the
// chip would enter (configurable faults escalate to HardFault unless SHCSR enables them).
#pragma once

#include <cstdint>
#include <string>

#include "chip/board_memory.hpp"
#include "chip/cortex/scb.hpp"
#include "cpu/cpu.hpp"
#include "run/run_state.hpp"
#include "vkit/elf_image.hpp"

namespace vkit {

class FaultReporter {
 public:
  FaultReporter(RunState& run, Cpu& cpu, const BoardMemory& memory, const Scb& scb, const ElfImage& image)
      : run_(run), cpu_(cpu), memory_(memory), scb_(scb), image_(image) {}

  // Stops the run with `what`, where, and the handler exception `exception` would enter.
  void fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason = StopReason::Fault);
  RunState& run() { return run_; }

  // From the CPU emulator's hooks.
  bool hook_unmapped(int type, uint64_t address, int size, int64_t value);
  void hook_interrupt(uint32_t intno);
  void hook_flash_read(uint64_t address, int size);
  bool hook_protected(int type, uint64_t address, int size);

 private:
  std::string handler_name(unsigned exception) const;

  RunState& run_;
  Cpu& cpu_;
  const BoardMemory& memory_;
  const Scb& scb_;
  const ElfImage& image_;
};

}  // namespace vkit
