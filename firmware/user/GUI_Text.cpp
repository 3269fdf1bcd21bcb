// Bitmap text: 8x16 ASCII, 16x16 and 24x24 GBK characters, 32x32 digits. Every pixel of a cell
// is one point write (opaque text) or every ink pixel is (transparent text, fc == bc).
#include "GUI.h"

#include "Lcd_Driver.h"
#include "text_walk.h"

namespace {
using text::Pen;

// One cell of `rows` rows, `row_bytes` bytes each, most significant bit leftmost.
void point_cell(void*, const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows) {
  const bool opaque = pen.opaque();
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
}  // namespace

extern "C" void Gui_DrawFont_GBK16_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB162* table,
                                         u32 entries) {
  text::draw_string(Pen{x, y, fc, bc}, s, text::Table::of(table, entries), true, false, point_cell, nullptr);
}

extern "C" void Gui_DrawFont_GBK24_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB242* table,
                                         u32 entries) {
  text::draw_string(Pen{x, y, fc, bc}, s, text::Table::of(table, entries), false, false, point_cell, nullptr);
}

extern "C" void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK16_Table(x, y, fc, bc, s, hz16, text::scan_bound(hz16_num, hz16_entries));
}

extern "C" void Gui_DrawFont_GBK24(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK24_Table(x, y, fc, bc, s, hz24, text::scan_bound(hz24_num, hz24_entries));
}

extern "C" void Gui_DrawFont_Num32(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  if (num >= text::kNum32Glyphs) {
    return;
  }
  point_cell(nullptr, Pen{x, y, fc, bc}, &sz32[num * 128u], 4, 32);
}
