#include "system_clock.h"

#include "core_m3.h"
#include "flash.h"
#include "halt.h"
#include "rcc.h"

namespace {
// Back to the reset configuration: HSI on, HSE/CSS/PLL off, every prescaler and selection
// cleared, no clock interrupt.
void reset_clock_tree() {
  RCC->CR |= rcc::cr::HSION;
  RCC->CFGR &=
      ~(rcc::cfgr::SW | rcc::cfgr::HPRE | rcc::cfgr::PPRE1 | rcc::cfgr::PPRE2 | rcc::cfgr::ADCPRE | rcc::cfgr::MCO);
  RCC->CR &= ~(rcc::cr::HSEON | rcc::cr::CSSON | rcc::cr::PLLON);
  RCC->CR &= ~rcc::cr::HSEBYP;
  RCC->CFGR &= ~(rcc::cfgr::PLLSRC | rcc::cfgr::PLLXTPRE | rcc::cfgr::PLLMUL | rcc::cfgr::USBPRE);
  RCC->CIR = rcc::cir::DISABLE_AND_CLEAR_ALL;
}

// SysTick ticks of the time-out: the external reference is HCLK / 8, and the clock tree has
// just been put back on the 8 MHz internal oscillator, which runs from reset.
constexpr u32 kHseStartUpTicks = HSI_Value / 8 / 1000 * HSEStartUp_TimeOut;
static_assert(kHseStartUpTicks <= systick::load::RELOAD, "the time-out must fit SysTick's 24-bit reload");

// Switches the crystal on and polls its ready flag until it is set or HSEStartUp_TimeOut
// milliseconds have passed; one more reading decides. SysTick times the wait and is left
// off and cleared, as the delay module expects to find it.
bool start_crystal() {
  RCC->CR |= rcc::cr::HSEON;
  SysTick->LOAD = kHseStartUpTicks;
  SysTick->VAL = 0;
  SysTick->CTRL = systick::ctrl::ENABLE;  // HCLK / 8, no interrupt
  u32 ready = 0;
  u32 expired = 0;
  do {
    ready = RCC->CR & rcc::cr::HSERDY;
    expired = SysTick->CTRL & systick::ctrl::COUNTFLAG;  // this reading also clears COUNTFLAG
  } while (ready == 0 && expired == 0);
  SysTick->CTRL = 0;
  SysTick->VAL = 0;
  return (RCC->CR & rcc::cr::HSERDY) != 0;
}

void switch_to_pll_72mhz() {
  FLASH->ACR |= flash::acr::PRFTBE;
  FLASH->ACR = (FLASH->ACR & ~flash::acr::LATENCY) | flash::acr::LATENCY_2;

  // HCLK = SYSCLK, PCLK2 = HCLK, PCLK1 = HCLK / 2 (the other fields were cleared above)
  RCC->CFGR = (RCC->CFGR & ~(rcc::cfgr::HPRE | rcc::cfgr::PPRE2 | rcc::cfgr::PPRE1)) | rcc::cfgr::PPRE1_DIV2;

  // PLL input HSE undivided, multiplier 9
  RCC->CFGR = (RCC->CFGR & ~(rcc::cfgr::PLLSRC | rcc::cfgr::PLLXTPRE | rcc::cfgr::PLLMUL)) | rcc::cfgr::PLLSRC |
              rcc::cfgr::PLLMUL_9;

  RCC->CR |= rcc::cr::PLLON;
  while ((RCC->CR & rcc::cr::PLLRDY) == 0) {
  }

  RCC->CFGR = (RCC->CFGR & ~rcc::cfgr::SW) | rcc::cfgr::SW_PLL;
  while ((RCC->CFGR & rcc::cfgr::SWS) != rcc::cfgr::SWS_PLL) {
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
