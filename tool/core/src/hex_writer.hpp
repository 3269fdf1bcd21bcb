#pragma once

#include <cstdint>

namespace fontcore::hex {

inline constexpr char digits[] = "0123456789ABCDEF";

/// Writes "0x" + value in upper-case hex without leading zeros + "," at `p`; returns the end.
/// At most 2 + 8 + 1 characters.
template <typename Char>
inline Char* element(Char* p, std::uint32_t value) {
  *p++ = Char('0');
  *p++ = Char('x');
  int shift = 28;
  while (shift > 0 && ((value >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) *p++ = Char(digits[(value >> shift) & 0xF]);
  *p++ = Char(',');
  return p;
}

/// Writes "0x" + exactly two hex digits + "," (glyph bytes).
template <typename Char>
inline Char* byte2(Char* p, unsigned value) {
  *p++ = Char('0');
  *p++ = Char('x');
  *p++ = Char(digits[(value >> 4) & 0xF]);
  *p++ = Char(digits[value & 0xF]);
  *p++ = Char(',');
  return p;
}

}  // namespace fontcore::hex
