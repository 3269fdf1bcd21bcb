// The timing checker on the board: each of the board's feeds (the reset line, the panel's
// bytes, its serial clock, SPI DR, the clock switch, the flash wait states) breaks its rule
// once in a small function of the tiny image, and the harness shows the note.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vkit/harness.hpp"
#include "vkit/timing_checker.hpp"

namespace {

using vkit::TimingRule;

struct FeedCase {
  const char* name;
  TimingRule rule;
  std::function<void(vkit::Harness&)> breaks;
};

class TimingRules : public testing::TestWithParam<FeedCase> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_P(TimingRules, EachFeedReachesTheChecker) {
  vkit::Harness h(VKIT_TINY_ELF);
  h.prepare_memory();
  h.call("link_init");  // RST high, 10 ms, SPI2 on at 4 MHz: nothing broken yet
  ASSERT_TRUE(h.timing_notes().empty()) << vkit::describe(h.timing_notes()[0]);
  GetParam().breaks(h);
  ASSERT_EQ(h.timing_notes().size(), 1u) << vkit::describe(h.timing_notes().back());
  EXPECT_EQ(h.timing_notes()[0].rule, GetParam().rule) << vkit::describe(h.timing_notes()[0]);
  EXPECT_EQ(h.timing_notes()[0].count, 1u);
  EXPECT_LE(h.timing_notes()[0].first_ns, h.time_ns());
}

INSTANTIATE_TEST_SUITE_P(TinyImage, TimingRules,
                         testing::Values(FeedCase{"ResetLine", TimingRule::ResetPulseTooShort,
                                                  [](vkit::Harness& h) { h.call("reset_pulse", {4}); }},  // 5 us low
                                         FeedCase{"PanelBytes", TimingRule::CommandTooSoonAfterReset,
                                                  [](vkit::Harness& h) {
                                                    h.call("reset_pulse", {100});
                                                    h.call("send", {0x29, 0});
                                                  }},
                                         FeedCase{"PanelWindow", TimingRule::WindowStartAboveEnd,
                                                  [](vkit::Harness& h) {
                                                    h.call("panel_on");
                                                    h.call("draw_point", {240, 0, 0xF800});
                                                    h.call("send", {0x00, 0});
                                                  }},
                                         FeedCase{"SerialClock", TimingRule::SerialClockAboveWriteRating,
                                                  [](vkit::Harness& h) {
                                                    h.call("clock_72mhz", {2, 0});  // SPI2 now at 18 MHz
                                                    h.call("send", {0x00, 0});
                                                  }},
                                         FeedCase{"SpiDataRegister", TimingRule::SpiWriteWhileTxeLow,
                                                  [](vkit::Harness& h) { h.call("spi_overrun"); }},
                                         FeedCase{"ClockSwitch", TimingRule::PllSelectedBeforeReady,
                                                  [](vkit::Harness& h) {
                                                    h.call("clock_72mhz", {2, 1});
                                                    EXPECT_EQ(h.hclk_hz(), 72'000'000u)
                                                        << "the switch waited for the lock";
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimingRules, TooFewFlashWaitStatesStopTheRun) {
  vkit::Harness h(VKIT_TINY_ELF);
  h.prepare_memory();
  const auto stop = h.try_call("clock_72mhz", {1, 0});
  EXPECT_EQ(stop.reason, vkit::StopReason::FlashWaitStates) << stop.message;
  EXPECT_NE(stop.message.find("72 MHz with 1 wait state, 2 needed"), std::string::npos) << stop.message;
  ASSERT_EQ(h.timing_notes().size(), 1u);
  EXPECT_EQ(h.timing_notes()[0].rule, TimingRule::TooFewFlashWaitStates);
}

TEST_F(TimingRules, LoweringTheWaitStatesUnderTheRunningClockStopsTheRunToo) {
  vkit::Harness h(VKIT_TINY_ELF);
  h.prepare_memory();
  h.call("clock_72mhz", {2, 0});
  const auto stop = h.try_call("set_flash_acr", {0x10});
  EXPECT_EQ(stop.reason, vkit::StopReason::FlashWaitStates) << stop.message;
}

}  // namespace
