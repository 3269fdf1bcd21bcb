// What a translated block of Thumb code costs in core cycles, computed once from its bytes.
//
// The instructions are decoded (Capstone, Thumb-2 for the M profile) and costed by the table
// of cortex_m3_timing.hpp: loads, stores and their pipelined pairs, multiple transfers, taken
// branches with their refill, multiplies and divides, the address-dependency stall, and the
// flash wait states the prefetch buffer does not hide. What depends on the run, not on the
// bytes, is left to the caller:
//   - whether a conditional branch that ends the block was taken (taken_extra is added when
//     the next block does not start where this one falls through);
//   - the APB bridge's stall of peripheral accesses (cortex_m3::apb_stall_cycles per access).
// The old model, one cycle per instruction, is kept for comparison (CoreTiming).
#pragma once

#include <cstdint>
#include <memory>

#include "vkit/options.hpp"

namespace vkit {

// The flash interface's access control as it affects instruction fetches (FLASH_ACR).
struct FlashTiming {
  unsigned wait_states = 0;  // LATENCY
  bool prefetch = true;      // PRFTBE
  bool operator==(const FlashTiming&) const = default;
};

// A block's costs from its instructions alone.
struct BlockShape {
  uint32_t instructions = 0;
  uint32_t cycles = 0;           // at zero wait states, with a conditional branch at the end not taken
  uint32_t taken_cycles = 0;     // more when the conditional branch that ends the block is taken
  uint32_t literal_loads = 0;    // PC-relative data reads (a flash access when the code is in flash)
  uint32_t flash_lines = 0;      // 64-bit lines the instructions occupy
  bool ends_in_jump = false;     // the last instruction always writes the PC (its target is fetched anew)
  bool conditional_end = false;  // the last instruction writes the PC only when its condition holds
  bool self_loop = false;        // one branch to itself: the core stops there for good
  bool sends_event = false;      // holds a SEV: the event register is set when the block runs
};

// A block's cost for one flash setting.
struct BlockCycles {
  uint32_t cycles = 0;       // every time the block runs
  uint32_t taken_extra = 0;  // and this when it ends in a conditional branch that was taken
};

class CycleModel {
 public:
  explicit CycleModel(CoreTiming timing = CoreTiming::CortexM3);
  ~CycleModel();
  CycleModel(const CycleModel&) = delete;
  CycleModel& operator=(const CycleModel&) = delete;

  CoreTiming timing() const { return timing_; }
  // Opens the instruction decoder, loading its library, unless it is open or the one-cycle model
  // needs none. shape() opens it when it must; a board opens it once its emulator is built, so
  // that it waits for a load begun ahead (capstone_ahead.hpp) only then, and a missing library
  // stops the board's construction, not a run.
  void open() const;

  // Decodes `size` bytes of code that the core runs from `address`.
  BlockShape shape(const uint8_t* code, uint32_t address, uint32_t size) const;
  // The cost of a decoded block with the given flash setting; `from_flash` when the code
  // (and so its literal pool) lies in flash.
  BlockCycles cost(const BlockShape& shape, FlashTiming flash, bool from_flash) const;
  BlockCycles cost(const uint8_t* code, uint32_t address, uint32_t size, FlashTiming flash, bool from_flash) const {
    return cost(shape(code, address, size), flash, from_flash);
  }

 private:
  struct Decoder;
  CoreTiming timing_;
  mutable std::unique_ptr<Decoder> decoder_;
};

}  // namespace vkit
