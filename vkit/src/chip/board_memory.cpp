#include "chip/board_memory.hpp"

#include <algorithm>
#include <cstring>

#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

BoardMemory::BoardMemory(const ElfImage& image, uint8_t sram_fill)
    : flash_(mm::kFlashSize, 0xFF), sram_(mm::kSramSize, sram_fill), trampoline_(0x1000, 0) {
  for (const auto& seg : image.segments()) {
    const uint32_t off = seg.load_address - mm::kFlashBase;
    std::memcpy(flash_.data() + off, seg.bytes.data(), seg.bytes.size());
    loaded_.emplace_back(off, off + static_cast<uint32_t>(seg.bytes.size()));
  }
  std::sort(loaded_.begin(), loaded_.end());
  trampoline_[0] = 0xFE;  // b . (0xE7FE)
  trampoline_[1] = 0xE7;
}

void BoardMemory::power_on(uint8_t sram_fill) {
  std::fill(sram_.begin(), sram_.end(), sram_fill);
}

void BoardMemory::prepare(const ElfImage& image) {
  for (const auto& s : image.sections()) {
    if (!mm::in_sram(s.address, s.size)) continue;
    uint8_t* dst = sram_.data() + (s.address - mm::kSramBase);
    if (s.nobits) {
      std::memset(dst, 0, s.size);
    } else if (mm::in_flash(s.load_address, s.size)) {
      std::memcpy(dst, flash_.data() + (s.load_address - mm::kFlashBase), s.size);
    }
  }
}

const uint8_t* BoardMemory::at(uint32_t address, size_t n) const {
  if (mm::in_flash(address, n)) return flash_.data() + (address - mm::kFlashBase);
  if (mm::in_flash_alias(address, n)) return flash_.data() + address;
  if (mm::in_sram(address, n)) return sram_.data() + (address - mm::kSramBase);
  return nullptr;
}

bool BoardMemory::read(uint32_t address, void* out, size_t n) const {
  const uint8_t* p = at(address, n);
  if (!p) return false;
  std::memcpy(out, p, n);
  return true;
}

bool BoardMemory::write_sram(uint32_t address, const void* in, size_t n) {
  if (!mm::in_sram(address, n)) return false;
  std::memcpy(sram_.data() + (address - mm::kSramBase), in, n);
  return true;
}

bool BoardMemory::holds_image_bytes(uint32_t off, uint32_t n) const {
  for (const auto& [lo, hi] : loaded_)
    if (off >= lo && off + n <= hi) return true;
  return false;
}

}  // namespace vkit
