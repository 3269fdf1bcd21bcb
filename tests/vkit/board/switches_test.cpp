// Buttons and LEDs on the pins a board file gives: levels pressed and released (active low and
// high, the board's resistor or the chip's pull), a bouncing contact's edges as EXTI counts them
// and at their virtual times, and an LED's level and its changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kPortB = 1, kPortC = 2;
constexpr uint32_t kInputFloating = 0x4, kInputPull = 0x8, kOutput = 0x3;

class Switches : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_BOARD_PARTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  void start(const std::string& parts) {
    h = std::make_unique<vkit::Harness>(VKIT_BOARD_PARTS_ELF, vkit::parse_board("parts:\n" + parts, "test.yaml"));
    h->prepare_memory();
    h->call("clocks_on");
  }
  std::unique_ptr<vkit::Harness> h;
};

TEST_F(Switches, ButtonLevels) {
  struct Case {
    const char* keys;
    uint32_t cnf_mode, odr;  // how the firmware sets the pin
    bool released, pressed;
  };
  const Case cases[] = {
      {"active: low", kInputPull, 1, true, false},       // to ground, the chip's pull-up
      {"active: low", kInputFloating, 0, false, false},  // no pull anywhere: floats low
      {"active: low, pull: up", kInputFloating, 0, true, false},
      {"active: high", kInputPull, 0, false, true},              // to the supply, the chip's pull-down
      {"active: high, pull: down", kInputPull, 1, false, true},  // the board's resistor wins
  };
  for (const Case& c : cases) {
    start(std::string("  - { id: s1, type: button, pin: PC13, ") + c.keys + " }\n");
    h->call("pin_mode", {kPortC, 13, c.cnf_mode, c.odr});
    vkit::Button& b = h->button("s1");
    EXPECT_EQ(h->pin('C', 13).level, c.released) << c.keys;
    b.press();
    EXPECT_TRUE(b.pressed());
    EXPECT_EQ(h->pin('C', 13).level, c.pressed) << c.keys;
    b.release();
    EXPECT_EQ(h->pin('C', 13).level, c.released) << c.keys;
  }
}

TEST_F(Switches, ABouncingContactsEdges) {
  struct Case {
    const char* keys;
    unsigned edges;  // each change of the button, as EXTI counts them
  };
  const Case cases[] = {
      {"", 1}, {", bounce-ms: 4", 5}, {", bounce-ms: 4, bounce-edges: 3", 3}, {", bounce-ms: 2, bounce-edges: 9", 9}};
  for (const Case& c : cases) {
    start(std::string("  - { id: s1, type: button, pin: PC13") + c.keys + " }\n");
    h->call("pin_mode", {kPortC, 13, kInputPull, 1});
    h->call("exti_both", {kPortC, 13});
    vkit::Button& b = h->button("s1");
    b.press();
    EXPECT_EQ(h->call("count_edges", {13, 40000}), c.edges) << c.keys << ": pressed";
    EXPECT_FALSE(h->pin('C', 13).level) << c.keys << ": settles pressed";
    b.release();
    EXPECT_EQ(h->call("count_edges", {13, 40000}), c.edges) << c.keys << ": released";
    EXPECT_TRUE(h->pin('C', 13).level) << c.keys << ": settles released";
  }
}

TEST_F(Switches, BounceEdgesComeAtTheirTimes) {
  // 5 edges over 4 ms: at 0, 1, 2, 3 and 4 ms, pressed, open, pressed, open, pressed.
  start("  - { id: s1, type: button, pin: PC13, bounce-ms: 4 }\n");
  h->call("pin_mode", {kPortC, 13, kInputPull, 1});
  const uint64_t t0 = h->time_ns();
  h->button("s1").press();
  const bool expected[] = {false, true, false, true, false, false};
  for (int ms = 0; ms < 6; ++ms) {
    // sample in the middle of each millisecond
    while (h->time_ns() < t0 + static_cast<uint64_t>(ms) * 1'000'000 + 500'000) h->call("spin", {50});
    EXPECT_EQ(h->pin('C', 13).level, expected[ms]) << "at " << ms << ".5 ms";
  }
}

TEST_F(Switches, LedLevelsAndChanges) {
  start("  - { id: d1, type: led, pin: PB0 }\n  - { id: d2, type: led, pin: PB1, active: low }\n");
  vkit::Led& d1 = h->led("d1");
  vkit::Led& d2 = h->led("d2");
  EXPECT_FALSE(d1.lit());
  EXPECT_FALSE(d2.lit()) << "an input is dark, whatever its level";
  h->call("pin_mode", {kPortB, 0, kOutput, 1});
  h->call("pin_mode", {kPortB, 1, kOutput, 1});
  EXPECT_TRUE(d1.lit());
  EXPECT_FALSE(d2.lit());
  const uint64_t t = h->time_ns();
  h->call("pin_write", {kPortB, 0, 0});
  h->call("pin_write", {kPortB, 1, 0});
  EXPECT_FALSE(d1.lit());
  EXPECT_TRUE(d2.lit());
  ASSERT_EQ(d1.changes().size(), 2u);
  EXPECT_TRUE(d1.changes()[0].lit);
  EXPECT_FALSE(d1.changes()[1].lit);
  EXPECT_GE(d1.changes()[1].ns, t);
  EXPECT_LE(d1.changes()[1].ns, h->time_ns());
}

TEST_F(Switches, PartsByIdAndKind) {
  start("  - { id: s1, type: button, pin: PC13 }\n  - { id: d1, type: led, pin: PB0 }\n");
  EXPECT_EQ(h->find_part("nothing"), nullptr);
  EXPECT_EQ(h->part("d1").pin("pin"), (vkit::PinName{'B', 0}));
  try {
    h->led("s1");
    FAIL();
  } catch (const vkit::RunError& e) {
    EXPECT_STREQ(e.what(), "part 's1' is a button, not a led");
  }
  try {
    h->button("s3");
    FAIL();
  } catch (const vkit::RunError& e) {
    EXPECT_STREQ(e.what(), "the board has no part 's3' (its parts: s1, d1)");
  }
}

}  // namespace
