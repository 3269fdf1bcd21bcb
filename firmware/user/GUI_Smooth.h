// Anti-aliased text through the pixel stream: glyph tables of 2, 4 or 8 bits a pixel (what the
// generator's `font glyphs --bpp N` writes), each pixel's coverage blended between the ink and a
// known background, so the text is opaque: every pixel of a cell is written.
//
// The blend, per RGB565 channel (red and blue 5 bits, green 6), with level a of M = 2^bpp - 1:
//     channel = (fc * a + bc * (M - a) + M / 2) / M       (integer division)
// so level 0 is the background, level M the ink, and levels between are rounded to nearest.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// A pair of glyph tables at one size and depth. Rows run from the top, each ceil(w * bpp / 8)
// bytes with the leftmost pixel in the most significant bits of its byte.
typedef struct {
  // 95 glyphs for 0x20..0x7E, (size / 2) x size pixels each, one after the other.
  const u8* ascii;
  // Double-byte glyphs: entries of 3 bytes (GBK lead, trail, 0) and a size x size bitmap (an
  // array of such structures, as the generator's lines fill them).
  const void* table;
  u32 entries;
  u8 size;  // 16 or 24
  u8 bpp;   // 2, 4 or 8
} SmoothFont;

// One channel-wise blend of fc over bc at `level` of 2^bpp - 1 (the formula above).
u16 Gui_BlendSmooth(u16 fc, u16 bc, u32 level, u8 bpp);

// Draws the string as Gui_DrawFont_GBK16 places cells: bytes below 0x80 are ASCII cells (size/2
// wide; 0x21..0x7E have glyphs, every other byte draws glyph 0, the space), a carriage return
// (0x0D) goes back to x and `size` rows down, a byte of 0x80 or above starts a GBK character
// (the last matching entry is drawn; a character without one keeps its cell untouched), and a
// lead byte right before the terminator ends the string. Cells are cut at the panel's right and
// bottom edges; a cell starting beyond them is left out. Returns with the full-panel column
// window and the link in its 8-bit mode.
void Gui_DrawFont_Smooth_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const SmoothFont* font);

#ifdef __cplusplus
}
#endif
