#include "system_clock.h"

#include "core_m3.h"
#include "flash.h"
#include "halt.h"
#include "rcc.h"

namespace {
// Back to the reset configuration: HSI on, HSE/CSS/PLL off, every prescaler and selection
// cleared, no clock interrupt.
void reset_clock_tree() {
  RCC->CR |= rcc::kHsiOn;
  RCC->CFGR &= ~(rcc::kSwMask | rcc::kHpreMask | rcc::kPpre1Mask | rcc::kPpre2Mask | rcc::kAdcpreMask | rcc::kMcoMask);
  RCC->CR &= ~(rcc::kHseOn | rcc::kCssOn | rcc::kPllOn);
  RCC->CR &= ~rcc::kHseBypass;
  RCC->CFGR &= ~(rcc::kPllSrcHse | rcc::kPllXtpreHalf | rcc::kPllMulMask | rcc::kUsbPre);
  RCC->CIR = rcc::kCirDisableAndClearAll;
}

// Switches the crystal on and polls its ready flag at most HSEStartUp_TimeOut times; one
// more reading decides.
bool start_crystal() {
  RCC->CR |= rcc::kHseOn;
  u32 polls = 0;
  u32 ready = 0;
  do {
    ready = RCC->CR & rcc::kHseReady;
    ++polls;
  } while (ready == 0 && polls != HSEStartUp_TimeOut);
  return (RCC->CR & rcc::kHseReady) != 0;
}

void switch_to_pll_72mhz() {
  FLASH->ACR |= flash::kPrefetchEnable;
  FLASH->ACR = (FLASH->ACR & ~flash::kLatencyMask) | flash::kLatency2;

  // HCLK = SYSCLK, PCLK2 = HCLK, PCLK1 = HCLK / 2 (the other fields were cleared above)
  RCC->CFGR = (RCC->CFGR & ~(rcc::kHpreMask | rcc::kPpre2Mask | rcc::kPpre1Mask)) | rcc::kPpre1Div2;

  // PLL input HSE undivided, multiplier 9
  RCC->CFGR =
      (RCC->CFGR & ~(rcc::kPllSrcHse | rcc::kPllXtpreHalf | rcc::kPllMulMask)) | rcc::kPllSrcHse | rcc::kPllMul9;

  RCC->CR |= rcc::kPllOn;
  while ((RCC->CR & rcc::kPllReady) == 0) {
  }

  RCC->CFGR = (RCC->CFGR & ~rcc::kSwMask) | rcc::kSwPll;
  while ((RCC->CFGR & rcc::kSwsMask) != rcc::kSwsPll) {
  }
}
}  // namespace

extern "C" void SystemInit(void) {
  reset_clock_tree();
  if (!start_crystal()) {
    // No crystal: nothing may run on an unknown clock. Stay on HSI for good.
    halt_forever();
  }
  switch_to_pll_72mhz();
}

extern "C" void SystemInit_ExtMemCtl(void) {}
