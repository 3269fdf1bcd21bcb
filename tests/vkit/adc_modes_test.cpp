// ADC1's other ways of working on the ADC test image (fixtures/adc.c): the injected group
// breaking into continuous conversions and following the regular group by itself (JAUTO), the
// analog watchdog's thresholds, and the notes for what the chip would not do or the kit leaves
// out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adc_image.hpp"
#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kAdc1 = 0x40012400u, kAdc3 = 0x40013C00u, kCyccnt = 0xE0001004u;
constexpr uint32_t kSr = 0x00, kCr1 = 0x04, kCr2 = 0x08, kHtr = 0x24, kLtr = 0x28, kJdr1 = 0x3C;
constexpr uint32_t kAwd = 1u << 0, kEoc = 1u << 1, kJeoc = 1u << 2;
constexpr uint64_t kLongest = 504;  // 239.5 + 12.5 ADC clocks of 2 core cycles

class AdcModes : public adc_image::AdcImage {};

// Continuous conversions of PA0 (a ramp of one code a microsecond) taken by DMA; JSWSTART in the
// middle of one: the injected channel is converted at once, and the regular conversion it broke
// into starts again after it.
TEST_F(AdcModes, TheInjectedGroupBreaksIntoContinuousConversions) {
  vkit::Harness h = board();
  std::vector<vkit::VoltagePoint> ramp;
  for (unsigned us = 0; us < 4000; ++us) ramp.push_back({us * 1000ull, us * 3.3 / 4095});
  h.set_voltages('A', 0, ramp);
  h.set_voltage('A', 5, 1.0);
  h.call("adc_dma_start", {0, 0, 1, 1, 7, 8, 0});
  const uint64_t offset = h.cycles() - h.peek(kCyccnt);
  const uint64_t start = h.value_of("start_cycle") + offset;
  h.call("dma_wait", {6});  // two results in, the third under way
  h.call("adc_inject_now", {5u << 15});
  const uint64_t injected = h.value_of("start_cycle") + offset;
  ASSERT_LT(injected, start + 3 * kLongest) << "the third conversion is under way";
  const uint64_t third = h.call("dma_wait", {5}) + offset;
  EXPECT_EQ(h.peek(kAdc1 + kJdr1), 1241u) << "PA5's 1.0 V";
  EXPECT_EQ(h.peek(kAdc1 + kSr) & kJeoc, kJeoc);
  // The injected conversion, then the third one whole.
  EXPECT_GE(third, injected + 2 * kLongest);
  EXPECT_LE(third, injected + 2 * kLongest + 40);
  const auto item = [&](unsigned k) { return h.read16(h.address_of("dma_buffer") + 2 * k); };
  EXPECT_EQ(item(1) - item(0), 63);
  EXPECT_GE(item(2) - item(1), 63 + 60) << "sampled after the injected conversion";
  const uint64_t fourth = h.call("dma_wait", {4}) + offset;
  EXPECT_NEAR(static_cast<double>(fourth - third), kLongest, 20);
}

// JAUTO: the regular channel, then the injected group by itself: two conversions' time.
TEST_F(AdcModes, AutoInjectionFollowsTheRegularGroup) {
  vkit::Harness h = board();
  h.set_voltage('A', 1, 0.5);
  h.set_voltage('A', 2, 2.0);
  h.call("adc_auto_injected", {1, 2u << 15});
  EXPECT_EQ(h.peek(kAdc1 + 0x4C), 620u);
  EXPECT_EQ(h.peek(kAdc1 + kJdr1), 2482u);
  EXPECT_GE(h.value_of("conversion_cycles"), 2 * 28u);
  EXPECT_LE(h.value_of("conversion_cycles"), 2 * 28u + 40);
}

struct Watch {
  const char* name;
  uint32_t cr1;  // besides AWDEN
  unsigned channel;
  double volts;
  uint32_t htr, ltr;
  bool awd;
};

class AnalogWatchdog : public AdcModes, public testing::WithParamInterface<Watch> {};

TEST_P(AnalogWatchdog, FlagsACodeOutsideItsThresholds) {
  const Watch& c = GetParam();
  vkit::Harness h = board();
  h.set_voltage('A', c.channel, c.volts);
  h.call("adc_power", {1, 0});
  h.call("write32", {kAdc1 + kHtr, c.htr});
  h.call("write32", {kAdc1 + kLtr, c.ltr});
  h.call("write32", {kAdc1 + kCr1, (1u << 23) | c.cr1});
  h.call("adc_read", {1, c.channel, 0});
  EXPECT_EQ((h.peek(kAdc1 + kSr) & kAwd) != 0, c.awd) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Adc, AnalogWatchdog,
                         testing::Values(Watch{"above HTR", 0, 3, 2.0, 2000, 0, true},  // 2482
                                         Watch{"at HTR", 0, 3, 2.0, 2482, 0, false},
                                         Watch{"below LTR", 0, 3, 0.5, 4095, 700, true},  // 620
                                         Watch{"inside", 0, 3, 1.0, 2000, 1000, false},
                                         Watch{"AWDSGL on this channel", (1u << 9) | 3u, 3, 2.0, 2000, 0, true},
                                         Watch{"AWDSGL on another channel", (1u << 9) | 4u, 3, 2.0, 2000, 0, false}),
                         [](const testing::TestParamInfo<Watch>& i) { return std::to_string(i.index); });

struct Noted {
  const char* name;
  uint32_t base;
  std::vector<std::pair<uint32_t, uint32_t>> writes;  // offset, value, in order
  const char* note;
};

class AdcNotes : public AdcModes, public testing::WithParamInterface<Noted> {};

TEST_P(AdcNotes, SayWhatTheChipWouldNotDo) {
  const Noted& c = GetParam();
  vkit::Harness h = board();
  h.call("write32", {0x40021018u, (1u << 9) | (1u << 15)});  // ADC1EN, ADC3EN
  for (const auto& [offset, value] : c.writes) h.call("write32", {c.base + offset, value});
  h.call("wait_ms", {1});
  EXPECT_TRUE(has_note(h, c.note)) << c.name;
}

constexpr uint32_t kAdon = 1u << 0, kCal = 1u << 2, kDma = 1u << 8, kSoftware = (7u << 17) | (1u << 20);
INSTANTIATE_TEST_SUITE_P(
    Adc, AdcNotes,
    testing::Values(
        Noted{"a timer's trigger", kAdc1, {{kCr2, kAdon | (1u << 20) | (3u << 17)}}, "external trigger (EXTSEL 3"},
        Noted{"SWSTART without EXTTRIG", kAdc1, {{kCr2, kAdon}, {kCr2, kAdon | (1u << 22)}}, "SWSTART set without"},
        Noted{"discontinuous", kAdc1, {{kCr1, 1u << 11}}, "discontinuous mode (DISCEN, JDISCEN) is not modelled"},
        Noted{"dual", kAdc1, {{kCr1, 6u << 16}}, "the dual modes (DUALMOD 6)"},
        Noted{"ADC3 and DMA",
              kAdc3,
              {{kCr2, kAdon | kSoftware | kDma}, {kCr2, kAdon | kSoftware | kDma | (1u << 22)}},
              "ADC3's DMA requests go to DMA2 (channel 5)"},
        Noted{"CAL while off", kAdc1, {{kCr2, kCal}}, "CAL or RSTCAL set while ADON is off"}),
    [](const testing::TestParamInfo<Noted>& i) { return std::to_string(i.index); });

// A start the chip ignores starts nothing, and a calibration asked for while off never ends.
TEST_F(AdcModes, WhatTheChipIgnoresDoesNothing) {
  vkit::Harness h = board();
  h.call("write32", {0x40021018u, 1u << 9});
  h.call("write32", {kAdc1 + kCr2, kCal});
  h.call("wait_ms", {1});
  EXPECT_NE(h.peek(kAdc1 + kCr2) & kCal, 0u) << "CAL stays set while ADON is off";
  h.call("write32", {kAdc1 + kCr2, kAdon});
  h.call("write32", {kAdc1 + kCr2, kAdon | (1u << 22)});
  h.call("wait_ms", {1});
  EXPECT_EQ(h.peek(kAdc1 + kSr) & kEoc, 0u) << "no conversion without EXTTRIG";
  EXPECT_NE(h.peek(kAdc1 + kCr2) & (1u << 22), 0u) << "SWSTART left set: nothing took it";
}

}  // namespace
