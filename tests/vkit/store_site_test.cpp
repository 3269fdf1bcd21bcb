// Finding the store of a block that wrote a given address, from the registers the emulator
// leaves right after the store, and the load or store it refused, from those it leaves before
// it. Each block is an add, the store (or stores) of the case and a load; encodings are the
// assembler's for the instructions named.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cpu/store_site.hpp"

namespace {

constexpr uint32_t kBlock = 0x08000100u;

struct SiteCase {
  const char* name;
  std::vector<uint16_t> stores;  // between "adds r0, #1" and "ldr r2, [r3]"
  uint32_t target;               // the word written, 4 bytes
  unsigned nth;
  int offset;  // of the instruction found from the block's start, -1: none
  uint8_t size;
  bool complete;
};

class StoreSiteTest : public testing::TestWithParam<SiteCase> {};

TEST_P(StoreSiteTest, FindsTheInstructionThatStoredThere) {
  const SiteCase& c = GetParam();
  std::vector<uint16_t> block{0x3001};  // adds r0, #1
  block.insert(block.end(), c.stores.begin(), c.stores.end());
  block.push_back(0x681a);  // ldr r2, [r3]
  std::array<uint32_t, 16> r{};
  r[3] = 0x1000;
  r[4] = 2;
  r[13] = 0x2000;
  const auto site = vkit::find_store(reinterpret_cast<const uint8_t*>(block.data()), kBlock,
                                     static_cast<uint32_t>(2 * block.size()), r, c.target, 4, c.nth);
  if (c.offset < 0) {
    EXPECT_FALSE(site.has_value());
    return;
  }
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->address, kBlock + static_cast<uint32_t>(c.offset));
  EXPECT_EQ(site->size, c.size);
  EXPECT_EQ(site->complete, c.complete);
  EXPECT_EQ(site->resume(), site->address + (c.complete ? c.size : 0u));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StoreSiteTest,
    testing::Values(SiteCase{"str_offset", {0x615a}, 0x1014, 1, 2, 2, true},                 // str r2, [r3, #20]
                    SiteCase{"str_elsewhere", {0x615a}, 0x1010, 1, -1, 0, false},            //
                    SiteCase{"str_pre_indexed", {0xf843, 0x2f14}, 0x1014, 1, 2, 4, false},   // str.w r2, [r3, #20]!
                    SiteCase{"str_post_indexed", {0xf843, 0x2b04}, 0x1000, 1, 2, 4, false},  // str.w r2, [r3], #4
                    SiteCase{"str_post_indexed_not_at_offset", {0xf843, 0x2b04}, 0x1004, 1, -1, 0, false},
                    SiteCase{"strh_in_the_word", {0x805a}, 0x1000, 1, 2, 2, true},              // strh r2, [r3, #2]
                    SiteCase{"strb_in_the_word", {0x705a}, 0x1000, 1, 2, 2, true},              // strb r2, [r3, #1]
                    SiteCase{"str_shifted_register", {0xf843, 0x2024}, 0x1008, 1, 2, 4, true},  // [r3, r4, lsl #2]
                    SiteCase{"stmia", {0xc303}, 0x1004, 1, 2, 2, false},                        // stmia r3!, {r0, r1}
                    SiteCase{"stmdb", {0xe923, 0x0003}, 0x0ffc, 1, 2, 4, false},                // stmdb r3!, {r0, r1}
                    SiteCase{"stmdb_not_above_its_base", {0xe923, 0x0003}, 0x1000, 1, -1, 0, false},
                    SiteCase{"push", {0xb501}, 0x1ffc, 1, 2, 2, false},                  // push {r0, lr}
                    SiteCase{"strd", {0xe9c3, 0x0102}, 0x100c, 1, 2, 4, false},          // strd r0, r1, [r3, #8]
                    SiteCase{"conditional", {0xbf08, 0x601a}, 0x1000, 1, -1, 0, false},  // it eq; streq r2, [r3]
                    SiteCase{"second_of_two", {0x615a, 0x3001, 0x615a}, 0x1014, 2, 6, 2, true},
                    SiteCase{"no_third", {0x615a, 0x3001, 0x615a}, 0x1014, 3, -1, 0, false},
                    SiteCase{"loads_only", {}, 0x1000, 1, -1, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An access the emulator refused: the first instruction of its kind that reaches the target,
// conditional or not. Each block is an add, the case's instructions and a store to r3's word.
struct RefusedCase {
  const char* name;
  std::vector<uint16_t> code;
  vkit::Access kind;
  uint32_t target, target_size;
  int offset;          // of the instruction found from the block's start, -1: none
  int writeback = -1;  // a store's base register and its value once done
  uint32_t written_back = 0;
};

class RefusedAccessTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAccessTest, FindsTheFirstInstructionThatReachesTheTarget) {
  const RefusedCase& c = GetParam();
  std::vector<uint16_t> block{0x3001};  // adds r0, #1
  block.insert(block.end(), c.code.begin(), c.code.end());
  block.push_back(0x601a);  // str r2, [r3]
  std::array<uint32_t, 16> r{};
  r[3] = 0x1000;
  r[4] = 2;
  r[13] = 0x2000;
  const auto site =
      vkit::find_refused_access(reinterpret_cast<const uint8_t*>(block.data()), kBlock,
                                static_cast<uint32_t>(2 * block.size()), r, c.target, c.target_size, c.kind);
  if (c.offset < 0) {
    EXPECT_FALSE(site.has_value());
    return;
  }
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->address, kBlock + static_cast<uint32_t>(c.offset));
  EXPECT_EQ(site->writeback, c.writeback);
  if (c.writeback >= 0) {
    EXPECT_EQ(site->written_back, c.written_back);
  }
}

constexpr auto kLoad = vkit::Access::Load, kStore = vkit::Access::Store;
INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedAccessTest,
    testing::Values(RefusedCase{"ldr_offset", {0x695a}, kLoad, 0x1014, 4, 2},                // ldr r2, [r3, #20]
                    RefusedCase{"ldr_post_indexed", {0xf853, 0x2b04}, kLoad, 0x1000, 4, 2},  // ldr.w r2, [r3], #4
                    RefusedCase{"ldrh", {0x885a}, kLoad, 0x1002, 2, 2},                      // ldrh r2, [r3, #2]
                    RefusedCase{"ldrd_second_word", {0xe9d3, 0x0102}, kLoad, 0x100c, 4, 2},  // ldrd r0, r1, [r3, #8]
                    RefusedCase{"ldmia", {0xcb03}, kLoad, 0x1004, 4, 2},                     // ldmia r3!, {r0, r1}
                    RefusedCase{"pop", {0xbd01}, kLoad, 0x2004, 4, 2},                       // pop {r0, pc}
                    RefusedCase{"tbh", {0xe8d3, 0xf014}, kLoad, 0x1004, 2, 2},               // tbh [r3, r4, lsl #1]
                    RefusedCase{"ldrex", {0xe853, 0x2f01}, kLoad, 0x1004, 4, 2},             // ldrex r2, [r3, #4]
                    RefusedCase{"conditional", {0xbf08, 0x681a}, kLoad, 0x1000, 4, 4},       // it eq; ldreq r2, [r3]
                    RefusedCase{"first_of_two", {0x695a, 0x695a}, kLoad, 0x1014, 4, 2},      //
                    RefusedCase{"a_store_is_no_load", {}, kLoad, 0x1000, 4, -1},             //
                    RefusedCase{"ldr_elsewhere", {0x695a}, kLoad, 0x1010, 4, -1},            //
                    RefusedCase{"strex_before_the_str", {0xe843, 0x2000}, kStore, 0x1000, 4, 2},  // strex r0, r2, [r3]
                    RefusedCase{"the_str", {0x695a}, kStore, 0x1000, 4, 4},
                    RefusedCase{
                        "str_post_indexed", {0xf843, 0x2b04}, kStore, 0x1000, 4, 2, 3, 0x1004},  // str.w r2, [r3], #4
                    RefusedCase{"push", {0xb405}, kStore, 0x1ffc, 4, 2, 13, 0x1ff8},             // push {r0, r2}
                    RefusedCase{"stmdb", {0xe923, 0x0003}, kStore, 0xff8, 4, 2, 3, 0xff8}),      // stmdb r3!, {r0, r1}
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Two accesses that reach the refused address from the registers left (each moves r3 past what
// it accessed): the second is the one when the first's registers match the memory at the first's
// own address; when that cannot be told, the first.
struct UnrolledCase {
  const char* name;
  std::vector<uint16_t> code;
  vkit::Access kind;
  uint32_t r3, target;
  std::vector<uint8_t> memory;  // at 0x1000; empty: nothing to peek
  int offset;                   // of the instruction found
};

class UnrolledAccessTest : public testing::TestWithParam<UnrolledCase> {};

TEST_P(UnrolledAccessTest, FindsTheOneThatWasRefused) {
  const UnrolledCase& c = GetParam();
  std::array<uint32_t, 16> r{};
  r[0] = 5, r[1] = 6, r[2] = 0xFFFFFF80u, r[3] = c.r3, r[4] = 0x77;
  const vkit::MemoryPeek peek = [&](uint32_t a, uint8_t* out, uint32_t n) {
    if (a < 0x1000 || a + n > 0x1000 + c.memory.size()) return false;
    std::copy_n(c.memory.begin() + (a - 0x1000), n, out);
    return true;
  };
  const auto site = vkit::find_refused_access(reinterpret_cast<const uint8_t*>(c.code.data()), kBlock,
                                              static_cast<uint32_t>(2 * c.code.size()), r, c.target, 1, c.kind, peek);
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->address, kBlock + static_cast<uint32_t>(c.offset));
}

const std::vector<uint16_t> kTwoLdr{0xf853, 0x2b04, 0xf853, 0x4b04};  // ldr.w r2, [r3], #4; ldr.w r4, [r3], #4
const std::vector<uint8_t> kR2{0x80, 0xff, 0xff, 0xff}, kOther{0x81, 0xff, 0xff, 0xff};
INSTANTIATE_TEST_SUITE_P(
    Forms, UnrolledAccessTest,
    testing::Values(
        UnrolledCase{"second_load", kTwoLdr, vkit::Access::Load, 0x1004, 0x1004, kR2, 4},
        UnrolledCase{"first_load", kTwoLdr, vkit::Access::Load, 0x1004, 0x1004, kOther, 0},
        UnrolledCase{"nothing_to_peek", kTwoLdr, vkit::Access::Load, 0x1004, 0x1004, {}, 0},
        // adds r3, #0 between: the base moved by more than the writebacks
        UnrolledCase{
            "base_written", {0xf853, 0x2b04, 0x3300, 0xf853, 0x4b04}, vkit::Access::Load, 0x1004, 0x1004, kR2, 0},
        // movs r2, #0xab between: what the first loaded is gone
        UnrolledCase{"loaded_register_written",
                     {0xf853, 0x2b04, 0x22ab, 0xf853, 0x4b04},
                     vkit::Access::Load,
                     0x1004,
                     0x1004,
                     kR2,
                     0},
        // ldrsb.w r2, [r3], #1 twice: the byte sign-extended
        UnrolledCase{"ldrsb", {0xf913, 0x2b01, 0xf913, 0x4b01}, vkit::Access::Load, 0x1001, 0x1001, kR2, 4},
        // ldmia r3!, {r0, r1} twice
        UnrolledCase{"ldmia", {0xcb03, 0xcb03}, vkit::Access::Load, 0x1008, 0x1008, {5, 0, 0, 0, 6, 0, 0, 0}, 2},
        // str.w r2, [r3], #4; str.w r4, [r3], #4: the first's word in memory
        UnrolledCase{"second_store", {0xf843, 0x2b04, 0xf843, 0x4b04}, vkit::Access::Store, 0x1004, 0x1004, kR2, 4},
        UnrolledCase{"first_store", {0xf843, 0x2b04, 0xf843, 0x4b04}, vkit::Access::Store, 0x1004, 0x1004, kOther, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
