// DMA controller 1: the shared flag registers and one channel's register block.
#pragma once

#include "memory_map.h"
#include "types.h"

struct DMA_TypeDef {
  reg32 ISR;   // 0x00 interrupt status: 4 flags per channel, channel n from bit 4 (n - 1)
  reg32 IFCR;  // 0x04 flag clear, same layout, write 1 to clear
};

// Channel n's block sits at 0x08 + 20 (n - 1).
struct DMA_Channel_TypeDef {
  reg32 CCR;    // 0x00 configuration
  reg32 CNDTR;  // 0x04 items left; written only while the channel is off
  reg32 CPAR;   // 0x08 peripheral address
  reg32 CMAR;   // 0x0C memory address
};

#define DMA1 (reinterpret_cast<DMA_TypeDef*>(memory_map::kDma1))
// SPI2_TX is wired to channel 5.
#define DMA1_Channel5 (reinterpret_cast<DMA_Channel_TypeDef*>(memory_map::kDma1 + 0x08 + 20 * 4))

// Bits and fields as the reference manual names them.
namespace dma {
namespace ccr {
inline constexpr u32 EN = 1u << 0;
inline constexpr u32 DIR = 1u << 4;  // set: from memory to the peripheral
inline constexpr u32 CIRC = 1u << 5;
inline constexpr u32 PINC = 1u << 6;
inline constexpr u32 MINC = 1u << 7;
inline constexpr u32 PSIZE_8 = 0u << 8;
inline constexpr u32 PSIZE_16 = 1u << 8;
inline constexpr u32 MSIZE_8 = 0u << 10;
inline constexpr u32 MSIZE_16 = 1u << 10;
inline constexpr u32 PL_HIGH = 2u << 12;
}  // namespace ccr
// ISR and IFCR: channel n's flags.
namespace isr {
constexpr u32 GIF(unsigned n) {
  return 1u << (4 * (n - 1));
}
constexpr u32 TCIF(unsigned n) {
  return 2u << (4 * (n - 1));
}
}  // namespace isr
inline constexpr u32 CNDTR_MAX = 0xFFFF;  // the count is 16 bits wide
}  // namespace dma
