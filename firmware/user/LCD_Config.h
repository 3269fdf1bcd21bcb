// Wiring of the panel module: every line on GPIO port B.
#pragma once

#include "gpio.h"

#define LCD_CTRL GPIOB

#define LCD_LED GPIO_Pin_9   // backlight, high = on
#define LCD_RS GPIO_Pin_10   // register select: low = command, high = data
#define LCD_CS GPIO_Pin_11   // chip select, active low; left low for good
#define LCD_RST GPIO_Pin_12  // controller reset, active low
#define LCD_SCL GPIO_Pin_13  // SPI2 SCK
#define LCD_SDO GPIO_Pin_14  // SPI2 MISO, data from the panel
#define LCD_SDA GPIO_Pin_15  // SPI2 MOSI, data to the panel

// Control lines are driven with one store into the set or the reset register, never by a
// read-modify-write of the output register.
inline void Lcd_LineHigh(u16 pins) {
  LCD_CTRL->BSRR = pins;
}
inline void Lcd_LineLow(u16 pins) {
  LCD_CTRL->BRR = pins;
}

// The bit-banged transmitter over the same pins.
#define SPIv_SetData(d) ((((d)&0x80) != 0) ? GPIO_SetBits(LCD_CTRL, LCD_SDA) : GPIO_ResetBits(LCD_CTRL, LCD_SDA))
#define SPIv_ReadData() GPIO_ReadInputDataBit(LCD_CTRL, LCD_SDO)
#define SPIv_SetClk() GPIO_SetBits(LCD_CTRL, LCD_SCL)
#define SPIv_ClrClk() GPIO_ResetBits(LCD_CTRL, LCD_SCL)
