// Scenario files as they are read: what each step's keys become, and every kind of mistake
// refused with the line it is on, before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "record/png_writer.hpp"
#include "scenario/scenario_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vkit::scenario;

PartIndex test_board() {
  PartIndex b;
  b.parts.push_back({"lcd", "ili9341", {{"cs", "PA4"}, {"dc", "PA3"}, {"rst", "PA2"}, {"led", "PA0"}}});
  b.parts.push_back({"touch", "xpt2046", {{"cs", "PB12"}, {"irq", "PA8"}}});
  b.parts.push_back({"s1", "button", {{"pin", "PC13"}}});
  b.parts.push_back({"led1", "led", {{"pin", "PB0"}}});
  return b;
}

Scenario parse(const std::string& text, const PartIndex& board = test_board(), const std::string& folder = "") {
  return parse_scenario(text, "t.yaml", folder, board);
}

TEST(ScenarioReader, StepsKeepTheirLinesAndValues) {
  const Scenario sc = parse(
      "name: Keys\n"
      "version: 1\n"
      "author: someone\n"
      "steps:\n"
      "  - delay: 1.5ms\n"
      "  - name: press it\n"
      "    set-control: {part-id: s1, control: pressed, value: 1}\n"
      "  - touch: {x: 10, y: 300, duration: 20ms}\n"
      "  - touch: {action: release}\n"
      "  - write-serial: {bytes: [0, 255, 10], usart: UART4}\n"
      "  - wait-serial: {text: ok, timeout: 250us}\n"
      "  - expect-pin: {part-id: touch, pin: irq, value: high}\n"
      "  - wait-pin: {pin: PG15, value: 0}\n"
      "  - expect-no-notes: {allow: [panel-serial-clock]}\n");
  EXPECT_EQ(sc.name, "Keys");
  ASSERT_EQ(sc.steps.size(), 9u);
  EXPECT_EQ(sc.steps[0].line, 5);
  EXPECT_EQ(std::get<Delay>(sc.steps[0].action).ns, 1'500'000u);
  EXPECT_EQ(sc.steps[1].line, 6);
  EXPECT_EQ(sc.steps[1].name, "press it");
  EXPECT_EQ(std::get<SetControl>(sc.steps[1].action).value, 1);
  const auto& tap = std::get<Touch>(sc.steps[2].action);
  EXPECT_EQ(tap.part, "touch") << "the board's only touch controller";
  EXPECT_EQ(tap.action, Touch::Action::Tap);
  EXPECT_EQ(tap.y, 300);
  EXPECT_EQ(tap.ns, 20'000'000u);
  EXPECT_EQ(std::get<Touch>(sc.steps[3].action).action, Touch::Action::Release);
  const auto& w = std::get<WriteSerial>(sc.steps[4].action);
  EXPECT_EQ(w.usart, 4u);
  EXPECT_EQ(w.bytes, std::string("\0\xFF\n", 3));
  EXPECT_EQ(std::get<WaitSerial>(sc.steps[5].action).timeout_ns, 250'000u);
  const auto& irq = std::get<ExpectPin>(sc.steps[6].action);
  EXPECT_EQ(irq.pin.port, 'A');
  EXPECT_EQ(irq.pin.pin, 8u);
  EXPECT_TRUE(irq.value);
  EXPECT_EQ(irq.pin.text(), "touch.irq (PA8)");
  const auto& g = std::get<WaitPin>(sc.steps[7].action);
  EXPECT_EQ(g.pin.port, 'G');
  EXPECT_EQ(g.pin.pin, 15u);
  EXPECT_EQ(g.timeout_ns, kDefaultTimeoutNs);
  EXPECT_EQ(std::get<ExpectNoNotes>(sc.steps[8].action).allowed,
            std::vector<vkit::TimingRule>{vkit::TimingRule::SerialClockAboveWriteRating});
}

TEST(ScenarioReader, DurationsAreExactWithTheirUnits) {
  const struct {
    const char* text;
    uint64_t ns;  // 0: refused
  } cases[] = {
      {"500ms", 500'000'000},
      {"1.5 s", 1'500'000'000},
      {"20us", 20'000},
      {"100ns", 100},
      {"0.001ms", 1'000},
      {"3600s", 3'600'000'000'000},
      {"0.1234567891s", 0},
      {"3600.5s", 0},
      {"500", 0},
      {"ms", 0},
      {"-1ms", 0},
      {"1.ms", 0},
      {"1e3ms", 0},
      {"5 minutes", 0},
      {"99999999999999999999s", 0},
  };
  for (const auto& c : cases) {
    uint64_t ns = 0;
    EXPECT_EQ(parse_duration(c.text, ns), c.ns != 0) << c.text;
    if (c.ns) {
      EXPECT_EQ(ns, c.ns) << c.text;
    }
  }
}

TEST(ScenarioReader, MistakesAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"steps:\n  - delay: 1s\n  - wait-seral: ok\n", 3, "unknown step 'wait-seral'; the steps are delay, set-control"},
      {"steps:\n  - delay: 1s\n    wait-serial: ok\n", 3,
       "a step does one thing: this one has both delay and wait-serial"},
      {"steps:\n  - name: only a name\n", 2, "the step has only a name"},
      {"steps:\n  - delay: 500\n", 2, "delay must be a duration with its unit"},
      {"steps:\n  - wait-serial: {text: a, timout: 1s}\n", 2,
       "wait-serial has no key 'timout'; it takes text, timeout or usart"},
      {"steps:\n  - wait-serial: {text: a, text: b}\n", 2, "'text' is given twice"},
      {"steps:\n  - wait-serial: {text: a, usart: USART9}\n", 2, "usart must be USART1"},
      {"steps:\n  - wait-serial: ''\n", 2, "wait-serial needs a text"},
      {"steps:\n  -\n    expect-pin: {pin: PH1, value: 1}\n", 3, "'PH1' is not a chip pin"},
      {"steps:\n  - expect-pin: {pin: PA16, value: 1}\n", 2, "'PA16' is not a chip pin"},
      {"steps:\n  - expect-pin: {pin: PA1, value: 2}\n", 2, "value must be 0 or 1"},
      {"steps:\n  - expect-pin: {pin: PA1}\n", 2, "expect-pin needs 'value'"},
      {"steps:\n  - expect-pin: {part-id: led1, pin: A, value: 1}\n", 2,
       "'led1' (led) has no pin 'A'; its pins are pin"},
      {"steps:\n  - expect-pin: {part-id: led9, pin: pin, value: 1}\n", 2, "the board has no part 'led9'"},
      {"steps:\n  - set-control: {part-id: led1, control: pressed, value: 1}\n", 2,
       "needs a part of type button; 'led1' is a led"},
      {"steps:\n  - set-control: {part-id: s1, control: held, value: 1}\n", 2, "a button's control is 'pressed'"},
      {"steps:\n  - set-control: {control: pressed, value: 1}\n", 2, "set-control needs 'part-id'"},
      {"steps:\n  - touch: {x: 1, y: 1}\n", 2, "touch needs 'duration' for a tap"},
      {"steps:\n  - touch: {x: 240, y: 1, duration: 1ms}\n", 2, "x must be a whole number from 0 to 239, not '240'"},
      {"steps:\n  - touch: {action: release, x: 3}\n", 2, "a release takes no position"},
      {"steps:\n  - touch: {action: tap, x: 3, y: 3}\n", 2, "a touch's action is press, move or release"},
      {"steps:\n  - take-screenshot: {}\n", 2, "take-screenshot needs 'save-to'"},
      {"steps:\n  - take-screenshot: {save-to: a.png, tolerance: 3}\n", 2, "a tolerance needs 'compare-with'"},
      {"steps:\n  - take-screenshot: {save-to: a.png, region: {x: 200, y: 0, width: 41, height: 1}}\n", 2,
       "width must be a whole number from 1 to 40"},
      {"steps:\n  - take-screenshot: {compare-with: missing.png}\n", 2, "missing.png: cannot read the picture"},
      {"steps:\n  - expect-no-notes: {allow: [panel-clock]}\n", 2,
       "'panel-clock' is no timing rule; they are panel-reset-pulse"},
      {"steps:\n  - expect-no-notes: false\n", 2, "expect-no-notes takes true"},
      {"steps: []\n", 1, "steps must be a list of at least one step"},
      {"name: x\n", 1, "a scenario needs 'steps'"},
      {"version: 2\nsteps:\n  - delay: 1s\n", 1, "version must be 1"},
      {"stepz:\n  - delay: 1s\n", 1, "a scenario has no key 'stepz'"},
      {"steps:\n  - delay: 1s\n   - delay: 2s\n", 3, "not YAML"},
      {"", 0, "the scenario is empty"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << "\n" << e.what();
      const std::string where = c.line ? "t.yaml:" + std::to_string(c.line) + ": " : "t.yaml: ";
      EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << "\n" << e.what();
    }
  }
}

TEST(ScenarioReader, APartIdIsNeededWhereTheBoardHasSeveralOrNone) {
  PartIndex two = test_board();
  two.parts.push_back({"lcd2", "ili9341", {{"cs", "PB1"}}});
  try {
    parse("steps:\n  - take-screenshot: {save-to: a.png}\n", two);
    ADD_FAILURE() << "two panels and no part-id";
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("needs 'part-id': the board has 2 of type ili9341 (lcd or lcd2)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(std::get<TakeScreenshot>(
                parse("steps:\n  - take-screenshot: {part-id: lcd2, save-to: a.png}\n", two).steps[0].action)
                .part,
            "lcd2");
  try {
    parse("steps:\n  - touch: {x: 1, y: 1, duration: 1ms}\n", PartIndex{});
    ADD_FAILURE() << "no touch controller";
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("the board has no xpt2046"), std::string::npos) << e.what();
  }
}

TEST(ScenarioReader, AReferencePictureIsReadBesideTheScenarioAndMustFit) {
  const fs::path dir = fs::temp_directory_path() / ("vkit_scenario_reader_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vkit::write_png(vkit::Image(240, 320), (dir / "full.png").string());
  vkit::write_png(vkit::Image(20, 10), (dir / "part.png").string());
  std::ofstream(dir / "text.png") << "not a picture";
  const Scenario sc = parse(
      "steps:\n"
      "  - take-screenshot: {compare-with: full.png, tolerance: [1, 2, 3]}\n"
      "  - take-screenshot: {compare-with: part.png, region: {x: 5, y: 6, width: 20, height: 10}}\n",
      test_board(), dir.string());
  const auto& full = std::get<TakeScreenshot>(sc.steps[0].action);
  EXPECT_EQ(full.compare_path, (dir / "full.png").string());
  ASSERT_TRUE(full.reference.has_value());
  EXPECT_EQ((full.tolerance), (std::array<int, 3>{1, 2, 3}));
  const auto& part = std::get<TakeScreenshot>(sc.steps[1].action);
  ASSERT_TRUE(part.region.has_value());
  EXPECT_EQ(part.region->y, 6);
  const struct {
    const char* step;
    const char* says;
  } bad[] = {
      {"{compare-with: part.png}", "is 20 x 10 pixels; the panel is 240 x 320"},
      {"{compare-with: full.png, region: {x: 0, y: 0, width: 20, height: 10}}", "the region is 20 x 10"},
      {"{compare-with: text.png}", "not a PNG picture"},
  };
  for (const auto& b : bad) {
    try {
      parse(std::string("steps:\n  - take-screenshot: ") + b.step + "\n", test_board(), dir.string());
      ADD_FAILURE() << "taken: " << b.step;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.line(), 2);
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

TEST(ScenarioReader, AFileThatIsNoScenarioIsRefused) {
  const fs::path dir = fs::temp_directory_path() / ("vkit_scenario_file_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {(dir / "none.yaml").string(), "cannot read the scenario: No such file or directory"},
      {dir.string(), "the scenario is not a plain file"},
  };
  for (const auto& c : cases) {
    try {
      read_scenario(c.path, test_board());
      ADD_FAILURE() << c.path;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  fs::remove_all(dir);
}

}  // namespace
