// Trap handlers. The firmware enables no interrupt, so they only run when something went wrong.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void NMI_Handler(void);         // returns at once
void HardFault_Handler(void);   // stops for good
void MemManage_Handler(void);   // stops for good
void BusFault_Handler(void);    // stops for good
void UsageFault_Handler(void);  // stops for good
void SVC_Handler(void);         // returns at once
void DebugMon_Handler(void);    // returns at once
void PendSV_Handler(void);      // returns at once
void SysTick_Handler(void);     // returns at once
void USART1_IRQHandler(void);   // stops for good

#ifdef __cplusplus
}
#endif
