// The clock tree from the board's crystal: the PLL's arithmetic for any crystal the chip takes,
// the data sheet's maximum clocks as notes, the flash wait states against SYSCLK, and a crystal
// slower to start than the firmware waits for.
#include <gtest/gtest.h>

#include <string>

#include "vkit/harness.hpp"

namespace {

using vkit::TimingRule;

class ClockTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_CHIP_ACCESS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make(vkit::Options o = {}) {
    vkit::Harness h(VKIT_CHIP_ACCESS_ELF, o);
    h.prepare_memory();
    return h;
  }
  static bool noted(const vkit::Harness& h, TimingRule rule) {
    for (const auto& n : h.timing_notes())
      if (n.rule == rule) return true;
    return false;
  }
};

TEST_F(ClockTreeTest, ThePllFollowsTheCrystalAndTheMaximumsAreNoted) {
  const struct {
    uint32_t hse_mhz, mul;
    uint32_t sysclk_mhz;
    bool above_72, apb1_above_36;
  } cases[] = {
      {8, 9, 72, false, false},  {12, 6, 72, false, false}, {16, 4, 64, false, false},
      {4, 16, 64, false, false}, {12, 9, 108, true, true},  {16, 5, 80, true, true},
  };
  for (const auto& c : cases) {
    vkit::Options o;
    o.hse_hz = c.hse_mhz * 1'000'000;
    auto h = make(o);
    SCOPED_TRACE(std::to_string(c.hse_mhz) + " MHz x " + std::to_string(c.mul));
    h.call("start_crystal", {50, c.mul, 2, 0});
    EXPECT_EQ(h.hclk_hz(), c.sysclk_mhz * 1'000'000);
    EXPECT_EQ(h.pclk1_hz(), c.sysclk_mhz * 500'000);
    EXPECT_EQ(noted(h, TimingRule::ClockAboveMaximum), c.above_72);
    EXPECT_EQ(noted(h, TimingRule::Apb1ClockAboveMaximum), c.apb1_above_36);
  }
}

TEST_F(ClockTreeTest, TheMaximumsNameEachClockAboveIt) {
  vkit::Options o;
  o.hse_hz = 16'000'000;
  auto h = make(o);
  h.call("start_crystal", {50, 9, 2, 8});  // SYSCLK 144 MHz, HCLK 72 (HPRE /2), APB1 36, APB2 72
  ASSERT_EQ(h.timing_notes().size(), 1u);
  EXPECT_EQ(h.timing_notes()[0].rule, TimingRule::ClockAboveMaximum);
  EXPECT_EQ(h.timing_notes()[0].detail, "SYSCLK 144.00 MHz");
}

// RM0008: LATENCY by SYSCLK. 72 MHz with HCLK divided to 36 MHz still needs two wait states.
TEST_F(ClockTreeTest, FlashWaitStatesAreCheckedAgainstSysclkNotHclk) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("start_crystal", {50, 9, 1, 8}, 100'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::FlashWaitStates) << rep.message;
  EXPECT_NE(rep.message.find("SYSCLK) runs at 72 MHz with 1 wait state, 2 needed"), std::string::npos) << rep.message;
  auto ok = make();
  ok.call("start_crystal", {50, 6, 1, 0});  // 48 MHz: one is enough
  EXPECT_EQ(ok.hclk_hz(), 48'000'000u);
  EXPECT_TRUE(ok.timing_notes().empty());
}

TEST_F(ClockTreeTest, ACrystalThatStartsAfterTheFirmwareGaveUpIsSaidToBeSlow) {
  vkit::Options o;
  o.hse_startup_ns = 6'000'000;
  auto slow = make(o);
  vkit::StopReport rep = slow.try_call("start_crystal", {5, 9, 2, 0}, 100'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::NoCrystal) << rep.message;
  EXPECT_NE(rep.message.find("gave up after 5.0 ms; the crystal starts at 6.0 ms (after HSEON), firmware stopped in "
                             "start_crystal"),
            std::string::npos)
      << rep.message;
  o.no_crystal = true;
  auto none = make(o);
  rep = none.try_call("start_crystal", {5, 9, 2, 0}, 100'000'000);
  EXPECT_EQ(rep.message, "no crystal: HSE never became ready, firmware stopped in start_crystal");
}

}  // namespace
