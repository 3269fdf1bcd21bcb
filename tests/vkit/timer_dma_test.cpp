// The timers' DMA requests on the timers test image at 8 MHz: each request of TIM1-TIM4 on the
// DMA1 channel of the reference manual's request table, at its event's time; a PWM duty
// reloaded by DMA at every update; TIM5-TIM8's requests (DMA2) noted; and a polled DMA wait
// jumped without changing what runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "chip/memory_map.hpp"
#include "vkit/harness.hpp"

namespace {

namespace mm = vkit::memory_map;

constexpr uint32_t kTim1 = mm::kTim1, kTim2 = mm::kTim2, kTim3 = mm::kTim2 + 0x400, kTim4 = mm::kTim2 + 0x800;
constexpr uint32_t kCnt = 0x24, kDier = 0x0C, kCcr1 = 0x34;
constexpr uint32_t kBuffer = mm::kSramBase + 0x4000;

std::unique_ptr<vkit::Harness> timers_image(vkit::Options options = {}) {
  auto h = std::make_unique<vkit::Harness>(VKIT_TIMERS_ELF, options);
  h->prepare_memory();
  h->call("clocks_on", {1});
  return h;
}

struct RequestCase {
  const char* name;
  uint32_t base;
  unsigned source;   // 0 the update, 1-4 CH1-CH4
  unsigned channel;  // DMA1's
};

class TimerDmaRequest : public testing::TestWithParam<RequestCase> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TIMERS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

// Three requests copy the counter into memory: 0 at each update (UG's the first), CCR at each
// compare match of a frozen output channel. PSC 7, ARR 999: 8000 cycles a period.
TEST_P(TimerDmaRequest, ReachesItsChannelAtTheEventsTime) {
  const RequestCase& c = GetParam();
  auto h = timers_image();
  constexpr uint32_t kMatch = 500;
  if (c.source > 0) h->call("channel_output", {c.base, c.source - 1, 0, kMatch});
  h->call("dma_halfwords", {c.channel, c.base + kCnt, kBuffer, 3, 0, 0});
  h->call("write32", {c.base + kDier, 1u << (8 + c.source)});
  const uint64_t start = h->cycles();
  h->call("timer_start", {c.base, 7, 999, 0});
  const uint32_t isr = h->call("dma_wait", {c.channel});
  const uint64_t elapsed = h->cycles() - start;
  const uint32_t tcif = 2u << (4 * (c.channel - 1));
  EXPECT_EQ(isr & 0x2222222u, tcif) << c.name << ": only its channel completed";
  for (unsigned i = 0; i < 3; ++i) {
    const uint16_t v = h->read16(kBuffer + 2 * i);
    if (c.source == 0)
      EXPECT_LE(v, 1u) << c.name << " item " << i;
    else
      EXPECT_NEAR(v, kMatch, 1) << c.name << " item " << i;
  }
  // The third request comes two periods after the first (UG's, or the first match).
  const uint64_t third = 2 * 8000 + (c.source ? 8 * kMatch : 0);
  EXPECT_GE(elapsed, third) << c.name;
  EXPECT_LT(elapsed, third + 400) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, TimerDmaRequest,
                         testing::Values(RequestCase{"TIM1_UP", kTim1, 0, 5}, RequestCase{"TIM1_CH1", kTim1, 1, 2},
                                         RequestCase{"TIM1_CH2", kTim1, 2, 3}, RequestCase{"TIM1_CH3", kTim1, 3, 6},
                                         RequestCase{"TIM1_CH4", kTim1, 4, 4}, RequestCase{"TIM2_UP", kTim2, 0, 2},
                                         RequestCase{"TIM2_CH1", kTim2, 1, 5}, RequestCase{"TIM2_CH2", kTim2, 2, 7},
                                         RequestCase{"TIM2_CH3", kTim2, 3, 1}, RequestCase{"TIM2_CH4", kTim2, 4, 7},
                                         RequestCase{"TIM3_UP", kTim3, 0, 3}, RequestCase{"TIM3_CH1", kTim3, 1, 6},
                                         RequestCase{"TIM3_CH3", kTim3, 3, 2}, RequestCase{"TIM3_CH4", kTim3, 4, 3},
                                         RequestCase{"TIM4_UP", kTim4, 0, 7}, RequestCase{"TIM4_CH1", kTim4, 1, 1},
                                         RequestCase{"TIM4_CH2", kTim4, 2, 4}, RequestCase{"TIM4_CH3", kTim4, 3, 5}),
                         [](const testing::TestParamInfo<RequestCase>& i) { return std::string(i.param.name); });

class TimerDma : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TIMERS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

// TIM3 CH1 PWM on PA6 with CCR1 reloaded by DMA1 channel 3 (TIM3_UP) from a circular table:
// each period's duty is the table's next entry.
TEST_F(TimerDma, PwmDutyFollowsATableTheUpdateRequestsLoad) {
  auto h = timers_image();
  struct Edge {
    bool level;
    uint64_t at;
  };
  std::vector<Edge> edges;
  h->board().chip().on_pin_edge = [&](char port, unsigned pin, bool level, uint64_t at) {
    if (port == 'A' && pin == 6) edges.push_back({level, at});
  };
  const uint16_t table[] = {100, 400, 700, 250};
  for (unsigned i = 0; i < 4; ++i) h->write16(kBuffer + 2 * i, table[i]);
  h->call("pin_mode", {0, 6, 0xB, 0});
  h->call("channel_output", {kTim3, 0, 6, 900});
  h->call("dma_halfwords", {3, kTim3 + kCcr1, kBuffer, 4, 1, 1});
  h->call("write32", {kTim3 + kDier, 1u << 8});
  h->call("timer_start", {kTim3, 7, 999, 0});  // UG's request loads table[0] at once
  h->call("spin", {60'000});
  // Rising edges start the periods, 8000 cycles apart; the high time is the duty the update
  // that started the period loaded.
  std::vector<uint64_t> highs;
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (edges[i].level && !edges[i + 1].level) highs.push_back(edges[i + 1].at - edges[i].at);
  ASSERT_GE(highs.size(), 8u);
  // The first high time began when the channel was switched on, before the timer ran; UG's
  // request loaded table[0] for the period it ended, each update after it the next entry.
  for (size_t i = 1; i < highs.size(); ++i) EXPECT_EQ(highs[i], 8u * table[i % 4]) << "period " << i;
}

TEST_F(TimerDma, RequestsOfTheTimersOnDma2AreNoted) {
  auto h = timers_image();
  constexpr uint32_t kTim8 = mm::kTim8, kTim6 = mm::kTim2 + 0x1000;
  for (uint32_t base : {kTim8, kTim6}) {
    h->call("write32", {base + kDier, 1u << 8});
    h->call("timer_start", {base, 7, 999, 0});
  }
  h->call("spin", {5'000});
  const auto& notes = h->board().chip().notes;
  for (const char* timer : {"TIM8", "TIM6"}) {
    const std::string want = std::string(timer) + ": its update DMA request goes to DMA2";
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(want, 0) == 0; }), 1)
        << timer;
  }
}

// The DMA wait is jumped to the timer's requests: the same cycles and bytes without the jump.
TEST_F(TimerDma, AWaitOnTheTimersTransfersRunsAsWithoutFastForward) {
  std::vector<uint64_t> cycles;
  std::vector<std::vector<uint8_t>> bytes;
  for (bool fast : {true, false}) {
    vkit::Options o;
    o.fast_forward = fast;
    auto h = timers_image(o);
    h->call("channel_output", {kTim2, 2, 0, 123});
    h->call("dma_halfwords", {1, kTim2 + kCnt, kBuffer, 16, 0, 0});  // TIM2_CH3
    h->call("write32", {kTim2 + kDier, 1u << 11});
    h->call("timer_start", {kTim2, 0, 4999, 0});
    h->call("dma_wait", {1});
    cycles.push_back(h->cycles());
    bytes.push_back(h->read_bytes(kBuffer, 32));
  }
  EXPECT_EQ(cycles[0], cycles[1]);
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_GT(cycles[0], 15u * 5000u);
}

}  // namespace
