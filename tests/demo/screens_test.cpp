// What each screen of the demo shows: texts at their places in their colours, the menu's
// frames, the digit grid, the welcome line cut at the panel's edge, the picture and the
// backlight.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "demo_run.hpp"
#include "demo_texts.hpp"

namespace demotest {
namespace {

using vkit::rgb565_to_rgb888;

class ScreensTest : public DemoTest {};

uint16_t at(const Frame& f, int x, int y) {
  return f[static_cast<size_t>(y) * kWidth + x];
}

struct Line {
  int x, y;
  uint16_t fc, bc;
  const std::string* text;
  int size = 16;
};

struct ScreenCase {
  const char* name;
  Screen screen;
  uint16_t background;
  std::vector<Line> lines;
  bool menu_frames = false;
};

std::vector<ScreenCase> screen_cases() {
  using namespace text;
  return {
      {"menu",
       kMenu,
       GRAY_LIGHT,
       {{16, 0, BLUE, GRAY_LIGHT, &maker_short_name},
        {16, 20, RED, GRAY_LIGHT, &title},
        {16, 40, YELLOW, GRAY_LIGHT, &menu_color},
        {16, 70, BLUE, GRAY_LIGHT, &menu_text},
        {16, 100, RED, GRAY_LIGHT, &menu_picture},
        {16, 120, BLUE, GRAY_LIGHT, &key_s1},
        {16, 140, RED, GRAY_LIGHT, &key_s2}},
       true},
      {"colour-test title", kColorTitle, GRAY_LIGHT, {{20, 10, BLUE, GRAY_LIGHT, &color_test}}},
      {"number-test title", kNumTitle, GRAY_LIGHT, {{16, 20, RED, GRAY_LIGHT, &num_test}}},
      {"text-test title", kFontTitle, GRAY_LIGHT, {{16, 10, BLUE, GRAY_LIGHT, &font_title}}},
      {"text screen",
       kTextScreen,
       WHITE,
       {{0, 10, RED, WHITE, &maker_name_cn},
        {0, 30, RED, WHITE, &maker_name_latin},
        {0, 50, BLUE, WHITE, &welcome, 24},
        {0, 100, GREEN, WHITE, &support},
        {0, 120, RED, YELLOW, &maker_shop},
        {0, 140, RED, YELLOW, &maker_email_line},
        {0, 160, RED, YELLOW, &maker_group_line},
        {0, 180, BLUE, WHITE, &maker_phone_line}}},
      {"closing message", kClosing, WHITE, {{10, 50, BLUE, GRAY_LIGHT, &passed}}},
  };
}

// Every pixel of the screen: the clear's colour, the texts' cells and the frames.
TEST_F(ScreensTest, EachScreenShowsItsTextsAtTheirPlacesAndNothingElse) {
  for (const ScreenCase& sc : screen_cases()) {
    SCOPED_TRACE(sc.name);
    Canvas expected(run().glyphs, sc.background);
    if (sc.menu_frames) {
      for (int y : {38, 68, 98}) expected.button_up(15, y, 113, y + 20);
    }
    for (const Line& l : sc.lines) {
      if (l.size == 24)
        expected.text24(l.x, l.y, l.fc, l.bc, *l.text);
      else
        expected.text16(l.x, l.y, l.fc, l.bc, *l.text);
    }
    EXPECT_EQ(difference(hold(sc.screen).frame, expected.frame()), "");
  }
}

// Raised frames: white top and left, dark outer and mid-grey inner right and bottom edges.
TEST_F(ScreensTest, MenuFramesHaveTheirCornerColours) {
  const Frame& f = hold(kMenu).frame;
  for (int y1 : {38, 68, 98}) {
    const int x1 = 15, x2 = 113, y2 = y1 + 20;
    SCOPED_TRACE("frame at y " + std::to_string(y1));
    const struct {
      int x, y;
      uint16_t colour;
    } pixels[] = {
        {x1, y1, WHITE},
        {x2, y1, GRAY_DARK},
        {x1, y2, GRAY_DARK},
        {x2, y2, GRAY_DARK},
        {x1 + 1, y2 - 1, GRAY_MID},
        {x2 - 1, y1 + 1, GRAY_MID},
        {x2 - 1, y2 - 1, GRAY_MID},
        {x1 + 1, y1 + 1, GRAY_LIGHT},  // the text keeps off the frame
        {x1 + 1, y2 - 2, GRAY_LIGHT},
        {x2 - 2, y1 + 1, GRAY_LIGHT},
    };
    for (const auto& p : pixels) EXPECT_EQ(at(f, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
  }
}

// The grid after each digit: 1 to 9 in three rows, 0 alone under the 7, nothing ahead.
TEST_F(ScreensTest, DigitsAppearOneByOneLikeAKeypad) {
  const struct {
    int x, y;
    unsigned digit;
  } cells[10] = {{0, 30, 1},  {40, 30, 2}, {80, 30, 3}, {0, 62, 4},  {40, 62, 5},
                 {80, 62, 6}, {0, 94, 7},  {40, 94, 8}, {80, 94, 9}, {0, 126, 0}};
  for (size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE("after digit " + std::to_string(cells[k].digit));
    Canvas expected(run().glyphs, GRAY_LIGHT);
    for (size_t i = 0; i <= k; ++i) expected.num32(cells[i].x, cells[i].y, RED, GRAY_LIGHT, cells[i].digit);
    EXPECT_EQ(difference(hold(Screen(kFirstDigit + k)).frame, expected.frame()), "");
  }
}

// The 24-pixel welcome line is 256 pixels wide: its blanks are 8 x 16 cells at the top of the
// line, and the part beyond column 239 is sent and dropped by the controller.
TEST_F(ScreensTest, WelcomeLineRunsPastTheEdgeInBlankCellsSixteenRowsHigh) {
  const Hold& screen = hold(kTextScreen);
  const uint64_t from = hold(kFontTitle).end_cycle;
  const auto writes = run().point_writes(from, screen.start_cycle);

  std::set<std::pair<int, int>> glyph_cells, blank_cells;
  int max_x = 0, beyond_edge = 0, welcome_beyond_edge = 0;
  for (const PointWrite& w : writes) {
    beyond_edge += w.x >= kWidth;
    if (w.y < 50 || w.y >= 74) continue;
    welcome_beyond_edge += w.x >= kWidth;
    max_x = std::max<int>(max_x, w.x);
    const bool glyph = w.x >= 88 && w.x < 160;  // eleven blanks, then three 24-pixel characters
    (glyph ? glyph_cells : blank_cells).insert({w.x, w.y});
    if (!glyph) {
      EXPECT_EQ(w.colour, WHITE) << "(" << w.x << ", " << w.y << ")";
      EXPECT_LT(w.y, 66) << "blank cell row at (" << w.x << ", " << w.y << ")";
    }
  }
  EXPECT_EQ(max_x, 255);
  EXPECT_EQ(blank_cells.size(), size_t{(88 + 96) * 16});
  EXPECT_EQ(glyph_cells.size(), size_t{72 * 24});
  // The controller dropped exactly what was sent beyond the edge: the welcome line's two last
  // blank cells, and whatever of the maker's lines is wider than the panel.
  EXPECT_EQ(welcome_beyond_edge, 16 * 16);
  EXPECT_EQ(screen.dropped - hold(kFontTitle).dropped, uint64_t(beyond_edge));
}

// The picture replaces the white screen from the top-left corner, 240 pixels a row, and the
// viewer sees it the right way round in true colours.
TEST_F(ScreensTest, PictureIsTheTestCardFromTheTopLeftCorner) {
  const auto& h = run().h;
  const auto bytes = h.read_bytes(h.address_of("gImage_123"), 153600);
  const Hold& pic = hold(kPicture);
  auto image_pixel = [&](int x, int y) {
    const size_t i = 2 * (static_cast<size_t>(y) * kWidth + x);
    return static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
  };
  Frame expected(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) expected[static_cast<size_t>(y) * kWidth + x] = image_pixel(x, y);
  EXPECT_EQ(difference(pic.frame, expected), "");

  // Bytes 0-1, 478-479 and 480-481: (0, 0), (239, 0) and (0, 1), as the viewer sees them.
  auto close = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4) return false;
    return true;
  };
  size_t off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) off += !close(pic.visible.at(x, y), rgb565_to_rgb888(image_pixel(x, y)));
  EXPECT_EQ(off, 0u) << "pixels the viewer sees in other colours or places";
  for (auto [x, y] : {std::pair{0, 0}, {239, 0}, {0, 1}})
    EXPECT_TRUE(close(pic.visible.at(x, y), rgb565_to_rgb888(image_pixel(x, y)))) << x << ", " << y;
}

TEST_F(ScreensTest, BacklightComesOnAfterTheFirstClearAndStaysOn) {
  EXPECT_FALSE(hold(kPanelReset).backlight);
  EXPECT_FALSE(hold(kPanelWake).backlight);
  for (size_t n = 0; n < 2; ++n) {
    for (size_t s = n == 0 ? size_t{kMenu} : 0; s < kScreens; ++s) {
      const Hold& hd = hold(Screen(s), n);
      EXPECT_TRUE(hd.led.level && hd.led.is_general_output()) << "cycle " << n + 1 << ", screen " << s;
      EXPECT_TRUE(hd.backlight) << "cycle " << n + 1 << ", screen " << s;
    }
  }
  // The second cycle's panel start-up shows the blank page of a lit panel, not black.
  EXPECT_EQ(hold(kPanelReset, 1).visible.at(120, 160), 0xFFFFFFu);
}

}  // namespace
}  // namespace demotest
