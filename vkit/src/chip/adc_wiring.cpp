// ADC1-ADC3 on the chip: their inputs (the pins of the high-density line's pinout, the
// temperature sensor and VREFINT on ADC1's channels 16 and 17 with TSVREFE), ADCCLK from PCLK2
// through RCC_CFGR's ADCPRE, their interrupt lines (ADC1 and ADC2 share ADC1_2, line 18; ADC3 is
// line 47) and their DMA requests (ADC1 on DMA1 channel 1; ADC3's go to DMA2 channel 5, which the
// kit does not model, and ADC2 has none: a note says so).
#include <algorithm>
#include <cstdio>

#include "chip/bits.hpp"
#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
constexpr uint32_t kAdcpre = 3u << 14;  // RCC_CFGR: PCLK2 / 2, 4, 6, 8
constexpr unsigned kAdc12Irq = 18, kAdc3Irq = 47;
constexpr unsigned kAdc1DmaChannel = 1;
constexpr double kMaxAdcClockHz = 14e6;  // the data sheet's maximum
struct Pin {
  char port;  // 0: no pin (Vss or an internal channel)
  uint8_t pin;
};
// Channels 0-15 of ADC1 and ADC2 (ADC12_IN0-15), and of ADC3 (ADC3_IN4-9 and IN14-15 on port F).
constexpr Pin kAdc12Pins[16] = {{'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}, {'A', 4}, {'A', 5}, {'A', 6}, {'A', 7},
                                {'B', 0}, {'B', 1}, {'C', 0}, {'C', 1}, {'C', 2}, {'C', 3}, {'C', 4}, {'C', 5}};
constexpr Pin kAdc3Pins[16] = {{'A', 0},  {'A', 1}, {'A', 2}, {'A', 3}, {'F', 6}, {'F', 7}, {'F', 8}, {'F', 9},
                               {'F', 10}, {'F', 3}, {'C', 0}, {'C', 1}, {'C', 2}, {'C', 3}, {'F', 4}, {'F', 5}};
}  // namespace

double Chip::adc_input(unsigned n, unsigned channel, uint64_t ns) const {
  if (channel >= 16) {  // ADC1's internal channels; ADC2's and ADC3's 16 and 17 are on Vss
    if (n != 1 || !adcs_[0]->temperature_sensor_on()) return 0;
    return channel == 16 ? analog.sensor_volts() : channel == 17 ? AnalogInputs::kVrefInt : 0;
  }
  const Pin p = (n == 3 ? kAdc3Pins : kAdc12Pins)[channel];
  return analog.volts(p.port, p.pin, ns);
}

void Chip::wire_adcs() {
  static const uint32_t kBases[3] = {mm::kAdc1, mm::kAdc2, mm::kAdc3};
  for (unsigned i = 0; i < 3; ++i) {
    const std::string name = "ADC" + std::to_string(i + 1);
    Adc::Hooks hooks;
    hooks.adc_clock_cycles = [this, name]() -> uint64_t {
      const uint32_t divider = 2 * (field(*rcc.peek(Rcc::CFGR), kAdcpre) + 1);
      const double hz = static_cast<double>(rcc.pclk2_hz()) / divider;
      if (hz > kMaxAdcClockHz) {
        char note[200];
        std::snprintf(note, sizeof note,
                      "%s: ADCCLK at %.1f MHz (PCLK2 %.1f MHz / ADCPRE %u) is above the data sheet's 14 MHz: the "
                      "chip's conversions would not be accurate; set a larger ADCPRE in RCC_CFGR",
                      name.c_str(), hz * 1e-6, rcc.pclk2_hz() * 1e-6, divider);
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
      }
      return uint64_t{rcc.apb2_divider()} * divider;
    };
    hooks.volts = [this, n = i + 1](unsigned channel, uint64_t ns) { return adc_input(n, channel, ns); };
    const unsigned irq = i == 2 ? kAdc3Irq : kAdc12Irq;
    hooks.raise = [this, irq] { nvic.raise(irq); };
    hooks.note = [this](const std::string& note) { notes.push_back(note); };
    if (i == 0) {
      hooks.dma_request = [this](uint64_t at) { dma1.request(kAdc1DmaChannel, at); };
    } else {
      const std::string why = i == 1 ? "ADC2 has no DMA request (in the dual modes ADC1's carries its results)"
                                     : "ADC3's DMA requests go to DMA2 (channel 5), which the kit does not model";
      hooks.dma_request = [this, why](uint64_t) {
        const std::string note = why + "; nothing serves them";
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
      };
    }
    adcs_[i] = std::make_unique<Adc>(name, kBases[i], clock, timed, std::move(hooks));
    Adc& a = *adcs_[i];
    nvic.level_source(irq, [&a] { return a.interrupt_high(); });
  }
  dma_requesters_.push_back({kAdc1DmaChannel, [this] { return adcs_[0]->dma_enabled(); }, [](uint64_t) {}});
}

}  // namespace vkit
