// The usage faults the emulator does not raise (usage_checks.hpp decodes them). A block's first
// run decodes it; instructions to check get a code hook of their own (with CCR.UNALIGN_TRP set,
// every instruction gets one hook), and a block that needs new hooks is translated again before
// it runs; code a debugger writes is decoded again. A change of CCR's trap bits takes effect at
// the next block; a trap turned on in the middle of a block that holds what it checks ends that
// block after the store (run/ccr_write.cpp), or, when the store is conditional (the emulator
// cannot stop there), finds what follows it hooked since the block was decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "chip/board_memory.hpp"
#include "chip/memory_map.hpp"
#include "chip/cortex/scb.hpp"
#include "cpu/cpu.hpp"
#include "cpu/faults.hpp"
#include "cpu/usage_checks.hpp"

namespace vkit {

class UsageFaults {
 public:
  UsageFaults(Cpu& cpu, const BoardMemory& memory, const Scb& scb, FaultReporter& faults)
      : cpu_(cpu), memory_(memory), scb_(scb), faults_(faults) {}

  // On a new CPU: no hooks, nothing scanned.
  void reset();
  // True when the block must be translated again (it got new hooks). A block of flash scanned
  // before (every block but the first time) is answered inline.
  bool scan_block(uint32_t address, uint32_t size) {
    const uint32_t off = address - memory_map::kFlashBase;
    if (scanned_ && off < memory_map::kFlashSize && scanned_[off / 2] >= size) return false;
    return scan_new_block(address, size);
  }
  // A debugger rewrote `n` bytes of code at `address` (flash, its alias or SRAM): the blocks
  // holding them are decoded again when they next run, and the checks of the old instructions
  // there are dropped (their hooks stay, with nothing to check until a new decoding).
  void forget_code(uint32_t address, uint32_t n);
  // CCR's trap bits changed since the last block: apply_changes() before the next one, and
  // translate every block again.
  bool changed() const { return changed_; }
  void ccr_traps_changed() { changed_ = true; }
  void apply_changes();
  bool hooks_in_place() const { return hooks_; }

  void hook_code(uint32_t address);  // an instruction with usage checks is about to run
  RunState& run() { return faults_.run(); }

 private:
  bool scan_new_block(uint32_t address, uint32_t size);
  uint16_t* scanned_entry(uint32_t address);
  void forget_scans();

  Cpu& cpu_;
  const BoardMemory& memory_;
  const Scb& scb_;
  FaultReporter& faults_;
  struct Checked {
    usage::Decoded decoded;
    uint8_t condition;  // of an IT block, 14 outside one
    bool hooked;        // has its own code hook
  };
  std::unordered_map<uint32_t, Checked> checked_;  // by instruction address
  // By halfword of flash, alias and SRAM: the size of the block scanned from there. Allocated at
  // the first scan and cleared with memset (an element loop costs much in instrumented builds).
  std::unique_ptr<uint16_t[]> scanned_;
  bool changed_ = false;            // CCR's trap bits changed: scan again
  bool trap_every_access_ = false;  // CCR.UNALIGN_TRP: the hook on every instruction is on
  size_t every_instruction_ = 0;    // that hook (the emulator's uc_hook)
  bool hooks_ = false;              // code hooks for usage checks are in place
};

}  // namespace vkit
