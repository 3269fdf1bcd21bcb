#pragma once

#include <cstdint>

namespace fontcore {

/// Anti-aliased ink of coverage `level` (0 to M = 2^bits - 1) over a known background, as the
/// firmware's smooth text drawer blends it, per RGB565 channel (red and blue 5 bits, green 6):
///     channel = (fc * level + bc * (M - level) + M / 2) / M     (integer division)
constexpr std::uint16_t blend565(std::uint16_t fc, std::uint16_t bc, unsigned level, int bits) {
  const unsigned top = (1u << bits) - 1;
  unsigned out = 0;
  for (const unsigned shift : {11u, 5u, 0u}) {
    const unsigned mask = shift == 5 ? 0x3Fu : 0x1Fu;
    const unsigned f = (fc >> shift) & mask, b = (bc >> shift) & mask;
    out |= ((f * level + b * (top - level) + top / 2) / top) << shift;
  }
  return std::uint16_t(out);
}

}  // namespace fontcore
