// ADC1-ADC3 on a test image of our own (fixtures/adc.c): a conversion of a set voltage gives its
// code on every ADC and kind of pin, takes its sample time plus 12.5 ADC clocks, and the
// temperature sensor and VREFINT read the data sheet's typical values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adc_image.hpp"
#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

class AdcTest : public adc_image::AdcImage {};

struct Reading {
  unsigned adc;
  char port;
  unsigned pin, channel;
  double volts;
  uint32_t code;  // round(V / 3.3 V x 4095), clamped
};

class SetVoltage : public AdcTest, public testing::WithParamInterface<Reading> {};

TEST_P(SetVoltage, ConvertsToItsCode) {
  const Reading& c = GetParam();
  vkit::Harness h = board();
  h.set_default_voltage(0.5);  // every other pin
  h.set_voltage(c.port, c.pin, c.volts);
  h.call("adc_power", {c.adc, 0});
  EXPECT_EQ(h.call("adc_read", {c.adc, c.channel, 0}), c.code) << "P" << c.port << c.pin;
  // The neighbouring channel is on another pin, at the default.
  EXPECT_EQ(h.call("adc_read", {c.adc, (c.channel + 1) % 16, 0}), 620u) << "0.5 V";
}

INSTANTIATE_TEST_SUITE_P(Adc, SetVoltage,
                         testing::Values(Reading{1, 'A', 0, 0, 1.0, 1241}, Reading{1, 'A', 7, 7, 3.3, 4095},
                                         Reading{1, 'B', 0, 8, 0.0, 0}, Reading{1, 'C', 0, 10, -0.3, 0},
                                         Reading{2, 'B', 1, 9, 2.5, 3102}, Reading{2, 'C', 5, 15, 4.2, 4095},
                                         Reading{3, 'F', 6, 4, 0.8, 993}, Reading{3, 'F', 3, 9, 0.001, 1},
                                         Reading{3, 'C', 3, 13, 1.9, 2358}, Reading{3, 'A', 2, 2, 3.0, 3723}),
                         [](const testing::TestParamInfo<Reading>& i) { return std::to_string(i.index); });

struct Timing {
  uint32_t smp, adcpre;
  uint32_t cycles;  // (sample time + 12.5) x ADCPRE's divider, at PCLK2 = HCLK
};

class ConversionTime : public AdcTest, public testing::WithParamInterface<Timing> {};

// From SWSTART to EOC seen, as the firmware's cycle counter measures it: the conversion and the
// few cycles of the start, the poll and the counter's reads, the same at every setting (within a
// pass of the poll) as at the shortest, 1.5 + 12.5 ADC clocks of 2 core cycles.
TEST_P(ConversionTime, IsTheSampleTimeAndTwelveAndAHalfAdcClocks) {
  const Timing& c = GetParam();
  vkit::Harness h = board();
  h.call("adc_power", {1, 0});
  h.call("adc_read", {1, 3, 0});
  const auto shortest = static_cast<int64_t>(h.value_of("conversion_cycles"));
  EXPECT_GE(shortest, 28);
  EXPECT_LE(shortest, 28 + 40);
  h.call("adc_power", {1, c.adcpre});
  h.call("adc_read", {1, 3, c.smp});
  const auto measured = static_cast<int64_t>(h.value_of("conversion_cycles"));
  EXPECT_NEAR(measured - shortest, static_cast<int64_t>(c.cycles) - 28, 8);
}

INSTANTIATE_TEST_SUITE_P(Adc, ConversionTime,
                         testing::Values(Timing{0, 0, 28}, Timing{7, 0, 504}, Timing{3, 3, 328}, Timing{5, 1, 272},
                                         Timing{1, 2, 120}),
                         [](const testing::TestParamInfo<Timing>& i) { return std::to_string(i.index); });

TEST_F(AdcTest, AdcClockAboveFourteenMegahertzIsANote) {
  vkit::Harness h = board();
  h.call("clock_72mhz");
  h.call("adc_power", {1, 2});  // 72 / 6 = 12 MHz
  h.call("adc_read", {1, 0, 0});
  EXPECT_GE(h.value_of("conversion_cycles"), 14u * 6);
  EXPECT_FALSE(has_note(h, "ADCCLK"));
  h.call("adc_power", {1, 0});  // 72 / 2 = 36 MHz
  h.call("adc_read", {1, 0, 0});
  EXPECT_TRUE(has_note(h, "ADC1: ADCCLK at 36.0 MHz (PCLK2 72.0 MHz / ADCPRE 2) is above the data sheet's 14 MHz"));
}

TEST_F(AdcTest, TemperatureSensorAndVrefintReadTheDataSheetsTypicalValues) {
  vkit::Harness h = board();
  h.call("adc_power", {1, 0});
  EXPECT_EQ(h.call("adc_read", {1, 16, 7}), 0u) << "the sensor is off without TSVREFE";
  h.call("adc_internal_channels");
  h.set_chip_temperature(30);  // 1.43 V - 5 x 4.3 mV = 1.4085 V
  EXPECT_EQ(h.call("adc_read", {1, 16, 7}), 1748u);
  h.set_chip_temperature(60);  // 1.2795 V
  EXPECT_EQ(h.call("adc_read", {1, 16, 7}), 1588u);
  EXPECT_EQ(h.call("adc_read", {1, 17, 7}), 1489u) << "VREFINT 1.20 V";
  h.call("adc_power", {2, 0});
  EXPECT_EQ(h.call("adc_read", {2, 16, 7}), 0u) << "ADC2's channel 16 is on Vss";
}

}  // namespace
