// Bitmap text: 8x16 ASCII, 16x16 and 24x24 GBK characters, 32x32 digits. Every pixel of a cell
// is one point write (opaque text) or every ink pixel is (transparent text, fc == bc).
#include "GUI.h"

#include "Lcd_Driver.h"

namespace {
constexpr u8 kCarriageReturn = 0x0D;
constexpr u8 kFirstDoubleByte = 0x80;
constexpr u8 kAsciiRows = 16;
constexpr u32 kAsciiGlyphs = 95;  // 0x20 .. 0x7E
constexpr u32 kNum32Glyphs = 15;

struct Pen {
  u16 x, y;
  u16 fc, bc;
};

// One cell of `rows` rows, `row_bytes` bytes each, most significant bit leftmost.
void draw_cell(const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows) {
  const bool opaque = pen.fc != pen.bc;
  for (u8 r = 0; r < rows; ++r) {
    const u16 y = static_cast<u16>(pen.y + r);
    for (u8 j = 0; j < row_bytes; ++j) {
      const u8 bits = bitmap[r * row_bytes + j];
      for (u8 bit = 0; bit < 8; ++bit) {
        const u16 x = static_cast<u16>(pen.x + 8 * j + bit);
        if (bits & (0x80u >> bit)) {
          Gui_DrawPoint(x, y, pen.fc);
        } else if (opaque) {
          Gui_DrawPoint(x, y, pen.bc);
        }
      }
    }
  }
}

// 0x21..0x7E have glyphs; the space, the control codes and 0x7F draw glyph 0, the blank.
void draw_ascii(const Pen& pen, u8 c) {
  const u32 glyph = (c > 0x20 && c - 0x20u < kAsciiGlyphs) ? c - 0x20u : 0;
  draw_cell(pen, &asc16[glyph * kAsciiRows], 1, kAsciiRows);
}

// Every entry of the first `entries` whose code is (lead, trail), in table order.
template <typename Entry>
void draw_matches(const Pen& pen, const Entry* table, u32 entries, u8 lead, u8 trail, u8 size) {
  for (u32 i = 0; i < entries; ++i) {
    if (table[i].Index[0] == lead && table[i].Index[1] == trail) {
      draw_cell(pen, table[i].Msk, size / 8, size);
    }
  }
}

// The string walk shared by both sizes. `size` is the double-byte cell (16 or 24);
// `line_breaks` gives the carriage return its meaning (16-pixel text only).
template <typename Entry>
void draw_string(Pen pen, const u8* s, const Entry* table, u32 entries, u8 size, bool line_breaks) {
  const u16 line_start = pen.x;
  while (*s != 0) {
    const u8 c = *s;
    if (c < kFirstDoubleByte) {
      if (line_breaks && c == kCarriageReturn) {
        pen.x = line_start;
        pen.y = static_cast<u16>(pen.y + 16);
      } else {
        draw_ascii(pen, c);
        pen.x = static_cast<u16>(pen.x + 8);
      }
      s += 1;
      continue;
    }
    const u8 trail = s[1];
    if (trail == 0) {
      return;  // a lead byte without its trail byte: the string ends here
    }
    draw_matches(pen, table, entries, c, trail, size);
    pen.x = static_cast<u16>(pen.x + size);
    s += 2;
  }
}

u32 scan_bound(u32 limit, u32 entries) {
  return limit < entries ? limit : entries;
}
}  // namespace

extern "C" void Gui_DrawFont_GBK16_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB162* table,
                                         u32 entries) {
  draw_string(Pen{x, y, fc, bc}, s, table, entries, 16, true);
}

extern "C" void Gui_DrawFont_GBK24_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB242* table,
                                         u32 entries) {
  draw_string(Pen{x, y, fc, bc}, s, table, entries, 24, false);
}

extern "C" void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK16_Table(x, y, fc, bc, s, hz16, scan_bound(hz16_num, hz16_entries));
}

extern "C" void Gui_DrawFont_GBK24(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK24_Table(x, y, fc, bc, s, hz24, scan_bound(hz24_num, hz24_entries));
}

extern "C" void Gui_DrawFont_Num32(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  if (num >= kNum32Glyphs) {
    return;
  }
  draw_cell(Pen{x, y, fc, bc}, &sz32[num * 128u], 4, 32);
}
