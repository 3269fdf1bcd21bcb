// Clock set-up of the chip: from the internal 8 MHz oscillator to 72 MHz from the crystal.
#pragma once

#include "types.h"

#define HSE_Value ((u32)8000000)  // external crystal, Hz
#define HSI_Value ((u32)8000000)  // internal RC oscillator, Hz
// How long the crystal may take to start, in milliseconds of the internal oscillator. The wait
// is timed, not counted in polls, so it lasts the same whatever the core's speed: crystals
// start in about 2 ms typically and in several ms on cheap boards; 50 ms covers them with room
// and still gives up quickly on a board without one.
#define HSEStartUp_TimeOut ((u16)50)
#define SYSCLK_FREQ_72MHz ((u32)72000000)  // target system clock, Hz

#ifdef __cplusplus
extern "C" {
#endif

// SYSCLK = PLL (HSE x 9) = 72 MHz, HCLK = 72 MHz, PCLK2 = 72 MHz, PCLK1 = 36 MHz, flash with
// prefetch and two wait states. Without a crystal it never returns.
void SystemInit(void);

// Hook for external memory, called by the reset entry before anything else. The board has
// none, so it returns at once.
void SystemInit_ExtMemCtl(void);

#ifdef __cplusplus
}
#endif
