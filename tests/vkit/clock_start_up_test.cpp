// The RCC model's start-up times: HSERDY a crystal start-up after HSEON, PLLRDY a lock time
// after PLLON once its source runs, and a switch to the PLL asked early that waits for it.
#include <gtest/gtest.h>

#include "run/clock.hpp"
#include "chip/system/rcc.hpp"

namespace {

using vkit::Rcc;

constexpr uint64_t kHseNs = 2'000'000, kPllNs = 200'000;
constexpr uint32_t kPllX9FromHse = (7u << 18) | (1u << 16);

class ClockStartUp : public ::testing::Test {
 protected:
  ClockStartUp() {
    rcc.attach_clock(&clock);
    rcc.set_start_up(kHseNs, kPllNs);
    rcc.on_clock_change = [this] { clock.set_hz(rcc.hclk_hz()); };
    rcc.on_early_pll_switch = [this] { ++early_switches; };
  }
  // Virtual time moves at 8 MHz (HSI) until the switch: 8 cycles a microsecond.
  void at_ns(uint64_t ns) {
    clock.cycles = clock.cycle_at_ns(ns);
    rcc.update();
  }
  bool flag(uint32_t bit) { return (*rcc.read(Rcc::CR) & bit) != 0; }
  void set_cr(uint32_t bits) { rcc.write(Rcc::CR, *rcc.peek(Rcc::CR) | bits); }
  uint32_t sws() { return (*rcc.read(Rcc::CFGR) >> 2) & 3u; }

  vkit::VirtualClock clock{Rcc::kHsiHz};
  Rcc rcc{true};
  int early_switches = 0;
};

TEST_F(ClockStartUp, HseIsReadyOneStartUpTimeAfterItIsSwitchedOn) {
  at_ns(1'000'000);
  set_cr(vkit::rcc::cr::HSEON);
  at_ns(1'000'000 + kHseNs - 125);  // one HSI cycle early
  EXPECT_FALSE(flag(vkit::rcc::cr::HSERDY));
  EXPECT_EQ(rcc.next_event_ns(), 1'000'000 + kHseNs);
  at_ns(1'000'000 + kHseNs);
  EXPECT_TRUE(flag(vkit::rcc::cr::HSERDY));
  EXPECT_EQ(rcc.next_event_ns(), Rcc::kNever);
}

TEST_F(ClockStartUp, ThePllLocksAfterItsSourceRunsAndAnEarlySwitchWaitsForIt) {
  rcc.write(Rcc::CFGR, kPllX9FromHse);
  set_cr(vkit::rcc::cr::HSEON | vkit::rcc::cr::PLLON);  // the PLL on before its crystal runs
  rcc.write(Rcc::CFGR, kPllX9FromHse | vkit::rcc::cfgr::SW_PLL);
  EXPECT_EQ(early_switches, 1);
  at_ns(kHseNs + kPllNs - 125);
  EXPECT_TRUE(flag(vkit::rcc::cr::HSERDY));
  EXPECT_FALSE(flag(vkit::rcc::cr::PLLRDY));
  EXPECT_EQ(sws(), 0u) << "still on HSI";
  EXPECT_EQ(clock.hz(), 8'000'000u);
  EXPECT_EQ(rcc.next_event_ns(), kHseNs + kPllNs);
  at_ns(kHseNs + kPllNs);
  EXPECT_TRUE(flag(vkit::rcc::cr::PLLRDY));
  EXPECT_EQ(sws(), 2u);
  EXPECT_EQ(clock.hz(), 72'000'000u) << "the switch took place when the PLL locked";
}

TEST_F(ClockStartUp, ASwitchAfterTheLockIsNoEarlySwitch) {
  rcc.write(Rcc::CFGR, kPllX9FromHse);
  set_cr(vkit::rcc::cr::HSEON);
  at_ns(kHseNs);
  set_cr(vkit::rcc::cr::PLLON);
  at_ns(kHseNs + kPllNs);
  rcc.write(Rcc::CFGR, kPllX9FromHse | vkit::rcc::cfgr::SW_PLL);
  EXPECT_EQ(early_switches, 0);
  EXPECT_EQ(sws(), 2u);
}

TEST_F(ClockStartUp, WithoutACrystalNothingIsEverOnItsWay) {
  rcc.set_crystal(false);
  rcc.write(Rcc::CFGR, kPllX9FromHse);
  set_cr(vkit::rcc::cr::HSEON | vkit::rcc::cr::PLLON);
  at_ns(1'000'000'000);
  EXPECT_FALSE(flag(vkit::rcc::cr::HSERDY));
  EXPECT_FALSE(flag(vkit::rcc::cr::PLLRDY));
  EXPECT_EQ(rcc.next_event_ns(), Rcc::kNever);
  EXPECT_TRUE(rcc.hse_waiting());
}

TEST_F(ClockStartUp, SwitchingHseOffAndOnStartsTheCrystalAgain) {
  set_cr(vkit::rcc::cr::HSEON);
  at_ns(kHseNs);
  ASSERT_TRUE(flag(vkit::rcc::cr::HSERDY));
  rcc.write(Rcc::CR, *rcc.peek(Rcc::CR) & ~vkit::rcc::cr::HSEON);
  EXPECT_FALSE(flag(vkit::rcc::cr::HSERDY));
  at_ns(3 * kHseNs);
  set_cr(vkit::rcc::cr::HSEON);
  at_ns(4 * kHseNs - 125);
  EXPECT_FALSE(flag(vkit::rcc::cr::HSERDY));
  at_ns(4 * kHseNs);
  EXPECT_TRUE(flag(vkit::rcc::cr::HSERDY));
}

}  // namespace
