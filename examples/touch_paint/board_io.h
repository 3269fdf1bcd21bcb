// The example's own use of the chip beside the panel driver: its vector table (the keys' EXTI
// lines and a timer tick), printf on USART1, the keys S1 and S2 on EXTI0 and EXTI1, TIM2 ticking
// at 100 Hz with the LED D1 blinking from it, and the XPT2046 touch controller that shares SPI2
// with the panel (kit board: T_CS PC4, PENIRQ PC5).
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Points the core at the example's vector table (VTOR) and enables its interrupts' lines.
void board_io_init(void);
// USART1 at 115200 baud on PA9 (TX) and PA10 (RX); printf, puts and putchar write to it.
int printf(const char* format, ...);

// Set by the interrupts, taken (and cleared) by the main loop.
u32 take_keys(void);  // bit 0: S1 pressed, bit 1: S2 pressed, since the last call
u32 ticks(void);      // 100 Hz ticks since board_io_init

// The pen on the panel: false when nothing touches it; otherwise its pixel (0..239, 0..319)
// from two conversions (X, then Y) through the board's calibration.
bool touch_read(u16* x, u16* y);

#ifdef __cplusplus
}
#endif
