// One cycle of the default demo and one of the demo built with TARNWICK_FAST_DRAW: the same
// screens, pixel for pixel, held for the same waits, with less drawing time before each.
#include <memory>

#include "demo_run.hpp"

namespace demotest {
namespace {

class FastDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!plain_) plain_ = std::make_unique<DemoRun>(1);
    if (!fast_) fast_ = std::make_unique<DemoRun>(1, KIT_FAST_FIRMWARE_ELF);
  }
  static const Cycle& plain() { return plain_->cycles.at(0); }
  static const Cycle& fast() { return fast_->cycles.at(0); }
  // Core cycles from the end of the hold before `s` to its start: the drawing of screen s.
  static uint64_t drawing(const Cycle& c, size_t s) { return c.holds[s].start_cycle - c.holds[s - 1].end_cycle; }

 private:
  static std::unique_ptr<DemoRun> plain_, fast_;
};
std::unique_ptr<DemoRun> FastDemoTest::plain_, FastDemoTest::fast_;

TEST_F(FastDemoTest, EveryScreenIsTheSamePixelForPixelForTheSameHold) {
  ASSERT_EQ(plain().holds.size(), size_t{kScreens});
  ASSERT_EQ(fast().holds.size(), plain().holds.size());
  EXPECT_EQ(fast().events, plain().events);  // the fills and the holds, in order
  for (size_t s = 0; s < kScreens; ++s) {
    const Hold& a = plain().holds[s];
    const Hold& b = fast().holds[s];
    EXPECT_EQ(b.loads, a.loads) << "screen " << s;
    EXPECT_EQ(b.ticks, a.ticks) << "screen " << s;
    EXPECT_EQ(b.backlight, a.backlight) << "screen " << s;
    size_t differ = 0;
    for (size_t i = 0; i < a.frame.size(); ++i) differ += a.frame[i] != b.frame[i];
    EXPECT_EQ(differ, 0u) << "screen " << s << ": " << differ << " pixels differ";
    EXPECT_TRUE(b.visible == a.visible) << "screen " << s;
  }
}

TEST_F(FastDemoTest, EveryScreenIsDrawnInLessTime) {
  ASSERT_EQ(fast().holds.size(), plain().holds.size());
  for (size_t s = kMenu; s < kScreens; ++s) EXPECT_LT(drawing(fast(), s), drawing(plain(), s)) << "screen " << s;
  EXPECT_LT(fast().end - fast().begin, plain().end - plain().begin);
}

}  // namespace
}  // namespace demotest
