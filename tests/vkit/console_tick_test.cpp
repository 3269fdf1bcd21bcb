// A firmware printing 1 KiB/s over USART1 between the ticks of a 1 kHz timer interrupt
// (fixtures/console_tick.c), run from its reset path: the lines carry the millisecond the
// handler counted, come at their marks, and a run jumping its busy waits is cycle for cycle and
// byte for byte the run without the jumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vkit/harness.hpp"
#include "vkit/serial_line.hpp"

namespace {

struct Recording : vkit::SerialLine {
  std::string text;
  std::vector<uint64_t> ends;
  void sent(uint16_t data, uint64_t end) override {
    text += static_cast<char>(data);
    ends.push_back(end);
  }
  size_t take(uint8_t*, size_t) override { return 0; }
  bool more() const override { return false; }
};

struct Output {
  std::string text;
  std::vector<uint64_t> ends;
  uint64_t cycles;
};

Output run(double seconds, bool fast_forward) {
  vkit::Options o;
  o.fast_forward = fast_forward;
  vkit::Harness h(VKIT_CONSOLE_TICK_ELF, o);
  Recording line;
  h.connect_serial(1, &line, 115200);
  const vkit::StopReport r = h.run_for(seconds);
  h.connect_serial(1, nullptr);
  EXPECT_EQ(r.reason, vkit::StopReason::TimeLimit) << r.message;
  return {line.text, line.ends, h.cycles()};
}

class ConsoleTick : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_CONSOLE_TICK_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_F(ConsoleTick, SixteenLinesASecondEachAtItsMillisecond) {
  const Output r = run(1.0, true);
  ASSERT_EQ(r.text.size(), 16u * 64u) << r.text;
  for (unsigned k = 0; k < 16; ++k) {
    const std::string line = r.text.substr(64 * k, 64);
    char want[32];
    std::snprintf(want, sizeof want, "ms %08u line %06u ", (k * 125 + 1) / 2, k);
    EXPECT_EQ(line.substr(0, 24), want) << "line " << k;
    EXPECT_EQ(line.substr(62), "\r\n");
  }
  // A line's bytes go back to back (6250 cycles a frame at 72 MHz), the timer's handler
  // preempting the polled printf without delaying it.
  for (size_t i = 1; i < r.ends.size(); ++i) {
    if (i % 64 == 0) continue;
    EXPECT_EQ(r.ends[i] - r.ends[i - 1], 6250u) << "byte " << i;
  }
}

TEST_F(ConsoleTick, FastForwardChangesNothing) {
  const Output fast = run(0.4, true), slow = run(0.4, false);
  EXPECT_EQ(fast.cycles, slow.cycles);
  EXPECT_EQ(fast.text, slow.text);
  EXPECT_EQ(fast.ends, slow.ends);
  EXPECT_EQ(fast.text.size(), 7u * 64u);
}

}  // namespace
