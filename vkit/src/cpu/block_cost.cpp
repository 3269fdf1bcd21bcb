#include "cpu/block_cost.hpp"

#include <algorithm>

namespace vkit {

namespace mm = memory_map;

void BlockCost::set_flash(FlashTiming flash) {
  if (flash == flash_) return;
  flash_ = flash;
  std::fill(cache_.begin(), cache_.end(), Entry{});
}

void BlockCost::forget(uint32_t address, uint32_t n) {
  const uint32_t base = mm::in_flash_alias(address) ? mm::kAliasBase : mm::kFlashBase;
  const uint64_t lo = address - base, hi = lo + n;
  if (lo >= mm::kFlashSize || n == 0) return;
  // A block starting before the write may reach into it: every block is looked at (a debugger's
  // write is rare, the table small).
  for (size_t i = 0; i < cache_.size(); ++i) {
    Entry& e = cache_[i];
    if (e.cost != 0 && 2 * i < hi && 2 * i + e.size > lo) e = Entry{};
  }
}

uint32_t BlockCost::cycles_of(uint32_t address, uint32_t size) const {
  const uint8_t* code = memory_.at(address, size);
  if (!code) return 0;
  const bool from_flash = mm::in_flash(address, size) || mm::in_flash_alias(address, size);
  return model_.cost(code, address, size, flash_, from_flash).cycles;
}

const BlockCost::Entry& BlockCost::compute(uint32_t address, uint32_t size) {
  const uint8_t* code = memory_.at(address, size);
  if (!code) {
    uncached_ = Entry{static_cast<uint16_t>(size), 1, 0};
    return uncached_;
  }
  const bool from_flash = mm::in_flash(address, size) || mm::in_flash_alias(address, size);
  Entry* entry = from_flash ? &cache_[static_cast<size_t>(code - memory_.flash().data()) / 2] : &uncached_;
  if (from_flash && entry->size == size && entry->cost != 0) return *entry;
  const BlockShape shape = model_.shape(code, address, size);
  const auto c = model_.cost(shape, flash_, from_flash);
  uint16_t cost = static_cast<uint16_t>(std::clamp<uint32_t>(c.cycles, 1, kCycleMask));
  if (shape.self_loop) cost |= kSelfLoop;
  if (shape.sends_event) cost |= kSendsEvent;
  if (flag_outside_image_ && from_flash &&
      !memory_.holds_image_bytes(static_cast<uint32_t>(code - memory_.flash().data()), size))
    cost |= kOutsideImage;
  *entry = Entry{static_cast<uint16_t>(size), cost, static_cast<uint16_t>(std::min<uint32_t>(c.taken_extra, 0xFFFF))};
  return *entry;
}

}  // namespace vkit
