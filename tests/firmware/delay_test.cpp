// The SysTick waits: factors, reload values, exact length, and the timer left off.
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

class DelayTest : public BoardTest {};

struct FactorCase {
  uint32_t sysclk_mhz, fac_us, fac_ms;
};

class DelayFactorTest : public BoardTest, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(DelayFactorTest, FactorsFollowTheCoreClock) {
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {GetParam().sysclk_mhz});
  EXPECT_EQ(h.value_of("fac_us"), GetParam().fac_us);
  EXPECT_EQ(h.value_of("fac_ms"), GetParam().fac_ms);
  EXPECT_EQ(h.peek(kSysTickCtrl) & 0x4u, 0u) << "SysTick counts HCLK / 8";
}

INSTANTIATE_TEST_SUITE_P(Clocks, DelayFactorTest,
                         ::testing::Values(FactorCase{72, 9, 9000}, FactorCase{36, 4, 4000},  // 36 / 8 rounds down
                                           FactorCase{8, 1, 1000}),
                         [](const auto& info) { return "sysclk_" + std::to_string(info.param.sysclk_mhz); });

struct WaitCase {
  const char* function;
  uint32_t argument;
  uint32_t load;  // what reaches the 24-bit reload register
};

class WaitTest : public BoardTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, LoadsTheReloadAndCountsItPlusOneTick) {
  boot();
  const auto& c = GetParam();
  h.clear_waits();
  h.call(c.function, {c.argument});
  ASSERT_EQ(h.waits().size(), 1u);
  const auto& wait = h.waits().front();
  EXPECT_EQ(wait.load, c.load);
  EXPECT_EQ(wait.cycles_per_tick, 8u);
  EXPECT_EQ(wait.ticks_to_flag, uint64_t{c.load} + 1);
  EXPECT_TRUE(wait.finished);
  EXPECT_EQ(h.peek(kSysTickCtrl), 0u);
  EXPECT_EQ(h.peek(kSysTickVal), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitTest,
                         ::testing::Values(WaitCase{"delay_ms", 1000, 9'000'000}, WaitCase{"delay_ms", 1, 9'000},
                                           WaitCase{"delay_ms", 1864, 16'776'000},             // the longest exact wait
                                           WaitCase{"delay_ms", 1865, 16'785'000 & 0xFFFFFF},  // beyond: truncated
                                           WaitCase{"delay_us", 10, 90}, WaitCase{"delay_us", 1, 9},
                                           WaitCase{"delay_us", 1'864'135, 16'777'215}),
                         [](const auto& info) {
                           return std::string(info.param.function) + "_" + std::to_string(info.param.argument);
                         });

TEST_F(DelayTest, OneSecondWaitLastsOneSecond) {
  boot();
  const uint64_t start = h.time_ns();
  h.call("delay_ms", {1000});
  const double seconds = static_cast<double>(h.time_ns() - start) * 1e-9;
  EXPECT_NEAR(seconds, 1.0, 1e-4);
}

// A zero wait would leave the counter with nothing to count and never end: it returns at once.
TEST_F(DelayTest, ZeroWaitsReturnAtOnceWithoutStartingTheTimer) {
  boot();
  h.clear_waits();
  for (const char* function : {"delay_ms", "delay_us"}) {
    const auto stop = h.try_call(function, {0}, 10'000);
    EXPECT_EQ(stop.reason, vkit::StopReason::Returned) << function << ": " << stop.message;
  }
  EXPECT_TRUE(h.waits().empty());
  EXPECT_EQ(h.peek(kSysTickCtrl), 0u);
}

}  // namespace
}  // namespace fwtest
