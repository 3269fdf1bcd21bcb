// ADC1's groups on the ADC test image (fixtures/adc.c): continuous conversions taken by DMA at
// each conversion's end, the regular ranks in their order, the injected group with its offsets
// and alignment, the end-of-conversion interrupt, the same cycles without the busy-wait jumps,
// and nothing kept in time for a converter nobody powers.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kAdc1 = 0x40012400u, kCyccnt = 0xE0001004u;
constexpr uint32_t kSr = 0x00, kJdr1 = 0x3C, kDr = 0x4C;
constexpr uint32_t kEoc = 1u << 1, kJeoc = 1u << 2;
constexpr uint64_t kLongest = 504;  // 239.5 + 12.5 ADC clocks of 2 core cycles (8 MHz, ADCPRE /2)
// ADC1's pin of channels 0-15.
constexpr char kPort[16] = {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'B', 'B', 'C', 'C', 'C', 'C', 'C', 'C'};
constexpr unsigned kPin[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 2, 3, 4, 5};

class AdcGroups : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_ADC_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness board(vkit::Options options = {}) {
    vkit::Harness h(VKIT_ADC_ELF, options);
    h.prepare_memory();
    return h;
  }
  // Channel c at a voltage whose code is 100 x (c + 1).
  static void channel_codes(vkit::Harness& h) {
    for (unsigned c = 0; c < 16; ++c) h.set_voltage(kPort[c], kPin[c], 100.0 * (c + 1) * 3.3 / 4095);
  }
  // PA0 rising by one code every microsecond: a result tells when it was sampled.
  static void ramp(vkit::Harness& h) {
    std::vector<vkit::VoltagePoint> points;
    for (unsigned us = 0; us < 4000; ++us) points.push_back({us * 1000ull, us * 3.3 / 4095});
    h.set_voltages('A', 0, points);
  }
  // The firmware's cycle counter on the harness's clock.
  static uint64_t counter_offset(const vkit::Harness& h) { return h.cycles() - h.peek(kCyccnt); }
  static uint16_t item(const vkit::Harness& h, unsigned k) { return h.read16(h.address_of("dma_buffer") + 2 * k); }
};

// Conversion after conversion of PA0 at 239.5 ADC clocks: DMA1 takes each result as it ends,
// 504 core cycles apart from SWSTART on, and each was sampled 63 us after the one before.
TEST_F(AdcGroups, ContinuousConversionsReachTheBufferAtEachConversionsEnd) {
  vkit::Harness h = board();
  ramp(h);
  h.call("adc_dma_start", {0, 0, 1, 1, 7, 8, 0});
  const uint64_t offset = counter_offset(h);
  const uint64_t start = h.value_of("start_cycle") + offset;
  uint64_t last = start;
  for (unsigned k = 0; k < 8; ++k) {
    const uint64_t moved = h.call("dma_wait", {7 - k}) + offset;
    EXPECT_GE(moved, start + (k + 1) * kLongest) << k;
    EXPECT_LE(moved, start + (k + 1) * kLongest + 40) << k;
    EXPECT_NEAR(static_cast<double>(moved - last), static_cast<double>(k == 0 ? kLongest + 20 : kLongest), 20) << k;
    last = moved;
  }
  // Sampled at the end of the sample time: 479 cycles after the start (plus the SWSTART write's few).
  const double first_us = static_cast<double>(start + 479) * 0.125;
  EXPECT_NEAR(item(h, 0), first_us, 2.0);
  for (unsigned k = 1; k < 8; ++k) EXPECT_EQ(item(h, k) - item(h, k - 1), 63) << k;
  // Circular off: the channel stopped at 8; the converter goes on, its results in DR.
  h.call("wait_ms", {1});
  EXPECT_EQ(h.peek(0x4002000Cu), 0u);
  EXPECT_EQ(item(h, 8), 0u) << "nothing past the buffer's end";
  EXPECT_GT(h.peek(kAdc1 + kDr), item(h, 7) + 63u * 10);
}

struct Scan {
  const char* name;
  uint32_t sqr3, sqr2, count;
  std::vector<unsigned> order;  // the channels of SQ1, SQ2, ...
};

class ScanOrder : public AdcGroups, public testing::WithParamInterface<Scan> {};

TEST_P(ScanOrder, TheRanksAreConvertedInTheirOrderOnce) {
  const Scan& c = GetParam();
  vkit::Harness h = board();
  channel_codes(h);
  h.call("adc_dma_start", {c.sqr3, c.sqr2, c.count, 0, 0, c.count, 0});
  h.call("dma_wait", {0});
  for (unsigned k = 0; k < c.order.size(); ++k)
    EXPECT_EQ(item(h, k), 100u * (c.order[k] + 1)) << c.name << " SQ" << k + 1;
  h.call("wait_ms", {1});
  EXPECT_EQ(h.board().chip().adc(1).conversions(), c.count) << c.name << ": once, without CONT";
  EXPECT_EQ(h.peek(kAdc1 + kDr), 100u * (c.order.back() + 1)) << "DR holds the last rank's";
}

INSTANTIATE_TEST_SUITE_P(Adc, ScanOrder,
                         testing::Values(Scan{"three", 3 | 0 << 5 | 5 << 10, 0, 3, {3, 0, 5}},
                                         Scan{"eight, two in SQR2",
                                              9 | 8 << 5 | 7 << 10 | 6 << 15 | 12 << 20 | 4 << 25,
                                              1 | 15 << 5,
                                              8,
                                              {9, 8, 7, 6, 12, 4, 1, 15}},
                                         Scan{"one channel twice", 2 | 2 << 5, 0, 2, {2, 2}}),
                         [](const testing::TestParamInfo<Scan>& i) { return std::to_string(i.index); });

struct Injected {
  const char* name;
  uint32_t jsqr;
  std::array<uint32_t, 4> offsets;
  bool left;
  std::array<uint32_t, 4> jdr;  // JDR1-JDR4 after the group (0: not converted)
};

class InjectedGroup : public AdcGroups, public testing::WithParamInterface<Injected> {};

TEST_P(InjectedGroup, PutsEachResultLessItsOffsetIntoItsJdr) {
  const Injected& c = GetParam();
  vkit::Harness h = board();
  channel_codes(h);
  const auto& o = c.offsets;
  h.call("adc_injected", {c.jsqr, o[0], o[1], o[2], o[3], c.left});
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(h.peek(kAdc1 + kJdr1 + 4 * k), c.jdr[k]) << c.name << " JDR" << k + 1;
  EXPECT_EQ(h.peek(kAdc1 + kSr) & (kJeoc | kEoc), kJeoc | kEoc);
  EXPECT_EQ(h.peek(kAdc1 + kDr), 0u) << "the regular result untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Adc, InjectedGroup,
    testing::Values(
        // JL = 2: JSQ2, JSQ3, JSQ4 (channels 4, 1, 7: codes 500, 200, 800), the last below its offset.
        Injected{
            "three, right", 2u << 20 | 4u << 5 | 1u << 10 | 7u << 15, {0, 100, 900, 0}, false, {500, 100, 0xFF9C, 0}},
        Injected{
            "three, left", 2u << 20 | 4u << 5 | 1u << 10 | 7u << 15, {0, 100, 900, 0}, true, {4000, 800, 0xFCE0, 0}},
        Injected{"JL 0: JSQ4 alone", 6u << 15 | 3u, {0, 0, 0, 0}, false, {700, 0, 0, 0}},
        Injected{"four", 3u << 20 | 0u | 1u << 5 | 2u << 10 | 3u << 15, {10, 20, 30, 40}, false, {90, 180, 270, 360}}),
    [](const testing::TestParamInfo<Injected>& i) { return std::to_string(i.index); });

// Continuous conversions with EOCIE: the handler reads each result (line 18), one interrupt a
// conversion, each sampled 63 us after the one before.
TEST_F(AdcGroups, TheEndOfConversionInterruptComesAtEveryConversion) {
  vkit::Harness h = board();
  ramp(h);
  h.call("adc_interrupts", {0, 7});
  const uint64_t start = h.value_of("start_cycle") + counter_offset(h);
  h.call("wait_ms", {1});
  h.call("adc_stop");
  const uint64_t conversions = (h.cycles() - start) / kLongest;
  const uint64_t count = h.value_of("irq_count");
  EXPECT_GE(count + 1, conversions);
  EXPECT_LE(count, conversions + 1);
  EXPECT_GE(count, 15u);
  for (unsigned k = 1; k < count && k < 64; ++k)
    EXPECT_EQ(h.read32(h.address_of("irq_codes") + 4 * k) - h.read32(h.address_of("irq_codes") + 4 * (k - 1)), 63u)
        << k;
  h.call("wait_ms", {1});
  EXPECT_LE(h.value_of("irq_count"), count + 1) << "CONT off: at most the conversion in hand";
}

// The waits on EOC, CAL and RSTCAL are jumped without changing a cycle of the run.
TEST_F(AdcGroups, JumpingTheWaitsChangesNothing) {
  std::vector<uint64_t> cycles[2];
  for (int jump = 0; jump < 2; ++jump) {
    vkit::Options options;
    options.fast_forward = jump == 1;
    vkit::Harness h = board(options);
    channel_codes(h);
    h.call("adc_power", {1, 3});
    for (uint32_t smp : {0u, 4u, 7u}) {
      EXPECT_EQ(h.call("adc_read", {1, smp, smp}), 100u * (smp + 1));
      cycles[jump].push_back(h.value_of("conversion_cycles"));
    }
    h.call("adc_injected", {5u << 15, 0, 0, 0, 0, 0});
    cycles[jump].push_back(h.cycles());
  }
  EXPECT_EQ(cycles[0], cycles[1]);
}

TEST_F(AdcGroups, AConverterNobodyPowersKeepsNoTime) {
  vkit::Harness h = board();
  h.call("write32", {0x40021018u, 1u << 9});  // ADC1EN
  h.call("adc_sample_time", {1, 3, 7});
  h.call("write32", {kAdc1 + 0x34, 5});
  EXPECT_FALSE(h.board().chip().timed.any()) << "set up, never powered";
  h.call("adc_power", {2, 0});
  EXPECT_TRUE(h.board().chip().timed.any());
}

}  // namespace
