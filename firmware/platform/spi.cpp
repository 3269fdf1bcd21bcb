#include "spi.h"

extern "C" void SPI_Init(SPI_TypeDef* SPIx, SPI_InitTypeDef* SPI_InitStruct) {
  const SPI_InitTypeDef& s = *SPI_InitStruct;
  const u32 settings = s.SPI_Direction | s.SPI_Mode | s.SPI_DataSize | s.SPI_CPOL | s.SPI_CPHA | s.SPI_NSS |
                       s.SPI_BaudRatePrescaler | s.SPI_FirstBit;
  SPIx->CR1 = (SPIx->CR1 & spi::cr1::SPE) | settings;
  SPIx->CRCPR = s.SPI_CRCPolynomial;
}

extern "C" void SPI_Cmd(SPI_TypeDef* SPIx, FunctionalState NewState) {
  if (NewState != DISABLE) {
    SPIx->CR1 |= spi::cr1::SPE;
  } else {
    SPIx->CR1 &= ~spi::cr1::SPE;
  }
}
