// Faults on the board, with the exceptions test image (fixtures/exceptions.c): each fault
// entered with its status bits and returning, traps turned on in the same block or inside an IT
// block, bus faults in the middle of a block and through the bit-band alias, the base register
// a refused store writes back, and the instructions after a fault charged once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "exceptions_image.hpp"

namespace {

using namespace exceptions_image;

struct FaultCase {
  const char* name;
  uint32_t ccr, shcsr;
  const char* function;
  std::vector<uint32_t> args;
  uint32_t handler;  // exception number of the handler that ran
  uint32_t cfsr, hfsr, bfar;
};

class FaultEntryTest : public ExceptionsTest, public testing::WithParamInterface<FaultCase> {};

// The handler sees the fault status, clears it and skips the instruction: the call returns.
TEST_P(FaultEntryTest, EntersTheHandlerWithItsStatusBitsAndReturns) {
  const FaultCase& c = GetParam();
  auto h = make();
  h.call("set_ccr", {c.ccr | (1u << 9)});
  h.call("set_shcsr", {c.shcsr});
  const vkit::StopReport rep = h.try_call(c.function, c.args, 100'000);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), 1u);
  EXPECT_EQ(h.value_of("fault_number"), c.handler);
  EXPECT_EQ(h.value_of("fault_cfsr"), c.cfsr);
  EXPECT_EQ(h.value_of("fault_hfsr"), c.hfsr);
  if (c.bfar) {
    EXPECT_EQ(h.value_of("fault_bfar"), c.bfar);
  }
  EXPECT_EQ(h.peek(0xE000ED28u), 0u);  // cleared by the handler
  EXPECT_EQ(h.board().exceptions().active_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultEntryTest,
    testing::Values(
        FaultCase{"divide_by_zero", kDiv0Trp, kUsgFaultEna, "divide", {7, 0}, 6, 1u << 25, 0, 0},
        FaultCase{"divide_escalated", kDiv0Trp, 0, "divide", {7, 0}, 3, 1u << 25, kForced, 0},
        FaultCase{"unaligned", kUnalignTrp, kUsgFaultEna, "load_word", {0x20000101}, 6, 1u << 24, 0, 0},
        FaultCase{"undefined", 0, kUsgFaultEna, "undefined", {}, 6, 1u << 16, 0, 0},
        FaultCase{"bus_precise", 0, kBusFaultEna, "load_word", {0x60000000}, 5, (1u << 9) | (1u << 15), 0, 0x60000000},
        FaultCase{"bus_escalated", 0, 0, "load_word", {0x60000000}, 3, (1u << 9) | (1u << 15), kForced, 0x60000000}),
    [](const auto& info) { return std::string(info.param.name); });

// CCR's trap turned on by a store in the same block as the instruction it traps: the chip traps
// that instruction, and the block's code before the store runs once.
struct SameBlockCase {
  const char* name;
  const char* function;
  std::vector<uint32_t> args;
  uint32_t cfsr;  // 0: no fault
  uint32_t result;
};

class SameBlockTrapTest : public ExceptionsTest, public testing::WithParamInterface<SameBlockCase> {};

TEST_P(SameBlockTrapTest, TheTrapTakesEffectAtTheNextInstruction) {
  const SameBlockCase& c = GetParam();
  auto h = make();
  h.call("set_shcsr", {kUsgFaultEna});
  uint32_t r0 = 0;
  const vkit::StopReport rep = h.try_call(c.function, c.args, 100'000, &r0);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), c.cfsr ? 1u : 0u);
  EXPECT_EQ(h.value_of("fault_cfsr"), c.cfsr);
  EXPECT_EQ(r0, c.result);
  EXPECT_NE(h.peek(0xE000ED14u) & (kDiv0Trp | kUnalignTrp), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Traps, SameBlockTrapTest,
    testing::Values(
        SameBlockCase{"divide_by_zero", "ccr_then_divide", {7, 0}, 1u << 25, 8},
        SameBlockCase{"divide", "ccr_then_divide", {7, 2}, 0, 4},
        SameBlockCase{"unaligned_load", "ccr_then_load", {0x20000100}, 1u << 24, 0x20000101},
        SameBlockCase{"store_with_writeback", "ccr_writeback_then_divide", {7, 0}, 1u << 25, 8 + 16},
        SameBlockCase{"second_of_two_stores", "ccr_twice_then_divide", {7, 0}, 1u << 25, 10},
        SameBlockCase{"push", "ccr_pushed_then_load", {0x20000100}, 1u << 24, 0x20000101},
        SameBlockCase{"conditional_store", "ccr_if_then_divide", {7, 0}, 1u << 25, 8},
        SameBlockCase{"conditional_store_then_load", "ccr_if_then_load", {0x20000100}, 1u << 24, 0x20000101},
        SameBlockCase{"conditional_store_in_it_block", "ccr_if_divide_in_block", {7, 0}, 1u << 25, 8},
        SameBlockCase{
            "conditional_store_in_it_block_then_load", "ccr_if_load_in_block", {0x20000100}, 1u << 24, 0x20000101}),
    [](const auto& info) { return std::string(info.param.name); });

// A division or an access that traps inside an IT block: the chip takes the fault at that
// instruction, with nothing after it run and its writeback not done, the instruction's ITSTATE in
// the stacked xPSR; one whose condition fails is not executed and does not trap.
struct ItTrapCase {
  const char* name;
  const char* function;
  uint32_t ccr;
  uint32_t a, divisor;  // divisor: ~0u for the scratch buffer's address + 1, ~1u for + 2
  uint32_t branch;      // 0: the then-branch, where the instruction's condition passes
  uint32_t cfsr;        // 0: no fault
  int32_t result;       // without the address the accesses add
  unsigned position;    // of the trapping instruction in its IT block
};

class ItTrapTest : public ExceptionsTest, public testing::WithParamInterface<ItTrapCase> {};

uint32_t it_advance(uint32_t it) {
  return (it & 7u) ? (it & 0xE0u) | ((it << 1) & 0x1Fu) : 0;
}

TEST_P(ItTrapTest, FaultsAtTheInstructionWithItsItState) {
  const ItTrapCase& c = GetParam();
  auto h = make();
  h.call("set_ccr", {c.ccr | (1u << 9)});
  h.call("set_shcsr", {kUsgFaultEna});
  const uint32_t scratch = h.address_of("scratch");
  for (unsigned i = 0; i < 4; ++i) h.write32(scratch + 4 * i, 0x11111111u * (i + 1));
  const std::vector<uint8_t> before = h.read_bytes(scratch, 16);
  const uint32_t r1 = c.divisor == ~0u ? scratch + 1 : c.divisor == ~1u ? scratch + 2 : c.divisor;
  const bool access = c.divisor >= ~1u;
  uint32_t r0 = 0;
  const vkit::StopReport rep = h.try_call(c.function, {c.a, r1, c.branch}, 100'000, &r0);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(r0, static_cast<uint32_t>(c.result) + (access ? r1 : 0u));
  EXPECT_EQ(h.read_bytes(scratch, 16), before);
  EXPECT_EQ(h.value_of("fault_handlers"), c.cfsr ? 1u : 0u);
  EXPECT_EQ(h.value_of("fault_cfsr"), c.cfsr);
  if (!c.cfsr) return;
  const uint32_t fn = h.address_of(c.function);
  uint32_t it = h.read16(fn + 4) & 0xFFu;  // the IT instruction follows ADDS and CMP
  for (unsigned i = 0; i < c.position; ++i) it = it_advance(it);
  const uint32_t xpsr = static_cast<uint32_t>(h.value_of("fault_xpsr"));
  EXPECT_EQ(((xpsr >> 8) & 0xFCu) | ((xpsr >> 25) & 3u), it) << std::hex << xpsr;
  EXPECT_EQ(h.value_of("fault_pc"), fn + 6 + 2 * c.position);
}

constexpr uint32_t kUnaligned = 1u << 24, kDivByZero = 1u << 25, kScratch1 = ~0u, kScratch2 = ~1u;
INSTANTIATE_TEST_SUITE_P(
    Traps, ItTrapTest,
    testing::Values(ItTrapCase{"divide_by_zero", "it_divide", kDiv0Trp, 7, 0, 0, kDivByZero, 8 + 16 + 4, 0},
                    ItTrapCase{"divide_condition_fails", "it_divide", kDiv0Trp, 7, 0, 1, 0, 8 + 32 + 4, 0},
                    ItTrapCase{"divide", "it_divide", kDiv0Trp, 7, 2, 0, 0, 8 / 2 + 16 + 4, 0},
                    ItTrapCase{"divide_trap_off", "it_divide", 0, 7, 0, 0, 0, 0 + 16 + 4, 0},
                    ItTrapCase{"unsigned_divide", "it_udivide", kDiv0Trp, 7, 0, 0, kDivByZero, 8 + 16 + 4, 0},
                    ItTrapCase{"second_divide", "it_second_divide", kDiv0Trp, 7, 0, 0, kDivByZero, 8 + 16 + 4, 1},
                    ItTrapCase{"load", "it_load", kUnalignTrp, 7, kScratch1, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"load_condition_fails", "it_load", kUnalignTrp, 7, kScratch1, 1, 0, 8 + 32 + 4, 0},
                    ItTrapCase{"load_halfword", "it_load_halfword", kUnalignTrp, 7, kScratch1, 0, kUnaligned,
                               8 + 16 + 4, 0},
                    ItTrapCase{"store", "it_store", kUnalignTrp, 7, kScratch1, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"store_condition_fails", "it_store", kUnalignTrp, 7, kScratch1, 1, 0, 8 + 16 + 4, 0},
                    ItTrapCase{"store_then", "it_store_then", kUnalignTrp, 7, kScratch1, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"store_else", "it_store_else", kUnalignTrp, 7, kScratch1, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"store_exclusive", "it_store_exclusive", 0, 7, kScratch2, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"load_exclusive", "it_load_exclusive", 0, 7, kScratch2, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"store_multiple", "it_store_multiple", 0, 7, kScratch2, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"load_dual", "it_load_dual", 0, 7, kScratch2, 0, kUnaligned, 8 + 16 + 4, 0},
                    ItTrapCase{"load_multiple", "it_load_multiple", 0, 7, kScratch2, 0, kUnaligned, 8 + 16 + 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The block holding the trap is charged up to it: what follows is charged once, when it runs.
TEST_F(ExceptionsTest, AnItBlockTrapChargesTheInstructionsAfterItOnce) {
  auto cycles = [](const char* function, uint32_t ccr, uint32_t r1) {
    auto h = make();
    h.call("set_ccr", {ccr | (1u << 9)});
    h.call("set_shcsr", {kUsgFaultEna});
    const uint64_t before = h.cycles();
    h.call(function, {7, r1 ? h.address_of("scratch") + 1 : 0, 0});
    EXPECT_EQ(h.value_of("fault_handlers"), 1u) << function;
    return h.cycles() - before;
  };
  EXPECT_EQ(cycles("it_divide_long", kDiv0Trp, 0) - cycles("it_divide", kDiv0Trp, 0), 8u);
  EXPECT_EQ(cycles("it_load_long", kUnalignTrp, 1) - cycles("it_load", kUnalignTrp, 1), 8u);
}

// A debugger at a divide inside an IT block with the trap on: a breakpoint there stops the run
// before it, a step runs it alone.
TEST_F(ExceptionsTest, ABreakpointAndAStepAtADivideInsideAnItBlock) {
  auto h = make();
  h.call("set_shcsr", {kUsgFaultEna});
  h.call("set_ccr", {kDiv0Trp | (1u << 9)});
  const uint32_t divide = h.address_of("it_divide") + 6;
  h.board().add_breakpoint(divide);
  const vkit::StopReport stop = h.try_call("it_divide", {7, 2, 0}, 100'000);
  ASSERT_EQ(stop.reason, vkit::StopReason::Breakpoint) << stop.message;
  EXPECT_EQ(h.pc(), divide);
  h.board().remove_breakpoint(divide);
  const vkit::StopReport step = h.board().step();
  ASSERT_EQ(step.reason, vkit::StopReason::Stepped) << step.message;
  EXPECT_EQ(h.pc(), divide + 4);
  EXPECT_EQ(h.r(0), 8u / 2);
  EXPECT_EQ(h.board().run_for_ns(1'000'000).reason, vkit::StopReason::Returned);
  EXPECT_EQ(h.r(0), 8u / 2 + 16 + 4);
}

// A debugger's write over a divide inside an IT block where the run stands: the new instruction
// runs there (a translation that stopped before the divide is not kept).
TEST_F(ExceptionsTest, ADivideInsideAnItBlockRewrittenWhereTheRunStands) {
  auto h = make();
  h.call("set_shcsr", {kUsgFaultEna});
  h.call("set_ccr", {kDiv0Trp | (1u << 9)});
  const uint32_t divide = h.address_of("it_divide") + 6;
  h.board().add_breakpoint(divide);
  for (int i = 0; i < 2; ++i) {  // the second time the run also starts at the divide
    ASSERT_EQ(h.try_call("it_divide", {7, 2, 0}, 100'000).reason, vkit::StopReason::Breakpoint);
    ASSERT_EQ(h.board().step().reason, vkit::StopReason::Stepped);
    ASSERT_EQ(h.board().run_for_ns(1'000'000).reason, vkit::StopReason::Returned);
  }
  ASSERT_EQ(h.try_call("it_divide", {7, 2, 0}, 100'000).reason, vkit::StopReason::Breakpoint);
  h.board().remove_breakpoint(divide);
  const uint8_t add_one[4] = {0x00, 0xF1, 0x01, 0x00};  // ADD.W r0, r0, #1 (EQ in its IT block)
  ASSERT_TRUE(h.board().debug_write(divide, add_one, 4));
  const vkit::StopReport rep = h.board().run_for_ns(1'000'000);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.r(0), 8u + 1 + 16 + 4);
}

// A handler that returns to the trapping divide runs it again in its IT block: it traps again,
// and runs once the handler has turned the trap off.
TEST_F(ExceptionsTest, ADivideInsideAnItBlockRunsAgainAfterItsHandler) {
  auto h = make();
  h.call("set_shcsr", {kUsgFaultEna});
  h.call("set_ccr", {kDiv0Trp | (1u << 9)});
  h.set_value("fault_retries", 2);
  uint32_t r0 = 0;
  const vkit::StopReport rep = h.try_call("it_divide", {7, 0, 0}, 100'000, &r0);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), 2u);
  EXPECT_EQ(r0, 0u + 16 + 4);  // a zero divisor without the trap gives 0
}

// Unmapped memory reached in the middle of a block: the frame holds the faulting load (or the
// instruction after the store), so the block's instructions before it run once.
struct MidBlockCase {
  const char* name;
  const char* function;
  uint32_t address;  // refused
  uint32_t cfsr;
  uint32_t stacked;  // the stacked PC, from the function's start
};

class MidBlockFaultTest : public ExceptionsTest, public testing::WithParamInterface<MidBlockCase> {};

TEST_P(MidBlockFaultTest, StacksTheFaultingInstruction) {
  const MidBlockCase& c = GetParam();
  auto h = make();
  h.call("set_shcsr", {kBusFaultEna});
  uint32_t r0 = 0;
  const vkit::StopReport rep = h.try_call(c.function, {10, c.address}, 100'000, &r0);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), 1u);
  EXPECT_EQ(h.value_of("fault_cfsr"), c.cfsr);
  EXPECT_EQ(h.value_of("fault_pc"), h.address_of(c.function) + c.stacked);
  if (c.cfsr & kPreciseBfar) {
    EXPECT_EQ(h.value_of("fault_bfar"), c.address);
  }
  EXPECT_EQ(r0, 10u + 1 + 2 + 4);
}

// 0x42100000: the peripheral bit-band alias of 0x40008000, where the chip has no block.
INSTANTIATE_TEST_SUITE_P(
    Accesses, MidBlockFaultTest,
    testing::Values(MidBlockCase{"load", "load_in_block", 0x60000000, kPreciseBfar, 4},
                    MidBlockCase{"load_in_long_block", "load_in_long_block", 0x60000000, kPreciseBfar, 4},
                    MidBlockCase{"store", "store_in_block", 0x60000000, kImprecise, 6},
                    MidBlockCase{"bit_band_load", "load_in_block", kAliasOfNothing, kPreciseBfar, 4},
                    MidBlockCase{"bit_band_load_in_long_block", "load_in_long_block", kAliasOfNothing, kPreciseBfar, 4},
                    MidBlockCase{"bit_band_store", "store_in_block", kAliasOfNothing, kImprecise, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// A store into flash stops the run, named by its own instruction rather than its block's start.
TEST_F(ExceptionsTest, AStoreIntoFlashStopsAtItsInstruction) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("store_in_block", {10, 0x08001000}, 100'000);
  ASSERT_EQ(rep.reason, vkit::StopReason::FlashWrite) << rep.message;
  EXPECT_EQ(rep.pc, h.address_of("store_in_block") + 4);
  EXPECT_NE(rep.message.find("4-byte store into flash at 0x08001000"), std::string::npos) << rep.message;
}

// A branch into the peripherals (never executable): MemManage with IACCVIOL, the frame holding
// the address branched to.
TEST_F(ExceptionsTest, ABranchToThePeripheralsIsAnInstructionAccessViolation) {
  for (const uint32_t target : {0x40010800u, 0x40008000u, kAliasOfNothing}) {
    auto h = make();
    h.call("set_shcsr", {1u << 16});  // MEMFAULTENA
    const vkit::StopReport rep = h.try_call("call_address", {target}, 100'000);
    ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
    EXPECT_EQ(h.value_of("fault_handlers"), 1u);
    EXPECT_EQ(h.value_of("fault_number"), 4u);
    EXPECT_EQ(h.value_of("fault_cfsr"), 1u) << std::hex << target;  // IACCVIOL alone: MMFAR not valid
    EXPECT_EQ(h.value_of("fault_pc"), target);
  }
}

// A store refused by the bus still completes on the chip, its base writeback included: the
// imprecise fault comes after it, with the base register moved.
struct WritebackCase {
  const char* function;
  int32_t moved;  // the base register's move
};

class RefusedStoreWritebackTest : public ExceptionsTest, public testing::WithParamInterface<WritebackCase> {};

TEST_P(RefusedStoreWritebackTest, TheBaseIsWrittenBack) {
  const WritebackCase& c = GetParam();
  auto h = make();
  h.call("set_shcsr", {kBusFaultEna});
  uint32_t r0 = 0;
  const vkit::StopReport rep = h.try_call(c.function, {10, 0x60000000}, 100'000, &r0);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), 1u);
  EXPECT_EQ(h.value_of("fault_cfsr"), kImprecise);
  EXPECT_EQ(r0, 11u + static_cast<uint32_t>(c.moved));
}

INSTANTIATE_TEST_SUITE_P(Stores, RefusedStoreWritebackTest,
                         testing::Values(WritebackCase{"str_post_indexed", 4}, WritebackCase{"str_pre_indexed", -8},
                                         WritebackCase{"strb_post_indexed_down", -1},
                                         WritebackCase{"strd_post_indexed", 8}, WritebackCase{"stmia_writeback", 8},
                                         WritebackCase{"stmdb_writeback", -12}),
                         [](const auto& info) { return std::string(info.param.function); });

// Two post-indexed accesses in a row reach the same address from the registers the emulator
// leaves whichever of them is refused: the frame holds the one that was, whether SRAM ends under
// the second (the first ran) or under the first.
struct UnrolledCase {
  const char* name;
  const char* function;
  uint32_t address;   // r1
  uint32_t handlers;  // faults taken
  uint32_t stacked;   // the first fault's stacked PC, from the function's start
};

class UnrolledFaultTest : public ExceptionsTest, public testing::WithParamInterface<UnrolledCase> {};

TEST_P(UnrolledFaultTest, StacksTheAccessThatWasRefused) {
  const UnrolledCase& c = GetParam();
  auto h = make();
  h.call("set_shcsr", {kBusFaultEna});
  h.write32(0x2000BFFCu, 0x5EED5EEDu);  // SRAM's last word, what the first load reads
  const vkit::StopReport rep = h.try_call(c.function, {10, c.address, 0x1111u, 0x2222u}, 100'000);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("fault_handlers"), c.handlers);
  EXPECT_EQ(h.value_of("first_fault_pc"), h.address_of(c.function) + c.stacked);
}

INSTANTIATE_TEST_SUITE_P(Accesses, UnrolledFaultTest,
                         testing::Values(UnrolledCase{"second_load", "loads_post_indexed", 0x2000BFFCu, 1, 6},
                                         UnrolledCase{"first_load", "loads_post_indexed", 0x2000C000u, 2, 2},
                                         UnrolledCase{"second_store", "stores_post_indexed", 0x2000BFFCu, 1,
                                                      10},  // after it
                                         UnrolledCase{"first_store", "stores_post_indexed", 0x2000C000u, 2, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The block is charged up to the fault: what follows it is charged once, when it runs.
TEST_F(ExceptionsTest, TheInstructionsAfterAFaultAreChargedOnce) {
  auto cycles = [](const char* function, uint32_t address) {
    auto h = make();
    h.call("set_shcsr", {kBusFaultEna});
    const uint64_t before = h.cycles();
    h.call(function, {10, address});
    return h.cycles() - before;
  };
  for (const uint32_t address : {0x60000000u, kAliasOfNothing})  // 8 more one-cycle adds
    EXPECT_EQ(cycles("load_in_long_block", address) - cycles("load_in_block", address), 8u) << std::hex << address;
}

}  // namespace
