// Pictures streamed into a window: plain RGB565 and the palette + run-length format.
#include "GUI.h"

#include "Lcd_Driver.h"
#include "spi_transfer.h"

namespace {
constexpr u8 kRunMark = 0xFF;
constexpr u32 kHeaderBytes = 5;
constexpr u32 kMaxPalette = 254;
constexpr u32 kMaxRun = 254;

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

u16 read_be16(const u8* p) {
  return static_cast<u16>((p[0] << 8) | p[1]);
}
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
  if (length < kHeaderBytes) {
    return;
  }
  const u16 w = read_be16(pic);
  const u16 h = read_be16(pic + 2);
  const u32 colours = pic[4];
  const u8* palette = pic + kHeaderBytes;
  if (colours == 0 || colours > kMaxPalette || length - kHeaderBytes < 2 * colours || w == 0 || h == 0) {
    return;
  }
  u32 pos = kHeaderBytes + 2 * colours;

  open_window(x, y, w, h);
  for (u16 row = 0; row < h; ++row) {
    u32 filled = 0;
    while (filled < w) {
      if (pos >= length) {
        goto done;
      }
      u32 index = pic[pos];
      u32 count = 1;
      if (index == kRunMark) {
        if (length - pos < 3) {
          goto done;
        }
        index = pic[pos + 1];
        count = pic[pos + 2];
        if (count < 2 || count > kMaxRun) {
          goto done;
        }
        pos += 3;
      } else {
        pos += 1;
      }
      if (index >= colours || count > w - filled) {
        goto done;  // beyond the palette, or a run crossing the row's end
      }
      const u16 colour = read_be16(palette + 2 * index);
      for (u32 i = 0; i < count; ++i) {
        stream_pixel(colour);
      }
      filled += count;
    }
  }
done:
  restore_full_window();
}
