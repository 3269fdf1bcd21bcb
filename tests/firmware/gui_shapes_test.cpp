// Shapes: lines, circles, boxes and button frames, pixel by pixel and in drawing order.
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

using Points = std::vector<Pixel>;

// The pixels of a trace of point writes, in the order written, all in one colour.
Points written(const vkit::Harness& h, uint16_t colour) {
  // EXPECT_EQ does not stop the walk, so a point in the wrong colour is reported and still kept in
  // the list. Repeated and off-panel writes stay too, because the list is built from the trace
  // rather than from the panel.
  Points out;
  for (const auto& p : point_writes(h.trace())) {
    EXPECT_EQ(p.colour, colour);
    out.push_back({p.x, p.y});
  }
  return out;
}

struct LineCase {
  const char* name;
  uint32_t x0, y0, x1, y1;
  Points points;  // in drawing order
};

// The trace is compared as a vector, which catches a wrong order or a pixel sent twice; the panel
// is then compared as a map, which catches a wrong final picture.
class LineTest : public DrawingTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, SetsExactlyItsPixelsInOrder) {
  const auto& c = GetParam();
  h.call("Gui_DrawLine", {c.x0, c.y0, c.x1, c.y1, RED});
  EXPECT_EQ(written(h, RED), c.points);
  PixelMap expected;
  for (const auto& p : c.points) expected[p] = RED;
  EXPECT_EQ(drawn(), expected);
}

// In the tie cases the exact y at x = 1 is 0.5: coming from (0, 0) it becomes 1, coming from (2,
// 1) it becomes 0. The single point must be written once, not once per end.
INSTANTIATE_TEST_SUITE_P(Lines, LineTest,
                         ::testing::Values(LineCase{"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                                           // the minor coordinate steps on a tie, so the two directions differ
                                           LineCase{"tie_forward", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
                                           LineCase{"tie_backward", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
                                           LineCase{"single_point", 7, 9, 7, 9, {{7, 9}}},
                                           LineCase{"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                                           LineCase{"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
                                           LineCase{"horizontal", 5, 5, 9, 5, {{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
                                           LineCase{"up_left", 9, 9, 6, 6, {{9, 9}, {8, 8}, {7, 7}, {6, 6}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawingTest, DerivedCoordinatesWrapAsU16) {
  // A circle around the top-left corner: X - 1 and Y - 1 become 65535, never negative.
  h.call("Gui_Circle", {0, 0, 1, RED});
  // One loop step with a = 0 and b = 1 gives eight writes. Mirroring a = 0 changes nothing, so
  // every point appears twice, and 0 - 1 is sent as 0xFFFF.
  const Points expected = {{0, 1}, {0, 1}, {0, 0xFFFF}, {0, 0xFFFF}, {1, 0}, {0xFFFF, 0}, {1, 0}, {0xFFFF, 0}};
  EXPECT_EQ(written(h, RED), expected);
  // The writes at 65535 lie outside the panel and leave no pixel, so two of the four distinct
  // points remain.
  EXPECT_EQ(drawn(), (PixelMap{{{0, 1}, RED}, {{1, 0}, RED}}));
}

struct CircleCase {
  uint32_t r;
  Points offsets;  // pixels set, relative to the centre
};

// Offsets go into a map keyed by pixel, so the repeats that mirroring produces collapse. The
// number of writes is checked separately.
class CircleTest : public DrawingTest, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(CircleTest, SetsTheMidpointOutline) {
  constexpr int cx = 100, cy = 150;
  h.call("Gui_Circle", {cx, cy, GetParam().r, BLUE});
  PixelMap expected;
  for (const auto& [dx, dy] : GetParam().offsets) expected[{cx + dx, cy + dy}] = BLUE;
  EXPECT_EQ(drawn(), expected);
}

// Expands one octant to the full outline: {1, 2} gives (±1, ±2) and (±2, ±1). A pair with a = 0 or
// a = b yields duplicates, eight entries for four distinct points, so the result suits a map but
// not a count.
Points mirrored(std::initializer_list<Pixel> firsts) {
  Points out;
  for (const auto& [a, b] : firsts)
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        out.push_back({sx * a, sy * b});
        out.push_back({sx * b, sy * a});
      }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Radii, CircleTest,
                         ::testing::Values(CircleCase{0, {{0, 0}}}, CircleCase{1, mirrored({{0, 1}})},
                                           CircleCase{2, mirrored({{0, 2}, {1, 2}})},
                                           CircleCase{3, mirrored({{0, 3}, {1, 3}, {2, 2}})}),
                         [](const auto& info) { return std::string("r").append(std::to_string(info.param.r)); });

// Radius 3 visits (0, 3) and (1, 3), then closes on (2, 2), for 24 writes. Radius 2 visits (0, 2)
// and (1, 2) and stops, for 16. Writes that hit the same pixel are counted again.
TEST_F(DrawingTest, CircleWritesEightPointsPerStepPlusTheClosingDiagonal) {
  h.call("Gui_Circle", {100, 100, 3, BLUE});
  EXPECT_EQ(point_writes(h.trace()).size(), 8u * 2 + 8u);  // two loop steps, then a = b
  h.clear_trace();
  h.call("Gui_Circle", {100, 100, 2, BLUE});
  EXPECT_EQ(point_writes(h.trace()).size(), 8u * 2);  // ends with a = b + 1
}

// The four edges of a box at (10, 10) with w 20 and h 10, later edges over earlier ones.
PixelMap box_edges(uint16_t top, uint16_t right, uint16_t bottom, uint16_t left) {
  // The order of the loops matters where edges cross: the left edge comes last and owns (10, 10)
  // and (10, 20), while the bottom edge takes (29, 20) from the right one. Horizontal edges
  // include x+w, so they are 21 pixels long, and the right edge reaches row 21, one below the
  // bottom edge.
  PixelMap out;
  for (int x = 10; x <= 30; ++x) out[{x, 10}] = top;
  for (int y = 11; y <= 21; ++y) out[{29, y}] = right;  // column x+w-1
  for (int x = 10; x <= 30; ++x) out[{x, 20}] = bottom;
  for (int y = 10; y <= 20; ++y) out[{10, y}] = left;
  return out;
}

TEST_F(DrawingTest, BoxMatchesItsStrokeOrderPixelByPixel) {
  constexpr uint16_t bc = RED;
  h.call("Gui_box", {10, 10, 20, 10, bc});
  PixelMap expected = box_edges(GRAY_LIGHT, GRAY_SHADOW, GRAY_SHADOW, GRAY_LIGHT);
  // The line runs from (11, 11) to (29, 19), 18 columns and 8 rows. At x = 13 the rise is 2 * 8 /
  // 18 = 0.89, which rounds to 1 and gives y 12.
  const Points diagonal = {{11, 11}, {12, 11}, {13, 12}, {14, 12}, {15, 13}, {16, 13}, {17, 14},
                           {18, 14}, {19, 15}, {20, 15}, {21, 15}, {22, 16}, {23, 16}, {24, 17},
                           {25, 17}, {26, 18}, {27, 18}, {28, 19}, {29, 19}};
  // Applied after the edges because the diagonal's last point, (29, 19), lies on the right edge
  // and must replace its shadow colour.
  for (const auto& p : diagonal) expected[p] = bc;
  EXPECT_EQ(drawn(), expected);

  // The consequences the layout is known by.
  const auto& panel = h.panel();
  EXPECT_EQ(panel.pixel(29, 19), bc);
  EXPECT_EQ(panel.pixel(29, 21), GRAY_SHADOW);
  EXPECT_EQ(panel.pixel(10, 20), GRAY_LIGHT);
  // Rows 10 and 20 are left out since the horizontal edges do reach column 30 there.
  for (int y = 11; y < 20; ++y) EXPECT_EQ(panel.pixel(30, y), kBackground) << "column x+w";
}

struct Box2Case {
  uint32_t mode;
  uint16_t top, right, bottom, left;
};

// Shares box_edges with the Gui_box test, so both drawers are held to the same geometry and
// overlap order, here without a diagonal.
class Box2Test : public DrawingTest, public ::testing::WithParamInterface<Box2Case> {};

TEST_P(Box2Test, DrawsTheFourEdgesInTheirStyle) {
  const auto& c = GetParam();
  h.call("Gui_box2", {10, 10, 20, 10, c.mode});
  EXPECT_EQ(drawn(), box_edges(c.top, c.right, c.bottom, c.left));
}

// Mode 1 is mode 0 with light and shadow exchanged, which also flips the corner (10, 20), owned by
// the left edge. Mode 2 uses one colour, so overlaps cannot show there.
INSTANTIATE_TEST_SUITE_P(Modes, Box2Test,
                         ::testing::Values(Box2Case{0, GRAY_LIGHT, GRAY_SHADOW, GRAY_SHADOW, GRAY_LIGHT},
                                           Box2Case{1, GRAY_SHADOW, GRAY_LIGHT, GRAY_LIGHT, GRAY_SHADOW},
                                           Box2Case{2, WHITE, WHITE, WHITE, WHITE}),
                         [](const auto& info) { return std::string("mode").append(std::to_string(info.param.mode)); });

TEST_F(DrawingTest, Box2WithAnUnknownModeTouchesNothing) {
  for (uint32_t mode : {3u, 4u, 255u}) h.call("Gui_box2", {10, 10, 20, 10, mode});
  // Stricter than an unchanged picture: not even a window command may be sent.
  EXPECT_TRUE(h.trace().empty());
  EXPECT_TRUE(drawn().empty());
}

// Samples points instead of the whole frame. Rows 38 and 39 show the two shades of the top edge,
// and the corners shared by a dark and a white edge show which was drawn last.
TEST_F(DrawingTest, PressedButtonIsDarkTopLeftAndWhiteBottomRight) {
  h.call("DisplayButtonDown", {15, 38, 113, 58});
  const auto& p = h.panel();
  EXPECT_EQ(p.pixel(15, 38), GRAY_DARK);
  EXPECT_EQ(p.pixel(50, 38), GRAY_DARK);
  EXPECT_EQ(p.pixel(50, 39), GRAY_MID);
  EXPECT_EQ(p.pixel(16, 50), GRAY_MID);
  EXPECT_EQ(p.pixel(113, 38), WHITE);  // corners end white
  EXPECT_EQ(p.pixel(15, 58), WHITE);
  EXPECT_EQ(p.pixel(113, 58), WHITE);
  EXPECT_EQ(p.pixel(50, 50), kBackground) << "interior untouched";
}

TEST_F(DrawingTest, ReleasedButtonIsWhiteTopLeftAndDarkBottomRight) {
  h.call("DisplayButtonUp", {15, 38, 113, 58});
  const auto& p = h.panel();
  EXPECT_EQ(p.pixel(15, 38), WHITE);
  EXPECT_EQ(p.pixel(50, 38), WHITE);
  EXPECT_EQ(p.pixel(15, 50), WHITE);
  EXPECT_EQ(p.pixel(113, 38), GRAY_DARK);  // corners end dark
  EXPECT_EQ(p.pixel(15, 58), GRAY_DARK);
  // Column 112 is dark grey's inner neighbour at row 50 as well, so this pixel tells whether the
  // inner line runs on through row 58.
  EXPECT_EQ(p.pixel(112, 58), GRAY_MID);  // the inner shade line crosses the bottom edge
  EXPECT_EQ(p.pixel(50, 57), GRAY_MID);
  EXPECT_EQ(p.pixel(112, 50), GRAY_MID);
  EXPECT_EQ(p.pixel(50, 50), kBackground) << "interior untouched";
}

TEST(ColourOrder, Bgr2RgbSwapsRedAndBlue) {
  vkit::Harness h(KIT_FIRMWARE_ELF);
  h.prepare_memory();
  // 0x1234 splits into red 2, green 17 and blue 20; exchanging red and blue gives 0xA222. Values
  // with equal red and blue, such as 0x8410, map to themselves.
  const std::pair<uint32_t, uint32_t> cases[] = {{0xF800, 0x001F}, {0x001F, 0xF800}, {0x07E0, 0x07E0}, {0x0000, 0x0000},
                                                 {0xFFFF, 0xFFFF}, {0x1234, 0xA222}, {0x8410, 0x8410}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(h.call("LCD_BGR2RGB", {in}), out) << std::hex << in;
    EXPECT_EQ(h.call("LCD_BGR2RGB", {out}), in) << "its own inverse";
  }
  // The conversion is pure arithmetic as far as the panel is concerned: no call may send a byte.
  EXPECT_EQ(h.bytes_sent(), 0u);
}

}  // namespace
}  // namespace fwtest
