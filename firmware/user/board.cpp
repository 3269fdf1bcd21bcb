#include "board.h"

#include "system_clock.h"

extern "C" void RCC_Configuration(void) {
  SystemInit();
}

// The counter is volatile so that the compiler keeps every step of the count.
extern "C" void Delayms(uint32_t nCount) {
  volatile uint32_t count = nCount;
  while (count != 0) {
    count = count - 1;
  }
}
