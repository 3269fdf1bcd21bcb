#include "delay.h"

#include "core_m3.h"

// SysTick ticks per microsecond and per millisecond; zero until delay_init. Private to the
// module (no header declares them), with plain symbol names so that a debugger finds them.
extern "C" {
extern u8 fac_us;
extern u16 fac_ms;
u8 fac_us = 0;
u16 fac_ms = 0;
}

extern "C" void delay_init(u8 SYSCLK) {
  SysTick->CTRL &= ~systick::ctrl::CLKSOURCE;  // HCLK / 8
  fac_us = SYSCLK / 8;
  fac_ms = static_cast<u16>(fac_us * 1000);
}

// Counts the reload value + 1 SysTick ticks (the reload, then down to zero) and leaves the
// timer off and cleared. Only the low 24 bits of `ticks` reach the reload register.
static void wait_ticks(u32 ticks) {
  const u32 reload = ticks & systick::load::RELOAD;
  // A zero reload never sets COUNTFLAG, so the wait would never end.
  if (reload == 0) {
    return;
  }
  SysTick->LOAD = reload;
  SysTick->VAL = 0;
  SysTick->CTRL = systick::ctrl::ENABLE;
  u32 temp;
  do {
    temp = SysTick->CTRL;  // this reading also clears COUNTFLAG
  } while ((temp & systick::ctrl::ENABLE) != 0 && (temp & systick::ctrl::COUNTFLAG) == 0);
  SysTick->CTRL = 0;
  SysTick->VAL = 0;
}

extern "C" void delay_ms(u16 nms) {
  wait_ticks(static_cast<u32>(nms) * fac_ms);
}

extern "C" void delay_us(u32 nus) {
  wait_ticks(nus * fac_us);
}
