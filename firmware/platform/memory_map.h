// Base addresses of the memories and of the peripheral blocks the firmware uses
// (STM32F103 high-density line, Cortex-M3 core).
#pragma once

#include "types.h"

namespace memory_map {
inline constexpr u32 kFlash = 0x08000000u;
inline constexpr u32 kSram = 0x20000000u;

// APB1
inline constexpr u32 kSpi2 = 0x40003800u;
// APB2
inline constexpr u32 kAfio = 0x40010000u;
inline constexpr u32 kGpioA = 0x40010800u;
inline constexpr u32 kGpioPortStride = 0x400u;  // GPIOB = GPIOA + 0x400, GPIOC = + 0x800, ...
// AHB
inline constexpr u32 kDma1 = 0x40020000u;
inline constexpr u32 kRcc = 0x40021000u;
inline constexpr u32 kFlashInterface = 0x40022000u;
// Cortex-M3 system control space
inline constexpr u32 kSysTick = 0xE000E010u;
inline constexpr u32 kScb = 0xE000ED00u;
}  // namespace memory_map
