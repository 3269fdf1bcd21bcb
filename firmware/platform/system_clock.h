// Clock set-up of the chip: from the internal 8 MHz oscillator to 72 MHz from the crystal.
#pragma once

#include "types.h"

#define HSE_Value ((u32)8000000)           // external crystal, Hz
#define HSI_Value ((u32)8000000)           // internal RC oscillator, Hz
#define HSEStartUp_TimeOut ((u16)0x0500)   // polls of the crystal's ready flag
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
