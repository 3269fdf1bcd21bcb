// Pictures streamed into a window: plain RGB565 and the palette + run-length format.
#include "GUI.h"

#include "Lcd_Driver.h"
#include "rle_walk.h"
#include "spi_transfer.h"

namespace {
// Opens the window and leaves the register-select line high for the pixel bytes.
void open_window(u16 x, u16 y, u16 w, u16 h) {
  Lcd_SetRegion(x, y, static_cast<u16>(x + w - 1), static_cast<u16>(y + h - 1));
  Lcd_LineHigh(LCD_RS);
}

[[gnu::always_inline]] inline void stream_pixel(u16 colour) {
  spi_transfer(SPI2, static_cast<u8>(colour >> 8));
  spi_transfer(SPI2, static_cast<u8>(colour & 0xFF));
}

// The point write only sends start addresses, so the last full window must be the panel.
void restore_full_window() {
  Lcd_SetRegion(0, 0, X_MAX_PIXEL - 1, Y_MAX_PIXEL - 1);
}

// Pixels byte by byte, as the plain picture does.
const rle::Sink kByteSink = {
    [](void*, u16 x, u16 y, u16 w, u16 h) { open_window(x, y, w, h); },
    [](void*, u16 colour, u32 count) {
      for (u32 i = 0; i < count; ++i) {
        stream_pixel(colour);
      }
    },
    [](void*) { restore_full_window(); },
    nullptr,
};
}  // namespace

extern "C" void Gui_DrawPic565(u16 x, u16 y, u16 w, u16 h, const u16* pic) {
  if (w == 0 || h == 0) {
    return;
  }
  open_window(x, y, w, h);
  const u32 pixels = static_cast<u32>(w) * h;
  for (u32 i = 0; i < pixels; ++i) {
    stream_pixel(pic[i]);
  }
  restore_full_window();
}

extern "C" void Gui_DrawPicRLE(u16 x, u16 y, const u8* pic, u32 length) {
  rle::draw(x, y, pic, length, kByteSink);
}
