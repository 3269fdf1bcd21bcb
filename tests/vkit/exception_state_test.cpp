// The core's exception state on its own: which pending exception comes first, the priority the
// core runs at, and the registers that show the state (NVIC, ICSR, SHPR, SHCSR, AIRCR).
#include <gtest/gtest.h>

#include "chip/cortex/exceptions.hpp"
#include "chip/cortex/nvic.hpp"
#include "chip/cortex/scb.hpp"

namespace {

using X = vkit::ExceptionState;

struct PriorityCase {
  const char* name;
  unsigned prigroup;
  uint8_t pa, pb;     // priorities of IRQ 0 and IRQ 1, both pending
  unsigned first;     // taken first
  bool b_preempts_a;  // IRQ 1 preempts IRQ 0 when that one is active
};

class PriorityTest : public testing::TestWithParam<PriorityCase> {};

TEST_P(PriorityTest, OrderAndPreemptionFollowGroupAndSubpriority) {
  const auto& c = GetParam();
  X s;
  s.set_prigroup(c.prigroup);
  s.set_priority(16, c.pa);
  s.set_priority(17, c.pb);
  s.set_enabled(16, true);
  s.set_enabled(17, true);
  s.set_pending(16, true);
  s.set_pending(17, true);
  EXPECT_EQ(s.highest_pending(), c.first);
  s.set_pending(16, false);
  s.set_active(16, true);
  EXPECT_EQ(s.group(s.priority(17)) < s.execution_priority(false, false, 0), c.b_preempts_a);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriorityTest,
                         testing::Values(PriorityCase{"more_urgent_first", 0, 0x80, 0x40, 17, true},
                                         PriorityCase{"equal_lower_number_first", 0, 0x40, 0x40, 16, false},
                                         // PRIGROUP 6: bit 7 is the group, bits 6-4 the subpriority
                                         PriorityCase{"same_group_subpriority_orders", 6, 0x40, 0x20, 17, false},
                                         PriorityCase{"other_group_preempts", 6, 0x40, 0x80 | 0x00, 16, false},
                                         PriorityCase{"prigroup_3_all_group", 3, 0x30, 0x20, 17, true},
                                         PriorityCase{"low_bits_dropped", 0, 0x4F, 0x40, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExceptionState, MasksRaiseTheExecutionPriority) {
  X s;
  EXPECT_EQ(s.execution_priority(false, false, 0), X::kThreadPriority);
  EXPECT_EQ(s.execution_priority(false, false, 0x60), 0x60);
  EXPECT_EQ(s.execution_priority(false, false, 0x0F), X::kThreadPriority);  // unimplemented bits only
  EXPECT_EQ(s.execution_priority(true, false, 0x60), 0);
  EXPECT_EQ(s.execution_priority(true, true, 0x60), -1);
  s.set_active(X::kNmi, true);
  EXPECT_EQ(s.execution_priority(false, true, 0), -2);
}

TEST(ExceptionState, ADisabledOrUnknownExceptionIsNeverPending) {
  X s;
  s.set_pending(16 + 5, true);  // line 5 not enabled
  EXPECT_EQ(s.highest_pending(), 0u);
  s.set_enabled(16 + 5, true);
  EXPECT_EQ(s.highest_pending(), 21u);
  s.set_pending(7, true);  // reserved number
  s.set_pending(X::kCount, true);
  EXPECT_FALSE(s.pending(7));
  s.set_pending(X::kNmi, true);
  EXPECT_EQ(s.highest_pending(), X::kNmi);
}

TEST(ExceptionState, RegistersShowAndChangeTheState) {
  X s;
  vkit::Nvic nvic(s);
  vkit::Scb scb(s);
  unsigned changes = 0;
  s.on_change = [&] { ++changes; };
  nvic.write(0x004, 1u << 3);  // ISER1: line 35
  nvic.write(0x104, 1u << 3);  // ISPR1
  EXPECT_EQ(*nvic.peek(0x004), 1u << 3);
  EXPECT_EQ(*nvic.peek(0x104), 1u << 3);
  nvic.write(0x320, 0x0000A000u);  // IPR8: line 33 0x00, 34 0x00, 35 0xA0 (byte 3 of IPR8 is 35)
  EXPECT_EQ(s.priority(16 + 33), 0xA0);
  EXPECT_EQ(*nvic.peek(0x320), 0x0000A000u);
  EXPECT_GE(changes, 3u);
  const uint32_t icsr = *scb.peek(vkit::Scb::ICSR);
  EXPECT_EQ((icsr >> 12) & 0x3FFu, 16u + 35);  // VECTPENDING
  EXPECT_TRUE(icsr & vkit::scb::icsr::ISRPENDING);
  nvic.write(0x184, 1u << 3);  // ICPR1
  EXPECT_EQ(s.highest_pending(), 0u);
  scb.write(vkit::Scb::ICSR, vkit::scb::icsr::PENDSVSET);
  EXPECT_TRUE(*scb.peek(vkit::Scb::ICSR) & vkit::scb::icsr::PENDSVSET);
  scb.write(vkit::Scb::SHPR3, 0xC0800000u);  // SysTick 0xC0, PendSV 0x80
  EXPECT_EQ(s.priority(X::kPendSv), 0x80);
  EXPECT_EQ(s.priority(X::kSysTick), 0xC0);
  scb.write(vkit::Scb::SHCSR, vkit::scb::shcsr::USGFAULTENA | vkit::scb::shcsr::SVCALLPENDED);
  EXPECT_TRUE(s.enabled(X::kUsageFault));
  EXPECT_TRUE(s.pending(X::kSvCall));
  EXPECT_EQ(*scb.peek(vkit::Scb::SHCSR), vkit::scb::shcsr::USGFAULTENA | vkit::scb::shcsr::SVCALLPENDED);
  scb.write(vkit::Scb::AIRCR, 0x05FA0500u);  // PRIGROUP 5
  EXPECT_EQ(s.prigroup(), 5u);
  scb.write(vkit::Scb::AIRCR, 0x12340300u);  // without the key: ignored
  EXPECT_EQ(s.prigroup(), 5u);
  EXPECT_EQ(*scb.peek(vkit::Scb::CCR), vkit::scb::ccr::STKALIGN);
  EXPECT_EQ(*scb.peek(vkit::Scb::CPUID), 0x411FC231u);
}

TEST(ExceptionState, FaultStatusBitsClearWhenWrittenWithOnes) {
  X s;
  vkit::Scb scb(s);
  scb.record_fault(vkit::scb::cfsr::PRECISERR | vkit::scb::cfsr::BFARVALID | vkit::scb::cfsr::DIVBYZERO, 0x60000000u);
  EXPECT_EQ(*scb.peek(vkit::Scb::BFAR), 0x60000000u);
  scb.write(vkit::Scb::CFSR, vkit::scb::cfsr::DIVBYZERO);
  EXPECT_EQ(*scb.peek(vkit::Scb::CFSR), vkit::scb::cfsr::PRECISERR | vkit::scb::cfsr::BFARVALID);
}

}  // namespace
