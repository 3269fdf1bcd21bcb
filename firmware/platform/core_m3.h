// The Cortex-M3 system timer (SysTick) and system control block (SCB) registers in use.
#pragma once

#include "memory_map.h"
#include "types.h"

struct SysTick_TypeDef {
  reg32 CTRL;   // 0x00 control and status
  reg32 LOAD;   // 0x04 reload value, 24 bits
  reg32 VAL;    // 0x08 current value; any write clears it and COUNTFLAG
  reg32 CALIB;  // 0x0C
};

struct SCB_TypeDef {
  reg32 CPUID;  // 0x00
  reg32 ICSR;   // 0x04
  reg32 VTOR;   // 0x08 vector table offset
  reg32 AIRCR;  // 0x0C
};

#define SysTick (reinterpret_cast<SysTick_TypeDef*>(memory_map::kSysTick))
#define SCB (reinterpret_cast<SCB_TypeDef*>(memory_map::kScb))

// Bits as the core's documentation names them.
namespace systick {
namespace ctrl {
inline constexpr u32 ENABLE = 1u << 0;
inline constexpr u32 TICKINT = 1u << 1;
inline constexpr u32 CLKSOURCE = 1u << 2;  // set: the core clock; clear: the reference, HCLK / 8
inline constexpr u32 COUNTFLAG = 1u << 16;
}  // namespace ctrl
namespace load {
inline constexpr u32 RELOAD = 0x00FFFFFFu;
}  // namespace load
}  // namespace systick
