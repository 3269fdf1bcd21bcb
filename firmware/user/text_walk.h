// The string walk of the text drawers, shared by the point-write drawers and the streamed ones
// so that both place every cell alike: the pen, the ASCII glyph choice, the carriage return and
// the glyph-table look-up.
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

// A double-byte glyph table seen as bytes: entries of 3 index bytes (lead, trail, 0) and a
// size x size bitmap, `entries` of them scanned. One walk serves both sizes.
struct Table {
  const u8* bytes;
  u32 entries;
  u8 size;  // 16 or 24
  static Table of(const typFNT_GB162* t, u32 n) { return {reinterpret_cast<const u8*>(t), n, 16}; }
  static Table of(const typFNT_GB242* t, u32 n) { return {reinterpret_cast<const u8*>(t), n, 24}; }
};
static_assert(sizeof(typFNT_GB162) == 3 + 32 && sizeof(typFNT_GB242) == 3 + 72);

// Draws one cell at the pen: `rows` rows of `row_bytes` bytes, most significant bit leftmost.
using DrawCell = void (*)(void* context, const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows);

// Walks the string: ASCII cells, double-byte cells of `table` (every entry whose code matches,
// in table order; with `last_only` just the last of them, which in opaque text covers the
// others completely), and with `line_breaks` the carriage return back to the line start and
// 16 rows down (16-pixel text only).
void draw_string(Pen pen, const u8* s, const Table& table, bool line_breaks, bool last_only, DrawCell draw,
                 void* context);

inline u32 scan_bound(u32 limit, u32 entries) {
  return limit < entries ? limit : entries;
}

}  // namespace text
