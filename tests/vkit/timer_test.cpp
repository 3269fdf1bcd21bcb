// The timers on a test image of our own: update events at the rate PSC and ARR set in every
// counting mode and clock set-up, their interrupt lines, PWM edges on the channel pins (remaps
// too), input capture and the encoder from driven pins, one-pulse mode and the registers'
// reserved bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kTim1 = 0x40012C00u, kTim2 = 0x40000000u, kTim3 = 0x40000400u, kTim4 = 0x40000800u,
                   kTim5 = 0x40000C00u, kTim6 = 0x40001000u, kTim7 = 0x40001400u, kTim8 = 0x40013400u;
constexpr uint32_t kIspr0 = 0xE000E200u, kIspr1 = 0xE000E204u, kMapr = 0x40010004u;
constexpr uint32_t kUp = 0, kDown = 1u << 4, kCentre1 = 1u << 5, kOnePulse = 1u << 3;

class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TIMERS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h = std::make_unique<vkit::Harness>(VKIT_TIMERS_ELF);
    h->prepare_memory();
  }
  std::unique_ptr<vkit::Harness> h;
};

struct RateCase {
  const char* name;
  uint32_t base, apb1, psc, arr, cr1;
};

class TimerRateTest : public TimerTest, public testing::WithParamInterface<RateCase> {};

// At 8 MHz (HSI), 1000 update events take one second whatever the timer and its counting.
TEST_P(TimerRateTest, OneKilohertzCountsAThousandUpdatesASecond) {
  const RateCase& c = GetParam();
  h->call("clocks_on", {c.apb1});
  h->call("timer_start", {c.base, c.psc, c.arr, c.cr1});
  const uint64_t start = h->cycles();
  h->call("count_updates", {c.base, 1000});
  const auto elapsed = static_cast<int64_t>(h->cycles() - start);
  EXPECT_NEAR(elapsed, 8'000'000, 300) << c.name;
  EXPECT_NEAR(h->seconds(), 1.0, 0.001);
  const unsigned n = c.base == kTim1 ? 1 : c.base == kTim8 ? 8 : (c.base - kTim2) / 0x400 + 2;
  EXPECT_EQ(h->board().chip().timer(n).update_events(), 1001u);  // UG's among them
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerRateTest,
                         testing::Values(RateCase{"TIM2 up", kTim2, 1, 7, 999, kUp},
                                         RateCase{"TIM4 down", kTim4, 1, 7, 999, kDown},
                                         RateCase{"TIM5 centre: an update at each end", kTim5, 1, 7, 1000, kCentre1},
                                         RateCase{"TIM3 with APB1 /4: twice PCLK1", kTim3, 4, 3, 999, kUp},
                                         RateCase{"TIM6 basic, APB1 /2: still HCLK", kTim6, 2, 7, 999, kUp},
                                         RateCase{"TIM7 basic, PSC 0", kTim7, 1, 0, 7999, kUp},
                                         RateCase{"TIM1 advanced on APB2", kTim1, 1, 79, 99, kUp},
                                         RateCase{"TIM8 advanced, down", kTim8, 1, 1, 3999, kDown}),
                         [](const testing::TestParamInfo<RateCase>& i) { return std::to_string(i.index); });

TEST_F(TimerTest, UpdateInterruptPendsTheTimersLine) {
  struct Line {
    uint32_t base;
    uint32_t ispr, bit;
  };
  const Line lines[] = {{kTim1, kIspr0, 25},      {kTim2, kIspr0, 28},      {kTim3, kIspr0, 29},
                        {kTim4, kIspr0, 30},      {kTim5, kIspr1, 50 - 32}, {kTim6, kIspr1, 54 - 32},
                        {kTim7, kIspr1, 55 - 32}, {kTim8, kIspr1, 44 - 32}};
  h->call("clocks_on", {1});
  for (const Line& l : lines) {
    h->call("write32", {l.base + 0x0C, 1});  // UIE
    EXPECT_FALSE(h->peek(l.ispr) & (1u << l.bit));
    h->call("timer_start", {l.base, 0, 99, 0});  // UG: UIF, the line pending
    EXPECT_TRUE(h->peek(l.ispr) & (1u << l.bit)) << std::hex << l.base;
    h->call("write32", {l.ispr + 0x80, 1u << l.bit});  // ICPR
    h->call("write32", {l.base + 0x10, 0});            // UIF cleared
    h->call("spin", {200});                            // an overflow: pending again
    EXPECT_TRUE(h->peek(l.ispr) & (1u << l.bit)) << std::hex << l.base;
    h->call("write32", {l.base, 0});
  }
}

struct PwmCase {
  const char* name;
  uint32_t base, ch, mode, ccr, cr1, mapr;
  char port;
  unsigned pin;
  uint64_t high, low;  // core cycles the pin is high and low each period
};

class TimerPwmTest : public TimerTest, public testing::WithParamInterface<PwmCase> {};

TEST_P(TimerPwmTest, EdgesOnTheChannelPinAtTheConfiguredDuty) {
  const PwmCase& c = GetParam();
  struct Edge {
    char port;
    unsigned pin;
    bool level;
    uint64_t at;
  };
  std::vector<Edge> edges;
  h->board().chip().on_pin_edge = [&](char port, unsigned pin, bool level, uint64_t at) {
    edges.push_back({port, pin, level, at});
  };
  h->call("clocks_on", {1});
  h->call("write32", {kMapr, c.mapr});
  h->call("pin_mode", {static_cast<uint32_t>(c.port - 'A'), c.pin, 0xB, 0});  // alternate push-pull
  h->call("channel_output", {c.base, c.ch, c.mode, c.ccr});
  if (c.base == kTim1 || c.base == kTim8) h->call("main_output_on", {c.base});
  h->call("timer_start", {c.base, 7, 999, c.cr1});
  h->call("spin", {40'000});
  ASSERT_GE(edges.size(), 8u) << c.name;
  for (size_t i = 2; i + 1 < edges.size(); ++i) {
    EXPECT_EQ(edges[i].port, c.port);
    EXPECT_EQ(edges[i].pin, c.pin);
    EXPECT_NE(edges[i].level, edges[i + 1].level);
    EXPECT_EQ(edges[i + 1].at - edges[i].at, edges[i].level ? c.high : c.low) << c.name << " edge " << i;
  }
  EXPECT_EQ(h->pin(c.port, c.pin).level, edges.back().level);
}

// PSC 7, ARR 999: a period of 8000 core cycles.
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerPwmTest,
    testing::Values(PwmCase{"TIM3 CH1 PWM 1, 25 %", kTim3, 0, 6, 250, kUp, 0, 'A', 6, 2000, 6000},
                    PwmCase{"TIM3 CH1 fully remapped to PC6", kTim3, 0, 6, 250, kUp, 3u << 10, 'C', 6, 2000, 6000},
                    PwmCase{"TIM3 CH2 partly remapped to PB5", kTim3, 1, 6, 100, kUp, 2u << 10, 'B', 5, 800, 7200},
                    PwmCase{"TIM2 CH3 remapped to PB10", kTim2, 2, 6, 500, kUp, 2u << 8, 'B', 10, 4000, 4000},
                    PwmCase{"TIM4 CH4 on PB9, PWM 2", kTim4, 3, 7, 250, kUp, 0, 'B', 9, 6000, 2000},
                    PwmCase{"TIM4 CH1 down counting", kTim4, 0, 6, 250, kDown, 0, 'B', 6, 2008, 5992},
                    PwmCase{"TIM1 CH1 on PA8 (MOE)", kTim1, 0, 6, 750, kUp, 0, 'A', 8, 6000, 2000},
                    PwmCase{"TIM8 CH2 on PC7, toggle on match", kTim8, 1, 3, 10, kUp, 0, 'C', 7, 8000, 8000},
                    PwmCase{"TIM2 CH1 centre-aligned", kTim2, 0, 6, 250, kCentre1, 0, 'A', 0, 4000, 11984}),
    [](const testing::TestParamInfo<PwmCase>& i) { return std::to_string(i.index); });

TEST_F(TimerTest, ADisabledChannelLeavesItsPinToTheLatch) {
  h->call("clocks_on", {1});
  h->call("pin_mode", {0, 6, 0xB, 1});          // PA6 alternate, latch 1
  h->call("channel_output", {kTim3, 0, 4, 0});  // forced inactive
  EXPECT_FALSE(h->pin('A', 6).level);
  h->call("write32", {kTim3 + 0x20, 0});  // CC1E off
  EXPECT_TRUE(h->pin('A', 6).level);
}

TEST_F(TimerTest, CaptureTakesTheCounterAtTheDrivenEdge) {
  h->call("clocks_on", {1});
  h->call("pin_mode", {0, 0, 0x4, 0});           // PA0 floating input
  h->call("channel_capture", {kTim2, 0, 0, 1});  // rising edges
  h->call("timer_start", {kTim2, 7, 0xFFFF, 0});
  const uint64_t start = h->cycles();
  h->call("spin", {5000});
  h->drive_pin('A', 0, false);  // no edge: the input already reads 0
  EXPECT_FALSE(h->peek(kTim2 + 0x10) & 2u);
  h->drive_pin('A', 0, true);
  const uint32_t expected = static_cast<uint32_t>((h->cycles() - start) / 8);
  EXPECT_NEAR(static_cast<double>(h->peek(kTim2 + 0x34)), expected, 2.0);
  EXPECT_EQ(h->peek(kTim2 + 0x10) & 0x202u, 0x002u);  // CC1IF
  h->drive_pin('A', 0, false);                        // the falling edge is not selected
  EXPECT_EQ(h->peek(kTim2 + 0x10) & 0x202u, 0x002u);
  h->call("spin", {100});
  h->drive_pin('A', 0, true);                         // captured again before the first was read
  EXPECT_EQ(h->peek(kTim2 + 0x10) & 0x202u, 0x202u);  // CC1OF
  EXPECT_GT(h->peek(kTim2 + 0x34), expected);
  h->call("read32", {kTim2 + 0x34});
  EXPECT_EQ(h->peek(kTim2 + 0x10) & 0x002u, 0u);  // read: CC1IF cleared
  h->release_pin('A', 0);
}

TEST_F(TimerTest, EncoderCountsQuadratureEdgesBothWays) {
  h->call("clocks_on", {1});
  h->call("pin_mode", {0, 6, 0x4, 0});
  h->call("pin_mode", {0, 7, 0x4, 0});
  h->call("encoder", {kTim3, 3, 999});
  // A leads B: forward; B leads A: backward.
  const bool forward[4][2] = {{true, false}, {true, true}, {false, true}, {false, false}};
  auto turn = [&](int times) {
    for (int t = 0; t < (times < 0 ? -times : times); ++t)
      for (int k = 0; k < 4; ++k) {
        const auto& s = forward[times < 0 ? (3 - k + 3) % 4 : k];
        h->drive_pin('A', 6, s[0]);
        h->drive_pin('A', 7, s[1]);
      }
  };
  turn(4);
  EXPECT_EQ(h->peek(kTim3 + 0x24), 16u);
  EXPECT_FALSE(h->peek(kTim3) & kDown);
  turn(-5);  // past 0: from ARR on
  EXPECT_EQ(h->peek(kTim3 + 0x24), 996u);
  EXPECT_TRUE(h->peek(kTim3) & kDown);
  EXPECT_TRUE(h->peek(kTim3 + 0x10) & 1u);  // the underflow's update

  h->call("encoder", {kTim4, 1, 999});  // TI1 edges only
  h->call("pin_mode", {1, 6, 0x4, 0});
  h->call("pin_mode", {1, 7, 0x4, 0});
  for (int k = 0; k < 4; ++k) {
    h->drive_pin('B', 6, forward[k][0]);
    h->drive_pin('B', 7, forward[k][1]);
  }
  EXPECT_EQ(h->peek(kTim4 + 0x24), 2u);
}

TEST_F(TimerTest, OnePulseStopsAtTheFirstUpdate) {
  h->call("clocks_on", {1});
  h->call("timer_start", {kTim2, 7, 999, kOnePulse});
  h->call("count_updates", {kTim2, 1});
  h->call("spin", {10'000});
  EXPECT_EQ(h->peek(kTim2) & 1u, 0u);  // CEN cleared
  EXPECT_EQ(h->peek(kTim2 + 0x24), 0u);
}

TEST_F(TimerTest, PrescalerAndBufferedReloadWaitForTheUpdate) {
  h->call("clocks_on", {1});
  h->call("timer_start", {kTim2, 7, 999, 1u << 7});  // ARPE
  h->call("count_updates", {kTim2, 1});
  h->call("write32", {kTim2 + 0x28, 3});    // PSC: from the next update
  h->call("write32", {kTim2 + 0x2C, 499});  // ARR, buffered
  uint64_t start = h->cycles();
  h->call("count_updates", {kTim2, 1});
  EXPECT_NEAR(static_cast<double>(h->cycles() - start), 8000, 150);  // the period set before
  start = h->cycles();
  h->call("count_updates", {kTim2, 1});
  EXPECT_NEAR(static_cast<double>(h->cycles() - start), 2000, 150);  // (3 + 1) x (499 + 1)
}

struct RegisterCase {
  uint32_t address, written, read;
};

TEST_F(TimerTest, RegistersKeepOnlyTheirKindsBits) {
  h->call("clocks_on", {1});
  EXPECT_EQ(h->peek(kTim2 + 0x2C), 0xFFFFu);  // ARR's reset value
  const RegisterCase cases[] = {
      {kTim6 + 0x00, 0xFFFF, 0x8F},   {kTim2 + 0x00, 0xFF9E, 0x39E}, {kTim2 + 0x20, 0xFFFF, 0x3333},
      {kTim1 + 0x20, 0xFFFF, 0x3FFF}, {kTim6 + 0x0C, 0xFFFF, 0x101}, {kTim2 + 0x0C, 0xFFFF, 0x5F5F},
      {kTim2 + 0x08, 0xFFFF, 0xFFF7}, {kTim1 + 0x30, 0x1FF, 0xFF},   {kTim2 + 0x24, 0x12345, 0x2345},
      {kTim2 + 0x14, 0x1, 0x0},
  };
  for (const RegisterCase& c : cases) {
    h->call("write32", {c.address, c.written});
    EXPECT_EQ(h->peek(c.address), c.read) << std::hex << c.address;
  }
  for (uint32_t absent : {kTim6 + 0x18, kTim7 + 0x34, kTim2 + 0x30, kTim2 + 0x44, kTim2 + 0x50}) {
    vkit::Harness fresh(VKIT_TIMERS_ELF);
    fresh.prepare_memory();
    fresh.call("clocks_on", {1});
    const vkit::StopReport r = fresh.try_call("read32", {absent});
    EXPECT_EQ(r.reason, vkit::StopReason::UnmodelledRegister) << std::hex << absent;
    EXPECT_NE(r.message.find("no register here"), std::string::npos) << r.message;
  }
}

}  // namespace
