// The anti-aliased streamed text drawer: one window per cell, its pixels blended and streamed.
#include "GUI_Smooth.h"

#include "Lcd_Driver.h"
#include "stream_link.h"

namespace {
constexpr u8 kCarriageReturn = 0x0D;
constexpr u8 kFirstDoubleByte = 0x80;
constexpr u32 kAsciiGlyphs = 95;  // 0x20 .. 0x7E

struct Pen {
  u16 x, y, fc, bc;
  u8 bpp;
  // Up to 4 bits a pixel: the colour of every level, worked out once a string.
  const u16* colours;
};

// One cell of w x h pixels at the pen, cut at the panel's edges.
[[gnu::noinline]] void draw_cell(const Pen& pen, const u8* bitmap, u32 w, u32 h) {
  if (pen.x >= X_MAX_PIXEL || pen.y >= Y_MAX_PIXEL) {
    return;
  }
  const u32 room_x = static_cast<u32>(X_MAX_PIXEL - pen.x), room_y = static_cast<u32>(Y_MAX_PIXEL - pen.y);
  const u32 cols = w < room_x ? w : room_x;
  const u32 rows = h < room_y ? h : room_y;
  const u32 bpp = pen.bpp;
  const u32 stride = (w * bpp + 7) / 8;
  const u32 top = (1u << bpp) - 1;
  stream_open_columns(pen.x, static_cast<u16>(pen.x + cols - 1), pen.y);
  stream_begin_pixels();
  // At 8 bits a pixel the colour is worked out again only when the level changes (text is
  // mostly background and ink).
  u32 last = 0;
  u16 colour = pen.bc;
  for (u32 r = 0; r < rows; ++r, bitmap += stride) {
    const u8* p = bitmap;
    u32 byte = 0;
    u32 left = 0;  // pixels still in `byte`
    for (u32 c = 0; c < cols; ++c) {
      if (left == 0) {
        byte = *p++;
        left = 8 / bpp;
      }
      --left;
      const u32 level = (byte >> (left * bpp)) & top;
      if (pen.colours != nullptr) {
        colour = pen.colours[level];
      } else if (level != last) {
        last = level;
        colour = Gui_BlendSmooth(pen.fc, pen.bc, level, pen.bpp);
      }
      stream_put(colour);
    }
  }
  stream_end_pixels();
}
}  // namespace

extern "C" u16 Gui_BlendSmooth(u16 fc, u16 bc, u32 level, u8 bpp) {
  const u32 top = (1u << bpp) - 1;
  // Red (bits 11-15), green (5-10), blue (0-4): each field blended in place.
  const auto field = [&](u32 shift, u32 mask) {
    const u32 f = (fc >> shift) & mask;
    const u32 b = (bc >> shift) & mask;
    return ((f * level + b * (top - level) + top / 2) / top) << shift;
  };
  return static_cast<u16>(field(11, 0x1F) | field(5, 0x3F) | field(0, 0x1F));
}

extern "C" void Gui_DrawFont_Smooth_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const SmoothFont* font) {
  u16 colours[16];
  const bool listed = font->bpp <= 4;
  if (listed) {
    for (u32 level = 0; level < (1u << font->bpp); ++level) {
      colours[level] = Gui_BlendSmooth(fc, bc, level, font->bpp);
    }
  }
  Pen pen{x, y, fc, bc, font->bpp, listed ? colours : nullptr};
  const u32 size = font->size;
  const u32 half = size / 2;
  const u32 ascii_bytes = size * ((half * font->bpp + 7) / 8);
  const u32 glyph_bytes = size * ((size * font->bpp + 7) / 8);
  for (; *s != 0; ++s) {
    const u8 c = *s;
    if (c < kFirstDoubleByte) {
      if (c == kCarriageReturn) {
        pen.x = x;
        pen.y = static_cast<u16>(pen.y + size);
        continue;
      }
      const u32 glyph = (c > 0x20 && c - 0x20u < kAsciiGlyphs) ? c - 0x20u : 0;
      draw_cell(pen, font->ascii + glyph * ascii_bytes, half, size);
      pen.x = static_cast<u16>(pen.x + half);
      continue;
    }
    const u8 trail = s[1];
    if (trail == 0) {
      break;  // a lead byte without its trail byte: the string ends here
    }
    const u8* found = nullptr;
    for (u32 i = 0; i < font->entries; ++i) {
      const u8* entry = static_cast<const u8*>(font->table) + i * (3 + glyph_bytes);
      if (entry[0] == c && entry[1] == trail) {
        found = entry + 3;
      }
    }
    if (found != nullptr) {
      draw_cell(pen, found, size, size);
    }
    pen.x = static_cast<u16>(pen.x + size);
    ++s;
  }
  stream_restore_columns();
}
