// The drawing calls of the demo. By default the point-write drawers and the byte-by-byte
// fills; built with TARNWICK_FAST_DRAW the streamed ones, which draw the same screens.
#pragma once

#include "GUI.h"
#include "GUI_Fast.h"
#include "Lcd_Driver.h"
#include "Lcd_Stream.h"

namespace demo {

#if defined(TARNWICK_FAST_DRAW) && TARNWICK_FAST_DRAW
inline void clear(u16 colour) {
  Lcd_Clear_Fast(colour);
}
inline void text16(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK16_Fast(x, y, fc, bc, s);
}
inline void text24(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK24_Fast(x, y, fc, bc, s);
}
inline void digit32(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  Gui_DrawFont_Num32_Fast(x, y, fc, bc, num);
}
inline void button_up(u16 x1, u16 y1, u16 x2, u16 y2) {
  DisplayButtonUp_Fast(x1, y1, x2, y2);
}
// The full-screen picture's 153 600 bytes into the open memory write.
inline void picture_bytes(const unsigned char* p) {
  Lcd_WriteBytes(p, 240u * 320u * 2u);
}
#else
inline void clear(u16 colour) {
  Lcd_Clear(colour);
}
inline void text16(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK16(x, y, fc, bc, s);
}
inline void text24(u16 x, u16 y, u16 fc, u16 bc, const char* s) {
  Gui_DrawFont_GBK24(x, y, fc, bc, s);
}
inline void digit32(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  Gui_DrawFont_Num32(x, y, fc, bc, num);
}
inline void button_up(u16 x1, u16 y1, u16 x2, u16 y2) {
  DisplayButtonUp(x1, y1, x2, y2);
}
inline void picture_bytes(const unsigned char* p) {
  for (int i = 0; i < 240; i++) {
    for (int j = 0; j < 320; j++) {
      const unsigned char picH = *p++;
      const unsigned char picL = *p++;
      Lcd_WriteData(picH);
      Lcd_WriteData(picL);
    }
  }
}
#endif

}  // namespace demo
