// General-purpose I/O ports: register block, pin masks, modes and the set-up calls.
#pragma once

#include "memory_map.h"
#include "types.h"

struct GPIO_TypeDef {
  reg32 CRL;   // 0x00 configuration, pins 0-7 (4 bits each: CNF[1:0] MODE[1:0])
  reg32 CRH;   // 0x04 configuration, pins 8-15
  reg32 IDR;   // 0x08 input data
  reg32 ODR;   // 0x0C output data
  reg32 BSRR;  // 0x10 bit set (low half) / reset (high half)
  reg32 BRR;   // 0x14 bit reset
  reg32 LCKR;  // 0x18 lock
};
static_assert(sizeof(GPIO_TypeDef) == 0x1C);

#define GPIOA (reinterpret_cast<GPIO_TypeDef*>(memory_map::kGpioA))
#define GPIOB (reinterpret_cast<GPIO_TypeDef*>(memory_map::kGpioA + memory_map::kGpioPortStride))
#define GPIOC (reinterpret_cast<GPIO_TypeDef*>(memory_map::kGpioA + 2 * memory_map::kGpioPortStride))

#define GPIO_Pin_0 ((u16)0x0001)
#define GPIO_Pin_1 ((u16)0x0002)
#define GPIO_Pin_2 ((u16)0x0004)
#define GPIO_Pin_3 ((u16)0x0008)
#define GPIO_Pin_4 ((u16)0x0010)
#define GPIO_Pin_5 ((u16)0x0020)
#define GPIO_Pin_6 ((u16)0x0040)
#define GPIO_Pin_7 ((u16)0x0080)
#define GPIO_Pin_8 ((u16)0x0100)
#define GPIO_Pin_9 ((u16)0x0200)
#define GPIO_Pin_10 ((u16)0x0400)
#define GPIO_Pin_11 ((u16)0x0800)
#define GPIO_Pin_12 ((u16)0x1000)
#define GPIO_Pin_13 ((u16)0x2000)
#define GPIO_Pin_14 ((u16)0x4000)
#define GPIO_Pin_15 ((u16)0x8000)
#define GPIO_Pin_All ((u16)0xFFFF)

// Output speed: the MODE field of an output pin.
typedef enum : u8 {
  GPIO_Speed_10MHz = 1,
  GPIO_Speed_2MHz = 2,
  GPIO_Speed_50MHz = 3,
} GPIOSpeed_TypeDef;

// Pin mode. Bits 3-2 are the CNF field, bit 4 marks an output (MODE taken from the speed),
// bits 5 and 6 say whether an input's pull resistor goes up or down (through the ODR bit).
typedef enum : u8 {
  GPIO_Mode_AIN = 0x00,          // analog input
  GPIO_Mode_IN_FLOATING = 0x04,  // floating input
  GPIO_Mode_IPD = 0x48,          // input with pull-down
  GPIO_Mode_IPU = 0x28,          // input with pull-up
  GPIO_Mode_Out_PP = 0x10,       // general-purpose output, push-pull
  GPIO_Mode_Out_OD = 0x14,       // general-purpose output, open drain
  GPIO_Mode_AF_PP = 0x18,        // alternate function, push-pull
  GPIO_Mode_AF_OD = 0x1C,        // alternate function, open drain
} GPIOMode_TypeDef;

typedef struct {
  u16 GPIO_Pin;                  // one or more GPIO_Pin_x
  GPIOSpeed_TypeDef GPIO_Speed;  // outputs only
  GPIOMode_TypeDef GPIO_Mode;
} GPIO_InitTypeDef;

#ifdef __cplusplus
extern "C" {
#endif

// Applies the mode to every pin named in GPIO_Pin; an output keeps its latched level.
void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_InitStruct);
void GPIO_SetBits(GPIO_TypeDef* GPIOx, u16 GPIO_Pin);
void GPIO_ResetBits(GPIO_TypeDef* GPIOx, u16 GPIO_Pin);
u8 GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, u16 GPIO_Pin);

#ifdef __cplusplus
}
#endif
