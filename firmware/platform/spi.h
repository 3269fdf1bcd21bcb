// Serial peripheral interface: register block, settings and the set-up calls.
#pragma once

#include "memory_map.h"
#include "types.h"

// Every register is 16 bits wide and sits in its own 32-bit slot.
struct SPI_TypeDef {
  reg32 CR1;      // 0x00 control 1
  reg32 CR2;      // 0x04 control 2
  reg32 SR;       // 0x08 status
  reg32 DR;       // 0x0C data
  reg32 CRCPR;    // 0x10 CRC polynomial
  reg32 RXCRCR;   // 0x14
  reg32 TXCRCR;   // 0x18
  reg32 I2SCFGR;  // 0x1C
  reg32 I2SPR;    // 0x20
};
static_assert(sizeof(SPI_TypeDef) == 0x24);

#define SPI2 (reinterpret_cast<SPI_TypeDef*>(memory_map::kSpi2))

// Bits and fields as the reference manual names them.
namespace spi {
namespace cr1 {
inline constexpr u32 CPHA = 1u << 0;
inline constexpr u32 CPOL = 1u << 1;
inline constexpr u32 MSTR = 1u << 2;
inline constexpr u32 BR = 7u << 3;  // baud-rate field: PCLK / 2^(BR + 1)
inline constexpr u32 SPE = 1u << 6;
inline constexpr u32 LSBFIRST = 1u << 7;
inline constexpr u32 SSI = 1u << 8;
inline constexpr u32 SSM = 1u << 9;
inline constexpr u32 RXONLY = 1u << 10;
inline constexpr u32 DFF = 1u << 11;  // 16-bit frames
inline constexpr u32 BIDIOE = 1u << 14;
inline constexpr u32 BIDIMODE = 1u << 15;
}  // namespace cr1
namespace cr2 {
inline constexpr u32 RXDMAEN = 1u << 0;
inline constexpr u32 TXDMAEN = 1u << 1;
}  // namespace cr2
namespace sr {
inline constexpr u32 RXNE = 1u << 0;
inline constexpr u32 TXE = 1u << 1;
inline constexpr u32 BSY = 1u << 7;
}  // namespace sr
}  // namespace spi

// Settings, as CR1 bit patterns.
#define SPI_Direction_2Lines_FullDuplex ((u16)0x0000)
#define SPI_Direction_2Lines_RxOnly ((u16)0x0400)
#define SPI_Direction_1Line_Rx ((u16)0x8000)
#define SPI_Direction_1Line_Tx ((u16)0xC000)
#define SPI_Mode_Master ((u16)0x0104)  // MSTR and the internal slave select
#define SPI_Mode_Slave ((u16)0x0000)
#define SPI_DataSize_8b ((u16)0x0000)
#define SPI_DataSize_16b ((u16)0x0800)
#define SPI_CPOL_Low ((u16)0x0000)
#define SPI_CPOL_High ((u16)0x0002)
#define SPI_CPHA_1Edge ((u16)0x0000)
#define SPI_CPHA_2Edge ((u16)0x0001)
#define SPI_NSS_Soft ((u16)0x0200)
#define SPI_NSS_Hard ((u16)0x0000)
#define SPI_BaudRatePrescaler_2 ((u16)0x0000)
#define SPI_BaudRatePrescaler_4 ((u16)0x0008)
#define SPI_BaudRatePrescaler_8 ((u16)0x0010)
#define SPI_BaudRatePrescaler_16 ((u16)0x0018)
#define SPI_BaudRatePrescaler_32 ((u16)0x0020)
#define SPI_BaudRatePrescaler_64 ((u16)0x0028)
#define SPI_BaudRatePrescaler_128 ((u16)0x0030)
#define SPI_BaudRatePrescaler_256 ((u16)0x0038)
#define SPI_FirstBit_MSB ((u16)0x0000)
#define SPI_FirstBit_LSB ((u16)0x0080)

typedef struct {
  u16 SPI_Direction;
  u16 SPI_Mode;
  u16 SPI_DataSize;
  u16 SPI_CPOL;
  u16 SPI_CPHA;
  u16 SPI_NSS;
  u16 SPI_BaudRatePrescaler;
  u16 SPI_FirstBit;
  u16 SPI_CRCPolynomial;
} SPI_InitTypeDef;

#ifdef __cplusplus
extern "C" {
#endif

// Writes the settings into CR1 and CRCPR; the enable bit keeps its state.
void SPI_Init(SPI_TypeDef* SPIx, SPI_InitTypeDef* SPI_InitStruct);
void SPI_Cmd(SPI_TypeDef* SPIx, FunctionalState NewState);

#ifdef __cplusplus
}
#endif
