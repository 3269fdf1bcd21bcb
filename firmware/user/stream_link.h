// The stream's link operations, inlined into the fast drawers. Between stream_begin_pixels and
// stream_end_pixels the link carries 16-bit data frames and received frames are left unread.
#pragma once

#include "LCD_Config.h"
#include "spi.h"

// One frame into the transmit buffer as soon as it is free (no wait for the receive).
[[gnu::always_inline]] inline void stream_put(u16 frame) {
  while ((SPI2->SR & spi::sr::TXE) == 0) {
  }
  SPI2->DR = frame;
}

// Waits until the last frame has left the shift register and drops what was received (RXNE
// and the overrun of the unread frames): afterwards the byte writers' wait for the received
// byte again means that their own byte has gone out.
void stream_drain();
// Register select high, 16-bit frames.
void stream_begin_pixels();
// The last pixel shifted out, back to 8-bit frames.
void stream_end_pixels();
// `count` pixels of one colour (16-bit frames already set), through DMA when the run is long.
void stream_fill(u16 colour, u32 count);
// Column window c0..c1 from row r0 down, with the page end left as it is (the last full
// window's, row 319), and the memory write opened: 9 bytes instead of Lcd_SetRegion's 11.
void stream_open_columns(u16 c0, u16 c1, u16 r0);
// The column window back to the whole panel width (what the point write relies on), memory
// write open.
void stream_restore_columns();
