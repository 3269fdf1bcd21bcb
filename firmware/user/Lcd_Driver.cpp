// The panel controller: reset and power-on sequence, windows, point write and full fill.
#include "Lcd_Driver.h"

#include "delay.h"
#include "lcd_bytes.h"
#include "lcd_init_sequence.h"
#include "spi_transfer.h"

namespace {
[[gnu::always_inline]] inline void write_command(Ili9341Command command) {
  lcd_command(to_byte(command));
}

// Start column and start page only: the controller keeps the ends of the last full window.
[[gnu::always_inline]] inline void set_xy(u16 x, u16 y) {
  write_command(Ili9341Command::ColumnAddressSet);
  lcd_data16(x);
  write_command(Ili9341Command::PageAddressSet);
  lcd_data16(y);
  write_command(Ili9341Command::MemoryWrite);
}
}  // namespace

extern "C" void Lcd_Reset(void) {
  Lcd_LineLow(LCD_RST);
  delay_ms(100);
  Lcd_LineHigh(LCD_RST);
  delay_ms(50);
}

extern "C" void Lcd_Init(void) {
  SPI2_Init();
  Lcd_Reset();
  for (const LcdInitStep& step : kLcdInitSequence) {
    Lcd_WriteIndex(to_byte(step.command));
    for (u8 i = 0; i < step.length; ++i) {
      Lcd_WriteData(step.params[i]);
    }
    if (step.wait_ms != 0) {
      delay_ms(step.wait_ms);
    }
  }
}

// Ends inclusive; afterwards every two data bytes are one pixel, row by row inside the window.
extern "C" void Lcd_SetRegion(u16 x_start, u16 y_start, u16 x_end, u16 y_end) {
  write_command(Ili9341Command::ColumnAddressSet);
  lcd_data16(x_start);
  lcd_data16(x_end);
  write_command(Ili9341Command::PageAddressSet);
  lcd_data16(y_start);
  lcd_data16(y_end);
  write_command(Ili9341Command::MemoryWrite);
}

// In this firmware the last full window is always the whole panel, so any (x, y) on it is
// reachable.
extern "C" void Lcd_SetXY(u16 x, u16 y) {
  set_xy(x, y);
}

// Nine bytes: 0x2A, x, 0x2B, y, 0x2C, then the colour, high byte first.
extern "C" void Gui_DrawPoint(u16 x, u16 y, u16 Data) {
  set_xy(x, y);
  lcd_data16(Data);
}

extern "C" unsigned int Lcd_ReadPoint(u16 x, u16 y) {
  set_xy(x, y);
  return 0;
}

// The whole panel in one window, register select written once for the 153 600 data bytes.
// Leaves the memory write open with the write position back at (0, 0).
extern "C" void Lcd_Clear(u16 Color) {
  const u8 high = static_cast<u8>(Color >> 8);
  const u8 low = static_cast<u8>(Color & 0xFF);
  Lcd_SetRegion(0, 0, X_MAX_PIXEL - 1, Y_MAX_PIXEL - 1);
  Lcd_LineHigh(LCD_RS);
  for (u32 i = 0; i < Y_MAX_PIXEL; ++i) {
    for (u32 m = 0; m < X_MAX_PIXEL; ++m) {
      spi_transfer(SPI2, high);
      spi_transfer(SPI2, low);
    }
  }
}
