// Jumping over busy waits changes nothing a run shows: on the polls test image, every wait
// shape gives the same result, cycle, trace and stop with the shortcut as without it, and only
// the waits that end on nothing but a register's value are jumped at all.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

struct Call {
  const char* function;
  std::vector<uint32_t> args;
};

struct WaitCase {
  const char* name;
  std::vector<Call> before;  // set-up, not compared on its own
  Call wait;
  bool jumped;  // the shortcut jumps over the wait
};

struct Outcome {
  vkit::StopReason reason;
  uint32_t r0;
  uint64_t cycles;
  std::vector<std::pair<uint64_t, uint8_t>> trace;
  uint64_t jumps;
};

Outcome run(const WaitCase& c, bool fast) {
  vkit::Options o;
  o.fast_forward = fast;
  vkit::Harness h(VKIT_POLLS_ELF, o);
  h.prepare_memory();
  for (const Call& b : c.before) h.call(b.function, b.args);
  const uint64_t jumps_before = h.board().run_counts().jumps;
  Outcome out{};
  out.reason = h.try_call(c.wait.function, c.wait.args, 50'000'000, &out.r0).reason;
  out.cycles = h.cycles();
  for (const auto& e : h.trace()) out.trace.emplace_back(e.cycle, e.byte);
  out.jumps = h.board().run_counts().jumps - jumps_before;
  return out;
}

class PollForwardTest : public testing::TestWithParam<WaitCase> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_P(PollForwardTest, SameRunWithAndWithoutTheShortcut) {
  const WaitCase& c = GetParam();
  const Outcome fast = run(c, true), plain = run(c, false);
  EXPECT_EQ(fast.reason, vkit::StopReason::Returned);
  EXPECT_EQ(fast.reason, plain.reason);
  EXPECT_EQ(fast.r0, plain.r0);
  EXPECT_EQ(fast.cycles, plain.cycles);
  EXPECT_EQ(fast.trace, plain.trace);
  EXPECT_EQ(plain.jumps, 0u);
  if (c.jumped)
    EXPECT_GT(fast.jumps, 0u);
  else
    EXPECT_EQ(fast.jumps, 0u);
}

// The slowest serial clock: a frame takes 2048 cycles, some hundred passes of a wait.
const std::vector<Call> kSpi = {{"spi_init", {7}}};
const std::vector<Call> kByteInFlight = {{"spi_init", {7}}, {"start_byte", {0xA5}}};

INSTANTIATE_TEST_SUITE_P(
    Waits, PollForwardTest,
    testing::Values(WaitCase{"byte_out_and_in", kSpi, {"send_byte", {0x5A}}, true},
                    WaitCase{"flags_in_a_register", kByteInFlight, {"wait_spi_flags", {1}}, true},
                    WaitCase{"systick_count", {}, {"tick_wait", {500'000}}, true},
                    // Half way and the end of a DMA transfer to SPI2, then the last frame out.
                    WaitCase{"dma_flags", kSpi, {"dma_send", {64}}, true},
                    WaitCase{"crystal_ready", {}, {"hse_on", {}}, true},
                    // A time-out of 1000 polls on a flag that never comes (nothing in flight).
                    WaitCase{"bounded_spi_wait", kSpi, {"bounded_rx_wait", {1000}}, false},
                    // A time-out of 1000 polls on a count of half a second.
                    WaitCase{"bounded_systick_wait", {}, {"bounded_tick_wait", {500'000, 1000}}, false},
                    WaitCase{"counting_wait", kByteInFlight, {"counting_rx_wait", {}}, false},
                    WaitCase{"storing_wait", kByteInFlight, {"storing_rx_wait", {0x20000100}}, false},
                    WaitCase{"status_read_twice", kByteInFlight, {"status_twice", {}}, false}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The time-outs end when their count runs out, long before the flag would come (the shortcut
// once took them for waits on the flag alone: the SysTick one ended half a second late, the SPI
// one never).
TEST(PollForwardTimeOut, BoundedWaitsEndOnTheirCount) {
  if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  vkit::Harness h(VKIT_POLLS_ELF);
  h.prepare_memory();
  h.call("spi_init", {0});
  uint32_t left = 1;
  uint64_t t0 = h.cycles();
  EXPECT_EQ(h.try_call("bounded_rx_wait", {1000}, 1'000'000, &left).reason, vkit::StopReason::Returned);
  EXPECT_EQ(left, 0u);
  EXPECT_LT(h.cycles() - t0, 100'000u);
  t0 = h.cycles();
  EXPECT_EQ(h.try_call("bounded_tick_wait", {500'000, 1000}, 1'000'000, &left).reason, vkit::StopReason::Returned);
  EXPECT_EQ(left, 0u);
  EXPECT_LT(h.cycles() - t0, 100'000u);
}

}  // namespace
