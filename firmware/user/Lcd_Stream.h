// Streaming pixels into the panel: a window opened once, then two bytes per pixel carried by
// 16-bit SPI frames. Pixel arrays and byte arrays go through DMA1 channel 5 (SPI2_TX), polled
// to completion; a run of one colour does too from LCD_DMA_MIN_ITEMS pixels on, shorter ones
// are written by the core as soon as the transmit buffer is free.
//
// Every call returns with the link as the byte writers expect it: 8-bit frames, the last frame
// shifted out, no received byte pending. So any of these may be followed by any other drawing
// call. The point write needs the full-panel window: a stream into a smaller window ends with
// Lcd_ResetWindow.
#pragma once

#include "types.h"

#define LCD_DMA_MIN_ITEMS 64

#ifdef __cplusplus
extern "C" {
#endif

// Opens the window (ends inclusive) for a stream: the same bytes as Lcd_SetRegion.
void Lcd_SetWindow(u16 x_start, u16 y_start, u16 x_end, u16 y_end);
// The full-panel window again, with the memory write open at (0, 0).
void Lcd_ResetWindow(void);
// `count` RGB565 values from `pixels` into the open memory write.
void Lcd_WritePixels(const u16* pixels, u32 count);
// `count` pixels of one colour into the open memory write.
void Lcd_Fill(u16 colour, u32 count);
// `count` data bytes as they are (pixels already high byte first, as the demo's picture holds
// them), in 8-bit frames.
void Lcd_WriteBytes(const u8* bytes, u32 count);
// Lcd_Clear through the stream: the same pixels and the same end state (full-panel window,
// memory write open with the write position back at (0, 0)).
void Lcd_Clear_Fast(u16 Color);

#ifdef __cplusplus
}
#endif
