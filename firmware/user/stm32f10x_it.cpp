#include "stm32f10x_it.h"

#include "halt.h"

// A stopping handler does nothing else: the panel keeps its last picture until reset.

extern "C" void NMI_Handler(void) {}

extern "C" void HardFault_Handler(void) {
  halt_forever();
}

extern "C" void MemManage_Handler(void) {
  halt_forever();
}

extern "C" void BusFault_Handler(void) {
  halt_forever();
}

extern "C" void UsageFault_Handler(void) {
  halt_forever();
}

extern "C" void SVC_Handler(void) {}

extern "C" void DebugMon_Handler(void) {}

extern "C" void PendSV_Handler(void) {}

extern "C" void SysTick_Handler(void) {}

extern "C" void USART1_IRQHandler(void) {
  halt_forever();
}
