// Reset and clock control (RCC): register block, bits and the peripheral clock switches.
#pragma once

#include "memory_map.h"
#include "types.h"

struct RCC_TypeDef {
  reg32 CR;        // 0x00 clock control
  reg32 CFGR;      // 0x04 clock configuration
  reg32 CIR;       // 0x08 clock interrupt
  reg32 APB2RSTR;  // 0x0C
  reg32 APB1RSTR;  // 0x10
  reg32 AHBENR;    // 0x14
  reg32 APB2ENR;   // 0x18
  reg32 APB1ENR;   // 0x1C
  reg32 BDCR;      // 0x20
  reg32 CSR;       // 0x24
};
static_assert(sizeof(RCC_TypeDef) == 0x28);

#define RCC (reinterpret_cast<RCC_TypeDef*>(memory_map::kRcc))

// Bits and fields as the reference manual names them; FIELD_VALUE for a field's setting.
namespace rcc {
namespace cr {
inline constexpr u32 HSION = 1u << 0;
inline constexpr u32 HSEON = 1u << 16;
inline constexpr u32 HSERDY = 1u << 17;
inline constexpr u32 HSEBYP = 1u << 18;
inline constexpr u32 CSSON = 1u << 19;
inline constexpr u32 PLLON = 1u << 24;
inline constexpr u32 PLLRDY = 1u << 25;
}  // namespace cr
namespace cfgr {
inline constexpr u32 SW = 3u << 0;
inline constexpr u32 SW_PLL = 2u << 0;
inline constexpr u32 SWS = 3u << 2;
inline constexpr u32 SWS_PLL = 2u << 2;
inline constexpr u32 HPRE = 0xFu << 4;  // AHB prescaler; 0 = SYSCLK / 1
inline constexpr u32 PPRE1 = 7u << 8;   // APB1 prescaler
inline constexpr u32 PPRE1_DIV2 = 4u << 8;
inline constexpr u32 PPRE2 = 7u << 11;  // APB2 prescaler; 0 = HCLK / 1
inline constexpr u32 ADCPRE = 3u << 14;
inline constexpr u32 PLLSRC = 1u << 16;    // set: the PLL runs from HSE
inline constexpr u32 PLLXTPRE = 1u << 17;  // set: HSE / 2 into the PLL
inline constexpr u32 PLLMUL = 0xFu << 18;
inline constexpr u32 PLLMUL_9 = 7u << 18;  // field value n - 2
inline constexpr u32 USBPRE = 1u << 22;
inline constexpr u32 MCO = 7u << 24;
}  // namespace cfgr
namespace cir {
// Every ready-interrupt disabled, every pending flag cleared.
inline constexpr u32 DISABLE_AND_CLEAR_ALL = 0x009F0000u;
}  // namespace cir
namespace apb2enr {
inline constexpr u32 AFIOEN = 1u << 0;
inline constexpr u32 IOPAEN = 1u << 2;
inline constexpr u32 IOPBEN = 1u << 3;
inline constexpr u32 IOPCEN = 1u << 4;
}  // namespace apb2enr
namespace apb1enr {
inline constexpr u32 SPI2EN = 1u << 14;
}  // namespace apb1enr
namespace ahbenr {
inline constexpr u32 DMA1EN = 1u << 0;
}  // namespace ahbenr
}  // namespace rcc

// Peripheral clock enable bits (AHBENR, APB2ENR, APB1ENR).
#define RCC_APB2Periph_AFIO (rcc::apb2enr::AFIOEN)
#define RCC_APB2Periph_GPIOA (rcc::apb2enr::IOPAEN)
#define RCC_APB2Periph_GPIOB (rcc::apb2enr::IOPBEN)
#define RCC_APB2Periph_GPIOC (rcc::apb2enr::IOPCEN)
#define RCC_APB1Periph_SPI2 (rcc::apb1enr::SPI2EN)
#define RCC_AHBPeriph_DMA1 (rcc::ahbenr::DMA1EN)

#ifdef __cplusplus
extern "C" {
#endif

void RCC_APB2PeriphClockCmd(u32 RCC_APB2Periph, FunctionalState NewState);
void RCC_APB1PeriphClockCmd(u32 RCC_APB1Periph, FunctionalState NewState);

#ifdef __cplusplus
}
#endif
