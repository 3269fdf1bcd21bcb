// One byte over SPI, full duplex: wait for room, send, wait for the byte that came back.
// Inlined into the bulk loops (full-panel fill, pictures); SPI_WriteByte is the same thing as
// a function.
#pragma once

#include "spi.h"

[[gnu::always_inline]] inline u8 spi_transfer(SPI_TypeDef* spix, u8 byte) {
  while ((spix->SR & spi::sr::TXE) == 0) {
  }
  spix->DR = byte;
  // Returning only after the receive means the byte has left the shift register, so the
  // register-select line may change right after.
  while ((spix->SR & spi::sr::RXNE) == 0) {
  }
  return static_cast<u8>(spix->DR);
}
