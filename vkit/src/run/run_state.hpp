// What every part of the board shares about the run going on: its stop request (the first one
// of a run wins and becomes its report), where the core is, and the cycle from which the block
// hook looks at the run again. Hooks stop a run through here; none may let an exception cross
// the emulator, so what one throws is kept here and rethrown after the run.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "cpu/cpu.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/stop.hpp"

namespace vkit {

class RunState {
 public:
  RunState(Cpu& cpu, const ElfImage& image) : cpu_(cpu), image_(image) {}

  // Ends the run as soon as the emulator can stop; the first request of a run wins and is
  // what the run reports. Safe to call from any hook.
  void stop(StopReason reason, const std::string& message, uint32_t pc);
  bool stopping() const { return report.reason != StopReason::None; }
  // "at PC 0x08000123 in main"
  std::string where(uint32_t pc) const;
  uint32_t pc() const { return native_registers ? native_registers[15] : cpu_.pc(); }
  // r0..r14 by number.
  uint32_t reg(unsigned n) const {
    if (native_registers) return native_registers[n];
    return cpu_.core_reg(n);
  }
  // An exception escaped a hook or a callback it called: the run stops at once with a HostError
  // report, and the exception is rethrown after it.
  void hook_failed(std::exception_ptr error) noexcept;

  StopReport report;              // of the run going on
  uint64_t deadline = 0;          // the block hook looks at the run's state again from this cycle on
  uint32_t block_pc = 0;          // start of the block running now
  std::string stuck;              // a poll that can never see a change, for the stop message
  std::exception_ptr host_error;  // what a hook threw, rethrown after the run
  // While the run loop runs code itself (native_run.cpp): r0..r15 as it keeps them, PC the
  // instruction running.
  const uint32_t* native_registers = nullptr;

 private:
  Cpu& cpu_;
  const ElfImage& image_;
};

}  // namespace vkit
