// Each scenario step passing and failing on a firmware of our own (tests/vkit/fixtures/scenario.c:
// "boot", PB0 set at 20 ms with "led on", then "got C" for every byte; 'x' clears PB0, 'f'
// faults), and the screenshot and notes steps on the demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/board.hpp"
#include "record/png_writer.hpp"
#include "scenario/scenario_reader.hpp"
#include "scenario/scenario_runner.hpp"
#include "scenario/screenshot.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vkit::scenario;

PartIndex kit_board() {
  PartIndex b;
  b.parts.push_back({"lcd", "ili9341", {{"led", "PB9"}}});
  return b;
}

struct Outcome {
  ScenarioResult result;
  std::string why;  // the failing step's message
  int failed = -1;
};

Outcome run(const std::string& elf, const std::string& steps, const std::string& folder = "") {
  const Scenario sc = parse_scenario("steps:\n" + steps, "t.yaml", folder, kit_board());
  vkit::Options opt;
  opt.record_trace = false;
  vkit::Board board(vkit::ElfImage::load(elf), opt);
  ScenarioRunner runner(board, sc, nullptr);
  Outcome o;
  o.result = runner.run();
  o.failed = o.result.failed_step();
  if (o.failed >= 0) o.why = o.result.steps[static_cast<size_t>(o.failed)].message;
  return o;
}

class ScenarioSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_SCENARIO_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_F(ScenarioSteps, EachStepPassesAndFails) {
  const struct {
    const char* steps;
    int failed;  // the failing step's index, -1: all pass
    const char* says;
  } cases[] = {
      {"  - wait-serial: boot\n", -1, ""},
      {"  - wait-serial: {text: led on, timeout: 10ms}\n", 0,
       "not seen within 10 ms; sent since the last match: \"boot\\r\\n\""},
      {"  - wait-serial: boot\n  - wait-serial: {text: boot, timeout: 30ms}\n", 1,
       "sent since the last match: \"\\r\\nled on\\r\\n\""},
      {"  - wait-serial: {text: anything, usart: USART2, timeout: 1ms}\n", 0, "nothing was sent"},
      {"  - delay: 25ms\n  - expect-pin: {pin: PB0, value: 1}\n", -1, ""},
      {"  - delay: 10ms\n  - expect-pin: {pin: PB0, value: 1}\n", 1, "PB0 is 0 (output push-pull), expected 1"},
      {"  - expect-pin: {pin: PC13, value: 1}\n", 0, "PC13 is 0 (input floating), expected 1"},
      {"  - wait-pin: {pin: PB0, value: 1, timeout: 30ms}\n", -1, ""},
      {"  - wait-pin: {pin: PB0, value: 1, timeout: 5ms}\n", 0, "PB0 stayed 0 (output push-pull) for 5 ms"},
      {"  - wait-serial: led on\n  - write-serial: ax\n  - wait-serial: {text: got x, timeout: 5ms}\n"
       "  - expect-pin: {pin: PB0, value: 0}\n",
       -1, ""},
      {"  - wait-serial: led on\n  - write-serial: {bytes: [98]}\n  - wait-serial: {text: got b, timeout: 5ms}\n", -1,
       ""},
      {"  - wait-serial: led on\n  - write-serial: a\n  - wait-serial: {text: got b, timeout: 5ms}\n", 2,
       "sent since the last match: \"\\r\\ngot a\\r\\n\""},
      {"  - wait-serial: led on\n  - write-serial: f\n  - delay: 10ms\n", 2, "the firmware stopped at 0.0"},
      {"  - wait-serial: led on\n  - write-serial: f\n  - delay: 10ms\n  - delay: 1ms\n", 2, "unmapped"},
      {"  - delay: 30ms\n  - expect-no-notes: true\n", -1, ""},
  };
  for (const auto& c : cases) {
    const Outcome o = run(VKIT_SCENARIO_ELF, c.steps);
    EXPECT_EQ(o.failed, c.failed) << c.steps << o.why;
    EXPECT_NE(o.why.find(c.says), std::string::npos) << c.steps << o.why;
    if (c.failed >= 0) {
      for (size_t i = static_cast<size_t>(c.failed) + 1; i < o.result.steps.size(); ++i)
        EXPECT_EQ(o.result.steps[i].outcome, StepResult::Outcome::NotRun) << c.steps;
    }
  }
}

TEST_F(ScenarioSteps, WaitsEndWhenWhatTheyWaitForHappens) {
  const Outcome o = run(VKIT_SCENARIO_ELF,
                        "  - wait-pin: {pin: PB0, value: 1, timeout: 1s}\n"
                        "  - wait-serial: {text: led on, timeout: 1s}\n");
  ASSERT_EQ(o.failed, -1) << o.why;
  // PB0 is set 20 ms after "boot" (a few hundred microseconds at 115200 baud): the wait ends
  // within one look of that, never at its time-out.
  EXPECT_GT(o.result.steps[0].end_ns, 20'000'000u);
  EXPECT_LT(o.result.steps[0].end_ns, 21'000'000u + ScenarioRunner::kLookNs);
  // "led on\r\n" is 8 frames of 86.8 us after PB0.
  const uint64_t text_ns = o.result.steps[1].end_ns - o.result.steps[0].end_ns;
  EXPECT_LT(text_ns, 8 * 87'000u + ScenarioRunner::kLookNs) << text_ns;
}

TEST_F(ScenarioSteps, TheSameScenarioGivesTheSameTimes) {
  const std::string steps = "  - wait-serial: led on\n  - write-serial: x\n  - wait-serial: got x\n";
  const Outcome a = run(VKIT_SCENARIO_ELF, steps), b = run(VKIT_SCENARIO_ELF, steps);
  ASSERT_EQ(a.failed, -1) << a.why;
  for (size_t i = 0; i < a.result.steps.size(); ++i) EXPECT_EQ(a.result.steps[i].end_ns, b.result.steps[i].end_ns);
}

class ScenarioScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "the firmware image is not built";
    dir_ = fs::temp_directory_path() / ("vkit_scenario_screens_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ScenarioScreens, AScreenshotIsSavedAndComparedWithinItsTolerance) {
  const Outcome saved = run(KIT_FIRMWARE_ELF, "  - delay: 1s\n  - take-screenshot: {save-to: " + path("a.png") + "}\n");
  ASSERT_EQ(saved.failed, -1) << saved.why;
  vkit::Image changed = read_png(path("a.png"));
  ASSERT_EQ(changed.width, 240);
  const uint32_t was = changed.at(100, 200);
  changed.set(100, 200, was ^ 0x100000u);  // red off by 16
  vkit::write_png(changed, path("changed.png"));
  vkit::write_png(crop(changed, Region{90, 190, 20, 20}), path("region.png"));
  const struct {
    const char* shot;
    int failed;
    const char* says;
  } cases[] = {
      {"{compare-with: a.png}", -1, ""},
      {"{compare-with: changed.png}", 1, "1 pixel of 76800 differ from "},
      {"{compare-with: changed.png}", 1, "by more than the tolerance (0, 0, 0); the first at (100, 200)"},
      {"{compare-with: changed.png, tolerance: 16}", -1, ""},
      {"{compare-with: changed.png, tolerance: [15, 0, 0]}", 1, "the largest channel difference is 16"},
      {"{compare-with: region.png, region: {x: 90, y: 190, width: 20, height: 20}}", 1, "the first at (100, 200)"},
      {"{compare-with: region.png, region: {x: 90, y: 190, width: 20, height: 20}, tolerance: 16}", -1, ""},
  };
  for (const auto& c : cases) {
    const Outcome o =
        run(KIT_FIRMWARE_ELF, std::string("  - delay: 1s\n  - take-screenshot: ") + c.shot + "\n", dir_.string());
    EXPECT_EQ(o.failed, c.failed) << c.shot << ": " << o.why;
    EXPECT_NE(o.why.find(c.says), std::string::npos) << c.shot << ": " << o.why;
  }
}

TEST_F(ScenarioScreens, NotesFailTheStepUnlessAllowed) {
  const Outcome noted = run(KIT_FIRMWARE_ELF, "  - delay: 1s\n  - expect-no-notes: true\n");
  EXPECT_EQ(noted.failed, 1);
  EXPECT_NE(noted.why.find("timing (panel-serial-clock): at "), std::string::npos) << noted.why;
  const Outcome allowed = run(KIT_FIRMWARE_ELF, "  - delay: 1s\n  - expect-no-notes: {allow: [panel-serial-clock]}\n");
  EXPECT_EQ(allowed.failed, -1) << allowed.why;
}

}  // namespace
