// Exceptions on the board, with a firmware of handlers that log what they see
// (fixtures/exceptions.c): priorities and masks, privilege in a handler, SVC, lockup, two threads
// switched by PendSV, sleep and the event register, a system reset, and the same run with and
// without fast-forward. The faults' own suite is exceptions_faults_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

#include "exceptions_image.hpp"

namespace {

using namespace exceptions_image;

TEST_F(ExceptionsTest, AMoreUrgentInterruptPreemptsAndALessUrgentOneTailChains) {
  auto h = make();
  EXPECT_EQ(h.call("nested"), 6u);
  EXPECT_EQ(log(h), "ABazCT");
  EXPECT_EQ(h.board().exceptions().active_count(), 0u);
  EXPECT_EQ(h.sp(), h.board().stack_top());  // every frame unstacked
}

TEST_F(ExceptionsTest, PrimaskAndBasepriHoldInterruptsBackUntilTheyAreCleared) {
  auto h = make();
  h.call("masked");
  EXPECT_EQ(log(h), "TCtbBe");
}

TEST_F(ExceptionsTest, SvcHandlerReadsItsNumberAndWritesTheStackedR0) {
  auto h = make();
  EXPECT_EQ(h.call("svc_add", {2, 3}), 2u + 3 + 40);
}

// CPSID does nothing in an unprivileged thread, and an SVC handler can make the thread
// privileged again.
TEST_F(ExceptionsTest, CpsidInAnUnprivilegedThreadIsIgnored) {
  auto h = make();
  uint32_t seen = 0;
  const vkit::StopReport rep = h.try_call("cps_unprivileged", {}, 100'000, &seen);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(seen & 1u, 0u) << "the unprivileged CPSID set PRIMASK";
  EXPECT_EQ(seen & 2u, 2u) << "the handler's CPSID did not set PRIMASK";
  EXPECT_EQ(seen & 4u, 0u) << "the handler could not clear CONTROL.nPRIV";
  // The SVC that PRIMASK holds back escalates to HardFault.
  EXPECT_EQ(h.value_of("fault_number"), 3u);
  EXPECT_EQ(h.value_of("fault_hfsr"), kForced);
  EXPECT_EQ(h.board().special_registers().control & 1u, 0u);
}

// A handler entered from an unprivileged thread is privileged: its first CPS or MSR on the masks
// takes effect and MRS CONTROL shows the thread's nPRIV; back in the thread, neither masks anything.
struct HandlerMaskCase {
  const char* name;
  uint32_t op;    // the handler's first instruction (fixtures/exceptions.c, handler_masks)
  uint32_t read;  // what the handler reads back
};

class HandlerPrivilegeTest : public ExceptionsTest, public testing::WithParamInterface<HandlerMaskCase> {};

TEST_P(HandlerPrivilegeTest, AHandlerIsPrivilegedAndTheThreadIsNotAfterIt) {
  const HandlerMaskCase& c = GetParam();
  auto h = make();
  uint32_t seen = 0;
  const vkit::StopReport rep = h.try_call("handler_unprivileged", {c.op}, 100'000, &seen);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(seen, c.read) << "in the handler";
  EXPECT_EQ(h.value_of("thread_masks"), 0u) << "the unprivileged thread masked interrupts after the handler";
  const auto r = h.board().special_registers();
  EXPECT_EQ(r.control & 1u, 0u);
  EXPECT_FALSE(r.primask);
  EXPECT_EQ(r.basepri, 0u);
}

INSTANTIATE_TEST_SUITE_P(Masks, HandlerPrivilegeTest,
                         testing::Values(HandlerMaskCase{"cpsid_i", 0, 1}, HandlerMaskCase{"cpsid_then_cpsie", 1, 0},
                                         HandlerMaskCase{"cpsid_f", 2, 1}, HandlerMaskCase{"msr_primask", 3, 1},
                                         HandlerMaskCase{"msr_faultmask", 4, 1},
                                         HandlerMaskCase{"msr_basepri", 5, 0x40},
                                         HandlerMaskCase{"msr_basepri_max", 6, 0x60},
                                         HandlerMaskCase{"mrs_control", 7, 1}),  // the thread's nPRIV
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExceptionsTest, AFaultInsideHardFaultLocksUpAndReportsTheFirstFault) {
  auto h = make();
  h.call("set_lock_up", {1});
  const vkit::StopReport rep = h.try_call("undefined", {}, 100'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::Fault) << rep.message;
  EXPECT_EQ(rep.function, "undefined");
  EXPECT_NE(rep.message.find("undefined instruction at PC 0x"), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find("CFSR 0x00010000 (UNDEFINSTR)"), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find("the core locks up"), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find("inside the HardFault handler"), std::string::npos) << rep.message;
}

// An RTOS's way: SysTick pends PendSV every 1 ms, PendSV swaps the threads' stacks on PSP.
TEST_F(ExceptionsTest, PendSvSwitchesTwoThreadsOnTheProcessStackForTenSeconds) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("rtos_start", {}, 80'000'000);  // 10 s at 8 MHz
  ASSERT_EQ(rep.reason, vkit::StopReason::CycleBudget) << rep.message;
  const uint64_t ticks = h.value_of("ticks"), switches = h.value_of("switches");
  EXPECT_NEAR(static_cast<double>(ticks), 10000.0, 1.0);
  EXPECT_NEAR(static_cast<double>(switches), static_cast<double>(ticks), 1.0);
  const double c0 = static_cast<double>(h.value_of("count0")), c1 = static_cast<double>(h.value_of("count1"));
  EXPECT_GT(c0, 100000.0);
  EXPECT_GT(c1, 100000.0);
  EXPECT_NEAR(c0 / c1, 1.0, 0.05);
  const auto regs = h.board().special_registers();
  EXPECT_EQ(regs.control, 2u);  // a thread on the process stack
  const uint32_t stacks = h.address_of("stack1");
  EXPECT_GE(regs.psp, stacks);
  EXPECT_LT(regs.psp, stacks + 2 * 512);
  // The main stack stayed where the call left it, under the handlers' every entry and return
  // (read as the process stack pointer, it took the threads' stacks for the handlers').
  EXPECT_LE(regs.msp, h.board().stack_top());
  EXPECT_GE(regs.msp, h.board().stack_top() - 64);
}

TEST_F(ExceptionsTest, WfiSleepsUntilEachSysTickInterrupt) {
  auto h = make();
  const uint64_t before = h.cycles();
  EXPECT_EQ(h.call("sleep_ticks", {1000}), 1000u);  // one wake-up a tick
  EXPECT_NEAR(static_cast<double>(h.cycles() - before), 8'000'000.0, 8'000.0);
}

TEST_F(ExceptionsTest, SleepOnExitRunsTheHandlersAndNeverTheThreadAgain) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("sleep_on_exit", {}, 8'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::CycleBudget) << rep.message;
  EXPECT_NEAR(static_cast<double>(h.value_of("ticks")), 1000.0, 1.0);
  EXPECT_EQ(h.value_of("woken"), 0u);
  EXPECT_TRUE(h.board().asleep());
}

// Reading CTRL clears COUNTFLAG; the interrupt still comes (it was once lost).
TEST_F(ExceptionsTest, SysTickInterruptComesWhileTheMainLoopReadsCtrl) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("poll_ctrl_ticks", {100}, 10'000'000);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(h.value_of("ticks"), 100u);
}

// The same cycles and results whether busy waits are jumped or run.
TEST_F(ExceptionsTest, FastForwardChangesNothingThatRuns) {
  auto run = [](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    auto h = make(o);
    std::vector<uint64_t> seen;
    h.call("nested");
    seen.push_back(h.cycles());
    h.call("poll_ctrl_ticks", {20});
    seen.push_back(h.cycles());
    h.call("sleep_ticks", {20});
    seen.push_back(h.cycles());
    h.call("ticks_around", {h.address_of("sev_wfe_wfe"), 0});
    seen.push_back(h.cycles());
    // Faults taken in the middle of blocks, a handler under an unprivileged thread.
    h.call("set_shcsr", {kBusFaultEna});
    h.call("handler_unprivileged", {0});
    h.call("loads_post_indexed", {10, 0x2000BFFCu, 0x1111u, 0x2222u});
    h.call("stmdb_writeback", {10, 0x60000000});
    h.call("load_in_long_block", {10, kAliasOfNothing});
    seen.insert(seen.end(), {h.cycles(), h.value_of("fault_handlers")});
    h.try_call("rtos_start", {}, 4'000'000);
    seen.insert(seen.end(), {h.cycles(), h.pc(), h.value_of("count0"), h.value_of("count1")});
    // Traps inside IT blocks: a divide stopped before, loads and stores sent to unmapped memory.
    h.reset();
    h.prepare_memory();
    h.call("set_shcsr", {kUsgFaultEna});
    h.call("set_ccr", {kDiv0Trp | kUnalignTrp | (1u << 9)});
    const uint32_t odd = h.address_of("scratch") + 1;
    const std::pair<const char*, uint32_t> traps[] = {
        {"it_divide", 0}, {"it_second_divide", 0}, {"it_load", odd}, {"it_store", odd}};
    for (const auto& [function, r1] : traps)
      for (uint32_t branch : {0u, 1u}) {
        seen.push_back(h.call(function, {7, r1, branch}));
        seen.push_back(h.cycles());
      }
    seen.push_back(h.value_of("fault_handlers"));
    return seen;
  };
  EXPECT_EQ(run(true), run(false));
}

// WFE goes on at once when the event register is set (clearing it) and sleeps otherwise: the
// 1 ms SysTick ticks once for a sequence that sleeps, never for one that does not.
struct EventCase {
  const char* function;
  uint32_t scr;
  uint32_t ticks;
};

class EventRegisterTest : public ExceptionsTest, public testing::WithParamInterface<EventCase> {};

TEST_P(EventRegisterTest, WfeSleepsOnlyWithoutAnEvent) {
  const EventCase& c = GetParam();
  auto h = make();
  const uint64_t before = h.cycles();
  uint32_t ticks = 0;
  const vkit::StopReport rep = h.try_call("ticks_around", {h.address_of(c.function), c.scr}, 100'000, &ticks);
  ASSERT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
  EXPECT_EQ(ticks, c.ticks);
  EXPECT_LT(h.cycles() - before, 8'000u * (c.ticks + 1));
}

INSTANTIATE_TEST_SUITE_P(Sequences, EventRegisterTest,
                         testing::Values(EventCase{"sev_wfe", 0, 0}, EventCase{"wfe_alone", 0, 1},
                                         EventCase{"sev_wfe_wfe", 0, 1}, EventCase{"wide_sev_branch_wfe", 0, 0},
                                         EventCase{"wide_wfe_alone", 0, 1}, EventCase{"wfe_wfe", 0, 1},
                                         EventCase{"svc_wfe", 0, 0}, EventCase{"pend_wfe", 0, 1},
                                         EventCase{"pend_wfe", kSevOnPend, 0}),
                         [](const auto& info) {
                           return std::string(info.param.function) + (info.param.scr ? "_sevonpend" : "");
                         });

TEST_F(ExceptionsTest, WfeWithNothingToWakeItStopsTheRun) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("wfe_alone", {}, 100'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  EXPECT_NE(rep.message.find("waits for an interrupt (WFE)"), std::string::npos) << rep.message;
}

TEST_F(ExceptionsTest, SysResetReqResetsTheBoardWithTheSoftwareResetFlag) {
  vkit::Harness h(VKIT_EXCEPTIONS_ELF);
  const vkit::StopReport rep = h.run_for(0.01);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  EXPECT_EQ(rep.function, "Reset_Handler");
  EXPECT_EQ(h.value_of("after_reset"), 0xA5u);  // SRAM kept, the reset path ran again
  const uint32_t csr = h.peek(0x40021024u);
  EXPECT_EQ(csr & 0xFE000000u, (1u << 28) | (1u << 27) | (1u << 26));  // SFTRSTF, PORRSTF, PINRSTF
}

}  // namespace
