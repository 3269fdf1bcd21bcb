#include "vkit/block_cost.hpp"

#include <algorithm>
#include <cstring>

namespace vkit {

namespace mm = memory_map;

namespace {
// The Thumb encodings of a branch to itself.
constexpr uint16_t kBranchToSelf = 0xE7FE;                                    // b .
constexpr uint16_t kWideBranchToSelf0 = 0xF7FF, kWideBranchToSelf1 = 0xBFFE;  // b.w .
}  // namespace

uint32_t BlockCost::count(const uint8_t* code, uint32_t size) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < size;) {
    uint16_t hw;
    std::memcpy(&hw, code + i, 2);
    i += (hw >> 11) >= 0x1D ? 4 : 2;  // 0b11101, 0b11110, 0b11111 start a 32-bit instruction
    ++n;
  }
  return n == 0 ? 1 : n;
}

uint32_t BlockCost::compute(uint32_t address, uint32_t size) {
  const uint8_t* code = memory_.at(address, size);
  if (!code) return 1;
  Entry* cached = nullptr;
  const bool from_flash = mm::in_flash(address, size) || mm::in_flash_alias(address, size);
  if (from_flash) cached = &cache_[static_cast<size_t>(code - memory_.flash().data()) / 2];
  if (cached && cached->size == size && cached->cost != 0) return cached->cost;
  uint16_t cost = static_cast<uint16_t>(std::min<uint32_t>(count(code, size), kCycleMask));
  uint16_t first, second = 0;
  std::memcpy(&first, code, 2);
  if (size >= 4) std::memcpy(&second, code + 2, 2);
  if ((size == 2 && first == kBranchToSelf) ||
      (size == 4 && first == kWideBranchToSelf0 && second == kWideBranchToSelf1))
    cost |= kSelfLoop;
  if (flag_outside_image_ && cached) {
    if (!memory_.holds_image_bytes(static_cast<uint32_t>(code - memory_.flash().data()), size)) cost |= kOutsideImage;
  }
  if (cached) *cached = Entry{static_cast<uint16_t>(size), cost};
  return cost;
}

}  // namespace vkit
