#include "gpio.h"

namespace {
constexpr u8 kCnfMask = 0x0C;
constexpr u8 kOutput = 0x10;
constexpr u8 kPullUp = 0x20;
constexpr u8 kPullDown = 0x40;

// The 4-bit CNF/MODE value of one pin for the requested mode and speed.
u32 pin_config(const GPIO_InitTypeDef& init) {
  const u32 cnf = init.GPIO_Mode & kCnfMask;
  if (init.GPIO_Mode & kOutput) {
    return cnf | (init.GPIO_Speed & 3u);
  }
  return cnf;  // input: MODE 00
}

// Rewrites the configuration nibbles of the pins in `pins` (one byte of pins per register).
void configure(reg32& reg, u8 pins, u32 config) {
  if (pins == 0) {
    return;
  }
  u32 value = reg;
  for (u32 pin = 0; pin < 8; ++pin) {
    if (pins & (1u << pin)) {
      value = (value & ~(0xFu << (4 * pin))) | (config << (4 * pin));
    }
  }
  reg = value;
}
}  // namespace

extern "C" void GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_InitStruct) {
  const u16 pins = GPIO_InitStruct->GPIO_Pin;
  const u32 config = pin_config(*GPIO_InitStruct);
  // The pull direction of an input is the pin's ODR bit; set it before the mode changes.
  if (GPIO_InitStruct->GPIO_Mode & kPullUp) {
    GPIOx->BSRR = pins;
  } else if (GPIO_InitStruct->GPIO_Mode & kPullDown) {
    GPIOx->BRR = pins;
  }
  configure(GPIOx->CRL, static_cast<u8>(pins & 0xFF), config);
  configure(GPIOx->CRH, static_cast<u8>(pins >> 8), config);
}

extern "C" void GPIO_SetBits(GPIO_TypeDef* GPIOx, u16 GPIO_Pin) {
  GPIOx->BSRR = GPIO_Pin;
}

extern "C" void GPIO_ResetBits(GPIO_TypeDef* GPIOx, u16 GPIO_Pin) {
  GPIOx->BRR = GPIO_Pin;
}

extern "C" u8 GPIO_ReadInputDataBit(GPIO_TypeDef* GPIOx, u16 GPIO_Pin) {
  return (GPIOx->IDR & GPIO_Pin) != 0 ? 1 : 0;
}
