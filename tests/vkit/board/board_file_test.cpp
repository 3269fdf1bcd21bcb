// The board file reader: what it takes (the kit's own board, every key of every part) and what
// it refuses before a run, each refusal naming the line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vkit/board_description.hpp"
#include "vkit/error.hpp"

namespace {

using vkit::BoardDescription;
using vkit::PartType;
using vkit::PinName;

// The message of the refusal, or "" when the text was taken.
std::string refusal(const std::string& text) {
  try {
    vkit::parse_board(text, "b.yaml");
  } catch (const vkit::LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(BoardFile, RefusesWithTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;  // the start of the message
  };
  const std::string head = "crystal-mhz: 8\nparts:\n";
  const Case cases[] = {
      {"a wrong top key", "crystal-mhz: 8\nparst: []\n", "b.yaml:2: unknown key 'parst'"},
      {"no parts", "crystal-mhz: 8\n", "b.yaml:1: the board has no 'parts'"},
      {"a crystal the chip cannot take", "crystal-mhz: 25\nparts: []\n",
       "b.yaml:1: crystal-mhz must be a number from 4 to 16"},
      {"a crystal that is no number", "crystal-mhz: fast\nparts: []\n", "b.yaml:1: crystal-mhz must be a number"},
      {"parts not a list", head + "  lcd: 1\n", "b.yaml:3: parts is a list"},
      {"an unknown part type", head + "  - { id: x, type: st7789, spi: SPI1, cs: PA4 }\n",
       "b.yaml:3: unknown part type 'st7789'"},
      {"a part without a type", head + "  - { id: x, pin: PA1 }\n", "b.yaml:3: the part has no 'type'"},
      {"a wrong key of a part", head + "  - id: s1\n    type: button\n    pin: PA1\n    activ: low\n",
       "b.yaml:6: unknown key 'activ' for a button"},
      {"a key of another part type", head + "  - { id: l, type: led, pin: PA1, bounce-ms: 5 }\n",
       "b.yaml:3: unknown key 'bounce-ms' for a led"},
      {"a missing required key", head + "  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4 }\n",
       "b.yaml:3: the ili9341 part has no 'dc'"},
      {"a touch without its bus", head + "  - { id: t, type: xpt2046, cs: PB12 }\n",
       "b.yaml:3: the xpt2046 part has no 'spi'"},
      {"a button without a pin", head + "  - { id: s1, type: button }\n", "b.yaml:3: the button part has no 'pin'"},
      {"a pin used twice", head + "  - { id: s1, type: button, pin: PC13 }\n  - { id: d1, type: led, pin: PC13 }\n",
       "b.yaml:4: PC13 is used twice: s1's pin (line 3) and d1's pin"},
      {"a part's line on a bus pin",
       head + "  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4, dc: PA3 }\n  - { id: d1, type: led, pin: PA5 }\n",
       "b.yaml:4: PA5 is used twice: SPI1's SCK (line 3) and d1's pin"},
      {"two lines of one part on a pin", head + "  - { id: lcd, type: ili9341, spi: SPI2, cs: PA4, dc: PA4 }\n",
       "b.yaml:3: PA4 is used twice: lcd's cs (line 3) and lcd's dc"},
      {"SPI2 on pins it does not have",
       head + "  - { id: lcd, type: ili9341, spi: SPI2, sck: PA5, mosi: PA7, cs: PA4, dc: PA3 }\n",
       "b.yaml:3: SPI2's SCK, MISO and MOSI are PB13, PB14 and PB15 on this chip"},
      {"SPI1 half remapped",
       head + "  - { id: lcd, type: ili9341, spi: SPI1, sck: PB3, mosi: PA7, cs: PA4, dc: PA3 }\n",
       "b.yaml:3: SPI1's SCK, MISO and MOSI are PA5, PA6 and PA7 (or PB3, PB4 and PB5 remapped)"},
      {"one bus remapped for one part only",
       head + "  - { id: a, type: ili9341, spi: SPI1, sck: PB3, cs: PA4, dc: PA3 }\n"
              "  - { id: b, type: xpt2046, spi: SPI1, sck: PA5, cs: PA8 }\n",
       "b.yaml:4: SPI1 is remapped for a (line 3) but not for b"},
      {"an SPI the chip lacks", head + "  - { id: t, type: xpt2046, spi: SPI4, cs: PA4 }\n",
       "b.yaml:3: spi must be SPI1, SPI2 or SPI3, not 'SPI4'"},
      {"a pin the chip lacks", head + "  - { id: s1, type: button, pin: PH2 }\n", "b.yaml:3: pin: 'PH2' is not a pin"},
      {"pin 16", head + "  - { id: s1, type: button, pin: PA16 }\n", "b.yaml:3: pin: 'PA16' is not a pin"},
      {"a wrong level", head + "  - { id: s1, type: button, pin: PA1, active: lo }\n",
       "b.yaml:3: active must be low or high, not 'lo'"},
      {"an even bounce", head + "  - { id: s1, type: button, pin: PA1, bounce-ms: 5, bounce-edges: 4 }\n",
       "b.yaml:3: bounce-edges must be an odd whole number"},
      {"a calibration beyond 12 bits", head + "  - { id: t, type: xpt2046, spi: SPI2, cs: PB12, x-max: 5000 }\n",
       "b.yaml:3: x-max must be a number from 0 to 4095"},
      {"an id given twice", head + "  - { id: s1, type: button, pin: PA1 }\n  - { id: s1, type: button, pin: PA2 }\n",
       "b.yaml:4: id 's1' is taken by the part on line 3"},
      {"a key given twice", head + "  - { id: s1, type: button, pin: PA1, pin: PA2 }\n",
       "b.yaml:3: 'pin' is given twice"},
      {"an id with a space", head + "  - { id: 'my key', type: button, pin: PA1 }\n", "b.yaml:3: id 'my key' must be"},
      {"not YAML", "parts: [\n", "b.yaml:"},
      {"not a map", "- 1\n", "b.yaml:1: a board file is a map"},
  };
  for (const Case& c : cases) {
    const std::string m = refusal(c.text);
    EXPECT_EQ(m.rfind(c.expected, 0), 0u) << c.what << ": got \"" << m << "\"";
  }
}

TEST(BoardFile, TakesEveryKeyOfEveryPart) {
  const BoardDescription b = vkit::parse_board(
      "name: two panels\n"
      "crystal-mhz: 12\n"
      "parts:\n"
      "  - { id: lcd, type: ili9341, spi: SPI1, sck: PB3, miso: PB4, mosi: PB5, cs: PA4, dc: PA3, rst: PA2, led: PA0 "
      "}\n"
      "  - { id: lcd2, type: ili9341, spi: SPI1, cs: PA15, dc: PA1 }\n"
      "  - { id: touch, type: xpt2046, spi: SPI2, cs: PB12, irq: PA8, x-min: 3900, x-max: 100, y-min: 10,\n"
      "      y-max: 4000, swap-xy: true, x-plate-ohms: 300, y-plate-ohms: 450, touch-ohms: 800 }\n"
      "  - { id: s1, type: button, pin: pc13, active: high, pull: down, bounce-ms: 2.5, bounce-edges: 7,\n"
      "      label: Mode, key: M }\n"
      "  - { id: led1, type: led, pin: PB0, active: low }\n",
      "b.yaml");
  EXPECT_EQ(b.crystal_hz, 12'000'000u);
  ASSERT_EQ(b.parts.size(), 5u);
  const auto& lcd = *b.find("lcd");
  EXPECT_EQ(lcd.type, PartType::Ili9341);
  EXPECT_EQ(lcd.line, 4);
  EXPECT_TRUE(lcd.spi_remapped);
  EXPECT_EQ(lcd.cs, (PinName{'A', 4}));
  EXPECT_EQ(lcd.rst, (PinName{'A', 2}));
  EXPECT_FALSE(b.find("lcd2")->rst.valid());
  EXPECT_TRUE(b.find("lcd2")->spi_remapped) << "a bus's parts share its remap";
  const auto& t = *b.find("touch");
  EXPECT_EQ(t.spi, 2u);
  EXPECT_EQ(t.irq, (PinName{'A', 8}));
  EXPECT_EQ(t.calibration.x_min, 3900);
  EXPECT_EQ(t.calibration.x_max, 100);
  EXPECT_TRUE(t.calibration.swap_xy);
  EXPECT_EQ(t.calibration.touch_ohms, 800);
  const auto& s1 = *b.find("s1");
  EXPECT_EQ(s1.pin, (PinName{'C', 13}));
  EXPECT_FALSE(s1.active_low);
  EXPECT_EQ(s1.pull, -1);
  EXPECT_EQ(s1.bounce_ms, 2.5);
  EXPECT_EQ(s1.bounce_edges, 7u);
  EXPECT_EQ(s1.label, "Mode");
  EXPECT_EQ(s1.key, "M");
  EXPECT_TRUE(b.find("led1")->active_low);
  EXPECT_EQ(b.find("led1")->label, "LED1");
}

TEST(BoardFile, RemappedSpi3SharesNoPinsWithSpi1) {
  // SPI1 remapped and SPI3 both use PB3-PB5 on this chip: two buses on one pin.
  const std::string m = refusal(
      "parts:\n"
      "  - { id: a, type: ili9341, spi: SPI1, sck: PB3, cs: PA4, dc: PA3 }\n"
      "  - { id: b, type: xpt2046, spi: SPI3, cs: PA8 }\n");
  EXPECT_EQ(m.rfind("b.yaml:3: PB3 is used twice: SPI1's SCK (line 2) and SPI3's SCK", 0), 0u) << m;
}

TEST(BoardFile, TheKitsOwnBoard) {
  const BoardDescription& kit = vkit::kit_board();
  EXPECT_EQ(kit.crystal_hz, 8'000'000u);
  const auto* lcd = kit.first(PartType::Ili9341);
  ASSERT_NE(lcd, nullptr);
  EXPECT_EQ(lcd->id, "lcd");
  EXPECT_EQ(lcd->spi, 2u);
  EXPECT_EQ(lcd->cs, (PinName{'B', 11}));
  EXPECT_EQ(lcd->dc, (PinName{'B', 10}));
  EXPECT_EQ(lcd->rst, (PinName{'B', 12}));
  EXPECT_EQ(lcd->led, (PinName{'B', 9}));
  // The pins the README names for the keys, the touch controller and the LED.
  EXPECT_EQ(kit.find("s1")->pin, (PinName{'A', 0}));
  EXPECT_EQ(kit.find("s2")->pin, (PinName{'A', 1}));
  EXPECT_EQ(kit.find("touch")->cs, (PinName{'C', 4}));
  EXPECT_EQ(kit.find("touch")->irq, (PinName{'C', 5}));
  EXPECT_EQ(kit.find("d1")->pin, (PinName{'C', 13}));
  // The file in the repository is the one built in.
  std::ifstream in(KIT_BOARD_FILE);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, vkit::kit_board_text());
}

TEST(BoardFile, AMissingFileSaysSo) {
  try {
    vkit::read_board_file("/nonexistent/board.yaml");
    FAIL() << "read a file that is not there";
  } catch (const vkit::LoadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/board.yaml: cannot read the board file; give --board an existing YAML file");
  }
}

}  // namespace
