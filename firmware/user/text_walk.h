// The string walk of the text drawers, shared by the point-write drawers and the streamed ones
// so that both place every cell alike: the pen, the ASCII glyph choice, the carriage return and
// the glyph-table look-up. `draw(pen, bitmap, row_bytes, rows)` draws one cell at the pen.
#pragma once

#include "font.h"
#include "types.h"

namespace text {

inline constexpr u8 kCarriageReturn = 0x0D;
inline constexpr u8 kFirstDoubleByte = 0x80;
inline constexpr u8 kAsciiRows = 16;
inline constexpr u32 kAsciiGlyphs = 95;  // 0x20 .. 0x7E
inline constexpr u32 kNum32Glyphs = 15;

struct Pen {
  u16 x, y;
  u16 fc, bc;
  bool opaque() const { return fc != bc; }
};

// 0x21..0x7E have glyphs; the space, the control codes and 0x7F draw glyph 0, the blank.
inline const u8* ascii_glyph(u8 c) {
  const u32 glyph = (c > 0x20 && c - 0x20u < kAsciiGlyphs) ? c - 0x20u : 0;
  return &asc16[glyph * kAsciiRows];
}

// Every entry of the first `entries` whose code is (lead, trail), in table order. With
// `last_only` only the last of them: in opaque text it covers the others completely.
template <typename Entry, typename Draw>
void draw_matches(const Pen& pen, const Entry* table, u32 entries, u8 lead, u8 trail, u8 size, bool last_only,
                  Draw& draw) {
  const Entry* last = nullptr;
  for (u32 i = 0; i < entries; ++i) {
    if (table[i].Index[0] == lead && table[i].Index[1] == trail) {
      if (last_only) {
        last = &table[i];
      } else {
        draw(pen, table[i].Msk, size / 8, size);
      }
    }
  }
  if (last != nullptr) {
    draw(pen, last->Msk, size / 8, size);
  }
}

// `size` is the double-byte cell (16 or 24); `line_breaks` gives the carriage return its
// meaning (16-pixel text only).
template <typename Entry, typename Draw>
void draw_string(Pen pen, const u8* s, const Entry* table, u32 entries, u8 size, bool line_breaks, bool last_only,
                 Draw& draw) {
  const u16 line_start = pen.x;
  while (*s != 0) {
    const u8 c = *s;
    if (c < kFirstDoubleByte) {
      if (line_breaks && c == kCarriageReturn) {
        pen.x = line_start;
        pen.y = static_cast<u16>(pen.y + 16);
      } else {
        draw(pen, ascii_glyph(c), 1, kAsciiRows);
        pen.x = static_cast<u16>(pen.x + 8);
      }
      s += 1;
      continue;
    }
    const u8 trail = s[1];
    if (trail == 0) {
      return;  // a lead byte without its trail byte: the string ends here
    }
    draw_matches(pen, table, entries, c, trail, size, last_only, draw);
    pen.x = static_cast<u16>(pen.x + size);
    s += 2;
  }
}

inline u32 scan_bound(u32 limit, u32 entries) {
  return limit < entries ? limit : entries;
}

}  // namespace text
