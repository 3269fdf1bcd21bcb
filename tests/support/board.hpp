// The board's pins and register addresses as the tests name them, from the kit's models.
#pragma once

#include <cstdint>

#include <chip/memory_map.hpp>
#include <parts/panel_wiring.hpp>
#include <chip/io/spi.hpp>
#include <chip/cortex/systick.hpp>

namespace testkit {

// The panel module's lines on GPIOB.
inline constexpr unsigned kLcdLed = vkit::PanelWiring::kLcdLed, kLcdRs = vkit::PanelWiring::kLcdRs,
                          kLcdCs = vkit::PanelWiring::kLcdCs, kLcdRst = vkit::PanelWiring::kLcdRst,
                          kLcdScl = vkit::PanelWiring::kLcdScl, kLcdSdo = vkit::PanelWiring::kLcdSdo,
                          kLcdSda = vkit::PanelWiring::kLcdSda;
constexpr uint32_t pin_mask(unsigned pin) {
  return 1u << pin;
}

inline constexpr uint32_t kFlash = vkit::memory_map::kFlashBase;
inline constexpr uint32_t kSram = vkit::memory_map::kSramBase;
inline constexpr uint32_t kSramEnd = vkit::memory_map::kSramBase + vkit::memory_map::kSramSize;
inline constexpr uint32_t kGpioB = vkit::memory_map::kGpioA + vkit::memory_map::kGpioStride;
inline constexpr uint32_t kSpi2 = vkit::memory_map::kSpi2;
inline constexpr uint32_t kSpi2Cr1 = kSpi2 + vkit::Spi::CR1;
inline constexpr uint32_t kSpi2Crcpr = kSpi2 + vkit::Spi::CRCPR;
inline constexpr uint32_t kSysTickCtrl = vkit::memory_map::kSysTick + vkit::SysTick::CTRL;
inline constexpr uint32_t kSysTickVal = vkit::memory_map::kSysTick + vkit::SysTick::VAL;

}  // namespace testkit
