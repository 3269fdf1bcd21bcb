// The chip's peripherals on the memory map. A new model goes into the table with its base and
// the RCC bit that gates its clock, made and owned by its row when no other part of the board
// is wired to it:
//   {&own<Usart>("USART1", mm::kUsart1, clock), mm::kUsart1, E::APB2ENR, Apb2::USART1EN},
// A model on a page not mapped yet needs that page as well.
#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

void Chip::map_peripherals() {
  map.add_pages(mm::kApb1Page, 1);
  map.add_pages(mm::kApb2Page0, 3);  // and kApb2Page1, kApb2Page2
  map.add_pages(mm::kDmaPage, 3);    // and kRccPage, kFlashIfPage
  map.add_pages(mm::kScsPage, 1);
  static_assert(mm::kApb2Page1 == mm::kApb2Page0 + 0x1000 && mm::kApb2Page2 == mm::kApb2Page1 + 0x1000 &&
                mm::kRccPage == mm::kDmaPage + 0x1000 && mm::kFlashIfPage == mm::kRccPage + 0x1000);

  using E = EnableRegister;
  namespace Apb1 = rcc::apb1enr;
  namespace Apb2 = rcc::apb2enr;
  namespace Ahb = rcc::ahbenr;
  const MapEntry table[] = {
      {&spi2, mm::kSpi2, E::APB1ENR, Apb1::SPI2EN},
      {&afio, mm::kAfio, E::APB2ENR, Apb2::AFIOEN},
      {gpio_[0].get(), mm::kGpioA + 0 * mm::kGpioStride, E::APB2ENR, Apb2::IOPAEN},
      {gpio_[1].get(), mm::kGpioA + 1 * mm::kGpioStride, E::APB2ENR, Apb2::IOPBEN},
      {gpio_[2].get(), mm::kGpioA + 2 * mm::kGpioStride, E::APB2ENR, Apb2::IOPCEN},
      {gpio_[3].get(), mm::kGpioA + 3 * mm::kGpioStride, E::APB2ENR, Apb2::IOPDEN},
      {gpio_[4].get(), mm::kGpioA + 4 * mm::kGpioStride, E::APB2ENR, Apb2::IOPEEN},
      {gpio_[5].get(), mm::kGpioA + 5 * mm::kGpioStride, E::APB2ENR, Apb2::IOPFEN},
      {gpio_[6].get(), mm::kGpioA + 6 * mm::kGpioStride, E::APB2ENR, Apb2::IOPGEN},
      {&dma1, mm::kDma1, E::AHBENR, Ahb::DMA1EN},
      {&rcc, mm::kRcc, E::None, 0},
      {&flash_if, mm::kFlashInterface, E::None, 0},
      {&systick, mm::kSysTick, E::None, 0},
      {&nvic, mm::kNvic, E::None, 0},
      {&scb, mm::kScb, E::None, 0},
  };
  for (const MapEntry& e : table) {
    map.place(e, rcc);
    placed_.push_back(e.model);
  }

  // The chip's other blocks on these pages: an access there is "not modelled" (anywhere else
  // on the pages there is no register).
  struct Absent {
    const char* name;
    uint32_t base, size;
  };
  const Absent absent[] = {
      {"IWDG", 0x40003000u, 0x400},
      {"SPI3", 0x40003C00u, 0x400},
      {"EXTI", 0x40010400u, 0x400},
      {"ADC1", 0x40012400u, 0x400},
      {"ADC2", 0x40012800u, 0x400},
      {"TIM1", 0x40012C00u, 0x400},
      {"the SCS's ICTR", 0xE000E000u, 0x10},
      {"MPU", 0xE000ED90u, 0x30},
      {"the core's debug registers", 0xE000EDF0u, 0x110},
  };
  for (const Absent& a : absent) map.leave_out(a.name, a.base, a.size);
}

}  // namespace vkit
