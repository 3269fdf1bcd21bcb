// Debugging the running image, as the chip's debug unit allows it: breakpoints on code,
// watchpoints on data (SRAM and peripheral registers), and a debugger's view of registers and
// memory.
//
// A breakpoint stops a run before the instruction at its address runs (StopReason::Breakpoint);
// a run that starts on one runs that instruction first. A watchpoint stops a run after the
// instruction that read or wrote [address, address + length), before the next one
// (StopReason::Watchpoint, hit()), as the chip's data watchpoints do. A stop inside a translated
// block counts that block's instructions again when the run resumes: a few cycles a stop, while
// debugging only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "chip/bus.hpp"
#include "chip/chip.hpp"
#include "cpu/cpu.hpp"
#include "cpu/usage_faults.hpp"
#include "debug/debug_target.hpp"
#include "run/run_state.hpp"

namespace vkit {

class DebugUnit {
 public:
  DebugUnit(Cpu& cpu, Chip& chip, Bus& bus, RunState& run, const UsageFaults& usage)
      : cpu_(cpu), chip_(chip), bus_(bus), run_(run), usage_(usage) {}

  void add_breakpoint(uint32_t address);
  void remove_breakpoint(uint32_t address);
  bool has_breakpoint(uint32_t address) const { return breakpoints_.count(address) != 0; }
  // A breakpoint or a watchpoint is set: the run's every instruction may matter.
  bool armed() const { return !breakpoints_.empty() || !watches_.empty(); }
  void add_watchpoint(WatchKind kind, uint32_t address, uint32_t length);
  void remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length);
  struct WatchHit {
    WatchKind kind = WatchKind::Write;  // of the watchpoint hit
    uint32_t address = 0;               // the first watched byte the access touched
    uint32_t pc = 0;                    // the instruction that made the access
    bool write = false;
  };
  const WatchHit& hit() const { return hit_; }
  // Registers as a debugger numbers them: r0-r15, then xPSR, MSP, PSP, PRIMASK, BASEPRI,
  // FAULTMASK, CONTROL (DebugTarget).
  uint32_t read_register(unsigned n) const;
  void write_register(unsigned n, uint32_t value);
  // A debugger's write: flash (its translated code dropped), SRAM, or peripheral registers as
  // bus writes. False where nothing answers.
  bool write(uint32_t address, const uint8_t* in, size_t n);

  // The run loop's side.
  void install_hooks();  // on a new CPU
  // A run starts at `begin`: a breakpoint there lets it pass once.
  void run_starts(uint32_t begin) {
    pass_ = begin & ~1u;
    first_instruction_ = true;
    watch_pending_ = false;
  }
  // A step ends before the block at `address`: the access its instruction made, if watched,
  // stops it as a watchpoint.
  void step_ends(uint32_t address) {
    if (watch_pending_) hook_after_watch(address);
  }
  void drop_translations();  // after hooks change
  void settle_pc();          // after a run: the PC where its stop says

  // From the CPU emulator's hooks.
  void hook_breakpoint(uint32_t address);
  void hook_watch(bool write, uint32_t address, unsigned size);
  void hook_after_watch(uint32_t address);

 private:
  struct Watch {
    WatchKind kind;
    uint32_t address, length;
    size_t read, write;  // the emulator's hooks (0: none)
  };
  static constexpr uint32_t kNoPass = 1;  // odd: never an instruction address
  void install_watch(Watch& w);

  Cpu& cpu_;
  Chip& chip_;
  Bus& bus_;
  RunState& run_;
  const UsageFaults& usage_;
  std::map<uint32_t, size_t> breakpoints_;  // address -> the emulator's code hook
  std::vector<Watch> watches_;
  size_t every_instruction_ = 0;    // the code hook that ends a run after a watched access
  uint32_t pass_ = 0;               // the run's first PC: its breakpoint lets it pass once
  bool first_instruction_ = false;  // no instruction of the run has been hooked yet
  uint32_t instruction_ = 0;        // the instruction running, while watchpoints are set
  bool watch_pending_ = false;
  WatchHit hit_;
};

}  // namespace vkit
