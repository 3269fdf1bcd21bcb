// EXTI and GPIO inputs on the timers test image: the pull of an input nothing drives, an edge
// per driven change on the line EXTICR selects, each line's NVIC interrupt, the software
// interrupt, events, and a firmware waiting on a line that a timer's PWM output feeds.
#include <gtest/gtest.h>

#include <string>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kExtiBase = 0x40010400u, kImr = kExtiBase, kSwier = kExtiBase + 0x10, kPr = kExtiBase + 0x14;
constexpr uint32_t kIspr0 = 0xE000E200u, kIspr1 = 0xE000E204u, kIcpr0 = 0xE000E280u, kIcpr1 = 0xE000E284u;
constexpr uint32_t kRising = 1, kFalling = 2, kInterrupt = 1, kEvent = 2;
constexpr uint32_t kPortA = 0, kPortB = 1;

class ExtiTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TIMERS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h = std::make_unique<vkit::Harness>(VKIT_TIMERS_ELF);
    h->prepare_memory();
    h->call("clocks_on", {1});
  }
  bool irq_pending(unsigned irq) const { return h->peek(irq < 32 ? kIspr0 : kIspr1) & (1u << (irq % 32)); }
  void clear_irqs() {
    h->call("write32", {kIcpr0, 0xFFFFFFFFu});
    h->call("write32", {kIcpr1, 0xFFFFFFFFu});
  }
  std::unique_ptr<vkit::Harness> h;
};

TEST_F(ExtiTest, InputsFollowTheirPullUntilDriven) {
  struct Case {
    uint32_t cnf_mode, odr;
    bool released;
  };
  const Case cases[] = {{0x8, 1, true}, {0x8, 0, false}, {0x4, 0, false}, {0x0, 1, false}};
  for (const Case& c : cases) {
    h->call("pin_mode", {kPortB, 3, c.cnf_mode, c.odr});
    EXPECT_EQ(h->pin('B', 3).level, c.released) << c.cnf_mode;
    h->drive_pin('B', 3, !c.released);
    // Analog inputs read 0 whatever drives them.
    EXPECT_EQ(h->pin('B', 3).level, c.cnf_mode == 0 ? false : !c.released) << c.cnf_mode;
    EXPECT_EQ((h->call("read32", {0x40010C08u}) >> 3) & 1u, c.cnf_mode == 0 ? 0u : !c.released ? 1u : 0u);
    h->release_pin('B', 3);
    EXPECT_EQ(h->pin('B', 3).level, c.released);
  }
  // An open-drain output left high reads what pulls it low; pushed low it stays low.
  h->call("pin_mode", {kPortB, 4, 0x6, 1});
  EXPECT_TRUE(h->pin('B', 4).level);
  h->drive_pin('B', 4, false);
  EXPECT_FALSE(h->pin('B', 4).level);
  h->call("pin_mode", {kPortB, 4, 0x3, 1});  // push-pull: the output wins
  EXPECT_TRUE(h->pin('B', 4).level);
}

TEST_F(ExtiTest, AnEdgePerDrivenChangeOnTheSelectedLine) {
  struct Line {
    unsigned line, irq;
  };
  const Line lines[] = {{0, 6}, {3, 9}, {4, 10}, {5, 23}, {9, 23}, {10, 40}, {15, 40}};
  for (const Line& l : lines) {
    h->call("pin_mode", {kPortB, l.line, 0x8, 1});  // a key to ground, pulled up
    h->call("exti_line", {kPortB, l.line, kFalling, kInterrupt});
    clear_irqs();
    h->drive_pin('B', l.line, false);  // pressed
    EXPECT_EQ(h->peek(kPr), 1u << l.line) << l.line;
    EXPECT_TRUE(irq_pending(l.irq)) << l.line;
    h->call("write32", {kPr, 1u << l.line});
    clear_irqs();
    h->release_pin('B', l.line);  // released: a rising edge, not selected
    EXPECT_EQ(h->peek(kPr), 0u);
    EXPECT_FALSE(irq_pending(l.irq));
    h->drive_pin('B', l.line, false);
    EXPECT_EQ(h->peek(kPr), 1u << l.line);
    h->call("write32", {kPr, 1u << l.line});
    h->release_pin('B', l.line);
    h->call("exti_line", {kPortB, l.line, 0, 0});
  }
}

TEST_F(ExtiTest, OnlyThePortExticrSelectsReachesTheLine) {
  h->call("pin_mode", {kPortA, 5, 0x4, 0});
  h->call("pin_mode", {kPortB, 5, 0x4, 0});
  h->call("exti_line", {kPortA, 5, kRising | kFalling, kInterrupt});
  h->drive_pin('B', 5, true);
  EXPECT_EQ(h->peek(kPr), 0u);
  h->drive_pin('A', 5, true);
  EXPECT_EQ(h->peek(kPr), 1u << 5);
  h->call("write32", {kPr, 1u << 5});
  h->drive_pin('A', 5, false);  // both edges selected
  EXPECT_EQ(h->peek(kPr), 1u << 5);
}

TEST_F(ExtiTest, SoftwareInterruptAndEvents) {
  h->call("write32", {kSwier, 1u << 7});  // masked: nothing pending
  EXPECT_EQ(h->peek(kPr), 0u);
  EXPECT_EQ(h->peek(kSwier), 1u << 7);    // kept until PR is written
  h->call("write32", {kSwier, 1u << 7});  // no new 1: nothing
  h->call("write32", {kPr, 1u << 7});
  EXPECT_EQ(h->peek(kSwier), 0u);
  h->call("write32", {kImr, 1u << 7});
  h->call("write32", {kSwier, 1u << 7});
  EXPECT_EQ(h->peek(kPr), 1u << 7);
  EXPECT_TRUE(irq_pending(23));
  h->call("write32", {kPr, 1u << 7});  // clears SWIER too
  EXPECT_EQ(h->peek(kSwier), 0u);
  h->call("write32", {kImr + 0x00, 0x7FFFFFFFu});
  EXPECT_EQ(h->peek(kImr), 0x7FFFFu);  // 19 lines

  // An event line: the core gets an event, nothing is pending.
  h->call("write32", {kImr, 0});
  h->call("pin_mode", {kPortB, 2, 0x4, 0});
  h->call("exti_line", {kPortB, 2, kRising, kEvent});
  h->drive_pin('B', 2, true);
  EXPECT_EQ(h->peek(kPr), 0u);
  EXPECT_EQ(h->board().chip().exti.events(), 1u);
}

// TIM3's PWM on PA6 feeds EXTI line 6: the firmware sees one pending line a period.
TEST_F(ExtiTest, AFirmwareWaitsOnALineATimerDrives) {
  h->call("pin_mode", {kPortA, 6, 0xB, 0});
  h->call("channel_output", {0x40000400u, 0, 6, 250});
  h->call("exti_line", {kPortA, 6, kRising, kInterrupt});
  h->call("timer_start", {0x40000400u, 7, 999, 0});  // 1 kHz
  h->call("wait_exti", {6});
  const uint64_t start = h->cycles();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(h->call("wait_exti", {6}) & (1u << 6), 1u << 6);
  EXPECT_NEAR(static_cast<double>(h->cycles() - start), 80'000, 200);
}

}  // namespace
