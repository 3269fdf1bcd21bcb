// Peripherals served by real interrupt handlers (fixtures/interrupts.c at 72 MHz): every timer's
// update interrupt at 1 kHz, EXTI handlers on driven pins, a USART echo through RXNE and TXE
// interrupts, SPI1 and SPI3 transfers by interrupt. The handlers must run at the flag's time,
// once per event, and again while a flag they leave set keeps the line high.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "chip/memory_map.hpp"
#include "vkit/harness.hpp"

namespace {

namespace mm = vkit::memory_map;

class InterruptHandlers : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_INTERRUPTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h = std::make_unique<vkit::Harness>(VKIT_INTERRUPTS_ELF);
    h->prepare_memory();
    h->call("clock_72mhz");
    h->call("clocks_on");
  }
  uint32_t word(const char* name, unsigned index) { return h->read32(h->address_of(name) + 4 * index); }
  std::unique_ptr<vkit::Harness> h;
};

struct TimerCase {
  const char* name;
  unsigned n;
  uint32_t base;
  unsigned irq;
  const char* wait;  // how the thread waits: asleep in WFI or spinning
};

class TimerInterrupt : public InterruptHandlers, public testing::WithParamInterface<TimerCase> {};

// 72 MHz timer clocks (APB2 /1, APB1 /2 doubled), PSC 71, ARR 999: an update every millisecond.
TEST_P(TimerInterrupt, OneKilohertzCountsAThousandInAVirtualSecond) {
  const TimerCase& c = GetParam();
  h->call("irq_enable", {c.irq});
  const uint64_t start = h->cycles();
  h->call("timer_interrupts", {c.base, 71, 999});
  h->call(c.wait, {c.n, 1000});
  const auto elapsed = static_cast<int64_t>(h->cycles() - start);
  // The 1000th update falls 72 000 000 cycles after UG; entry, handler and return follow it.
  EXPECT_GE(elapsed, 72'000'000) << c.name;
  EXPECT_LE(elapsed, 72'000'000 + 200) << c.name;
  EXPECT_EQ(word("ticks", c.n), 1000u) << c.name;
  for (unsigned other = 1; other <= 8; ++other) {
    if (other == c.n) continue;
    EXPECT_EQ(word("ticks", other), 0u) << c.name << ": TIM" << other << "'s handler ran";
  }
  // Stopped, it counts no more.
  h->call("timer_stop", {c.base});
  h->call("spin", {100'000});
  EXPECT_GT(h->cycles() - start, 72'300'000u);
  EXPECT_EQ(word("ticks", c.n), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerInterrupt,
                         testing::Values(TimerCase{"TIM1 update (APB2)", 1, mm::kTim1, 25, "sleep_until_ticks"},
                                         TimerCase{"TIM2", 2, mm::kTim2, 28, "sleep_until_ticks"},
                                         TimerCase{"TIM2, the thread spinning", 2, mm::kTim2, 28, "spin_until_ticks"},
                                         TimerCase{"TIM3", 3, mm::kTim2 + 0x400, 29, "sleep_until_ticks"},
                                         TimerCase{"TIM4", 4, mm::kTim2 + 0x800, 30, "spin_until_ticks"},
                                         TimerCase{"TIM5", 5, mm::kTim2 + 0xC00, 50, "sleep_until_ticks"},
                                         TimerCase{"TIM6 basic", 6, mm::kTim2 + 0x1000, 54, "sleep_until_ticks"},
                                         TimerCase{"TIM7 basic", 7, mm::kTim2 + 0x1400, 55, "spin_until_ticks"},
                                         TimerCase{"TIM8 update (APB2)", 8, mm::kTim8, 44, "sleep_until_ticks"}),
                         [](const testing::TestParamInfo<TimerCase>& i) { return std::to_string(i.index); });

// The line is high while a flag stays set with its enable: a handler that returns without
// clearing it is entered again, and clearing the pending bit does not lower the line.
TEST_F(InterruptHandlers, AFlagLeftSetKeepsTheLinePending) {
  h->set_value("hold", 5);
  h->call("irq_enable", {28});
  const uint64_t start = h->cycles();
  h->call("timer_interrupts", {mm::kTim2, 71, 999});
  h->call("spin_until_ticks", {2, 5});  // the first update, its handler entered 5 times
  EXPECT_GE(h->cycles() - start, 72'000u);
  EXPECT_LT(h->cycles() - start, 73'000u) << "entered again at once while UIF stays set";
  h->call("spin_until_ticks", {2, 7});  // then once an update
  EXPECT_GE(h->cycles() - start, 3 * 72'000u);

  h->call("timer_stop", {mm::kTim2});
  h->call("irq_disable", {28});
  h->call("write32", {mm::kTim2 + 0x0C, 1});  // UIE, UIF set by UG: pending, not taken
  h->call("write32", {mm::kTim2 + 0x14, 1});
  constexpr uint32_t kIspr0 = 0xE000E200u, kIcpr0 = 0xE000E280u, kTim2Line = 1u << 28;
  EXPECT_TRUE(h->peek(kIspr0) & kTim2Line);
  h->call("write32", {kIcpr0, kTim2Line});
  EXPECT_TRUE(h->peek(kIspr0) & kTim2Line) << "cleared while the line is high";
  h->call("write32", {mm::kTim2 + 0x10, 0});
  h->call("write32", {kIcpr0, kTim2Line});
  EXPECT_FALSE(h->peek(kIspr0) & kTim2Line);
}

struct ExtiCase {
  const char* name;
  char port;
  unsigned pin;
  uint32_t edges;  // bit 0 rising, bit 1 falling
  unsigned irq;
};

class ExtiInterrupt : public InterruptHandlers, public testing::WithParamInterface<ExtiCase> {};

TEST_P(ExtiInterrupt, TheHandlerRunsOncePerSelectedEdge) {
  const ExtiCase& c = GetParam();
  h->call("irq_enable", {c.irq});
  h->call("exti_key", {static_cast<uint32_t>(c.port - 'A'), c.pin, c.edges});
  const bool levels[] = {true, false, true, true, false, true, false};  // 3 rising, 3 falling
  uint32_t expected = 0;
  bool level = false;
  for (bool next : levels) {
    h->drive_pin(c.port, c.pin, next);
    if (next != level) expected += (next ? c.edges & 1u : (c.edges >> 1) & 1u);
    level = next;
    h->call("nothing");  // the handler runs before the call's first instruction
    EXPECT_EQ(word("edges", c.pin), expected) << c.name << " after driving " << next;
  }
  EXPECT_EQ(h->read32(h->address_of("exti_entries")), expected) << c.name;
  EXPECT_EQ(h->peek(0x40010414u) & (1u << c.pin), 0u) << "the handler cleared PR";
}

INSTANTIATE_TEST_SUITE_P(Exti, ExtiInterrupt,
                         testing::Values(ExtiCase{"PA0 rising, EXTI0", 'A', 0, 1, 6},
                                         ExtiCase{"PB4 falling, EXTI4", 'B', 4, 2, 10},
                                         ExtiCase{"PC13 both, EXTI15_10", 'C', 13, 3, 40},
                                         ExtiCase{"PE7 rising, EXTI9_5", 'E', 7, 1, 23},
                                         ExtiCase{"PD2 both, EXTI2", 'D', 2, 3, 8}),
                         [](const testing::TestParamInfo<ExtiCase>& i) { return std::to_string(i.index); });

struct Line : vkit::SerialLine {
  std::string text;
  std::vector<uint64_t> ends;
  std::deque<uint8_t> input;
  void sent(uint16_t data, uint64_t end) override {
    text += static_cast<char>(data);
    ends.push_back(end);
  }
  size_t take(uint8_t* out, size_t max) override {
    size_t n = 0;
    for (; n < max && !input.empty(); ++n) {
      out[n] = input.front();
      input.pop_front();
    }
    return n;
  }
  bool more() const override { return !input.empty(); }
};

// At 72 MHz and 115200 baud (BRR 0x271 = 625 cycles a bit): 6250 cycles a frame.
TEST_F(InterruptHandlers, UsartEchoesThroughItsReceiveAndTransmitInterrupts) {
  Line line;
  const std::string typed = "echo by interrupt: 0123456789\r\n";
  line.input.assign(typed.begin(), typed.end());
  h->connect_serial(1, &line, 115200);
  h->call("usart_echo_init", {0x271});
  h->call("sleep_until_echoed", {static_cast<uint32_t>(typed.size())});
  h->connect_serial(1, nullptr);
  EXPECT_EQ(line.text, typed);
  ASSERT_EQ(line.ends.size(), typed.size());
  // Each byte goes back as soon as it is in, so the echo keeps pace: a frame apart, the whole
  // echo a frame behind the input (the idle frame TE sends first, then one frame in flight).
  for (size_t i = 1; i < line.ends.size(); ++i) EXPECT_EQ(line.ends[i] - line.ends[i - 1], 6250u) << i;
  // An RXNE entry per byte, a TXE entry per byte sent and one more that switches TXEIE off.
  EXPECT_GE(h->read32(h->address_of("usart_entries")), typed.size());
}

struct SpiCase {
  const char* name;
  uint32_t base;
  bool spi1;
  uint64_t frame;  // core cycles: 8 bits of PCLK / 16
};

class SpiInterrupt : public InterruptHandlers, public testing::WithParamInterface<SpiCase> {};

TEST_P(SpiInterrupt, ABufferGoesOutAndComesBackByInterrupt) {
  const SpiCase& c = GetParam();
  vkit::Spi& spi = c.spi1 ? h->board().spi1() : h->board().chip().spi3;
  std::vector<uint16_t> seen;
  spi.exchange = [&](uint16_t sent, unsigned) {
    seen.push_back(sent);
    return static_cast<uint16_t>(sent ^ 0x5A);
  };
  constexpr uint32_t kOut = mm::kSramBase + 0x4000, kIn = kOut + 0x100, kCount = 24;
  std::vector<uint8_t> out(kCount);
  for (uint32_t i = 0; i < kCount; ++i) out[i] = static_cast<uint8_t>(i * 37 + 1);
  h->write_bytes(kOut, out);
  const uint64_t start = h->cycles();
  h->call("spi_interrupt_transfer", {c.base, kOut, kIn, kCount});
  const uint64_t elapsed = h->cycles() - start;
  ASSERT_EQ(seen.size(), kCount) << c.name;
  const auto in = h->read_bytes(kIn, kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(seen[i], out[i]) << c.name << " byte " << i;
    EXPECT_EQ(in[i], out[i] ^ 0x5A) << c.name << " byte " << i;
  }
  EXPECT_EQ(spi.frame_cycles(), c.frame);
  // The transmit buffer is refilled while a frame shifts: the frames go back to back.
  EXPECT_LT(elapsed, (kCount + 3) * c.frame) << c.name;
  EXPECT_EQ(h->peek(c.base + 0x04), 0u) << "the handler switched its interrupts off";
}

INSTANTIATE_TEST_SUITE_P(Spi, SpiInterrupt,
                         testing::Values(SpiCase{"SPI1 on APB2", mm::kSpi1, true, 8 * 16},
                                         SpiCase{"SPI3 on APB1 /2", mm::kSpi3, false, 8 * 16 * 2}),
                         [](const testing::TestParamInfo<SpiCase>& i) { return std::to_string(i.index); });

}  // namespace
