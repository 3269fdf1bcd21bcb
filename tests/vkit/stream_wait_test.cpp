// A wait on DMA1's flags while channel 5 streams into SPI2: the items the wait cannot see are
// served at the polls that would find them, without running the passes between. On the polls
// test image every case gives the same cycles, bus bytes, registers and stop with the
// shortcut as without it, including the cases where the shortcut must stop early: a flag half
// way, an interrupt, SysTick's interrupts in the middle, a USART sending, a run's end in the middle, a
// watchpoint and a waveform being written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.hpp"
#include "record/vcd_recorder.hpp"
#include "vkit/harness.hpp"

namespace {

namespace fs = std::filesystem;

struct Call {
  const char* function;
  std::vector<uint32_t> args;
};

struct StreamCase {
  const char* name;
  std::vector<Call> before;  // set-up, not compared on its own
  Call stream;
  uint64_t budget = 50'000'000;  // cycles: a smaller one ends the run in the middle
  bool watchpoint = false;       // a debugger's watchpoint on `ticks`
  bool vcd = false;              // the waveform written
};

struct Outcome {
  vkit::StopReport stop;
  uint32_t r0 = 0;
  uint64_t cycles = 0;
  std::vector<std::tuple<uint64_t, bool, uint8_t>> trace;
  std::vector<uint32_t> registers;  // DMA1 ISR and channel 5, SPI2 SR, the SysTick count
  std::string waveform;
  uint64_t reads = 0;
};

constexpr uint32_t kDma1 = 0x40020000u, kSpi2Sr = 0x40003808u;

Outcome run(const StreamCase& c, bool fast) {
  vkit::Options o;
  o.fast_forward = fast;
  vkit::Harness h(VKIT_POLLS_ELF, o);
  h.prepare_memory();
  std::vector<uint8_t> pattern(256);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  h.write_bytes(h.address_of("buffer"), pattern);
  for (const Call& b : c.before) h.call(b.function, b.args);
  if (c.watchpoint) h.board().add_watchpoint(vkit::WatchKind::Write, h.address_of("ticks"), 4);
  const fs::path file =
      fs::path(testing::TempDir()) / ("stream_wait_" + std::to_string(getpid()) + (fast ? "_fast.vcd" : ".vcd"));
  std::unique_ptr<vkit::VcdRecorder> vcd;
  if (c.vcd) {
    vcd = std::make_unique<vkit::VcdRecorder>(h.board(), file.string(), 0, vkit::VcdWriter::kForever);
    vcd->attach();
  }
  Outcome out;
  const uint64_t reads = h.board().run_counts().register_reads;
  out.stop = h.try_call(c.stream.function, c.stream.args, c.budget, &out.r0);
  out.reads = h.board().run_counts().register_reads - reads;
  if (vcd) {
    vcd->finish();
    vcd.reset();
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    out.waveform = text.str();
    fs::remove(file);
  }
  out.cycles = h.cycles();
  for (const auto& e : h.trace()) out.trace.emplace_back(e.cycle, e.is_data, e.byte);
  for (uint32_t r : {kDma1, kDma1 + 0x58, kDma1 + 0x5C, kDma1 + 0x64, kSpi2Sr}) out.registers.push_back(h.peek(r));
  out.registers.push_back(static_cast<uint32_t>(h.value_of("ticks")));
  return out;
}

class StreamWaitTest : public testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_P(StreamWaitTest, SameRunWithAndWithoutTheShortcut) {
  const StreamCase& c = GetParam();
  const Outcome fast = run(c, true), plain = run(c, false);
  EXPECT_EQ(fast.stop.reason, plain.stop.reason);
  EXPECT_EQ(fast.stop.pc, plain.stop.pc);
  EXPECT_EQ(fast.r0, plain.r0);
  EXPECT_EQ(fast.cycles, plain.cycles);
  EXPECT_EQ(fast.registers, plain.registers);
  EXPECT_EQ(fast.trace, plain.trace);
  EXPECT_FALSE(fast.trace.empty());
  EXPECT_EQ(fast.waveform, plain.waveform);
  if (c.vcd) {
    EXPECT_NE(fast.waveform.find("#"), std::string::npos);
  }
}

const std::vector<Call> kFastest = {{"spi_init", {0}}};  // 32 cycles a byte
const std::vector<Call> kFastestTicking = {{"spi_init", {0}}, {"tick_interrupts", {20}}};
const std::vector<Call> kFastestSending = {{"spi_init", {0}}, {"usart_send", {0x55}}};

INSTANTIATE_TEST_SUITE_P(Streams, StreamWaitTest,
                         testing::Values(StreamCase{"one_item", kFastest, {"dma_send", {1}}},
                                         StreamCase{"two_items", kFastest, {"dma_send", {2}}},
                                         StreamCase{"three_items", kFastest, {"dma_send", {3}}},
                                         StreamCase{"half_way_then_the_end", kFastest, {"dma_send", {255}}},
                                         StreamCase{"slow_clock", {{"spi_init", {7}}}, {"dma_send", {9}}},
                                         StreamCase{"sixteen_bit_frames", kFastest, {"dma_send16", {101}}},
                                         StreamCase{"its_interrupts", kFastest, {"dma_send_irq", {200}}},
                                         StreamCase{"a_usart_sending", kFastestSending, {"dma_send", {255}}},
                                         StreamCase{
                                             "systick_interrupts_in_the_middle", kFastestTicking, {"dma_send", {255}}},
                                         StreamCase{"run_ends_before_half_way", kFastest, {"dma_send", {255}}, 3001},
                                         StreamCase{"run_ends_after_half_way", kFastest, {"dma_send", {255}}, 6007},
                                         StreamCase{"watchpoint", kFastest, {"dma_send", {255}}, 50'000'000, true},
                                         StreamCase{"waveform", kFastest, {"dma_send", {40}}, 50'000'000, false, true}),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// The shortcut is taken: a long stream costs a few polls, not one or more an item, and its
// interrupts are still taken (half way and at the end).
TEST(StreamWait, ALongStreamTakesAFewPolls) {
  if (std::string(VKIT_POLLS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const StreamCase c{"long", kFastest, {"dma_send", {255}}};
  const Outcome fast = run(c, true), plain = run(c, false);
  EXPECT_LT(fast.reads, 20u);
  EXPECT_GT(plain.reads, 255u);
  const Outcome irq = run(StreamCase{"irq", kFastest, {"dma_send_irq", {200}}}, true);
  EXPECT_EQ(irq.r0, 2u);
}

}  // namespace
