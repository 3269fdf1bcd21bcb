// The chip's memories and the bases of the modelled blocks (STM32F103 high-density, smallest
// part); every block of the register space is named in board_map.cpp.
#pragma once

#include <cstdint>

namespace vkit::memory_map {

inline constexpr uint32_t kFlashBase = 0x08000000u;
inline constexpr uint32_t kFlashSize = 256u * 1024u;
inline constexpr uint32_t kSramBase = 0x20000000u;
inline constexpr uint32_t kSramSize = 48u * 1024u;
// The boot alias: flash also appears from address 0.
inline constexpr uint32_t kAliasBase = 0x00000000u;
// A reserved page of the code region (no part of the chip uses it) holding the harness's return
// trampoline, a branch to itself. It must lie below 0xE0000000: the core never executes the
// system region, and a branch to 0xFxxxxxxx is an exception return.
inline constexpr uint32_t kTrampolinePage = 0x1FFFE000u;
inline constexpr uint32_t kTrampoline = kTrampolinePage;

// The bit-band aliases: a word of the alias for each bit of SRAM and of the peripheral region's
// first MiB (bit_band.cpp).
inline constexpr uint32_t kSramBitBand = 0x22000000u;
inline constexpr uint32_t kPeripheralBase = 0x40000000u;
inline constexpr uint32_t kPeripheralBitBand = 0x42000000u;
inline constexpr uint32_t kPeripheralBitBandSize = 32u * 1024u * 1024u;
constexpr bool in_bit_band(uint32_t a) {
  return a - kSramBitBand < kSramSize * 32 || a - kPeripheralBitBand < kPeripheralBitBandSize;
}

// Base addresses of the blocks the kit models (the whole map: board_map.cpp).
inline constexpr uint32_t kRcc = 0x40021000u;
inline constexpr uint32_t kFlashInterface = 0x40022000u;
inline constexpr uint32_t kAfio = 0x40010000u;
inline constexpr uint32_t kExti = 0x40010400u;
inline constexpr uint32_t kTim2 = 0x40000000u;  // TIM2-TIM7 follow every 0x400
inline constexpr uint32_t kTim1 = 0x40012C00u;
inline constexpr uint32_t kTim8 = 0x40013400u;
inline constexpr uint32_t kGpioA = 0x40010800u;
inline constexpr uint32_t kGpioStride = 0x400u;
inline constexpr uint32_t kSpi1 = 0x40013000u;
inline constexpr uint32_t kSpi2 = 0x40003800u;
inline constexpr uint32_t kSpi3 = 0x40003C00u;
inline constexpr uint32_t kUsart1 = 0x40013800u;
inline constexpr uint32_t kUsart2 = 0x40004400u;
inline constexpr uint32_t kUsart3 = 0x40004800u;
inline constexpr uint32_t kUart4 = 0x40004C00u;
inline constexpr uint32_t kUart5 = 0x40005000u;
inline constexpr uint32_t kDma1 = 0x40020000u;
inline constexpr uint32_t kCrc = 0x40023000u;
inline constexpr uint32_t kRtc = 0x40002800u;
inline constexpr uint32_t kWwdg = 0x40002C00u;
inline constexpr uint32_t kIwdg = 0x40003000u;
inline constexpr uint32_t kBkp = 0x40006C00u;
inline constexpr uint32_t kPwr = 0x40007000u;
inline constexpr uint32_t kAdc1 = 0x40012400u;
inline constexpr uint32_t kAdc2 = 0x40012800u;
inline constexpr uint32_t kAdc3 = 0x40013C00u;
inline constexpr uint32_t kDbgmcu = 0xE0042000u;
inline constexpr uint32_t kSysTick = 0xE000E010u;
inline constexpr uint32_t kNvic = 0xE000E100u;
inline constexpr uint32_t kScb = 0xE000ED00u;

constexpr bool in_range(uint32_t a, uint64_t n, uint32_t base, uint32_t size) {
  return a >= base && uint64_t{a} - base + n <= size;
}
constexpr bool in_flash(uint32_t a, uint64_t n = 1) {
  return in_range(a, n, kFlashBase, kFlashSize);
}
constexpr bool in_flash_alias(uint32_t a, uint64_t n = 1) {
  return in_range(a, n, kAliasBase, kFlashSize);
}
constexpr bool in_sram(uint32_t a, uint64_t n = 1) {
  return in_range(a, n, kSramBase, kSramSize);
}

}  // namespace vkit::memory_map
