// The panel link: SPI2 set-up and the byte writers, plus the bit-banged transmitter.
#include "Lcd_Driver.h"
#include "rcc.h"
#include "lcd_bytes.h"
#include "spi_transfer.h"

namespace {
void configure_pins(u16 pins, GPIOMode_TypeDef mode) {
  GPIO_InitTypeDef init;
  init.GPIO_Pin = pins;
  init.GPIO_Speed = GPIO_Speed_50MHz;
  init.GPIO_Mode = mode;
  GPIO_Init(LCD_CTRL, &init);
}
}  // namespace

extern "C" void SPI2_Init(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
  configure_pins(LCD_SCL | LCD_SDA, GPIO_Mode_AF_PP);
  configure_pins(LCD_SDO, GPIO_Mode_IPU);
  // Output levels are left as latched: LCD_CS stays low for good, the backlight keeps its level.
  configure_pins(LCD_LED | LCD_RS | LCD_CS | LCD_RST, GPIO_Mode_Out_PP);

  RCC_APB1PeriphClockCmd(RCC_APB1Periph_SPI2, ENABLE);
  SPI_InitTypeDef settings;
  settings.SPI_Direction = SPI_Direction_2Lines_FullDuplex;
  settings.SPI_Mode = SPI_Mode_Master;
  settings.SPI_DataSize = SPI_DataSize_8b;
  settings.SPI_CPOL = SPI_CPOL_High;
  settings.SPI_CPHA = SPI_CPHA_2Edge;  // mode 3
  settings.SPI_NSS = SPI_NSS_Soft;
  settings.SPI_BaudRatePrescaler = SPI_BaudRatePrescaler_2;  // 36 MHz / 2 = 18 MHz
  settings.SPI_FirstBit = SPI_FirstBit_MSB;
  settings.SPI_CRCPolynomial = 7;
  SPI_Init(SPI2, &settings);
  SPI_Cmd(SPI2, ENABLE);
}

extern "C" u8 SPI_WriteByte(SPI_TypeDef* SPIx, u8 Byte) {
  return spi_transfer(SPIx, Byte);
}

extern "C" void SPI_SetSpeed(SPI_TypeDef* SPIx, u8 SpeedSet) {
  SPIx->CR1 &= 0xFFC7;  // baud-rate field 0: PCLK1 / 2
  if (SpeedSet != 1) {
    SPIx->CR1 |= SPI_BaudRatePrescaler_32;
  }
  SPIx->CR1 |= spi::cr1::SPE;
}

extern "C" void Lcd_WriteIndex(u8 Index) {
  lcd_command(Index);
}

extern "C" void Lcd_WriteData(u8 Data) {
  lcd_data(Data);
}

extern "C" void Lcd_WriteData16Bit(u8 DataH, u8 DataL) {
  Lcd_WriteData(DataH);
  Lcd_WriteData(DataL);
}

extern "C" void Lcd_WriteIndex16Bit(u8 DataH, u8 DataL) {
  Lcd_WriteIndex(DataH);
  Lcd_WriteIndex(DataL);
}

extern "C" void SPIv_Init(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
  configure_pins(LCD_SDO, GPIO_Mode_IPD);
  configure_pins(LCD_SDA, GPIO_Mode_Out_PP);
  configure_pins(LCD_RS | LCD_CS | LCD_RST | LCD_SCL, GPIO_Mode_Out_PP);
}

extern "C" u8 SPIv_WriteByte(u8 Byte) {
  for (int bit = 0; bit < 8; ++bit) {
    SPIv_ClrClk();
    SPIv_SetData(Byte);
    Byte = static_cast<u8>(Byte << 1);
    SPIv_SetClk();
  }
  return 0;
}
