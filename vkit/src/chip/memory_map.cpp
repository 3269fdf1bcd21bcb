// The chip's memory map: every block of the reference manual's register boundary table for the
// high-density line and of the Cortex-M3's private peripheral bus, with the RCC bit that gates
// its clock and the model that answers there. A block without a model stops the run when the
// firmware touches it ("USART2 (0x40004400) is not modelled"); a new model fills in its row.
// A model the rest of the board has no business with is made and owned by its row:
//   {"USART1", mm::kUsart1, K, E::APB2ENR, Apb2::USART1EN, &own<Usart>("USART1", mm::kUsart1, clock)},
// The pages the emulator maps follow from the table.
#include "chip/chip.hpp"
#include "chip/memory_map.hpp"
#include "chip/system/crc.hpp"
#include "chip/system/device_signature.hpp"

namespace vkit {

namespace mm = memory_map;

void Chip::map_peripherals() {
  using E = EnableRegister;
  namespace Apb1 = rcc::apb1enr;
  namespace Apb2 = rcc::apb2enr;
  namespace Ahb = rcc::ahbenr;
  constexpr uint32_t K = 0x400;  // most blocks' size
  const MapEntry table[] = {
      // APB1
      {"TIM2", mm::kTim2 + 0 * 0x400u, K, E::APB1ENR, Apb1::TIM2EN, timers_[1].get()},
      {"TIM3", mm::kTim2 + 1 * 0x400u, K, E::APB1ENR, Apb1::TIM3EN, timers_[2].get()},
      {"TIM4", mm::kTim2 + 2 * 0x400u, K, E::APB1ENR, Apb1::TIM4EN, timers_[3].get()},
      {"TIM5", mm::kTim2 + 3 * 0x400u, K, E::APB1ENR, Apb1::TIM5EN, timers_[4].get()},
      {"TIM6", mm::kTim2 + 4 * 0x400u, K, E::APB1ENR, Apb1::TIM6EN, timers_[5].get()},
      {"TIM7", mm::kTim2 + 5 * 0x400u, K, E::APB1ENR, Apb1::TIM7EN, timers_[6].get()},
      {"RTC", mm::kRtc, K, E::None, 0, &rtc},
      {"WWDG", mm::kWwdg, K, E::APB1ENR, Apb1::WWDGEN, &wwdg},
      {"IWDG", mm::kIwdg, K, E::None, 0, &iwdg},
      {"SPI2", mm::kSpi2, K, E::APB1ENR, Apb1::SPI2EN, &spi2},
      {"SPI3", mm::kSpi3, K, E::APB1ENR, Apb1::SPI3EN, &spi3},
      {"USART2", mm::kUsart2, K, E::APB1ENR, Apb1::USART2EN, usarts_[1].get()},
      {"USART3", mm::kUsart3, K, E::APB1ENR, Apb1::USART3EN, usarts_[2].get()},
      {"UART4", mm::kUart4, K, E::APB1ENR, Apb1::UART4EN, usarts_[3].get()},
      {"UART5", mm::kUart5, K, E::APB1ENR, Apb1::UART5EN, usarts_[4].get()},
      {"I2C1", 0x40005400u, K, E::APB1ENR, Apb1::I2C1EN, nullptr},
      {"I2C2", 0x40005800u, K, E::APB1ENR, Apb1::I2C2EN, nullptr},
      {"USB", 0x40005C00u, K, E::APB1ENR, Apb1::USBEN, nullptr},
      {"the USB/CAN SRAM", 0x40006000u, K, E::None, 0, nullptr},
      {"bxCAN", 0x40006400u, K, E::APB1ENR, Apb1::CANEN, nullptr},
      {"BKP", mm::kBkp, K, E::APB1ENR, Apb1::BKPEN, &bkp},
      {"PWR", mm::kPwr, K, E::APB1ENR, Apb1::PWREN, &pwr},
      {"DAC", 0x40007400u, K, E::APB1ENR, Apb1::DACEN, nullptr},
      // APB2
      {"AFIO", mm::kAfio, K, E::APB2ENR, Apb2::AFIOEN, &afio},
      {"EXTI", mm::kExti, K, E::None, 0, &exti},
      {"GPIOA", mm::kGpioA + 0 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPAEN, gpio_[0].get()},
      {"GPIOB", mm::kGpioA + 1 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPBEN, gpio_[1].get()},
      {"GPIOC", mm::kGpioA + 2 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPCEN, gpio_[2].get()},
      {"GPIOD", mm::kGpioA + 3 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPDEN, gpio_[3].get()},
      {"GPIOE", mm::kGpioA + 4 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPEEN, gpio_[4].get()},
      {"GPIOF", mm::kGpioA + 5 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPFEN, gpio_[5].get()},
      {"GPIOG", mm::kGpioA + 6 * mm::kGpioStride, K, E::APB2ENR, Apb2::IOPGEN, gpio_[6].get()},
      {"ADC1", mm::kAdc1, K, E::APB2ENR, Apb2::ADC1EN, adcs_[0].get()},
      {"ADC2", mm::kAdc2, K, E::APB2ENR, Apb2::ADC2EN, adcs_[1].get()},
      {"TIM1", mm::kTim1, K, E::APB2ENR, Apb2::TIM1EN, timers_[0].get()},
      {"SPI1", mm::kSpi1, K, E::APB2ENR, Apb2::SPI1EN, &spi1},
      {"TIM8", mm::kTim8, K, E::APB2ENR, Apb2::TIM8EN, timers_[7].get()},
      {"USART1", mm::kUsart1, K, E::APB2ENR, Apb2::USART1EN, usarts_[0].get()},
      {"ADC3", mm::kAdc3, K, E::APB2ENR, Apb2::ADC3EN, adcs_[2].get()},
      // AHB
      {"SDIO", 0x40018000u, K, E::AHBENR, Ahb::SDIOEN, nullptr},
      {"DMA1", mm::kDma1, K, E::AHBENR, Ahb::DMA1EN, &dma1},
      {"DMA2", 0x40020400u, K, E::AHBENR, Ahb::DMA2EN, nullptr},
      {"RCC", mm::kRcc, K, E::None, 0, &rcc},
      {"FLASH", mm::kFlashInterface, K, E::None, 0, &flash_if},
      {"CRC", mm::kCrc, K, E::AHBENR, Ahb::CRCEN, &own<Crc>(mm::kCrc)},
      {"FSMC", 0xA0000000u, 0x1000, E::AHBENR, Ahb::FSMCEN, nullptr},
      // The core's private peripheral bus and the chip's debug unit
      {"ITM", 0xE0000000u, 0x1000, E::None, 0, &itm},
      {"DWT", 0xE0001000u, 0x1000, E::None, 0, &dwt},
      {"FPB", 0xE0002000u, 0x1000, E::None, 0, nullptr},
      {"the SCS's ICTR", 0xE000E000u, 0x10, E::None, 0, nullptr},
      {"SysTick", mm::kSysTick, 0x10, E::None, 0, &systick},
      {"NVIC", mm::kNvic, 0x400, E::None, 0, &nvic},
      {"SCB", mm::kScb, 0x40, E::None, 0, &scb},
      {"MPU", 0xE000ED90u, 0x30, E::None, 0, nullptr},
      {"CoreDebug", 0xE000EDF0u, 0x10, E::None, 0, &core_debug},
      {"the NVIC's STIR", 0xE000EF00u, 0x10, E::None, 0, &own<NvicStir>(exceptions)},
      {"the SCS's ID registers", 0xE000EFD0u, 0x30, E::None, 0, nullptr},
      {"TPIU", 0xE0040000u, 0x1000, E::None, 0, nullptr},
      {"ETM", 0xE0041000u, 0x1000, E::None, 0, nullptr},
      {"DBGMCU", mm::kDbgmcu, 0x10, E::None, 0, &dbgmcu},
      {"the ROM table", 0xE00FF000u, 0x1000, E::None, 0, nullptr},
      // System memory
      {"the boot loader (system memory)", 0x1FFFF000u, 0x7E0, E::None, 0, nullptr},
      {"the device signature", 0x1FFFF7E0u, 0x20, E::None, 0, &own<DeviceSignature>()},
      {"the option bytes", 0x1FFFF800u, 0x10, E::None, 0, nullptr},
  };
  map.build(table, rcc);
  for (const MapEntry& e : table)
    if (e.model) placed_.push_back(e.model);
}

}  // namespace vkit
