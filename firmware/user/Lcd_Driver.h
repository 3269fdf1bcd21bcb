// Driver of the 240 x 320 ILI9341 panel on SPI2: the link (byte writers), the controller's
// power-on sequence, drawing windows, the point write and the full-panel fill.
#pragma once

#include "LCD_Config.h"
#include "colors.h"
#include "spi.h"
#include "types.h"

#define X_MAX_PIXEL 240
#define Y_MAX_PIXEL 320

#ifdef __cplusplus
extern "C" {
#endif

// Link
void SPI2_Init(void);
u8 SPI_WriteByte(SPI_TypeDef* SPIx, u8 Byte);       // one byte out, the byte received back
void SPI_SetSpeed(SPI_TypeDef* SPIx, u8 SpeedSet);  // 1: PCLK1 / 2, otherwise PCLK1 / 32
void Lcd_WriteIndex(u8 Index);                      // command byte (LCD_RS low)
void Lcd_WriteData(u8 Data);                        // data byte (LCD_RS high)
void Lcd_WriteData16Bit(u8 DataH, u8 DataL);
void Lcd_WriteIndex16Bit(u8 DataH, u8 DataL);

// Bit-banged transmitter on the same pins (SPI mode 3, MSB first). Nothing samples LCD_SDO,
// so SPIv_WriteByte returns 0.
void SPIv_Init(void);
u8 SPIv_WriteByte(u8 Byte);

// Controller
void Lcd_Reset(void);
void Lcd_Init(void);
void Lcd_SetRegion(u16 x_start, u16 y_start, u16 x_end, u16 y_end);
void Lcd_SetXY(u16 x, u16 y);
void Gui_DrawPoint(u16 x, u16 y, u16 Data);
void Lcd_Clear(u16 Color);
// The panel's data-out line is not used, so nothing can be read back: this positions the
// controller at (x, y), sends no pixel data and returns 0.
unsigned int Lcd_ReadPoint(u16 x, u16 y);

#ifdef __cplusplus
}
#endif
