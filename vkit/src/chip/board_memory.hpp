// The board's memories as the core sees them: flash (with its boot alias at 0), SRAM and the
// harness's return trampoline, plus which flash bytes the image loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vkit/elf_image.hpp"

namespace vkit {

class BoardMemory {
 public:
  BoardMemory(const ElfImage& image, uint8_t sram_fill);

  // SRAM back to its power-on fill.
  void power_on(uint8_t sram_fill);
  // Copies .data from flash and zeroes .bss, as the start-up does.
  void prepare(const ElfImage& image);

  // Flash, alias or SRAM bytes at `address`; null when the n bytes do not lie in one of them.
  const uint8_t* at(uint32_t address, size_t n) const;
  bool read(uint32_t address, void* out, size_t n) const;
  bool write_sram(uint32_t address, const void* in, size_t n);
  // All n bytes from flash offset `flash_offset` lie within one loaded segment.
  bool holds_image_bytes(uint32_t flash_offset, uint32_t n) const;

  std::vector<uint8_t>& flash() { return flash_; }
  std::vector<uint8_t>& sram() { return sram_; }
  std::vector<uint8_t>& trampoline() { return trampoline_; }
  const std::vector<uint8_t>& flash() const { return flash_; }

 private:
  std::vector<uint8_t> flash_, sram_, trampoline_;
  std::vector<std::pair<uint32_t, uint32_t>> loaded_;  // flash offsets [lo, hi) holding image bytes
};

}  // namespace vkit
