// The steps that reach the board's parts, passing and failing, on the touch_paint example and
// the kit's board: taps, a pen pressed, moved and lifted, PENIRQ and the keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/board.hpp"
#include "scenario/board_controls.hpp"
#include "scenario/scenario_reader.hpp"
#include "scenario/scenario_runner.hpp"

namespace {

using namespace vkit::scenario;

struct Outcome {
  int failed = -1;
  std::string why;
};

Outcome run(const std::string& steps) {
  const Scenario sc =
      parse_scenario("steps:\n  - wait-serial: {text: \"touch paint: ready\\r\\n\", timeout: 2s}\n" + steps, "t.yaml",
                     "", parts_of(vkit::kit_board()));
  vkit::Options opt;
  opt.record_trace = false;
  vkit::Board board(vkit::ElfImage::load(TOUCH_PAINT_ELF), opt);
  BoardControls controls(board);
  ScenarioRunner runner(board, sc, &controls);
  const ScenarioResult r = runner.run();
  Outcome o;
  o.failed = r.failed_step();
  if (o.failed >= 0) o.why = r.steps[static_cast<size_t>(o.failed)].message;
  return o;
}

TEST(TouchPaintSteps, PartsStepsPassAndFail) {
  if (!std::filesystem::exists(TOUCH_PAINT_ELF)) GTEST_SKIP() << "the example image is not built";
  const struct {
    const char* steps;
    int failed;  // index of the failing step (the greeting is step 0), -1: all pass
    const char* says;
  } cases[] = {
      {"  - touch: {x: 120, y: 160, duration: 30ms}\n  - wait-serial: {text: \"touch 120 160\", timeout: 50ms}\n", -1,
       ""},
      {"  - touch: {x: 120, y: 10, duration: 30ms}\n  - wait-serial: {text: touch, timeout: 50ms}\n", 2,
       "not seen within 50 ms; nothing was sent"},
      {"  - touch: {action: press, x: 5, y: 300}\n  - expect-pin: {part-id: touch, pin: irq, value: 0}\n"
       "  - wait-serial: {text: \"touch 5 300\", timeout: 50ms}\n  - touch: {action: move, x: 6, y: 301}\n"
       "  - wait-serial: {text: \"touch 6 301\", timeout: 50ms}\n  - touch: {action: release}\n"
       "  - expect-pin: {part-id: touch, pin: irq, value: 1}\n",
       -1, ""},
      {"  - touch: {action: press, x: 5, y: 300}\n  - touch: {action: release}\n"
       "  - expect-pin: {part-id: touch, pin: irq, value: 0}\n",
       3, "touch.irq (PC5) is 1 (input pull-up), expected 0"},
      {"  - set-control: {part-id: s1, control: pressed, value: 1}\n  - expect-pin: {part-id: s1, pin: pin, value: 0}\n"
       "  - set-control: {part-id: s1, control: pressed, value: 0}\n"
       "  - wait-serial: {text: \"S1: canvas cleared\", timeout: 100ms}\n",
       -1, ""},
      {"  - set-control: {part-id: s1, control: pressed, value: 1}\n  - expect-pin: {part-id: s1, pin: pin, value: "
       "1}\n",
       2, "s1.pin (PA0) is 0 (input pull-up), expected 1"},
      // The key acts on its press: the bar is drawn again (about 30 ms), then the line comes.
      {"  - set-control: {part-id: s2, control: pressed, value: 1}\n"
       "  - wait-serial: {text: \"S2: pen blue\", timeout: 50ms}\n",
       -1, ""},
      {"  - set-control: {part-id: s2, control: pressed, value: 0}\n"
       "  - wait-serial: {text: \"S2: pen blue\", timeout: 100ms}\n",
       2, "nothing was sent"},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.steps);
    EXPECT_EQ(o.failed, c.failed) << c.steps << o.why;
    EXPECT_NE(o.why.find(c.says), std::string::npos) << c.steps << o.why;
  }
}

}  // namespace
