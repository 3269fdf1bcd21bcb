// Busy waits counted by the SysTick timer. SysTick runs only while a wait is in progress.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Selects HCLK / 8 as the SysTick clock and derives the ticks per microsecond and per
// millisecond from the core clock SYSCLK in MHz. Must run before the first wait.
void delay_init(u8 SYSCLK);

// Waits nms milliseconds (1 to 1864 at 72 MHz: the reload register has 24 bits). 0 returns at once.
void delay_ms(u16 nms);

// Waits nus microseconds (1 to 1864135 at 72 MHz). 0 returns at once.
void delay_us(u32 nus);

#ifdef __cplusplus
}
#endif
