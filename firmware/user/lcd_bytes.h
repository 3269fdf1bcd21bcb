// Command and data bytes to the panel, inlined into the hot paths (point write, windows,
// pictures). The register-select line is written before every byte with one store.
#pragma once

#include "LCD_Config.h"
#include "spi_transfer.h"

[[gnu::always_inline]] inline void lcd_command(u8 command) {
  Lcd_LineLow(LCD_RS);
  spi_transfer(SPI2, command);
}

[[gnu::always_inline]] inline void lcd_data(u8 data) {
  Lcd_LineHigh(LCD_RS);
  spi_transfer(SPI2, data);
}

// A 16-bit value as two data bytes, high byte first.
[[gnu::always_inline]] inline void lcd_data16(u16 value) {
  lcd_data(static_cast<u8>(value >> 8));
  lcd_data(static_cast<u8>(value & 0xFF));
}
