// The cycle model on small blocks of Thumb code: each count follows from the instruction table
// (cortex_m3_timing.hpp) by hand, so a wrong class, register count or flash rule shows here.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/capstone_ahead.hpp"
#include "cpu/cortex_m3_timing.hpp"
#include "cpu/cycle_model.hpp"

namespace {

using vkit::BlockCycles;
using vkit::CoreTiming;
using vkit::CycleModel;
using vkit::FlashTiming;
namespace m3 = vkit::cortex_m3;

constexpr uint32_t kFlash = 0x08000000;
constexpr uint32_t P = m3::kPipelineRefill;

struct Sequence {
  const char* name;
  std::vector<uint16_t> code;  // halfwords in memory order
  uint32_t cycles;             // at zero wait states
  uint32_t taken_extra;
};

std::vector<uint8_t> bytes(const std::vector<uint16_t>& halfwords) {
  std::vector<uint8_t> out;
  for (uint16_t h : halfwords) {
    out.push_back(static_cast<uint8_t>(h));
    out.push_back(static_cast<uint8_t>(h >> 8));
  }
  return out;
}

BlockCycles cost(const CycleModel& m, const std::vector<uint16_t>& code, FlashTiming flash, bool from_flash = true) {
  const auto b = bytes(code);
  return m.cost(b.data(), kFlash, static_cast<uint32_t>(b.size()), flash, from_flash);
}

const Sequence kStraightAlu{"StraightAlu",
                            {
                                0x1888,          // adds r0, r1, r2      1
                                0x2305,          // movs r3, #5          1
                                0x0089,          // lsls r1, r1, #2      1
                                0xF44F, 0x6480,  // mov.w r4, #1024      1
                                0x4770,          // bx lr                1 + P
                            },
                            5 + P,
                            0};
const Sequence kLiteralLoad{"LiteralLoad",
                            {
                                0x4800,  // ldr r0, [pc, #0]  2
                                0x4770,  // bx lr             1 + P
                            },
                            3 + P,
                            0};

class SequenceTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(SequenceTest, CostsWhatTheTableSays) {
  const CycleModel m;
  const auto& s = GetParam();
  const BlockCycles c = cost(m, s.code, FlashTiming{0, true});
  EXPECT_EQ(c.cycles, s.cycles);
  EXPECT_EQ(c.taken_extra, s.taken_extra);
}

INSTANTIATE_TEST_SUITE_P(
    CortexM3, SequenceTest,
    ::testing::Values(kStraightAlu,
                      // Loads pipeline after a load; a store after a load too; nothing after a store.
                      Sequence{"LoadStorePairs",
                               {
                                   0x6808,  // ldr r0, [r1]        2
                                   0x684A,  // ldr r2, [r1, #4]    1 (after a load)
                                   0x608A,  // str r2, [r1, #8]    1 (after a load)
                                   0x60C8,  // str r0, [r1, #12]   2 (after a store)
                                   0x4770,  // bx lr               1 + P
                               },
                               6 + 1 + P,
                               0},
                      // A load whose address is the data of the load before does not pipeline.
                      Sequence{"LoadedAddress",
                               {
                                   0x6801,  // ldr r1, [r0]   2
                                   0x680A,  // ldr r2, [r1]   2 (its address was just loaded)
                                   0x4770,  // bx lr          1 + P
                               },
                               5 + P,
                               0},
                      // The loop's closing branch: 1 when it falls through, 1 + P when taken.
                      Sequence{"TakenBranchLoop",
                               {
                                   0x3801,  // subs r0, #1   1
                                   0xD1FD,  // bne loop      1, + P taken
                               },
                               2,
                               P},
                      kLiteralLoad,
                      Sequence{"MultipleTransfers",
                               {
                                   0xB570,  // push {r4, r5, r6, lr}   1 + 4
                                   0xC80E,  // ldmia r0!, {r1-r3}      1 + 3
                                   0xC10C,  // stmia r1!, {r2, r3}     1 + 2
                                   0xBD70,  // pop {r4, r5, r6, pc}    1 + 4 + P
                               },
                               5 + 4 + 3 + 5 + P,
                               0},
                      // The address register was written by the instruction just before.
                      Sequence{"AddressDependency",
                               {
                                   0x3104,  // adds r1, #4    1
                                   0x6808,  // ldr r0, [r1]   2 + 1 stall
                                   0x4770,  // bx lr          1 + P
                               },
                               5 + P,
                               0},
                      Sequence{"MultiplyAndDivide",
                               {
                                   0xFBB0, 0xF0F1,  // udiv r0, r0, r1         divide
                                   0xFB01, 0x0002,  // mla r0, r1, r2, r0      2
                                   0xFBA2, 0x0103,  // umull r0, r1, r2, r3    long multiply
                                   0x4770,          // bx lr                   1 + P
                               },
                               m3::kDivideCycles + 2 + m3::kLongMultiplyCycles + 1 + P,
                               0},
                      // A return inside an IT block is conditional: its refill only when taken.
                      Sequence{"ConditionalReturn",
                               {
                                   0x2800,  // cmp r0, #0   1
                                   0xBF08,  // it eq        1
                                   0x4770,  // bxeq lr      1, + P taken
                               },
                               3,
                               P}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CycleModel, WaitStatesArePaidByJumpsAndLiteralsWhenThePrefetchBufferIsOn) {
  const CycleModel m;
  const FlashTiming two{2, true};
  // Straight-line code hides them; the jump at the end pays them once.
  EXPECT_EQ(cost(m, kStraightAlu.code, two).cycles, kStraightAlu.cycles + 2);
  // The literal read and the jump each pay them.
  EXPECT_EQ(cost(m, kLiteralLoad.code, two).cycles, kLiteralLoad.cycles + 2 + 2);
  // A conditional branch pays them only when taken.
  const BlockCycles loop = cost(m, {0x3801, 0xD1FD}, two);
  EXPECT_EQ(loop.cycles, 2u);
  EXPECT_EQ(loop.taken_extra, P + 2);
}

// Eight one-cycle 32-bit instructions fill four 64-bit lines: at two wait states the flash
// delivers a line every 3 cycles, so after the first line the code waits for the fetch.
TEST(CycleModel, StraightLineCodeRunsNoFasterThanTheFlashDeliversLines) {
  const CycleModel m;
  std::vector<uint16_t> code;
  for (int i = 0; i < 8; ++i) code.insert(code.end(), {0xF100, 0x0001});  // add.w r0, r0, #1
  EXPECT_EQ(cost(m, code, FlashTiming{0, true}).cycles, 8u);
  EXPECT_EQ(cost(m, code, FlashTiming{1, true}).cycles, 8u);           // 3 x 2 + 1 = 7: the code is slower
  EXPECT_EQ(cost(m, code, FlashTiming{2, true}).cycles, 3u * 3 + 1);   // the fetch is slower
  EXPECT_EQ(cost(m, code, FlashTiming{2, false}).cycles, 8u + 4 * 2);  // every line pays without the buffer
  EXPECT_EQ(cost(m, code, FlashTiming{2, true}, false).cycles, 8u);    // SRAM: no wait states
}

TEST(CycleModel, WithoutThePrefetchBufferEveryFlashLinePaysTheWaitStates) {
  const CycleModel m;
  // 12 bytes from a line start: two 64-bit lines.
  EXPECT_EQ(cost(m, kStraightAlu.code, FlashTiming{2, false}).cycles, kStraightAlu.cycles + 2 * 2);
  const auto b = bytes(kStraightAlu.code);
  // The same 12 bytes from 4 bytes into a line still span two lines; from 6 into a line, three.
  EXPECT_EQ(m.cost(b.data(), kFlash + 4, 12, FlashTiming{1, false}, true).cycles, kStraightAlu.cycles + 2);
  EXPECT_EQ(m.cost(b.data(), kFlash + 6, 12, FlashTiming{1, false}, true).cycles, kStraightAlu.cycles + 3);
}

TEST(CycleModel, CodeOutsideFlashHasNoWaitStates) {
  const CycleModel m;
  EXPECT_EQ(cost(m, kLiteralLoad.code, FlashTiming{2, false}, false).cycles, kLiteralLoad.cycles);
}

TEST(CycleModel, ABranchToItselfIsASelfLoop) {
  const CycleModel m;
  for (const auto& code : {std::vector<uint16_t>{0xE7FE}, std::vector<uint16_t>{0xF7FF, 0xBFFE}}) {
    const auto b = bytes(code);
    EXPECT_TRUE(m.shape(b.data(), kFlash, static_cast<uint32_t>(b.size())).self_loop);
  }
  const auto b = bytes({0x3801, 0xD1FD});
  EXPECT_FALSE(m.shape(b.data(), kFlash, 4).self_loop);
}

// The command line starts the decoder's library loading on a thread of its own before it builds
// the board; the model then decodes with the library that load brought (each test is a process of
// its own, so this one's load is the first).
TEST(CycleModel, DecodesWithTheLibraryLoadedAhead) {
  vkit::capstone::load_ahead();
  vkit::capstone::load_ahead();  // begun already: nothing
  const CycleModel m;
  EXPECT_EQ(cost(m, kStraightAlu.code, FlashTiming{}).cycles, kStraightAlu.cycles);
  vkit::capstone::load_ahead();  // done already: nothing
  EXPECT_EQ(cost(m, kLiteralLoad.code, FlashTiming{}).cycles, kLiteralLoad.cycles);
}

TEST(CycleModel, TheOneCycleModelCountsInstructions) {
  const CycleModel m(CoreTiming::OneCyclePerInstruction);
  const BlockCycles c = cost(m, kStraightAlu.code, FlashTiming{2, false});
  EXPECT_EQ(c.cycles, 5u);
  EXPECT_EQ(c.taken_extra, 0u);
}

}  // namespace
