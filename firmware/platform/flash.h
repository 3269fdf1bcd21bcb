// Embedded flash interface: only the access control register is used.
#pragma once

#include "memory_map.h"
#include "types.h"

struct FLASH_TypeDef {
  reg32 ACR;  // 0x00 access control
};

#define FLASH (reinterpret_cast<FLASH_TypeDef*>(memory_map::kFlashInterface))

namespace flash {
namespace acr {
inline constexpr u32 LATENCY = 7u << 0;
inline constexpr u32 LATENCY_2 = 2u << 0;  // two wait states: 48 MHz < SYSCLK <= 72 MHz
inline constexpr u32 PRFTBE = 1u << 4;     // prefetch buffer enable
}  // namespace acr
}  // namespace flash
