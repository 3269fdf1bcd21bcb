// The usage faults the emulator does not raise (usage_checks.hpp decodes them). A block's first
// run decodes it; instructions to check get a code hook of their own (with CCR.UNALIGN_TRP set,
// every instruction gets one hook), and a block that needs new hooks is translated again before
// it runs; code a debugger writes is decoded again. A change of CCR's trap bits takes effect at
// the next block; a trap turned on in the middle of a block that holds what it checks ends that
// block after the store (run/ccr_write.cpp), or, when the store is conditional (the emulator
// cannot stop there), finds what follows it hooked since the block was decoded.
//
// Inside an IT block the emulator runs on to the block's end whatever a hook asks: a trapped load
// or store there is sent to unmapped memory instead, which the emulator refuses at once, before
// the instruction writes anything; its registers are then put back and the fault is taken at it
// with its ITSTATE. A divide inside an IT block, which has no access to send, is an exit of the
// emulator's instead (it stops before it, ITSTATE kept): it traps from there, or is done here
// and the run goes on after it (it_block_traps.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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
  // The block running now is charged only up to the instruction at the address (it faults there).
  std::function<void(uint32_t)> charge_to;

  // ---- IT blocks (it_block_traps.cpp) ----
  // The emulator refused an access at `address`: true when it is a trapped load or store sent
  // there (its fault is raised already).
  bool take_diverted(uint32_t address);
  // After each emulator run: the registers and ITSTATE of a trapped load or store sent there put
  // back as the fault stacks them.
  void run_ended();
  // Before each emulator run that ends at `until`: the divides inside IT blocks made its exits too.
  void prepare_run(uint32_t until);
  bool is_exit(uint32_t pc) const { return !exits_.empty() && exits_.count(pc) != 0; }
  // The emulator stopped before the divide at `pc` inside an IT block: true when it traps (the
  // fault is raised there); otherwise it is done here, ITSTATE moves on, and the PC is after it.
  bool run_divide(uint32_t pc);

 private:
  struct Checked;
  // A trapped load or store inside an IT block, its base moved so that it reaches unmapped memory.
  void divert(const Checked& c, const std::array<uint32_t, 16>& r, uint32_t address);
  void skip_rest_of_block(uint8_t itstate);                    // after a store refused at ITSTATE `itstate`
  std::array<uint32_t, 16> registers(uint32_t address) const;  // r[15]: the address + 4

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
    uint8_t itstate;    // ITSTATE at the instruction, 0 outside an IT block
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
  struct Diverted {
    bool active = false;
    uint8_t base = 0, itstate = 0;
    uint32_t value = 0;  // the base register's own value
    uint32_t xpsr = 0;   // the flags before the instruction
    int8_t status = -1;  // a store-exclusive's status register
    uint32_t status_value = 0;
  };
  Diverted diverted_;
  std::set<uint32_t> exits_;  // the divides inside IT blocks
  bool exits_changed_ = false, exits_on_ = false;
  uint32_t exits_until_ = 0;
};

}  // namespace vkit
