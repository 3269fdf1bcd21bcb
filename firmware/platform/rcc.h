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

namespace rcc {
// CR
inline constexpr u32 kHsiOn = 1u << 0;
inline constexpr u32 kHseOn = 1u << 16;
inline constexpr u32 kHseReady = 1u << 17;
inline constexpr u32 kHseBypass = 1u << 18;
inline constexpr u32 kCssOn = 1u << 19;
inline constexpr u32 kPllOn = 1u << 24;
inline constexpr u32 kPllReady = 1u << 25;
// CFGR
inline constexpr u32 kSwMask = 3u << 0;
inline constexpr u32 kSwPll = 2u << 0;
inline constexpr u32 kSwsMask = 3u << 2;
inline constexpr u32 kSwsPll = 2u << 2;
inline constexpr u32 kHpreMask = 0xFu << 4;  // AHB prescaler; 0 = SYSCLK / 1
inline constexpr u32 kPpre1Mask = 7u << 8;   // APB1 prescaler
inline constexpr u32 kPpre1Div2 = 4u << 8;
inline constexpr u32 kPpre2Mask = 7u << 11;  // APB2 prescaler; 0 = HCLK / 1
inline constexpr u32 kAdcpreMask = 3u << 14;
inline constexpr u32 kPllSrcHse = 1u << 16;
inline constexpr u32 kPllXtpreHalf = 1u << 17;
inline constexpr u32 kPllMulMask = 0xFu << 18;
inline constexpr u32 kPllMul9 = 7u << 18;  // field value n - 2
inline constexpr u32 kUsbPre = 1u << 22;
inline constexpr u32 kMcoMask = 7u << 24;
// CIR: every ready-interrupt disabled, every pending flag cleared
inline constexpr u32 kCirDisableAndClearAll = 0x009F0000u;
}  // namespace rcc

// Peripheral clock enable bits (APB2ENR / APB1ENR).
#define RCC_APB2Periph_AFIO (1u << 0)
#define RCC_APB2Periph_GPIOA (1u << 2)
#define RCC_APB2Periph_GPIOB (1u << 3)
#define RCC_APB2Periph_GPIOC (1u << 4)
#define RCC_APB1Periph_SPI2 (1u << 14)

#ifdef __cplusplus
extern "C" {
#endif

void RCC_APB2PeriphClockCmd(u32 RCC_APB2Periph, FunctionalState NewState);
void RCC_APB1PeriphClockCmd(u32 RCC_APB1Periph, FunctionalState NewState);

#ifdef __cplusplus
}
#endif
