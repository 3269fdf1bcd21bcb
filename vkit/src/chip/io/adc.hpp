// The analog-to-digital converters ADC1 (0x40012400), ADC2 (0x40012800) and ADC3 (0x40013C00),
// on APB2: one model, three instances. 12-bit successive approximation from ADCCLK, PCLK2 divided
// by RCC_CFGR's ADCPRE (2, 4, 6 or 8).
//
// Registers (every one resets to 0 but HTR, 0xFFF): SR (AWD, EOC, JEOC, JSTRT, STRT; written 0
// clears), CR1, CR2, SMPR1-2, JOFR1-4, HTR, LTR, SQR1-3, JSQR, JDR1-4 and DR (read-only).
//
// Power and calibration: setting ADON powers the converter up, ready tSTAB (1 us) later; a
// conversion asked for earlier starts then. Writing ADON = 1 while it is 1, with no other CR2 bit
// changed, starts the regular group. CAL runs a calibration of 83 ADC clocks (CAL clears at its
// end; DR is left at 0, the code of an ideal converter), RSTCAL clears one ADC clock after it is
// set; a conversion asked for during a calibration starts after it. CAL or RSTCAL with ADON off
// does nothing (the bit stays set, and a note says so).
//
// Conversions: each takes the channel's sample time (SMPR1-2: 1.5 to 239.5 ADC clocks) plus 12.5
// ADC clocks, in core cycles as PCLK2's divider and ADCPRE are when it starts; the input is the
// voltage at the end of its sample time. The regular group (SQR1's L + 1 ranks of SQ1-SQ16) runs
// once per trigger, or again and again with CONT; without SCAN only SQ1 is converted. Each regular
// result goes to DR (right-aligned, or shifted left by 4 with ALIGN), sets EOC and, with CR2.DMA,
// asks the DMA for it. The injected group (JSQR's JL + 1 ranks, converted from JSQ(4 - JL) up to
// JSQ4; without SCAN only the first of them) puts its k-th result, less JOFRk, into JDRk as a
// signed value (right-aligned, or shifted left by 3 with ALIGN) and sets JEOC and EOC at its end;
// it interrupts a regular conversion, which starts again once the group is done, and with JAUTO
// follows every regular group by itself. A regular trigger during the injected group is kept for
// its end; a trigger while its own group converts is ignored. Triggers: SWSTART and JSWSTART,
// taken when EXTTRIG/JEXTTRIG is set with EXTSEL/JEXTSEL at 111; they clear at once.
// The analog watchdog (AWDEN for the regular group, JAWDEN for the injected one, on every channel
// or on AWDCH alone with AWDSGL) sets AWD when a code is above HTR or below LTR.
// Interrupts: EOCIE, JEOCIE and AWDIE, a level on the block's NVIC line while its flag is set.
//
// Not modelled (the bits are kept, and a note says so once): the timers' and EXTI's external
// triggers (EXTSEL/JEXTSEL other than 111: they never fire), discontinuous mode (DISCEN,
// JDISCEN: the groups run whole) and the dual modes (DUALMOD: each ADC converts on its own, DR's
// upper half reads 0).
//
// The model is lazy: advance_to() completes the conversions that ended by then; it joins the
// chip's timed models when ADON is first set, so a converter nobody powers costs nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels;

// Bits and fields as the reference manual names them.
namespace adc {
enum : uint32_t {
  SR = 0x00,
  CR1 = 0x04,
  CR2 = 0x08,
  SMPR1 = 0x0C,
  SMPR2 = 0x10,
  JOFR1 = 0x14,
  HTR = 0x24,
  LTR = 0x28,
  SQR1 = 0x2C,
  SQR2 = 0x30,
  SQR3 = 0x34,
  JSQR = 0x38,
  JDR1 = 0x3C,
  DR = 0x4C
};
namespace sr {
inline constexpr uint32_t AWD = 1u << 0, EOC = 1u << 1, JEOC = 1u << 2, JSTRT = 1u << 3, STRT = 1u << 4;
}  // namespace sr
namespace cr1 {
inline constexpr uint32_t AWDCH = 0x1Fu, EOCIE = 1u << 5, AWDIE = 1u << 6, JEOCIE = 1u << 7, SCAN = 1u << 8,
                          AWDSGL = 1u << 9, JAUTO = 1u << 10, DISCEN = 1u << 11, JDISCEN = 1u << 12, DISCNUM = 7u << 13,
                          DUALMOD = 0xFu << 16, JAWDEN = 1u << 22, AWDEN = 1u << 23;
}  // namespace cr1
namespace cr2 {
inline constexpr uint32_t ADON = 1u << 0, CONT = 1u << 1, CAL = 1u << 2, RSTCAL = 1u << 3, DMA = 1u << 8,
                          ALIGN = 1u << 11, JEXTSEL = 7u << 12, JEXTTRIG = 1u << 15, EXTSEL = 7u << 17,
                          EXTTRIG = 1u << 20, JSWSTART = 1u << 21, SWSTART = 1u << 22, TSVREFE = 1u << 23;
}  // namespace cr2
}  // namespace adc

class Adc final : public Peripheral {
 public:
  static constexpr uint64_t kStabNs = 1000;  // tSTAB, the data sheet's maximum
  static constexpr unsigned kCalibrationClocks = 83, kResetCalibrationClocks = 1;

  struct Hooks {
    // Core cycles of one ADC clock (HCLK / PCLK2 x ADCPRE's divider), asked when a conversion starts.
    std::function<uint64_t()> adc_clock_cycles;
    // The voltage on channel 0-17 at a virtual time in ns (the chip knows the pins and TSVREFE).
    std::function<double(unsigned channel, uint64_t ns)> volts;
    std::function<void()> raise;                   // the interrupt output rose
    std::function<void(uint64_t at)> dma_request;  // a regular result with CR2.DMA, at its cycle
    std::function<void(const std::string&)> note;  // a feature left out, a start the chip ignores
  };

  Adc(std::string name, uint32_t base, const VirtualClock& clock, TimedModels& timed, Hooks hooks);

  std::string name() const override { return name_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // SR's flags rise at conversion ends, CR2's CAL and RSTCAL clear on their own.
  bool pollable(uint32_t offset) const override { return offset == adc::SR || offset == adc::CR2; }
  uint64_t next_change(uint32_t offset) const override;
  uint64_t next_event() const override;
  void advance_to(uint64_t cycle) override;

  bool powered() const { return (cr2_ & adc::cr2::ADON) != 0; }
  bool temperature_sensor_on() const { return (cr2_ & adc::cr2::TSVREFE) != 0; }
  bool dma_enabled() const { return (cr2_ & adc::cr2::DMA) != 0; }
  // The interrupt output is high: a flag set whose enable bit is.
  bool interrupt_high() const;
  // Core cycles of a conversion of `channel` with the sample time set now.
  uint64_t conversion_cycles(unsigned channel) const;
  // Conversions completed since reset, for tests and benchmarks.
  uint64_t conversions() const { return conversions_; }

 private:
  enum class Group { None, Regular, Injected };
  unsigned regular_length() const;
  unsigned injected_length() const;
  unsigned regular_channel(unsigned rank) const;
  unsigned injected_channel(unsigned rank) const;
  uint64_t ready_at() const;  // the first cycle a conversion may start
  void write_cr2(uint32_t value);
  void start_regular(uint64_t at);
  void start_injected(uint64_t at, bool automatic);
  void begin(uint64_t at);  // the next conversion of the group in hand
  void complete();
  void finish_regular(uint64_t at);
  void finish_injected(uint64_t at);
  void skip_whole_rounds(uint64_t cycle);
  uint32_t sample(unsigned channel);
  void watch(unsigned channel, uint32_t code, bool injected);
  void set_flags(uint32_t flags);
  bool observed() const;  // a conversion's end must be seen on time (interrupts, DMA, the watchdog)
  void note_once(unsigned feature, const std::string& text);
  void check_unmodelled();

  std::string name_;
  const VirtualClock& clock_;
  TimedModels& timed_;
  Hooks hooks_;
  uint32_t sr_ = 0, cr1_ = 0, cr2_ = 0, htr_ = 0xFFF, ltr_ = 0, jsqr_ = 0, dr_ = 0;
  std::array<uint32_t, 2> smpr_{};
  std::array<uint32_t, 3> sqr_{};
  std::array<uint32_t, 4> jofr_{}, jdr_{};
  bool live_ = false;                      // on the timed models' list since ADON was first set
  uint64_t powered_at_ = 0;                // the cycle the converter is ready after ADON
  uint64_t cal_end_ = 0, rstcal_end_ = 0;  // CAL and RSTCAL clear at these cycles (kNever: not while off)
  // The sequencer: the groups under way and the conversion in hand.
  bool regular_on_ = false, injected_on_ = false, injected_auto_ = false;
  unsigned regular_rank_ = 0, injected_rank_ = 0;
  Group busy_ = Group::None;
  uint64_t start_ = 0, sampled_ = 0, end_ = 0;  // of the conversion in hand
  uint64_t conversions_ = 0;
  unsigned noted_ = 0;
};

}  // namespace vkit
