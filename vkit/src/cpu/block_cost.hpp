// What a translated block of code costs in core cycles, and what the block tells about the run.
//
// The cost model is the one vkit/README.md describes ("Timing model"): the Cortex-M3's
// instruction timings and the flash wait states for the current FLASH_ACR (cycle_model.hpp), or
// one cycle per instruction when the old model is chosen. It is computed once per block and
// cached by halfword for flash (SRAM blocks are costed on each run of them); a new flash setting
// empties the cache, and a debugger's write of code forgets the blocks it touches. The board adds a block's cycles when
// the block starts, and the extra of a conditional branch ending it when the next block is not the one it falls through
// to.
//
// Flags: a block that is only a branch to itself (`b .` or `b.w .`) is the firmware stopping
// for good; with flash reads checked, a block executed from flash bytes the image did not load
// stops the run; a block holding a SEV sets the event register WFE looks at (a SEV inside an
// IT block sets it whether its condition passes or not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "chip/board_memory.hpp"
#include "cpu/cycle_model.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

class BlockCost {
 public:
  static constexpr uint16_t kSelfLoop = 0x8000, kOutsideImage = 0x4000, kSendsEvent = 0x2000, kCycleMask = 0x1FFF;
  static constexpr uint16_t kFlags = kSelfLoop | kOutsideImage | kSendsEvent;
  static constexpr size_t kEntries = memory_map::kFlashSize / 2;

  struct Entry {
    uint16_t size = 0;
    uint16_t cost = 0;         // cycles (kCycleMask bits) with the flags above; 0: not costed yet
    uint16_t taken_extra = 0;  // more when the conditional branch ending the block is taken
  };

  BlockCost(const BoardMemory& memory, bool flag_outside_image, CoreTiming timing);

  // The block at `address`: its cycles with the flags above, and its taken-branch extra.
  const Entry& of(uint32_t address, uint32_t size) {
    const uint32_t off = address - memory_map::kFlashBase;
    if (off < memory_map::kFlashSize) {
      const Entry& e = cache_[off / 2];
      if (e.size == size && e.cost != 0) return e;
    }
    return compute(address, size);
  }

  // The size of the block last costed at `address` in flash, 0 when none is.
  uint32_t known_size(uint32_t address) const {
    const uint32_t off = address - memory_map::kFlashBase;
    if (off >= memory_map::kFlashSize) return 0;
    const Entry& e = cache_[off / 2];
    return e.cost != 0 ? e.size : 0;
  }

  // The cycles of `size` bytes of code at `address` as a block of its own, not cached.
  uint32_t cycles_of(uint32_t address, uint32_t size) const;

  // Code in flash was rewritten (a debugger's write at `address`, flash or its alias): blocks
  // holding any of its `n` bytes are costed again when they next run.
  void forget(uint32_t address, uint32_t n);

  // FLASH_ACR changed: blocks from flash cost differently from now on.
  void set_flash(FlashTiming flash);
  const CycleModel& model() const { return model_; }

 private:
  const Entry& compute(uint32_t address, uint32_t size);

  const BoardMemory& memory_;
  bool flag_outside_image_;
  CycleModel model_;
  FlashTiming flash_;
  // By halfword of flash (1.5 MiB): zeroed pages from the system, so that a run touches only the
  // pages of the code it runs, and a new flash setting clears only the entries written so far.
  struct Free {
    void operator()(Entry* table) const { std::free(table); }
  };
  std::unique_ptr<Entry[], Free> cache_;
  size_t written_from_ = kEntries, written_to_ = 0;  // the entries ever written: [from, to)
  Entry uncached_;                                   // the latest block outside flash
};

}  // namespace vkit
