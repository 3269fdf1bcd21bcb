// The panel model against the controller's data-sheet behaviours.
#include <gtest/gtest.h>

#include <vector>

#include "vkit/ili9341_commands.hpp"
#include "vkit/panel.hpp"

namespace {

using vkit::Ili9341;
using vkit::Madctl;
using C = vkit::Ili9341Command;

constexpr uint64_t kMs = 1'000'000;

// Drives the model as the serial interface would: commands and their parameters.
struct Bus {
  Ili9341 p;
  uint64_t t = 200 * kMs;  // well after any reset
  Bus() { p.set_backlight(true); }
  void cmd(C c, std::vector<uint8_t> params = {}) { cmd_byte(static_cast<uint8_t>(c), std::move(params)); }
  void cmd_byte(uint8_t c, std::vector<uint8_t> params = {}) {
    p.byte(false, c, 0, t);
    for (uint8_t b : params) p.byte(true, b, 0, t);
    t += 1000;
  }
  void data(std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) p.byte(true, b, 0, t);
  }
  void pixels(uint16_t colour, int n) {
    for (int i = 0; i < n; ++i) data({static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)});
  }
  void on(uint8_t madctl = Madctl::MX | Madctl::BGR) {
    cmd(C::SleepOut);
    t += 130 * kMs;
    cmd(C::MemoryAccessControl, {madctl});
    cmd(C::PixelFormatSet, {0x55});
    cmd(C::DisplayOn);
  }
};

TEST(PanelTest, ResetGivesTheDataSheetDefaultsAndKeepsFrameMemory) {
  Bus b;
  b.on();
  b.cmd(C::MemoryWrite);
  b.pixels(0xF800, 1);
  b.cmd(C::ColumnAddressSet, {0, 5, 0, 9});
  b.p.set_reset_line(false, b.t);
  b.p.set_reset_line(true, b.t + 20'000);
  EXPECT_TRUE(b.p.sleeping());
  EXPECT_FALSE(b.p.display_on());
  EXPECT_EQ(b.p.madctl(), 0x00);
  EXPECT_EQ(b.p.colmod(), 0x66);
  EXPECT_EQ(b.p.window(), (vkit::PanelWindow{0, 239, 0, 319}));
  // 0x48 put (0, 0) at native column 239; the memory survives the reset.
  EXPECT_EQ(b.p.native_pixel(239, 0), 0xF800);
  // The same through the software reset.
  b.on();
  b.cmd(C::SoftwareReset);
  EXPECT_TRUE(b.p.sleeping());
  EXPECT_EQ(b.p.madctl(), 0x00);
  EXPECT_EQ(b.p.native_pixel(239, 0), 0xF800);
}

TEST(PanelTest, AddressSetWithOnlyTheStartKeepsThePreviousEnd) {
  Bus b;
  b.on();
  b.cmd(C::ColumnAddressSet, {0x00, 0x0A, 0x00, 0x13});
  b.cmd(C::PageAddressSet, {0x00, 0x14, 0x00, 0x1D});
  b.cmd(C::ColumnAddressSet, {0x00, 0x0C});
  b.cmd(C::PageAddressSet, {0x00, 0x16});
  EXPECT_EQ(b.p.window(), (vkit::PanelWindow{12, 19, 22, 29}));
  b.cmd(C::MemoryWrite);
  EXPECT_EQ(b.p.write_position(), (vkit::PanelPosition{12, 22}));
}

TEST(PanelTest, MemoryWriteFillsTheWindowRowByRowAndWraps) {
  Bus b;
  b.on();
  b.cmd(C::ColumnAddressSet, {0, 10, 0, 19});
  b.cmd(C::PageAddressSet, {0, 20, 0, 29});
  b.cmd(C::MemoryWrite);
  b.pixels(0x07E0, 99);
  b.pixels(0x001F, 1);  // the 100th pixel: bottom-right of the window
  EXPECT_EQ(b.p.pixel(10, 20), 0x07E0);
  EXPECT_EQ(b.p.pixel(19, 29), 0x001F);
  EXPECT_EQ(b.p.pixel(9, 20), 0x0000);
  EXPECT_EQ(b.p.pixel(20, 20), 0x0000);
  EXPECT_EQ(b.p.pixel(10, 30), 0x0000);
  EXPECT_EQ(b.p.write_position(), (vkit::PanelPosition{10, 20}));  // back to the first pixel
  b.pixels(0xFFFF, 1);
  EXPECT_EQ(b.p.pixel(10, 20), 0xFFFF);
  // Memory Write Continue goes on from there; a new Memory Write starts again.
  b.cmd(C::WriteMemoryContinue);
  b.pixels(0x1234, 1);
  EXPECT_EQ(b.p.pixel(11, 20), 0x1234);
  b.cmd(C::MemoryWrite);
  b.pixels(0x4321, 1);
  EXPECT_EQ(b.p.pixel(10, 20), 0x4321);
}

TEST(PanelTest, DataBeyondTheRangeIsDroppedAndTheWritePositionStillMoves) {
  Bus b;
  b.on();
  b.cmd(C::ColumnAddressSet, {0x00, 0xEE, 0x00, 0xF1});  // columns 238..241
  b.cmd(C::PageAddressSet, {0x00, 0x00, 0x00, 0x00});
  b.cmd(C::MemoryWrite);
  b.pixels(0xF800, 4);
  EXPECT_EQ(b.p.pixel(238, 0), 0xF800);
  EXPECT_EQ(b.p.pixel(239, 0), 0xF800);
  EXPECT_EQ(b.p.pixels_written(), 2u);
  EXPECT_EQ(b.p.pixels_dropped(), 2u);
  b.cmd(C::ColumnAddressSet, {0x00, 0x00});
  b.cmd(C::PageAddressSet, {0x01, 0x40});  // page 320
  b.cmd(C::MemoryWrite);
  b.pixels(0x07E0, 1);
  EXPECT_EQ(b.p.pixels_written(), 2u);
}

TEST(PanelTest, EighteenBitPixelsTakeThreeBytes) {
  Bus b;
  b.on();
  b.cmd(C::PixelFormatSet, {0x66});
  b.cmd(C::MemoryWrite);
  b.data({0xFC, 0x00, 0x00, 0x00, 0xFC, 0x00});
  EXPECT_EQ(b.p.pixel(0, 0), 0xF800);
  EXPECT_EQ(b.p.pixel(1, 0), 0x07E0);
}

TEST(PanelTest, ANewCommandEndsTheMemoryWrite) {
  Bus b;
  b.on();
  b.cmd(C::MemoryWrite);
  b.data({0xF8});  // half a pixel
  b.cmd(C::Nop);   // NOP
  b.data({0x00, 0xF8, 0x00});
  EXPECT_EQ(b.p.pixel(0, 0), 0x0000);
  EXPECT_FALSE(b.p.memory_write_open());
}

// Where the pixel sent to address (0, 0) shows and in which colour, per Memory Access Control.
struct OrientationCase {
  const char* name;
  uint8_t madctl;
  int x, y;           // viewer position of address (0, 0)
  uint32_t red_seen;  // how RED looks
};

class OrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, AddressZeroShowsWhereTheSettingPutsIt) {
  const auto& c = GetParam();
  Bus b;
  b.on(c.madctl);
  b.cmd(C::ColumnAddressSet, {0, 0, 0, 0});
  b.cmd(C::PageAddressSet, {0, 0, 0, 0});
  b.cmd(C::MemoryWrite);
  b.pixels(0xF800, 1);
  EXPECT_EQ(b.p.visible_at(c.x, c.y), c.red_seen);
  EXPECT_EQ(b.p.pixel(0, 0), 0xF800);
  int lit = 0;
  const vkit::Image img = b.p.visible();
  for (int y = 0; y < Ili9341::kRows; ++y)
    for (int x = 0; x < Ili9341::kColumns; ++x) lit += img.at(x, y) != 0;
  EXPECT_EQ(lit, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Madctl, OrientationTest,
    testing::Values(OrientationCase{"mx_bgr_top_left_true", Madctl::MX | Madctl::BGR, 0, 0, 0xFF0000},
                    OrientationCase{"no_mx_mirrored", static_cast<uint8_t>(Madctl::BGR), 239, 0, 0xFF0000},
                    OrientationCase{"no_bgr_colours_swapped", static_cast<uint8_t>(Madctl::MX), 0, 0, 0x0000FF},
                    OrientationCase{"my_upside_down", Madctl::MY | Madctl::MX | Madctl::BGR, 0, 319, 0xFF0000},
                    OrientationCase{"mv_turned", Madctl::MV | Madctl::BGR, 239, 0, 0xFF0000},
                    OrientationCase{"mv_mx_turned", Madctl::MV | Madctl::MX | Madctl::BGR, 239, 319, 0xFF0000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelTest, TurnedAddressesRunToColumn319) {
  Bus b;
  b.on(Madctl::MV | Madctl::BGR);
  b.cmd(C::ColumnAddressSet, {0x01, 0x3F, 0x01, 0x3F});  // column 319 exists with MV
  b.cmd(C::PageAddressSet, {0x00, 0xEF, 0x00, 0xEF});    // page 239
  b.cmd(C::MemoryWrite);
  b.pixels(0x07E0, 1);
  EXPECT_EQ(b.p.pixels_written(), 1u);
  EXPECT_EQ(b.p.pixel(319, 239), 0x07E0);
}

struct VisibilityCase {
  const char* name;
  bool backlight, display_on, awake, in_reset;
  uint32_t seen;
};

class VisibilityTest : public testing::TestWithParam<VisibilityCase> {};

TEST_P(VisibilityTest, OnlyABacklitAwakeDisplayShowsFrameMemory) {
  const auto& c = GetParam();
  Bus b;
  b.on();
  b.cmd(C::MemoryWrite);
  b.pixels(0xF800, 1);
  if (!c.display_on) b.cmd(C::DisplayOff);
  if (!c.awake) b.cmd(C::SleepIn);
  if (c.in_reset) b.p.set_reset_line(false, b.t);
  b.p.set_backlight(c.backlight);
  EXPECT_EQ(b.p.visible_at(0, 0), c.seen);
  EXPECT_EQ(b.p.shows_picture(), c.seen == 0xFF0000);
}

INSTANTIATE_TEST_SUITE_P(States, VisibilityTest,
                         testing::Values(VisibilityCase{"all_on", true, true, true, false, 0xFF0000},
                                         VisibilityCase{"display_off", true, false, true, false, 0xFFFFFF},
                                         VisibilityCase{"asleep", true, true, false, false, 0xFFFFFF},
                                         VisibilityCase{"in_reset", true, true, true, true, 0xFFFFFF},
                                         VisibilityCase{"backlight_off", false, true, true, false, 0x000000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelTest, EveryCommandIsRecordedWithItsParameters) {
  Bus b;
  b.cmd(C::PowerControlA, {0x39, 0x2C, 0x00, 0x34, 0x02});
  b.cmd_byte(0xE7);
  ASSERT_EQ(b.p.commands().size(), 2u);
  EXPECT_EQ(b.p.commands()[0].code, static_cast<uint8_t>(C::PowerControlA));
  EXPECT_EQ(b.p.commands()[0].param_count, 5u);
  EXPECT_EQ(b.p.commands()[0].params[4], 0x02);
  EXPECT_EQ(b.p.commands()[1].param_count, 0u);
  EXPECT_EQ(b.p.command_count(static_cast<uint8_t>(C::PowerControlA)), 1u);
}

TEST(PanelTest, CommandsTooSoonAfterResetOrSleepOutAreNoted) {
  Bus b;
  b.p.set_reset_line(false, 0);
  b.p.set_reset_line(true, 20'000);
  b.t = 1 * kMs;  // 1 ms after the release: the controller needs 5
  b.cmd(C::SleepOut);
  ASSERT_EQ(b.p.timing_notes().size(), 1u);
  EXPECT_TRUE(b.p.commands()[0].too_early);
  b.t += 10 * kMs;  // 5 ms after Sleep Out is enough for a command
  b.cmd(C::DisplayOn);
  b.cmd(C::SleepIn);  // but Sleep In needs 120 ms
  EXPECT_EQ(b.p.timing_notes().size(), 2u);
  // Bytes sent while the reset line is low reach nothing.
  b.p.set_reset_line(false, b.t);
  b.cmd(C::DisplayOn);
  EXPECT_FALSE(b.p.display_on());
}

// What the controller does not take becomes a note of the run: a byte that is no command, a
// parameter list the data sheet does not give.
struct CommandNoteCase {
  const char* name;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> commands;  // each command with its parameters
  const char* note;                                                // "" for none
};

class CommandNoteTest : public testing::TestWithParam<CommandNoteCase> {};

TEST_P(CommandNoteTest, NotesWhatTheControllerDoesNotTake) {
  Bus b;
  for (const auto& [code, params] : GetParam().commands) b.cmd_byte(code, params);
  b.cmd(C::Nop);  // ends the last list
  const auto& notes = b.p.command_notes();
  if (*GetParam().note == '\0') {
    EXPECT_TRUE(notes.empty()) << notes.front();
  } else {
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(GetParam().note), std::string::npos) << notes[0];
    EXPECT_EQ(notes[0].rfind("at 200.0", 0), 0u) << notes[0];  // the time of the command
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandNoteTest,
    testing::Values(
        CommandNoteCase{"unknown_byte", {{0xE7, {}}}, "0xE7 is not a command of the controller"},
        CommandNoteCase{"too_few", {{0x3A, {}}}, "Pixel Format Set (0x3A) ended after 0 parameter bytes; it takes 1"},
        CommandNoteCase{
            "too_many", {{0x36, {0x48, 0x00}}}, "Memory Access Control (0x36) got more than its 1 parameter"},
        CommandNoteCase{"column_cut_inside_the_end",
                        {{0x2A, {0, 1, 0}}},
                        "Column Address Set (0x2A) ended after 3 parameter bytes; it takes 4"},
        CommandNoteCase{"column_start_only", {{0x2A, {0, 1}}, {0x2B, {0, 1}}}, ""},
        CommandNoteCase{"display_function_without_pcdiv", {{0xB6, {0x08, 0x82, 0x27}}}, ""},
        CommandNoteCase{"pixels_of_any_length", {{0x2C, {1, 2, 3, 4, 5}}, {0x3C, {6}}}, ""},
        CommandNoteCase{"read_without_parameters", {{0x04, {}}, {0x0A, {}}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelTest, AHardwareResetEndsAParameterList) {
  Bus b;
  b.cmd(C::PowerControlA, {0x39, 0x2C});
  b.p.set_reset_line(false, b.t);
  b.p.set_reset_line(true, b.t + 20'000);
  ASSERT_EQ(b.p.command_notes().size(), 1u);
  EXPECT_NE(b.p.command_notes()[0].find("Power control A (0xCB) ended after 2"), std::string::npos);
}

}  // namespace
