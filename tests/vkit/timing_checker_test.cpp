// The timing checker fed directly: one small case per rule that breaks it, the same sequence
// kept within the rules raising nothing, and one note per rule however often it is broken.
#include <gtest/gtest.h>

#include <functional>

#include "vkit/timing_checker.hpp"

namespace {

using vkit::TimingChecker;
using vkit::TimingRule;

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

void cmd(TimingChecker& c, uint8_t code, uint64_t ns) {
  c.panel_byte(false, code, ns);
}
void data(TimingChecker& c, std::initializer_list<uint8_t> bytes, uint64_t ns) {
  for (uint8_t b : bytes) c.panel_byte(true, b, ns);
}
// A hardware reset: RESX low at `ns` for `low_ns`, released.
void hw_reset(TimingChecker& c, uint64_t ns, uint64_t low_ns = 100 * kMs) {
  c.reset_line(false, ns);
  c.reset_line(true, ns + low_ns);
}
// Reset, then awake with the gaps respected; returns the time it is ready for anything.
uint64_t awake(TimingChecker& c) {
  hw_reset(c, 0);
  cmd(c, 0x11, 200 * kMs);
  return 400 * kMs;
}

struct RuleCase {
  const char* name;
  TimingRule rule;
  uint64_t first_ns;
  std::function<void(TimingChecker&)> breaks;  // breaks the rule once
};

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, IsNotedOnceWithItsFirstTime) {
  const auto& c = GetParam();
  TimingChecker checker;
  c.breaks(checker);
  ASSERT_EQ(checker.notes().size(), 1u) << vkit::describe(checker.notes().back());
  const auto& n = checker.notes()[0];
  EXPECT_EQ(n.rule, c.rule);
  EXPECT_EQ(n.first_ns, c.first_ns);
  EXPECT_EQ(n.count, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTest,
    ::testing::Values(RuleCase{"ResetPulse", TimingRule::ResetPulseTooShort, 9 * kUs,
                               [](TimingChecker& c) {
                                 hw_reset(c, 0, 9 * kUs);
                                 cmd(c, 0x29, 10 * kMs);
                               }},
                      RuleCase{"CommandAfterReset", TimingRule::CommandTooSoonAfterReset, 104 * kMs,
                               [](TimingChecker& c) {
                                 hw_reset(c, 0);
                                 cmd(c, 0x29, 104 * kMs);
                               }},
                      RuleCase{"SleepOutAfterResetWhileAwake", TimingRule::SleepOutTooSoonAfterReset, 560 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 hw_reset(c, t);  // released at t + 100 ms
                                 cmd(c, 0x11, t + 160 * kMs);
                               }},
                      RuleCase{"CommandAfterSleepOut", TimingRule::CommandTooSoonAfterSleepOut, 204 * kMs,
                               [](TimingChecker& c) {
                                 awake(c);
                                 cmd(c, 0x29, 204 * kMs);
                               }},
                      RuleCase{"SleepInAfterSleepOut", TimingRule::SleepInTooSoonAfterSleepOut, 300 * kMs,
                               [](TimingChecker& c) {
                                 awake(c);
                                 cmd(c, 0x10, 300 * kMs);
                               }},
                      RuleCase{"SleepOutAfterSleepIn", TimingRule::SleepOutTooSoonAfterSleepIn, 500 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 cmd(c, 0x10, t);
                                 cmd(c, 0x11, t + 100 * kMs);
                               }},
                      RuleCase{"CommandAfterSoftwareReset", TimingRule::CommandTooSoonAfterSoftwareReset, 401 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 cmd(c, 0x01, t);
                                 cmd(c, 0x36, t + 1 * kMs);
                               }},
                      RuleCase{"SleepOutAfterSoftwareResetWhileAwake", TimingRule::SleepOutTooSoonAfterSoftwareReset,
                               450 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 cmd(c, 0x01, t);
                                 cmd(c, 0x11, t + 50 * kMs);
                               }},
                      RuleCase{"ColumnWindowUpsideDown", TimingRule::WindowStartAboveEnd, 400 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 cmd(c, 0x2A, t);
                                 data(c, {0x00, 0x20, 0x00, 0x10}, t);  // 32 to 16
                                 cmd(c, 0x2C, t + kMs);
                               }},
                      RuleCase{"StartBeyondTheKeptEnd", TimingRule::WindowStartAboveEnd, 400 * kMs,
                               [](TimingChecker& c) {
                                 const uint64_t t = awake(c);
                                 cmd(c, 0x2B, t);
                                 data(c, {0x01, 0x40}, t);  // start page 320, the end stays 319
                                 cmd(c, 0x2C, t + kMs);
                               }},
                      RuleCase{"SerialClock", TimingRule::SerialClockAboveWriteRating, 7 * kMs,
                               [](TimingChecker& c) {
                                 c.serial_clock(10'000'000, 6 * kMs);
                                 c.serial_clock(18'000'000, 7 * kMs);
                               }},
                      RuleCase{"SpiWrite", TimingRule::SpiWriteWhileTxeLow, 3 * kMs,
                               [](TimingChecker& c) { c.spi_write_while_txe_low(3 * kMs); }},
                      RuleCase{"PllSwitch", TimingRule::PllSelectedBeforeReady, 2 * kMs,
                               [](TimingChecker& c) { c.pll_selected_before_ready(2 * kMs); }},
                      RuleCase{"FlashWaitStates", TimingRule::TooFewFlashWaitStates, 5 * kMs,
                               [](TimingChecker& c) {
                                 EXPECT_FALSE(c.flash_wait_states(72'000'000, 2, 4 * kMs));
                                 EXPECT_FALSE(c.flash_wait_states(48'000'000, 1, 4 * kMs));
                                 EXPECT_TRUE(c.flash_wait_states(56'000'000, 1, 5 * kMs));
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimingChecker, TheDataSheetSequenceBreaksNothing) {
  TimingChecker c;
  hw_reset(c, 0, 10 * kUs);
  cmd(c, 0x01, 5 * kMs + 10 * kUs);  // software reset, asleep
  cmd(c, 0x11, 11 * kMs);            // Sleep Out, 5 ms after the software reset taken asleep
  cmd(c, 0x29, 16 * kMs);
  cmd(c, 0x2A, 16 * kMs);
  data(c, {0x00, 0x00, 0x00, 0xEF}, 16 * kMs);
  cmd(c, 0x2A, 16 * kMs);  // a start column only: the end stays 239
  data(c, {0x00, 0xEF}, 16 * kMs);
  cmd(c, 0x2C, 16 * kMs);
  cmd(c, 0x10, 131 * kMs);  // Sleep In 120 ms after Sleep Out
  cmd(c, 0x11, 251 * kMs);  // Sleep Out 120 ms after Sleep In
  c.serial_clock(10'000'000, 252 * kMs);
  hw_reset(c, 300 * kMs);  // awake: 120 ms from the release to Sleep Out
  cmd(c, 0x11, 520 * kMs);
  EXPECT_TRUE(c.notes().empty()) << vkit::describe(c.notes()[0]);
}

TEST(TimingChecker, CountsEveryBreachUnderOneNote) {
  TimingChecker c;
  c.serial_clock(18'000'000, 1 * kMs);
  c.spi_write_while_txe_low(2 * kMs);
  c.serial_clock(18'000'000, 3 * kMs);
  c.serial_clock(18'000'000, 4 * kMs);
  ASSERT_EQ(c.notes().size(), 2u);
  EXPECT_EQ(c.notes()[0].rule, TimingRule::SerialClockAboveWriteRating);
  EXPECT_EQ(c.notes()[0].count, 3u);
  EXPECT_EQ(c.notes()[0].first_ns, 1 * kMs);
  EXPECT_EQ(vkit::describe(c.notes()[0]),
            "at 1.000 ms: panel serial clock above the controller's 10 MHz write rating (18.00 MHz), 3 times");
}

TEST(TimingChecker, BytesSentDuringAResetAreNotCommands) {
  TimingChecker c;
  c.reset_line(false, 0);
  cmd(c, 0x29, 1 * kMs);
  c.reset_line(true, 1 * kMs);
  cmd(c, 0x29, 7 * kMs);
  EXPECT_TRUE(c.notes().empty());
}

}  // namespace
