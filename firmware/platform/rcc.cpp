#include "rcc.h"

static void switch_bits(reg32& reg, u32 bits, FunctionalState state) {
  if (state != DISABLE) {
    reg |= bits;
  } else {
    reg &= ~bits;
  }
}

extern "C" void RCC_APB2PeriphClockCmd(u32 RCC_APB2Periph, FunctionalState NewState) {
  switch_bits(RCC->APB2ENR, RCC_APB2Periph, NewState);
}

extern "C" void RCC_APB1PeriphClockCmd(u32 RCC_APB1Periph, FunctionalState NewState) {
  switch_bits(RCC->APB1ENR, RCC_APB1Periph, NewState);
}
