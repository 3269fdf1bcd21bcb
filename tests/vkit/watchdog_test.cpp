// The independent and window watchdogs on a test image of our own: a firmware that stops
// refreshing is reset at the configured time-out with the watchdog's flag in RCC_CSR, a window
// watchdog refreshed too early resets at once, its early wake-up interrupt comes one step before
// its reset, the DBGMCU freeze bits hold them while a debugger holds the core, and a board that
// never starts one keeps no timed model for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "support/command.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kCsr = 0x40021024u, kDbgmcuCr = 0xE0042004u;
constexpr uint32_t kPinRstf = 1u << 26, kPorRstf = 1u << 27, kSftRstf = 1u << 28, kIwdgRstf = 1u << 29,
                   kWwdgRstf = 1u << 30;
constexpr uint32_t kIwdg = 0x40003000u, kWwdg = 0x40002C00u;
// The image's scenarios (watchdog.c).
enum Mode : uint32_t { IwdgDefault, IwdgSetUp, IwdgStartedFirst, WwdgTooEarly, WwdgInWindow, WwdgT6Cleared, Idle };

class WatchdogTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_WATCHDOG_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness board(Mode mode, vkit::Options options = {}) {
    vkit::Harness h(VKIT_WATCHDOG_ELF, options);
    h.set_value("mode", mode);
    h.set_value("max_boots", 1);  // the boot after the first reset stops in an endless loop
    return h;
  }
  static int64_t ns(const vkit::WatchdogReset& r) { return static_cast<int64_t>(r.ns); }
};

struct IwdgCase {
  const char* name;
  Mode mode;
  uint32_t pr, rlr, kicks, kick_ms;
  double timeout_ms;  // (RLR + 1) x 4 x 2^PR / 40 kHz
};

class IwdgTimeout : public WatchdogTest, public testing::WithParamInterface<IwdgCase> {};

// Refreshed in time it never resets; left alone, it resets the configured time-out after the
// last refresh, within one LSI period, with IWDGRSTF and PINRSTF alone (the first boot cleared
// the power-on's flags).
TEST_P(IwdgTimeout, ResetsAtTheConfiguredTimeOutAfterTheLastRefresh) {
  const IwdgCase& c = GetParam();
  vkit::Harness h = board(c.mode);
  for (const char* name : {"cfg_pr", "cfg_rlr", "cfg_kicks", "cfg_kick_ms"}) h.set_value(name, 0);
  h.set_value("cfg_pr", c.pr);
  h.set_value("cfg_rlr", c.rlr);
  h.set_value("cfg_kicks", c.kicks);
  h.set_value("cfg_kick_ms", c.kick_ms);
  ASSERT_EQ(h.run_until("kicks_done", 5.0).reason, vkit::StopReason::ReachedSymbol);
  EXPECT_TRUE(h.watchdog_resets().empty()) << c.name << ": reset while refreshed";
  const auto last_refresh = static_cast<int64_t>(h.time_ns());
  const vkit::StopReport rep = h.run_for(c.timeout_ms * 1e-3 + 0.05);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  ASSERT_EQ(h.watchdog_resets().size(), 1u) << c.name;
  const vkit::WatchdogReset& r = h.watchdog_resets()[0];
  EXPECT_EQ(r.watchdog, "IWDG");
  EXPECT_NEAR(static_cast<double>(ns(r) - last_refresh), c.timeout_ms * 1e6, 25'000) << c.name;
  EXPECT_EQ(r.function, "Reset_Handler") << "hung in the reset path's loop";
  EXPECT_EQ(h.value_of("boots"), 2u);
  EXPECT_EQ(h.value_of("csr_log", 4) & 0xFE000000u, kPinRstf | kPorRstf) << "the power-on's flags";
  EXPECT_EQ(h.read32(h.address_of("csr_log") + 4) & 0xFE000000u, kIwdgRstf | kPinRstf) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, IwdgTimeout,
    testing::Values(IwdgCase{"the longest at /4", IwdgSetUp, 0, 0xFFF, 2, 300, 409.6},
                    IwdgCase{"/32", IwdgSetUp, 3, 0x100, 3, 150, 205.6},
                    IwdgCase{"/256", IwdgSetUp, 6, 10, 4, 50, 70.4},
                    IwdgCase{"PR 7 divides by 256 too, RLR 0: one step", IwdgSetUp, 7, 0, 0, 0, 6.4},
                    IwdgCase{"started, then set up", IwdgStartedFirst, 2, 500, 1, 100, 200.4},
                    IwdgCase{"started, set up, never refreshed again", IwdgStartedFirst, 4, 0x7FF, 0, 0, 3276.8}),
    [](const testing::TestParamInfo<IwdgCase>& i) { return std::to_string(i.index); });

// Mode 0 refreshes three times 100 ms apart and hangs, at every boot: a reset every
// 300 + 409.6 ms, each reported where the core hung.
TEST_F(WatchdogTest, AFirmwareThatHangsIsResetAgainAndAgain) {
  vkit::Harness h(VKIT_WATCHDOG_ELF);
  EXPECT_EQ(h.run_for(2.2).reason, vkit::StopReason::TimeLimit);
  const auto& resets = h.watchdog_resets();
  ASSERT_EQ(resets.size(), 3u);
  for (size_t i = 0; i < resets.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(resets[i].ns), (i + 1) * 709.6e6, 0.2e6) << i;
    EXPECT_EQ(resets[i].function, "Reset_Handler");
    EXPECT_NE(vkit::describe(resets[i]).find("IWDG reset at"), std::string::npos) << vkit::describe(resets[i]);
  }
  EXPECT_EQ(h.value_of("boots"), 4u);
}

TEST_F(WatchdogTest, WindowWatchdogRefreshedTooEarlyResetsAtOnce) {
  vkit::Harness h = board(WwdgTooEarly);
  h.run_for(0.01);
  ASSERT_EQ(h.watchdog_resets().size(), 1u);
  const vkit::WatchdogReset& r = h.watchdog_resets()[0];
  EXPECT_EQ(r.watchdog, "WWDG");
  EXPECT_NE(r.why.find("too early"), std::string::npos) << r.why;
  EXPECT_NE(r.why.find("0x7F, above the window 0x50"), std::string::npos) << r.why;
  EXPECT_LT(r.ns, 100'000u);
  EXPECT_EQ(h.read32(h.address_of("csr_log") + 4) & 0xFE000000u, kWwdgRstf | kPinRstf);
}

TEST_F(WatchdogTest, ClearingT6ResetsAtOnce) {
  vkit::Harness h = board(WwdgT6Cleared);
  h.run_for(0.01);
  ASSERT_EQ(h.watchdog_resets().size(), 1u);
  EXPECT_NE(h.watchdog_resets()[0].why.find("T6"), std::string::npos);
  EXPECT_EQ(h.read32(h.address_of("csr_log") + 4) & 0xFE000000u, kWwdgRstf | kPinRstf);
}

struct WindowCase {
  uint32_t window, wdgtb, refreshes;
};

class WwdgWindow : public WatchdogTest, public testing::WithParamInterface<WindowCase> {};

// Refreshed inside its window it runs on; left alone from 0x7F it takes 64 steps of
// 4096 x 2^WDGTB PCLK1 cycles to 0x3F and resets, the early wake-up interrupt one step before.
TEST_P(WwdgWindow, RefreshedInItsWindowItLivesLeftAloneItResets) {
  const WindowCase& c = GetParam();
  vkit::Harness h = board(WwdgInWindow);
  h.set_value("cfg_window", c.window);
  h.set_value("cfg_wdgtb", c.wdgtb);
  h.set_value("cfg_refreshes", c.refreshes);
  h.set_value("ewi_count", 0);
  h.set_value("refreshes_done", 0);
  ASSERT_EQ(h.run_until("kicks_done", 5.0).reason, vkit::StopReason::ReachedSymbol);
  EXPECT_TRUE(h.watchdog_resets().empty());
  EXPECT_EQ(h.value_of("refreshes_done"), c.refreshes);
  EXPECT_EQ(h.value_of("ewi_count"), 0u) << "the counter never reached 0x40";
  const auto last = static_cast<int64_t>(h.time_ns());
  const double step_ns = 4096.0 * (1u << c.wdgtb) / 8e6 * 1e9;  // PCLK1 = HSI's 8 MHz
  h.run_for(70 * step_ns * 1e-9);
  ASSERT_EQ(h.watchdog_resets().size(), 1u);
  const vkit::WatchdogReset& r = h.watchdog_resets()[0];
  EXPECT_EQ(r.watchdog, "WWDG");
  EXPECT_NE(r.why.find("0x3F"), std::string::npos) << r.why;
  EXPECT_NEAR(static_cast<double>(ns(r) - last), 64 * step_ns, step_ns);
  EXPECT_EQ(h.value_of("ewi_count"), 1u) << "the early wake-up at 0x40";
}

INSTANTIATE_TEST_SUITE_P(Watchdog, WwdgWindow,
                         testing::Values(WindowCase{0x50, 0, 5}, WindowCase{0x7F, 3, 2}, WindowCase{0x41, 1, 3}));

// The same resets at the same cycles whether the waits on the counter are jumped or run.
TEST_F(WatchdogTest, FastForwardChangesNothing) {
  auto run = [](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    vkit::Harness h = board(WwdgInWindow, o);
    h.set_value("cfg_window", 0x48);
    h.set_value("cfg_wdgtb", 0);
    h.set_value("cfg_refreshes", 4);
    h.run_for(0.2);
    std::vector<uint64_t> seen{h.cycles(), h.value_of("ewi_count")};
    for (const auto& r : h.watchdog_resets()) seen.push_back(r.ns);
    return seen;
  };
  EXPECT_EQ(run(true), run(false));
}

struct HoldCase {
  const char* name;
  bool iwdg;          // else the window watchdog
  bool frozen;        // DBG_IWDG_STOP / DBG_WWDG_STOP set
  double timeout_ms;  // from the start
};

class DebuggerHold : public WatchdogTest, public testing::WithParamInterface<HoldCase> {};

// A debugger holding the core for 10 s: a watchdog left running resets the board as soon as the
// core runs again; a frozen one goes on from where it stood.
TEST_P(DebuggerHold, FreezeBitsStopTheWatchdogs) {
  const HoldCase& c = GetParam();
  vkit::Harness h = board(Idle);
  h.prepare_memory();
  h.set_value("mode", Idle);
  if (c.frozen) h.call("write32", {kDbgmcuCr, c.iwdg ? 1u << 8 : 1u << 9});
  const auto start = static_cast<int64_t>(h.time_ns());
  if (c.iwdg)
    h.call("iwdg_start", {0, 0xFFF});
  else
    h.call("wwdg_start", {0x7F, 3});
  h.board().debugger_held(10'000'000'000ull);
  constexpr uint64_t kMs = 8000;  // cycles at 8 MHz
  vkit::StopReport rep = h.try_call("wait_forever", {}, kMs);
  if (!c.frozen) {
    EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << "reset, then the reset path's loop: " << rep.message;
    ASSERT_EQ(h.watchdog_resets().size(), 1u) << c.name;
    EXPECT_LT(ns(h.watchdog_resets()[0]) - start, 1'000'000) << c.name;
    return;
  }
  EXPECT_EQ(rep.reason, vkit::StopReason::CycleBudget) << rep.message;
  EXPECT_TRUE(h.watchdog_resets().empty()) << c.name;
  rep = h.try_call("wait_forever", {}, static_cast<uint64_t>(c.timeout_ms + 10) * kMs);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  ASSERT_EQ(h.watchdog_resets().size(), 1u) << c.name;
  EXPECT_NEAR(static_cast<double>(ns(h.watchdog_resets()[0]) - start), c.timeout_ms * 1e6, 0.6e6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Watchdog, DebuggerHold,
                         testing::Values(HoldCase{"IWDG running", true, false, 409.6},
                                         HoldCase{"IWDG frozen", true, true, 409.6},
                                         HoldCase{"WWDG running", false, false, 262.1},
                                         HoldCase{"WWDG frozen", false, true, 262.1}),
                         [](const testing::TestParamInfo<HoldCase>& i) { return std::to_string(i.index); });

// Reset values, write protection, the bits software cannot clear and the reserved bits.
TEST_F(WatchdogTest, RegistersKeepTheirRules) {
  vkit::Harness h = board(Idle);
  h.prepare_memory();
  auto w = [&](uint32_t a, uint32_t v) { h.call("write32", {a, v}); };
  EXPECT_EQ(h.peek(kIwdg + 0x04), 0u);
  EXPECT_EQ(h.peek(kIwdg + 0x08), 0xFFFu);
  EXPECT_EQ(h.peek(kIwdg + 0x0C), 0u);
  w(kIwdg + 0x04, 5);  // PR without the key: ignored
  EXPECT_EQ(h.peek(kIwdg + 0x04), 0u);
  w(kIwdg, 0x5555);
  w(kIwdg + 0x04, 0xFFFFFFFFu);
  w(kIwdg + 0x08, 0xFFFFFFFFu);
  EXPECT_EQ(h.peek(kIwdg + 0x04), 7u);
  EXPECT_EQ(h.peek(kIwdg + 0x08), 0xFFFu);
  w(kIwdg, 0x1234);  // any other key closes them again
  w(kIwdg + 0x08, 5);
  EXPECT_EQ(h.peek(kIwdg + 0x08), 0xFFFu);
  EXPECT_EQ(h.peek(kIwdg), 0u) << "KR reads 0";
  EXPECT_FALSE(h.board().chip().timed.any()) << "nothing started: no timed model";

  EXPECT_EQ(h.peek(kWwdg), 0x7Fu);
  EXPECT_EQ(h.peek(kWwdg + 0x04), 0x7Fu);
  EXPECT_EQ(h.peek(kWwdg + 0x08), 0u);
  w(0x4002101Cu, 1u << 11);  // WWDGEN
  w(kWwdg + 0x04, 0xFFFFFFFFu);
  EXPECT_EQ(h.peek(kWwdg + 0x04), 0x3FFu) << "W, WDGTB and EWI only";
  w(kWwdg + 0x04, 0);
  EXPECT_EQ(h.peek(kWwdg + 0x04), 0x200u) << "EWI is cleared by a reset only";
  w(kWwdg + 0x08, 1);
  EXPECT_EQ(h.peek(kWwdg + 0x08), 0u) << "writing 1 to EWIF does nothing";
}

TEST_F(WatchdogTest, LsiIsReadyAfterItsStartUpAndIsForcedOnByTheWatchdog) {
  vkit::Harness h = board(Idle);
  h.prepare_memory();
  EXPECT_FALSE(h.peek(kCsr) & 2u);
  h.call("write32", {kCsr, 1});  // LSION
  EXPECT_FALSE(h.peek(kCsr) & 2u);
  h.call("delay_ms", {1});
  EXPECT_TRUE(h.peek(kCsr) & 2u) << "LSIRDY 85 us after LSION";
  h.call("write32", {kCsr, 0});
  h.call("delay_ms", {1});
  EXPECT_FALSE(h.peek(kCsr) & 2u);
  h.call("iwdg_start", {0, 0xFFF});
  h.call("delay_ms", {1});
  EXPECT_TRUE(h.peek(kCsr) & 2u) << "a started IWDG runs the LSI";
  EXPECT_EQ(h.peek(kCsr) & 1u, 0u) << "LSION stays as written";
}

// The software reset takes its flag the same way, NRST's pulse with it.
TEST_F(WatchdogTest, ResetFlagsAddUpUntilCleared) {
  vkit::Harness h = board(WwdgTooEarly);
  h.set_value("max_boots", 2);
  h.run_for(0.01);
  ASSERT_EQ(h.watchdog_resets().size(), 2u);
  const uint32_t log = h.address_of("csr_log");
  EXPECT_EQ(h.read32(log) & 0xFE000000u, kPorRstf | kPinRstf);
  EXPECT_EQ(h.read32(log + 4) & 0xFE000000u, kWwdgRstf | kPinRstf);
  EXPECT_EQ(h.read32(log + 8) & 0xFE000000u, kWwdgRstf | kPinRstf);
  EXPECT_EQ(h.peek(kCsr) & kSftRstf, 0u);
}

// vkit run says so on standard error as each reset happens, and in its summary.
TEST_F(WatchdogTest, VkitRunReportsEachWatchdogReset) {
  const std::filesystem::path err =
      std::filesystem::path(testing::TempDir()) / ("vkit_watchdog_" + std::to_string(::getpid()) + ".err");
  const auto r = testkit::run_command(std::string(VKIT_PROGRAM) + " run " + VKIT_WATCHDOG_ELF + " --seconds 1.5 2>" +
                                      err.string());
  std::ifstream in(err);
  const std::string errors{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(err);
  EXPECT_EQ(r.status, 0) << r.output << errors;
  const std::string line = "vkit: watchdog: IWDG reset at 0.7096";
  EXPECT_NE(errors.find(line), std::string::npos) << errors;
  EXPECT_NE(errors.find("vkit: watchdog: IWDG reset at 1.4192"), std::string::npos) << errors;
  EXPECT_NE(errors.find("not refreshed within its time-out of 409.6 ms"), std::string::npos) << errors;
  EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
  EXPECT_LT(r.output.find(line), r.output.find("vkit: why:")) << r.output;
}

}  // namespace
