// The panel controller: reset and power-on sequence, windows, point write and full fill.
#include "Lcd_Driver.h"

#include "delay.h"
#include "lcd_init_sequence.h"
#include "spi_transfer.h"

namespace {
void write_command(Ili9341Command command) { Lcd_WriteIndex(to_byte(command)); }

void write_u16(u16 value) { Lcd_WriteData16Bit(static_cast<u8>(value >> 8), static_cast<u8>(value)); }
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
    write_command(step.command);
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
  write_u16(x_start);
  write_u16(x_end);
  write_command(Ili9341Command::PageAddressSet);
  write_u16(y_start);
  write_u16(y_end);
  write_command(Ili9341Command::MemoryWrite);
}

// Only the start column and start page are sent: the controller keeps the ends of the last
// full window, which in this firmware is always the whole panel.
extern "C" void Lcd_SetXY(u16 x, u16 y) {
  write_command(Ili9341Command::ColumnAddressSet);
  write_u16(x);
  write_command(Ili9341Command::PageAddressSet);
  write_u16(y);
  write_command(Ili9341Command::MemoryWrite);
}

extern "C" void Gui_DrawPoint(u16 x, u16 y, u16 Data) {
  Lcd_SetXY(x, y);
  Lcd_WriteData(static_cast<u8>(Data >> 8));
  Lcd_WriteData(static_cast<u8>(Data & 0xFF));
}

extern "C" unsigned int Lcd_ReadPoint(u16 x, u16 y) {
  Lcd_SetXY(x, y);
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
