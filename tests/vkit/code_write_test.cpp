// Code a debugger rewrites runs as the new instructions: a function of the tiny image, run once
// as one block of code, is written over with a block of the same size that costs differently or
// holds a division the trap checks, and its next call gives the same result, cycles and stop as
// on a board that had the new code from the start.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kCcr = 0xE000ED14, kDiv0Trp = 1u << 4;

// Thumb halfwords.
constexpr uint16_t kMovsR0_5 = 0x2005, kMovsR0_7 = 0x2007, kLdrR2Sp = 0x9A00, kBxLr = 0x4770;
constexpr uint16_t kUdivR0R0R1[2] = {0xFBB0, 0xF0F1};

using Code = std::vector<uint16_t>;

// Seven moves and a return: 16 bytes, one block.
const Code kOld = {kMovsR0_5, kMovsR0_5, kMovsR0_5, kMovsR0_5, kMovsR0_5, kMovsR0_5, kMovsR0_5, kBxLr};

struct Rewrite {
  const char* name;
  Code code;                       // 16 bytes again, one block
  std::vector<uint32_t> warm;      // the arguments of the first call
  std::vector<uint32_t> measured;  // those of the call compared
};

void PrintTo(const Rewrite& r, std::ostream* os) {
  *os << r.name;
}

struct Outcome {
  vkit::StopReason reason;
  uint32_t r0 = 0;
  uint64_t cycles = 0;
};

void write(vkit::Harness& h, uint32_t address, const Code& code) {
  std::vector<uint8_t> bytes(code.size() * 2);
  std::memcpy(bytes.data(), code.data(), bytes.size());
  ASSERT_TRUE(h.board().debug_write(address, bytes.data(), bytes.size()));
}

// A call of `first` (the code the function holds for the first call), then of the new code.
Outcome run(const Rewrite& r, const Code& first, std::vector<uint32_t> first_args) {
  vkit::Harness h(VKIT_TINY_ELF);
  h.prepare_memory();
  const uint32_t ccr = kDiv0Trp;
  const uint8_t* ccr_bytes = reinterpret_cast<const uint8_t*>(&ccr);
  EXPECT_TRUE(h.board().debug_write(kCcr, ccr_bytes, 4));
  const uint32_t f = h.address_of("draw_point");
  write(h, f, first);
  EXPECT_EQ(h.try_call("draw_point", first_args).reason, vkit::StopReason::Returned);
  write(h, f, r.code);
  Outcome out;
  const uint64_t before = h.cycles();
  out.reason = h.try_call("draw_point", r.measured, vkit::Harness::kDefaultCallBudget, &out.r0).reason;
  out.cycles = h.cycles() - before;
  return out;
}

class CodeWriteTest : public testing::TestWithParam<Rewrite> {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_P(CodeWriteTest, RewrittenCodeRunsAsOnAFreshBoard) {
  const Rewrite& r = GetParam();
  const Outcome rewritten = run(r, kOld, r.warm), fresh = run(r, r.code, r.warm),
                old = run({"", kOld, {}, {}}, kOld, r.warm);
  EXPECT_EQ(rewritten.reason, fresh.reason);
  EXPECT_EQ(rewritten.r0, fresh.r0);
  EXPECT_EQ(rewritten.cycles, fresh.cycles);
  // The new code really is another: the old one returns 5 in other cycles.
  EXPECT_EQ(old.r0, 5u);
  EXPECT_NE(old.cycles, fresh.cycles);
}

INSTANTIATE_TEST_SUITE_P(Rewrites, CodeWriteTest,
                         testing::Values(
                             // Four loads from the stack among the moves: more cycles in a block of the same size.
                             Rewrite{"slower_block",
                                     {kLdrR2Sp, kMovsR0_7, kLdrR2Sp, kMovsR0_7, kLdrR2Sp, kMovsR0_7, kLdrR2Sp, kBxLr},
                                     {0, 0, 0},
                                     {0, 0, 0}},
                             // A division by r1 where there was none: with CCR.DIV_0_TRP a zero divisor faults.
                             Rewrite{"division_by_zero",
                                     {kMovsR0_7, kMovsR0_7, kMovsR0_7, kMovsR0_7, kMovsR0_7, kUdivR0R0R1[0],
                                      kUdivR0R0R1[1], kBxLr},
                                     {9, 3, 0},
                                     {9, 0, 0}}),
                         [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

}  // namespace
