// The cycle model end to end: small instruction sequences of the tiny image called through
// the harness, whose counts follow from the instruction table by hand, with and without flash
// wait states; peripheral accesses with the APB bridge's cost; the old one-cycle model.
#include <gtest/gtest.h>

#include <string>

#include "cpu/cortex_m3_timing.hpp"
#include "vkit/harness.hpp"

namespace {

namespace m3 = vkit::cortex_m3;
constexpr uint64_t P = m3::kPipelineRefill;
constexpr uint32_t kBuffer = 0x20002000;  // scratch SRAM for the load/store sequences

class CoreTiming : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make(vkit::CoreTiming timing = vkit::CoreTiming::CortexM3) {
    vkit::Options o;
    o.core_timing = timing;
    vkit::Harness h(VKIT_TINY_ELF, o);
    h.prepare_memory();
    return h;
  }
  // Core cycles one call of `function` takes.
  static uint64_t cycles_of(vkit::Harness& h, const char* function, std::initializer_list<uint32_t> args = {}) {
    const uint64_t before = h.cycles();
    h.call(function, args);
    return h.cycles() - before;
  }
};

struct SequenceCase {
  const char* function;
  uint32_t arg;
  uint64_t zero_wait;  // at reset: no wait states
  uint64_t two_waits;  // prefetch on, two wait states: jumps and literals pay them
};

class SequenceCycles : public CoreTiming, public testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceCycles, FollowTheInstructionTable) {
  const auto& c = GetParam();
  auto h = make();
  EXPECT_EQ(cycles_of(h, c.function, {c.arg}), c.zero_wait);
  h.call("set_flash_acr", {0x12});
  EXPECT_EQ(cycles_of(h, c.function, {c.arg}), c.two_waits);
}

INSTANTIATE_TEST_SUITE_P(TinyImage, SequenceCycles,
                         testing::Values(
                             // 4 ALU, bx lr 1 + P; the return's target pays the wait states.
                             SequenceCase{"seq_alu", 0, 4 + 1 + P, 4 + 1 + P + 2},
                             // ldr 2, ldr 1 (pipelined), str 1 (after a load), str 2, bx lr.
                             SequenceCase{"seq_load_store", kBuffer, 6 + 1 + P, 6 + 1 + P + 2},
                             // Ten passes of subs; bne: nine taken (1 + P, + 2 waits), one falling through, then bx lr.
                             SequenceCase{"seq_loop", 10, 10 * 2 + 9 * P + 1 + P, 10 * 2 + 9 * (P + 2) + 1 + P + 2},
                             // The literal read pays the wait states as well as the jump.
                             SequenceCase{"seq_literal", 0, 2 + 1 + P, 2 + 2 + 1 + P + 2},
                             // push 1 + 4, ldm 1 + 3, stm 1 + 3, pop with the PC 1 + 4 + P.
                             SequenceCase{"seq_multiple", kBuffer, 5 + 4 + 4 + 5 + P, 5 + 4 + 4 + 5 + P + 2}),
                         [](const auto& info) { return std::string(info.param.function); });

TEST_F(CoreTiming, WithoutThePrefetchBufferEveryFlashLineOfTheCodePaysTheWaitStates) {
  auto h = make();
  h.call("set_flash_acr", {0x02});  // two wait states, no prefetch
  const uint32_t at = h.address_of("seq_alu");
  const uint64_t lines = (at + 12 - 1) / 8 - at / 8 + 1;  // 12 bytes of code
  EXPECT_EQ(cycles_of(h, "seq_alu"), 4 + 1 + P + 2 * lines);
}

TEST_F(CoreTiming, PeripheralReadsPayTheApbBridge) {
  auto h = make();
  const uint64_t sram = cycles_of(h, "seq_read", {kBuffer});
  EXPECT_EQ(sram, 2 + 1 + P);
  // RCC sits on the AHB: no bridge. GPIOB on APB2 and SPI2 on APB1, both at HCLK / 1 from
  // reset: two peripheral clocks, one more core cycle than a memory read.
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40021000}), sram);
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40010C08}), sram + 2 * 1 - 1);
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40003808}), sram + 2 * 1 - 1);
  // At 72 MHz APB1 runs at HCLK / 2: four core cycles for its two clocks.
  h.call("clock_72mhz", {2, 0});
  ASSERT_EQ(h.pclk1_hz(), 36'000'000u);
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40003808}), sram + 2 + 2 * 2 - 1) << "two wait states on the return";
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40010C08}), sram + 2 + 2 * 1 - 1);
}

TEST_F(CoreTiming, TheOneCycleModelCountsInstructions) {
  auto h = make(vkit::CoreTiming::OneCyclePerInstruction);
  EXPECT_EQ(cycles_of(h, "seq_alu"), 5u);
  EXPECT_EQ(cycles_of(h, "seq_loop", {10}), 10u * 2 + 1);
  EXPECT_EQ(cycles_of(h, "seq_read", {0x40003808}), 2u);
}

}  // namespace
