#include "cpu/block_cost.hpp"

#include <algorithm>
#include <new>

namespace vkit {

namespace mm = memory_map;

BlockCost::BlockCost(const BoardMemory& memory, bool flag_outside_image, CoreTiming timing)
    : memory_(memory),
      flag_outside_image_(flag_outside_image),
      model_(timing),
      cache_(static_cast<Entry*>(std::calloc(kEntries, sizeof(Entry)))) {
  if (!cache_) throw std::bad_alloc();
}

void BlockCost::set_flash(FlashTiming flash) {
  if (flash == flash_) return;
  flash_ = flash;
  if (written_from_ < written_to_) std::fill(&cache_[written_from_], &cache_[written_to_], Entry{});
}

void BlockCost::forget(uint32_t address, uint32_t n) {
  const uint32_t base = mm::in_flash_alias(address) ? mm::kAliasBase : mm::kFlashBase;
  const uint64_t lo = address - base, hi = lo + n;
  if (lo >= mm::kFlashSize || n == 0) return;
  // A block starting before the write may reach into it: every block costed so far is looked at
  // (a debugger's write is rare).
  for (size_t i = written_from_; i < written_to_; ++i) {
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
  Entry* entry = &uncached_;
  if (from_flash) {
    const size_t index = static_cast<size_t>(code - memory_.flash().data()) / 2;
    entry = &cache_[index];
    if (entry->size == size && entry->cost != 0) return *entry;
    written_from_ = std::min(written_from_, index);
    written_to_ = std::max(written_to_, index + 1);
  }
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
