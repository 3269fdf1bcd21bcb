// Shapes, bitmap text and pictures on the panel. Shapes and text go pixel by pixel through
// the point write; pictures are streamed into a window.
//
// Coordinates are u16 and every derived coordinate wraps modulo 65536; nothing is clipped, and
// the controller drops pixels beyond column 239 or row 319.
#pragma once

#include "font.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- shapes ----
// The colour with its red and blue fields swapped (its own inverse).
u16 LCD_BGR2RGB(u16 c);
// Midpoint circle outline of radius R around (X, Y).
void Gui_Circle(u16 X, u16 Y, u16 R, u16 fc);
// Bresenham line, both end points drawn; on a tie the minor coordinate steps.
void Gui_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 Color);
// Bevelled box: light top and left, shadowed right (column x+w-1) and bottom, and one
// diagonal in bc from (x+1, y+1) to (x+w-1, y+h-1).
void Gui_box(u16 x, u16 y, u16 w, u16 h, u16 bc);
// The box's four edges without the diagonal: mode 0 raised, 1 sunken, 2 white; any other
// mode draws nothing.
void Gui_box2(u16 x, u16 y, u16 w, u16 h, u8 mode);
// Pressed and released button frames; (x1, y1) and (x2, y2) lie on the frame.
void DisplayButtonDown(u16 x1, u16 y1, u16 x2, u16 y2);
void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2);

// ---- text ----
// Text is opaque when fc differs from bc (every pixel of a cell written) and transparent when
// they are equal (ink only). A byte below 0x80 is ASCII (8 x 16 from asc16; 0x20 and below,
// and 0x7F, draw the blank cell), a byte of 0x80 or above starts a two-byte GBK character.
// A lead byte right before the terminator ends the string.
//
// 16-pixel text: GBK characters 16 x 16 from hz16; a carriage return (0x0D) moves the pen
// back to x and 16 rows down.
void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const u8* s);
// 24-pixel text: GBK characters 24 x 24 from hz24; ASCII cells 8 x 16 at the top of the line,
// a carriage return included.
void Gui_DrawFont_GBK24(u16 x, u16 y, u16 fc, u16 bc, const u8* s);
// The same with a glyph table of the caller's: `entries` entries are scanned. Every entry
// whose code matches is drawn, in table order, so in opaque text the last one shows.
void Gui_DrawFont_GBK16_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB162* table, u32 entries);
void Gui_DrawFont_GBK24_Table(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB242* table, u32 entries);
// One 32 x 32 glyph of sz32 (0-9 the digits, 10 '.', 11 ':', 12 '%', 13 degree Celsius,
// 14 '-') with its top-left corner at (x, y). num 15 or more draws nothing.
void Gui_DrawFont_Num32(u16 x, u16 y, u16 fc, u16 bc, u16 num);

// ---- pictures ----
// Both drawers open the window (x, y)-(x+w-1, y+h-1), stream the pixels into it row by row
// and then put the full-panel window back, which the point write relies on.
//
// A plain picture: w * h RGB565 values, rows from the top, pixels from the left.
void Gui_DrawPic565(u16 x, u16 y, u16 w, u16 h, const u16* pic);
// A compressed picture of `length` bytes: width and height (high byte first), the number of
// palette entries N (1 to 254), N RGB565 colours (high byte first), then per row tokens
// covering exactly its width: an index k < N for one pixel, or 0xFF k n for n pixels
// (2 <= n <= 254). Drawing stops at the first fault (a token cut off by the end of the array,
// an index beyond the palette, a bad run length, a run crossing its row); what was drawn
// before stays. A header that does not fit draws nothing.
void Gui_DrawPicRLE(u16 x, u16 y, const u8* pic, u32 length);

#ifdef __cplusplus
}

// String literals are char arrays; the drawers read bytes.
inline void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK16(x, y, fc, bc, reinterpret_cast<const u8*>(s));
}
inline void Gui_DrawFont_GBK24(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK24(x, y, fc, bc, reinterpret_cast<const u8*>(s));
}
#endif
