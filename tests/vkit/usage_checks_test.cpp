// The usage faults the core raises before executing an instruction: the encodings decoded, the
// address each form computes, and which faults need a CCR trap bit. Encodings are the
// assembler's for the instruction named in each case.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cpu/usage_checks.hpp"

namespace {

using vkit::usage::kCcrDiv0Trp;
using vkit::usage::kCcrUnalignTrp;

struct UsageCase {
  const char* name;
  uint16_t hw1, hw2;
  uint32_t r0, r1;  // the base and the second register of each case; r4 = 0x20000102
  uint32_t ccr;
  const char* fault;  // part of the fault's text, or nullptr for none
};

class UsageCheckTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageCheckTest, RaisesTheFaultTheCoreRaises) {
  const auto& c = GetParam();
  std::array<uint32_t, 16> r{};
  r[0] = c.r0;
  r[1] = c.r1;
  r[3] = 0;
  r[4] = 0x20000102;
  r[13] = 0x20001FF8;
  r[15] = 0x08000100 + 4;
  const auto d = vkit::usage::decode(c.hw1, c.hw2);
  const auto f = vkit::usage::check(d, r, c.ccr);
  if (!c.fault) {
    EXPECT_FALSE(f) << f->what;
    return;
  }
  ASSERT_TRUE(f) << "no fault";
  EXPECT_NE(f->what.find(c.fault), std::string::npos) << f->what;
}

constexpr uint32_t kOdd = 0x20000001, kHalf = 0x20000002, kWord = 0x20000004;
constexpr uint32_t kBoth = kCcrUnalignTrp | kCcrDiv0Trp;

INSTANTIATE_TEST_SUITE_P(
    Encodings, UsageCheckTest,
    testing::Values(
        // Multiple, dual and exclusive accesses need word alignment always.
        UsageCase{"ldmia_narrow", 0xC80C, 0, kHalf, 0, 0, "unaligned LDM of 0x20000002 (UsageFault, UNALIGNED)"},
        UsageCase{"ldmia_narrow_aligned", 0xC80C, 0, kWord, 0, 0, nullptr},
        UsageCase{"stmia_narrow", 0xC104, 0, 0, kOdd, 0, "unaligned STM of 0x20000001"},
        UsageCase{"ldmia_wide", 0xE894, 0x000C, 0, 0, 0, "unaligned LDM of 0x20000102"},
        UsageCase{"stmdb_wide", 0xE924, 0x000C, 0, 0, 0, "unaligned STMDB of 0x20000102"},
        UsageCase{"pop_wide_on_sp", 0xE8BD, 0x8010, 0, 0, kBoth, nullptr},
        UsageCase{"ldrd_offset", 0xE9D4, 0x2302, 0, 0, 0, "unaligned LDRD of 0x2000010A"},
        UsageCase{"strd_post_indexed_uses_the_base", 0xE864, 0x2302, 0, 0, 0, "unaligned STRD of 0x20000102"},
        UsageCase{"ldrd_on_sp", 0xE9DD, 0x2301, 0, 0, kBoth, nullptr},
        UsageCase{"ldrex", 0xE850, 0x2F01, kHalf, 0, 0, "unaligned LDREX of 0x20000006"},
        UsageCase{"ldrex_aligned", 0xE850, 0x2F01, kWord, 0, 0, nullptr},
        UsageCase{"strex", 0xE840, 0x2100, kOdd, 0, 0, "unaligned STREX of 0x20000001"},
        UsageCase{"ldrexh", 0xE8D0, 0x2F5F, kOdd, 0, 0, "unaligned LDREXH of 0x20000001"},
        UsageCase{"ldrexh_on_a_halfword", 0xE8D0, 0x2F5F, kHalf, 0, 0, nullptr},
        UsageCase{"strexb_never", 0xE8C0, 0x2F41, kOdd, 0, kBoth, nullptr},
        UsageCase{"tbb_never", 0xE8D0, 0xF001, kOdd, 1, kBoth, nullptr},
        // Single loads and stores only with CCR.UNALIGN_TRP.
        UsageCase{"ldr_without_the_trap_bit", 0x6842, 0, kOdd, 0, kCcrDiv0Trp, nullptr},
        UsageCase{"ldr_imm5", 0x6842, 0, kOdd, 0, kCcrUnalignTrp,
                  "unaligned LDR of 0x20000005 (UsageFault, UNALIGNED: CCR.UNALIGN_TRP is set)"},
        UsageCase{"ldrh_imm5", 0x8842, 0, kOdd, 0, kCcrUnalignTrp, "unaligned LDRH of 0x20000003"},
        UsageCase{"ldrh_imm5_aligned", 0x8842, 0, kHalf, 0, kCcrUnalignTrp, nullptr},
        UsageCase{"strh_register", 0x5242, 0, kWord, 1, kCcrUnalignTrp, "unaligned STRH of 0x20000005"},
        UsageCase{"ldrsh_register", 0x5E42, 0, kWord, 3, kCcrUnalignTrp, "unaligned LDRSH of 0x20000007"},
        UsageCase{"ldrb_never", 0x5C42, 0, kOdd, 0, kBoth, nullptr},
        UsageCase{"ldr_sp_never", 0x9A01, 0, 0, 0, kBoth, nullptr},
        UsageCase{"ldr_wide_imm12", 0xF8D0, 0x2001, kWord, 0, kCcrUnalignTrp, "unaligned LDR of 0x20000005"},
        UsageCase{"ldr_wide_negative_imm8", 0xF850, 0x2C03, kWord, 0, kCcrUnalignTrp, "unaligned LDR of 0x20000001"},
        UsageCase{"ldr_wide_register_shifted", 0xF850, 0x2021, kHalf, 1, kCcrUnalignTrp, "unaligned LDR of 0x20000006"},
        UsageCase{"ldr_wide_register_shifted_aligned", 0xF850, 0x2021, kWord, 3, kCcrUnalignTrp, nullptr},
        UsageCase{"ldrh_wide", 0xF8B0, 0x2003, kWord, 0, kCcrUnalignTrp, "unaligned LDRH of 0x20000007"},
        UsageCase{"ldrsh_wide", 0xF9B0, 0x2003, kWord, 0, kCcrUnalignTrp, "unaligned LDRSH of 0x20000007"},
        UsageCase{"str_wide_pre_indexed", 0xF840, 0x2F06, kWord, 0, kCcrUnalignTrp, "unaligned STR of 0x2000000A"},
        UsageCase{"ldr_literal", 0xF8DF, 0x2005, 0, 0, kCcrUnalignTrp, "unaligned LDR of 0x08000109"},
        UsageCase{"ldrb_wide_never", 0xF890, 0x2001, kWord, 0, kBoth, nullptr},
        UsageCase{"pld_never", 0xF890, 0xF001, kWord, 0, kBoth, nullptr},
        // Division by zero only with CCR.DIV_0_TRP.
        UsageCase{"sdiv_by_zero", 0xFB90, 0xF2F1, 5, 0, kCcrDiv0Trp,
                  "SDIV by zero (UsageFault, DIVBYZERO: CCR.DIV_0_TRP is set)"},
        UsageCase{"sdiv_by_zero_without_the_trap_bit", 0xFB90, 0xF2F1, 5, 0, kCcrUnalignTrp, nullptr},
        UsageCase{"sdiv_by_one", 0xFB90, 0xF2F1, 5, 1, kBoth, nullptr},
        UsageCase{"udiv_by_zero_r3", 0xFBB0, 0xF2F3, 5, 1, kCcrDiv0Trp, "UDIV by zero"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItState, GivesEachInstructionOfAnItBlockItsCondition) {
  vkit::usage::ItState it;
  EXPECT_EQ(it.next(0x2001), 14u);  // movs: outside any block
  EXPECT_EQ(it.next(0xBF0C), 14u);  // ite eq
  EXPECT_EQ(it.next(0x6842), 0u);   // ldreq
  EXPECT_EQ(it.next(0x6842), 1u);   // ldrne
  EXPECT_EQ(it.next(0x6842), 14u);  // after the block
  EXPECT_EQ(it.next(0xBF1F), 14u);  // itttt ne
  for (int i = 0; i < 4; ++i) EXPECT_EQ(it.next(0x2001), 1u) << i;
  EXPECT_EQ(it.next(0x2001), 14u);
}

TEST(Conditions, PassAsTheFlagsSay) {
  constexpr uint32_t N = 1u << 31, Z = 1u << 30, C = 1u << 29, V = 1u << 28;
  EXPECT_TRUE(vkit::usage::condition_passed(0, Z));       // EQ
  EXPECT_FALSE(vkit::usage::condition_passed(1, Z));      // NE
  EXPECT_TRUE(vkit::usage::condition_passed(8, C));       // HI
  EXPECT_FALSE(vkit::usage::condition_passed(8, C | Z));  // HI
  EXPECT_TRUE(vkit::usage::condition_passed(10, N | V));  // GE
  EXPECT_FALSE(vkit::usage::condition_passed(12, N));     // GT
  EXPECT_TRUE(vkit::usage::condition_passed(13, Z));      // LE
  EXPECT_TRUE(vkit::usage::condition_passed(14, 0));      // AL
}

}  // namespace
