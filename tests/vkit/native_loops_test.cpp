// The hot register loops the run loop runs itself change nothing a run shows: on the polls test
// image each loop gives the same result, cycles, trace, notes and stop with the native runs as
// without them, and as without the fast-forward at all; a loop that stores to SRAM is left to
// the emulator after a few tries, and one interrupted by SysTick goes on natively after each
// handler.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

struct Call {
  const char* function;
  std::vector<uint32_t> args;
};

struct LoopCase {
  const char* name;
  std::vector<Call> before;  // set-up, not compared on its own
  Call loop;
  bool native;  // the run loop runs (some of) it itself
};

struct Outcome {
  vkit::StopReason reason;
  uint32_t r0 = 0;
  uint64_t cycles = 0;
  std::vector<std::pair<uint64_t, uint8_t>> trace;
  std::vector<std::string> notes;
  uint64_t native_blocks = 0, block_starts = 0, reads = 0, jumps = 0;
};

Outcome run(const LoopCase& c, bool fast, bool native) {
  vkit::Options o;
  o.fast_forward = fast;
  o.native_loops = native;
  vkit::Harness h(VKIT_POLLS_ELF, o);
  h.prepare_memory();
  for (const Call& b : c.before) h.call(b.function, b.args);
  const auto before = h.board().run_counts();
  Outcome out;
  out.reason = h.try_call(c.loop.function, c.loop.args, 200'000'000, &out.r0).reason;
  out.cycles = h.cycles();
  for (const auto& e : h.trace()) out.trace.emplace_back(e.cycle, e.byte);
  out.notes = h.board().notes();
  const auto after = h.board().run_counts();
  out.native_blocks = after.native_blocks - before.native_blocks;
  out.block_starts = after.block_starts - before.block_starts;
  out.reads = after.register_reads - before.register_reads;
  out.jumps = after.jumps - before.jumps;
  return out;
}

class NativeLoopsTest : public testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_P(NativeLoopsTest, SameRunNativeEmulatedAndPlain) {
  const LoopCase& c = GetParam();
  const Outcome native = run(c, true, true), emulated = run(c, true, false), plain = run(c, false, false);
  EXPECT_EQ(native.reason, vkit::StopReason::Returned);
  for (const Outcome* other : {&emulated, &plain}) {
    EXPECT_EQ(native.reason, other->reason);
    EXPECT_EQ(native.r0, other->r0);
    EXPECT_EQ(native.cycles, other->cycles);
    EXPECT_EQ(native.trace, other->trace);
    EXPECT_EQ(native.notes, other->notes);
  }
  // The same block starts, register reads and waits jumped, whoever runs the blocks.
  EXPECT_EQ(native.block_starts, emulated.block_starts);
  EXPECT_EQ(native.reads, emulated.reads);
  EXPECT_EQ(native.jumps, emulated.jumps);
  EXPECT_EQ(emulated.native_blocks, 0u);
  // A loop the emulator must run is tried natively a few times only: its runs end early.
  if (c.native)
    EXPECT_GT(native.native_blocks, native.block_starts / 2);
  else
    EXPECT_LT(native.native_blocks, native.block_starts / 10);
}

const std::vector<Call> kFastSpi = {{"spi_init", {0}}};
const std::vector<Call> kSlowSpi = {{"spi_init", {7}}};

INSTANTIATE_TEST_SUITE_P(
    Loops, NativeLoopsTest,
    testing::Values(LoopCase{"bytes_at_full_speed", kFastSpi, {"byte_loop", {3000, 0x41}}, true},
                    // Frames of 2048 cycles: every wait is jumped over from inside the native run.
                    LoopCase{"bytes_on_a_slow_clock", kSlowSpi, {"byte_loop", {40, 0x7E}}, true},
                    // SysTick every 1000 cycles: the run hands back for each interrupt.
                    LoopCase{"bytes_with_systick", kFastSpi, {"byte_loop_ticking", {3000, 999}}, true},
                    LoopCase{"unclocked_reads", {}, {"unclocked_loop", {2000}}, true},
                    // Usage checks hooked on an LDM and STM run before, or on every instruction
                    // (CCR.UNALIGN_TRP): the loop's aligned accesses can never fault, and it runs
                    // natively all the same.
                    LoopCase{"bytes_after_checked_copies",
                             {{"spi_init", {0}}, {"copy_pair", {0x20000100, 0x20000180}}},
                             {"byte_loop", {3000, 0x41}},
                             true},
                    LoopCase{"bytes_with_unaligned_trap",
                             {{"spi_init", {0}}, {"set_ccr", {0x208}}},
                             {"byte_loop", {3000, 0x41}},
                             true},
                    LoopCase{"bytes_kept_in_sram", kFastSpi, {"byte_loop_keeping", {300, 0x20000100}}, false}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// The interrupted loop really was interrupted, and its handler ran each time.
TEST(NativeLoopsInterrupted, TicksCounted) {
  if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  vkit::Harness h(VKIT_POLLS_ELF);
  h.prepare_memory();
  h.call("spi_init", {0});
  const uint64_t t0 = h.cycles();
  const uint32_t ticks = h.call("byte_loop_ticking", {3000, 999});
  EXPECT_GT(ticks, 0u);
  EXPECT_NEAR(static_cast<double>(ticks), static_cast<double>(h.cycles() - t0) / 1000.0, 1.5);
  EXPECT_EQ(h.trace().size(), 3000u);
}

}  // namespace
