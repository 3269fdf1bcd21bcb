// What a translated block of code costs in core cycles, and what the block tells about the run.
//
// The cost model is the one vkit/README.md describes ("Timing model"): one core cycle per
// instruction, added when the block starts. A finer model replaces count() and keeps the flags.
//
// Flags: a block that is only a branch to itself (`b .` or `b.w .`) is the firmware stopping
// for good; with flash reads checked, a block executed from
// flash bytes the image did not load stops the run. Costs of flash blocks are cached by
// halfword; SRAM blocks are costed on each run of them.
#pragma once

#include <cstdint>
#include <vector>

#include "vkit/board_memory.hpp"
#include "vkit/memory_map.hpp"

namespace vkit {

class BlockCost {
 public:
  static constexpr uint32_t kSelfLoop = 0x8000, kOutsideImage = 0x4000, kCycleMask = 0x3FFF;

  BlockCost(const BoardMemory& memory, bool flag_outside_image)
      : memory_(memory), flag_outside_image_(flag_outside_image), cache_(memory_map::kFlashSize / 2) {}

  // Cycles of the block at `address` (kCycleMask bits) with the flags above.
  uint32_t of(uint32_t address, uint32_t size) {
    const uint32_t off = address - memory_map::kFlashBase;
    if (off < memory_map::kFlashSize) {
      const Entry& e = cache_[off / 2];
      if (e.size == size && e.cost != 0) return e.cost;
    }
    return compute(address, size);
  }

 private:
  struct Entry {
    uint16_t size = 0;
    uint16_t cost = 0;
  };
  uint32_t compute(uint32_t address, uint32_t size);
  // Core cycles of the instructions in code[0, size).
  static uint32_t count(const uint8_t* code, uint32_t size);

  const BoardMemory& memory_;
  bool flag_outside_image_;
  std::vector<Entry> cache_;
};

}  // namespace vkit
