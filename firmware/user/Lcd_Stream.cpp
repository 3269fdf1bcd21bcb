// The pixel stream: 16-bit frames, DMA1 channel 5 for long runs, and the way back to the byte
// writers' 8-bit link.
#include "Lcd_Stream.h"

#include <stdint.h>

#include "Lcd_Driver.h"
#include "dma.h"
#include "ili9341_commands.h"
#include "stream_link.h"
#include "rcc.h"

namespace {
constexpr u32 kPanelPixels = static_cast<u32>(X_MAX_PIXEL) * Y_MAX_PIXEL;

// The frame size may change only while the SPI is off (switched off first, the frame size
// unchanged); callers switch it off only when idle.
[[gnu::noinline]] void set_frame_size(u32 dff) {
  const u32 cr1 = SPI2->CR1;
  SPI2->CR1 = cr1 & ~spi::cr1::SPE;
  SPI2->CR1 = (cr1 & ~spi::cr1::DFF) | dff | spi::cr1::SPE;
}

// Hands `count` items from `source` to the SPI's transmit buffer through DMA1 channel 5, one
// item per request, and returns when the last one is in the buffer (it may still be shifting).
// The channel is off from reset and between runs, so its registers take new settings.
// `mode` gives the item sizes (the same for memory and peripheral) and whether the memory
// pointer steps.
void dma_to_spi(uintptr_t source, u32 count, u32 mode) {
  const u32 item_bytes = (mode & dma::ccr::MSIZE_16) ? 2 : 1;
  RCC->AHBENR |= RCC_AHBPeriph_DMA1;
  DMA_Channel_TypeDef* const channel = DMA1_Channel5;
  while (count != 0) {
    const u32 items = count < dma::CNDTR_MAX ? count : dma::CNDTR_MAX;
    channel->CPAR = reinterpret_cast<uintptr_t>(&SPI2->DR);
    channel->CMAR = source;
    channel->CNDTR = items;
    channel->CCR = mode | dma::ccr::DIR | dma::ccr::PL_HIGH | dma::ccr::EN;
    SPI2->CR2 |= spi::cr2::TXDMAEN;
    while ((DMA1->ISR & dma::isr::TCIF(5)) == 0) {
    }
    SPI2->CR2 &= ~spi::cr2::TXDMAEN;
    channel->CCR = 0;
    DMA1->IFCR = dma::isr::GIF(5);
    count -= items;
    if (mode & dma::ccr::MINC) source += items * item_bytes;
  }
}
}  // namespace

// One wait for both conditions: the transmit buffer empty and the shift register idle.
void stream_drain() {
  while ((SPI2->SR & (spi::sr::TXE | spi::sr::BSY)) != spi::sr::TXE) {
  }
  (void)SPI2->DR;  // DR, then SR: clears RXNE and the overrun
  (void)SPI2->SR;
}

// The byte writers return once their byte is received, with the shift register about to go
// idle: wait for that before switching the SPI off.
void stream_begin_pixels() {
  Lcd_LineHigh(LCD_RS);
  while ((SPI2->SR & spi::sr::BSY) != 0) {
  }
  set_frame_size(spi::cr1::DFF);
}

void stream_end_pixels() {
  stream_drain();
  set_frame_size(0);
}

void stream_fill(u16 colour, u32 count) {
  if (count >= LCD_DMA_MIN_ITEMS) {
    const volatile u16 item = colour;  // the DMA reads it for every pixel
    dma_to_spi(reinterpret_cast<uintptr_t>(&item), count, dma::ccr::PSIZE_16 | dma::ccr::MSIZE_16);
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    stream_put(colour);
  }
}

namespace {
// Through the byte writers: the window commands are few bytes, and the calls keep them small.
void write_data16(u16 value) {
  Lcd_WriteData16Bit(static_cast<u8>(value >> 8), static_cast<u8>(value & 0xFF));
}

void column_window(u16 c0, u16 c1) {
  Lcd_WriteIndex(to_byte(Ili9341Command::ColumnAddressSet));
  write_data16(c0);
  write_data16(c1);
}
}  // namespace

void stream_open_columns(u16 c0, u16 c1, u16 r0) {
  column_window(c0, c1);
  Lcd_WriteIndex(to_byte(Ili9341Command::PageAddressSet));
  write_data16(r0);
  Lcd_WriteIndex(to_byte(Ili9341Command::MemoryWrite));
}

void stream_restore_columns() {
  column_window(0, X_MAX_PIXEL - 1);
  Lcd_WriteIndex(to_byte(Ili9341Command::MemoryWrite));
}

extern "C" void Lcd_SetWindow(u16 x_start, u16 y_start, u16 x_end, u16 y_end) {
  Lcd_SetRegion(x_start, y_start, x_end, y_end);
}

extern "C" void Lcd_ResetWindow(void) {
  Lcd_SetRegion(0, 0, X_MAX_PIXEL - 1, Y_MAX_PIXEL - 1);
}

extern "C" void Lcd_WritePixels(const u16* pixels, u32 count) {
  stream_begin_pixels();
  dma_to_spi(reinterpret_cast<uintptr_t>(pixels), count, dma::ccr::PSIZE_16 | dma::ccr::MSIZE_16 | dma::ccr::MINC);
  stream_end_pixels();
}

extern "C" void Lcd_Fill(u16 colour, u32 count) {
  stream_begin_pixels();
  stream_fill(colour, count);
  stream_end_pixels();
}

extern "C" void Lcd_WriteBytes(const u8* bytes, u32 count) {
  Lcd_LineHigh(LCD_RS);
  dma_to_spi(reinterpret_cast<uintptr_t>(bytes), count, dma::ccr::PSIZE_8 | dma::ccr::MSIZE_8 | dma::ccr::MINC);
  stream_drain();
}

extern "C" void Lcd_Clear_Fast(u16 Color) {
  Lcd_SetRegion(0, 0, X_MAX_PIXEL - 1, Y_MAX_PIXEL - 1);
  Lcd_Fill(Color, kPanelPixels);
}
