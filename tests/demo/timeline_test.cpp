// The order and length of what one demo cycle shows, and its repetition.
#include <cstdio>
#include <string>
#include <vector>

#include "demo_run.hpp"

namespace demotest {
namespace {

class TimelineTest : public DemoTest {};

// One event a line, so that a failure shows a line-by-line difference.
std::string lines(const std::vector<std::string>& events) {
  std::string s;
  for (const auto& e : events) s += e + "\n";
  return s;
}

const char* const kScreenNames[kScreens] = {
    "panel reset", "panel wake-up",   "menu",        "colour-test title", "number-test title", "digit 1", "digit 2",
    "digit 3",     "digit 4",         "digit 5",     "digit 6",           "digit 7",           "digit 8", "digit 9",
    "digit 0",     "text-test title", "text screen", "picture",           "closing message"};

TEST_F(TimelineTest, OneCycleShowsEveryScreenForItsHold) {
  const std::vector<std::string> expected = {
      "hold 100+50",  // panel reset pulse and release
      "hold 120",     // after sleep out
      "fill FFFF",    // white; the backlight goes on
      "fill EF7D",
      "hold 1000+1000",  // menu
      "fill EF7D",
      "hold 1000",  // colour-test title
      "fill FFFF",
      "fill 0000",
      "fill F800",
      "fill 07E0",
      "fill 001F",
      "fill FFFF",
      "fill 0000",
      "fill F800",
      "fill 07E0",
      "fill 001F",
      "fill EF7D",
      "hold 1000",  // number-test title
      "fill EF7D",  // digits, one every 100 ms, the last held a second more
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100",
      "hold 100+1000",
      "fill EF7D",
      "hold 1000",  // text-test title
      "fill FFFF",
      "hold 1500+1500",            // text screen
      "fill FFFF + 153600 bytes",  // white, continued by the picture
      "hold 1000+1000",            // picture
      "fill FFFF",
      "hold 1000",  // closing message
  };
  EXPECT_EQ(lines(cycle(0).events), lines(expected));

  // Drawing time is reported, not asserted.
  const Cycle& c = cycle(0);
  ASSERT_EQ(c.holds.size(), size_t{kScreens});
  double waits = 0;
  uint64_t previous_end = c.begin;
  std::printf("%-18s %10s %10s %10s\n", "screen", "start ms", "drawn ms", "hold ms");
  for (size_t i = 0; i < c.holds.size(); ++i) {
    const Hold& hd = c.holds[i];
    std::printf("%-18s %10.3f %10.3f %10u\n", kScreenNames[i], run().ms(hd.start_cycle - c.begin),
                run().ms(hd.start_cycle - previous_end), hd.ms());
    waits += run().ms(hd.end_cycle - hd.start_cycle);
    previous_end = hd.end_cycle;
  }
  const double total = run().ms(c.end - c.begin);
  std::printf("cycle %.3f ms: waits %.3f ms, drawing %.3f ms\n", total, waits, total - waits);
  RecordProperty("cycle_ms", std::to_string(total));
  RecordProperty("drawing_ms", std::to_string(total - waits));
}

TEST_F(TimelineTest, EveryWaitLastsItsMillisecondsToTheSysTickTick) {
  for (const Hold& hd : cycle(0).holds) {
    for (size_t i = 0; i < hd.loads.size(); ++i) {
      SCOPED_TRACE(hd.text());
      EXPECT_EQ(hd.loads[i] % kTicksPerMs, 0u);
      EXPECT_LE(hd.loads[i], 1864u * kTicksPerMs) << "beyond the 24-bit reload";
      EXPECT_EQ(hd.ticks[i], uint64_t{hd.loads[i]} + 1);
    }
  }
}

TEST_F(TimelineTest, SecondCycleRepeatsTheFirst) {
  ASSERT_EQ(lines(cycle(1).events), lines(cycle(0).events));
  ASSERT_EQ(cycle(1).holds.size(), size_t{kScreens});
  // The panel start-up differs only in the backlight, which stays on from the first cycle.
  for (size_t s = kMenu; s < kScreens; ++s) {
    SCOPED_TRACE(kScreenNames[s]);
    EXPECT_EQ(difference(hold(Screen(s), 1).frame, hold(Screen(s), 0).frame), "");
    EXPECT_TRUE(hold(Screen(s), 1).visible == hold(Screen(s), 0).visible);
  }
  double worst = 0;
  for (size_t s = 0; s < kScreens; ++s) {
    const double d = run().ms(hold(Screen(s), 1).start_cycle - cycle(1).begin) -
                     run().ms(hold(Screen(s), 0).start_cycle - cycle(0).begin);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  std::printf("cycle 1 %.3f ms, cycle 2 %.3f ms; screens start at most %.6f ms apart\n",
              run().ms(cycle(0).end - cycle(0).begin), run().ms(cycle(1).end - cycle(1).begin), worst);
}

TEST_F(TimelineTest, TheControllerTakesEveryCommandAsSent) {
  // Two whole cycles: every command byte is one of the controller's, with a parameter list it
  // takes, and none comes while the controller is busy.
  EXPECT_EQ(lines(run().h.panel().command_notes()), "");
  EXPECT_EQ(lines(run().h.panel().timing_notes()), "");
}

}  // namespace
}  // namespace demotest
