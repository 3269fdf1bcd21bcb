// The streamed drawers: shapes, text and pictures that set a window once and stream the
// pixels (Lcd_Stream.h) instead of addressing every pixel. Each gives the same pixels as the
// point-write drawer it stands beside (GUI.h) for the same arguments, coordinates wrapping
// modulo 65536 and pixels beyond column 239 or row 319 left out, as the controller drops
// them; only the bus traffic and the time differ. Each returns with the window's ends at the
// panel's last column and row (all the point write needs: it sends start addresses only) and
// the link in its 8-bit mode, so the point-write drawers may follow at once.
#pragma once

#include "font.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- shapes ----
// The pixels (x + i, y + j) for i < w, j < h; nothing when w or h is 0.
void Gui_FillRect(u16 x, u16 y, u16 w, u16 h, u16 colour);
// The pixels of Gui_DrawLine(x0, y, x1, y, colour): columns x0 to x1 in either order.
void Gui_DrawHLine(u16 x0, u16 x1, u16 y, u16 colour);
// The pixels of Gui_DrawLine(x, y0, x, y1, colour).
void Gui_DrawVLine(u16 x, u16 y0, u16 y1, u16 colour);
void DisplayButtonDown_Fast(u16 x1, u16 y1, u16 x2, u16 y2);
void DisplayButtonUp_Fast(u16 x1, u16 y1, u16 x2, u16 y2);

// ---- text: one window per opaque cell, one run per stretch of ink in transparent text ----
void Gui_DrawFont_GBK16_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s);
void Gui_DrawFont_GBK24_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s);
void Gui_DrawFont_GBK16_Table_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB162* table, u32 entries);
void Gui_DrawFont_GBK24_Table_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB242* table, u32 entries);
void Gui_DrawFont_Num32_Fast(u16 x, u16 y, u16 fc, u16 bc, u16 num);

// ---- pictures: the same window and pixels as Gui_DrawPic565 / Gui_DrawPicRLE ----
void Gui_DrawPic565_Fast(u16 x, u16 y, u16 w, u16 h, const u16* pic);
void Gui_DrawPicRLE_Fast(u16 x, u16 y, const u8* pic, u32 length);

#ifdef __cplusplus
}

inline void Gui_DrawFont_GBK16_Fast(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK16_Fast(x, y, fc, bc, reinterpret_cast<const u8*>(s));
}
inline void Gui_DrawFont_GBK24_Fast(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK24_Fast(x, y, fc, bc, reinterpret_cast<const u8*>(s));
}
#endif
