/* Reset entry, vector table and run-time start-up of the STM32F103 high-density line.
 *
 * Memory (see the linker script): flash from 0x08000000 starts with the 76-word vector
 * table; SRAM from 0x20000000 holds the initialised globals (.data), the zeroed globals
 * (.bss) and then the 512-byte stack region, 8-byte aligned. There is no heap.
 */
    .syntax unified
    .cpu cortex-m3
    .thumb

/* Only the external-memory hook runs on this early stack, 1 KiB into SRAM. */
    .equ early_stack, 0x20000400

    .section .isr_vector, "a", %progbits
    .align 2
    .global g_vectors
    .type g_vectors, %object
g_vectors:
    .word early_stack           /*  0 initial stack pointer */
    .word Reset_Handler         /*  1 reset */
    .word NMI_Handler           /*  2 */
    .word HardFault_Handler     /*  3 */
    .word MemManage_Handler     /*  4 */
    .word BusFault_Handler      /*  5 */
    .word UsageFault_Handler    /*  6 */
    .word 0, 0, 0, 0            /*  7-10 reserved */
    .word SVC_Handler           /* 11 */
    .word DebugMon_Handler      /* 12 */
    .word 0                     /* 13 reserved */
    .word PendSV_Handler        /* 14 */
    .word SysTick_Handler       /* 15 */
    /* 16-75: the 60 peripheral interrupts, in the reference manual's order */
    .word Default_Handler       /* 16 WWDG */
    .word Default_Handler       /* 17 PVD */
    .word Default_Handler       /* 18 TAMPER */
    .word Default_Handler       /* 19 RTC */
    .word Default_Handler       /* 20 FLASH */
    .word Default_Handler       /* 21 RCC */
    .word Default_Handler       /* 22 EXTI0 */
    .word Default_Handler       /* 23 EXTI1 */
    .word Default_Handler       /* 24 EXTI2 */
    .word Default_Handler       /* 25 EXTI3 */
    .word Default_Handler       /* 26 EXTI4 */
    .word Default_Handler       /* 27 DMA1 channel 1 */
    .word Default_Handler       /* 28 DMA1 channel 2 */
    .word Default_Handler       /* 29 DMA1 channel 3 */
    .word Default_Handler       /* 30 DMA1 channel 4 */
    .word Default_Handler       /* 31 DMA1 channel 5 */
    .word Default_Handler       /* 32 DMA1 channel 6 */
    .word Default_Handler       /* 33 DMA1 channel 7 */
    .word Default_Handler       /* 34 ADC1 and ADC2 */
    .word Default_Handler       /* 35 USB high priority / CAN1 TX */
    .word Default_Handler       /* 36 USB low priority / CAN1 RX0 */
    .word Default_Handler       /* 37 CAN1 RX1 */
    .word Default_Handler       /* 38 CAN1 SCE */
    .word Default_Handler       /* 39 EXTI lines 9-5 */
    .word Default_Handler       /* 40 TIM1 break */
    .word Default_Handler       /* 41 TIM1 update */
    .word Default_Handler       /* 42 TIM1 trigger and commutation */
    .word Default_Handler       /* 43 TIM1 capture compare */
    .word Default_Handler       /* 44 TIM2 */
    .word Default_Handler       /* 45 TIM3 */
    .word Default_Handler       /* 46 TIM4 */
    .word Default_Handler       /* 47 I2C1 event */
    .word Default_Handler       /* 48 I2C1 error */
    .word Default_Handler       /* 49 I2C2 event */
    .word Default_Handler       /* 50 I2C2 error */
    .word Default_Handler       /* 51 SPI1 */
    .word Default_Handler       /* 52 SPI2 */
    .word USART1_IRQHandler     /* 53 USART1 */
    .word Default_Handler       /* 54 USART2 */
    .word Default_Handler       /* 55 USART3 */
    .word Default_Handler       /* 56 EXTI lines 15-10 */
    .word Default_Handler       /* 57 RTC alarm through EXTI */
    .word Default_Handler       /* 58 USB wake-up through EXTI */
    .word Default_Handler       /* 59 TIM8 break */
    .word Default_Handler       /* 60 TIM8 update */
    .word Default_Handler       /* 61 TIM8 trigger and commutation */
    .word Default_Handler       /* 62 TIM8 capture compare */
    .word Default_Handler       /* 63 ADC3 */
    .word Default_Handler       /* 64 FSMC */
    .word Default_Handler       /* 65 SDIO */
    .word Default_Handler       /* 66 TIM5 */
    .word Default_Handler       /* 67 SPI3 */
    .word Default_Handler       /* 68 UART4 */
    .word Default_Handler       /* 69 UART5 */
    .word Default_Handler       /* 70 TIM6 */
    .word Default_Handler       /* 71 TIM7 */
    .word Default_Handler       /* 72 DMA2 channel 1 */
    .word Default_Handler       /* 73 DMA2 channel 2 */
    .word Default_Handler       /* 74 DMA2 channel 3 */
    .word Default_Handler       /* 75 DMA2 channels 4 and 5 */
    .size g_vectors, . - g_vectors

    .text

/* Reset: the external-memory hook on the early stack, then the real stack and the
 * run-time start-up. */
    .global Reset_Handler
    .type Reset_Handler, %function
    .thumb_func
Reset_Handler:
    bl      SystemInit_ExtMemCtl
    ldr     r0, =_estack
    msr     msp, r0
    b       Runtime_Start
    .size Reset_Handler, . - Reset_Handler

/* Run-time start-up: stack pointer to the top of the stack region, initial values of the
 * globals from flash, zeroes over .bss and the whole stack region (they are contiguous),
 * then main. Nothing here uses the stack, so the fill can run over it. */
    .global Runtime_Start
    .type Runtime_Start, %function
    .thumb_func
Runtime_Start:
    ldr     r0, =_estack
    mov     sp, r0

    ldr     r0, =_sdata
    ldr     r1, =_edata
    ldr     r2, =_sidata
1:  cmp     r0, r1
    bhs     2f
    ldr     r3, [r2], #4
    str     r3, [r0], #4
    b       1b

2:  ldr     r0, =_sbss
    ldr     r1, =_estack
    movs    r3, #0
3:  cmp     r0, r1
    bhs     4f
    str     r3, [r0], #4
    b       3b

4:  bl      main
5:  b       5b
    .size Runtime_Start, . - Runtime_Start

/* The shared handler of every peripheral interrupt without a handler of its own. */
    .global Default_Handler
    .type Default_Handler, %function
    .thumb_func
Default_Handler:
    b       Default_Handler
    .size Default_Handler, . - Default_Handler

    .ltorg
