// The streamed drawers against the point-write drawers they stand beside: for every case the
// panel must end the same, pixel for pixel, at the panel's edges and corners too, and the link
// must be left as the byte writers expect it.
#include <functional>
#include <string>
#include <tuple>

#include <board/board.hpp>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr uint32_t kText = kScratch;
constexpr uint32_t kPicture = kScratch + 0x400;
constexpr uint32_t kSpi2 = 0x40003800, kSpiCr1 = kSpi2, kSpiCr2 = kSpi2 + 4, kSpiSr = kSpi2 + 8;
constexpr uint32_t kDff = 1u << 11, kRxne = 1u << 0;
constexpr uint32_t kDma1Ccr5 = 0x40020000 + 0x08 + 20 * 4;

using Draw = std::function<void(vkit::Harness&)>;

struct Case {
  std::string name;
  Draw part;  // the point-write drawer (or, for a figure without one, the reference drawing)
  Draw fast;
  bool draws;  // false: the figure lies off the panel or is empty
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The first glyph code of a double-byte table, so that the text cases draw real glyphs.
std::string first_code(const vkit::Harness& h, const char* table) {
  const uint32_t a = h.address_of(table);
  return {char(h.read8(a)), char(h.read8(a + 1))};
}

void put(vkit::Harness& h, const std::string& s) {
  std::vector<uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  h.write_bytes(kText, bytes);
}

Draw text(const char* drawer, uint32_t x, uint32_t y, uint16_t fc, uint16_t bc, std::string s, const char* table) {
  return [=](vkit::Harness& h) {
    std::string all = s;
    for (size_t at; (at = all.find('@')) != std::string::npos;) all.replace(at, 1, first_code(h, table));
    put(h, all);
    h.call(drawer, {x, y, fc, bc, kText});
  };
}

Draw call(const char* f, std::vector<uint32_t> args) {
  return [=](vkit::Harness& h) { h.call(f, args); };
}

// A w x h rectangle by point writes, coordinates wrapping as u16.
Draw points_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t hgt, uint16_t c) {
  return [=](vkit::Harness& h) {
    for (uint32_t j = 0; j < hgt; ++j)
      for (uint32_t i = 0; i < w; ++i) {
        const uint32_t px = (x + i) & 0xFFFF, py = (y + j) & 0xFFFF;
        if (px < 240 && py < 320) h.call("Gui_DrawPoint", {px, py, c});
      }
  };
}

// A small picture with every pixel different, in SRAM.
void put_picture(vkit::Harness& h, int w, int hgt) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < w * hgt; ++i) {
    const auto p = static_cast<uint16_t>(0x0841 * i + 0x2000);
    bytes.insert(bytes.end(), {uint8_t(p & 0xFF), uint8_t(p >> 8)});
  }
  if (!bytes.empty()) h.write_bytes(kPicture, bytes);  // an empty picture has nothing to put
}

Draw picture(const char* f, uint32_t x, uint32_t y, int w, int hgt) {
  return [=](vkit::Harness& h) {
    put_picture(h, w, hgt);
    h.call(f, {x, y, uint32_t(w), uint32_t(hgt), kPicture});
  };
}

// 12 x 3 compressed, three colours: a run of 12; three singles, a run of 6 and one of 3; two
// singles, a run of 2 and an index beyond the palette, where drawing stops.
const std::vector<uint8_t> kCompressed = {0x00, 12,   0x00, 3,    3,                       // W, H, N
                                          0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F,              // palette
                                          0xFF, 0,    12,                                  // row 0
                                          0,    1,    2,    0xFF, 1,    6,    0xFF, 2, 3,  // row 1
                                          0,    1,    0xFF, 0,    2,    9};                // row 2, cut short
Draw compressed(const char* f, uint32_t x, uint32_t y) {
  return [=](vkit::Harness& h) {
    h.write_bytes(kPicture, kCompressed);
    h.call(f, {x, y, kPicture, uint32_t(kCompressed.size())});
  };
}

// Test names put together with += (GCC 12 at -O3 warns falsely about "literal" + std::string).
std::string named(std::string first, const std::string& second, const std::string& third = "") {
  first += second;
  first += third;
  return first;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  auto both = [&](std::string name, Draw part, Draw fast, bool draws = true) {
    c.push_back({std::move(name), part, fast, draws});
  };
  // Lines: Gui_DrawLine's pixels, in either direction, cut at the edges, wrapped past 0.
  for (auto [name, x0, x1, y, draws] : std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t, bool>>{
           {"hline_inside", 10, 200, 7, true},
           {"hline_reversed", 200, 10, 7, true},
           {"hline_single", 5, 5, 5, true},
           {"hline_past_right_edge", 230, 260, 239, true},
           {"hline_off_right", 240, 300, 3, true},
           {"hline_off_the_end", 0, 100, 320, false},
           {"hline_from_wrapped_start", 65530, 5, 2, true}}) {
    // Horizontal lines off the right edge (x from 240) still draw as vertical ones (y < 320).
    const bool horizontal_draws = draws && name != "hline_off_right";
    both(name, call("Gui_DrawLine", {x0, y, x1, y, RED}), call("Gui_DrawHLine", {x0, x1, y, RED}), horizontal_draws);
    both(named("v", name.substr(1)), call("Gui_DrawLine", {y, x0, y, x1, BLUE}),
         call("Gui_DrawVLine", {y, x0, x1, BLUE}), draws);
  }
  // Rectangles: the pixels (x + i, y + j) as point writes would set them.
  for (auto [name, x, y, w, hgt] : std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t, uint32_t>>{
           {"rect_inside", 20, 30, 9, 7},
           {"rect_long_run_dma", 0, 0, 100, 2},
           {"rect_bottom_right_corner", 236, 316, 8, 8},
           {"rect_wrapped_top_left", 65533, 65534, 6, 5},
           {"rect_off_panel", 240, 0, 5, 5},
           {"rect_empty", 10, 10, 0, 5}})
    both(name, points_rect(x, y, w, hgt, YELLOW), call("Gui_FillRect", {x, y, w, hgt, YELLOW}),
         name != "rect_off_panel" && name != "rect_empty");
  // Button frames: six strokes whose order decides the shared pixels.
  for (auto [name, x1, y1, x2, y2] : std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t, uint32_t>>{
           {"inside", 15, 38, 113, 58}, {"past_bottom_right", 200, 300, 260, 330}, {"at_origin", 0, 0, 1, 1}}) {
    both(named("button_up_", name), call("DisplayButtonUp", {x1, y1, x2, y2}),
         call("DisplayButtonUp_Fast", {x1, y1, x2, y2}));
    both(named("button_down_", name), call("DisplayButtonDown", {x1, y1, x2, y2}),
         call("DisplayButtonDown_Fast", {x1, y1, x2, y2}));
  }
  // Text: opaque and transparent, every kind of cell, at the edges and wrapped past 0.
  for (auto [name, x, y] : std::vector<std::tuple<std::string, uint32_t, uint32_t>>{{"top_left", 0, 0},
                                                                                    {"right_edge", 228, 40},
                                                                                    {"bottom_edge", 30, 310},
                                                                                    {"bottom_right_corner", 226, 306},
                                                                                    {"wrapped_left", 65530, 60},
                                                                                    {"wrapped_top", 40, 65532}}) {
    for (bool opaque : {true, false}) {
      const uint16_t bc = opaque ? BLUE : RED;
      const std::string kind = opaque ? "_opaque" : "_transparent";
      both(named("gbk16_", name, kind), text("Gui_DrawFont_GBK16", x, y, RED, bc, "A@ \x7F\r#@\xB0", "hz16"),
           text("Gui_DrawFont_GBK16_Fast", x, y, RED, bc, "A@ \x7F\r#@\xB0", "hz16"));
      both(named("gbk24_", name, kind), text("Gui_DrawFont_GBK24", x, y, RED, bc, "@W\r@", "hz24"),
           text("Gui_DrawFont_GBK24_Fast", x, y, RED, bc, "@W\r@", "hz24"));
      both(named("num32_", name, kind), call("Gui_DrawFont_Num32", {x, y, RED, bc, 8}),
           call("Gui_DrawFont_Num32_Fast", {x, y, RED, bc, 8}));
    }
  }
  both("gbk16_missing_code_keeps_its_cell",
       text("Gui_DrawFont_GBK16", 0, 0, RED, BLUE,
            "A\xFE\xFE"
            "B",
            "hz16"),
       text("Gui_DrawFont_GBK16_Fast", 0, 0, RED, BLUE,
            "A\xFE\xFE"
            "B",
            "hz16"));
  both("num32_beyond_the_table", call("Gui_DrawFont_Num32", {0, 0, RED, BLUE, 15}),
       call("Gui_DrawFont_Num32_Fast", {0, 0, RED, BLUE, 15}), false);
  // Pictures: the same window, so the controller cuts them alike.
  for (auto [name, x, y, w, hgt] :
       std::vector<std::tuple<std::string, uint32_t, uint32_t, int, int>>{{"small", 30, 40, 7, 5},
                                                                          {"long_enough_for_dma", 0, 0, 40, 3},
                                                                          {"past_bottom_right", 230, 315, 20, 9},
                                                                          {"empty", 5, 5, 0, 4}})
    both(named("pic565_", name), picture("Gui_DrawPic565", x, y, w, hgt), picture("Gui_DrawPic565_Fast", x, y, w, hgt),
         w != 0);
  for (auto [name, x, y] :
       std::vector<std::tuple<std::string, uint32_t, uint32_t>>{{"inside", 3, 3}, {"past_bottom_right", 234, 318}})
    both(named("rle_", name), compressed("Gui_DrawPicRLE", x, y), compressed("Gui_DrawPicRLE_Fast", x, y));
  return c;
}

class FastDrawTest : public DrawingTest, public testing::WithParamInterface<Case> {
 protected:
  // Draws with `draw` on a panel showing kBackground and returns the panel's frame.
  std::vector<uint16_t> drawn_by(const Draw& draw) {
    h.call("Lcd_Clear", {kBackground});
    draw(h);
    return frame(h);
  }
};

TEST_P(FastDrawTest, SamePixelsAsThePointWriteDrawer) {
  const auto expected = drawn_by(GetParam().part);
  const auto fast = drawn_by(GetParam().fast);
  const PixelMap diff = changes(expected, fast);
  ASSERT_TRUE(diff.empty()) << diff.size() << " pixels differ, the first at (" << diff.begin()->first.first << ", "
                            << diff.begin()->first.second << ")";
  EXPECT_EQ(!changes(before, expected).empty(), GetParam().draws);
}

// Whatever the streamed drawer did, the byte writers find the link as they left it and the
// point write lands where it should.
TEST_P(FastDrawTest, LeavesTheLinkAndTheWindowToThePointWrite) {
  drawn_by(GetParam().fast);
  EXPECT_EQ(h.peek(kSpiCr1) & kDff, 0u);
  EXPECT_EQ(h.peek(kSpiCr2), 0u);
  EXPECT_EQ(h.peek(kSpiSr) & kRxne, 0u);
  EXPECT_EQ(h.peek(kDma1Ccr5), 0u);
  EXPECT_TRUE(h.board().notes().empty()) << h.board().notes().front();  // no misuse of SPI2 or DMA1
  // The point write sends start addresses only: the ends must be the panel's last column and row.
  EXPECT_EQ(h.panel().window().ec, 239);
  EXPECT_EQ(h.panel().window().ep, 319);
  h.clear_trace();
  h.call("Gui_DrawPoint", {239, 319, GREEN});
  EXPECT_EQ(point_writes(h.trace()), (std::vector<PointWrite>{{239, 319, GREEN}}));
  EXPECT_EQ(h.panel().pixel(239, 319), GREEN);
}

INSTANTIATE_TEST_SUITE_P(Figures, FastDrawTest, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

class FastCostTest : public DrawingTest {};

// The costs the stream exists for, on the bus: an opaque 16 x 16 glyph is one window of 9
// bytes, its 512 pixel bytes, and the 6 bytes that widen the column window again.
TEST_F(FastCostTest, OpaqueGlyphIsOneWindowAndTwoBytesAPixel) {
  put_string(first_code(h, "hz16"));
  h.call("Gui_DrawFont_GBK16_Fast", {8, 8, RED, BLUE, kScratch});
  const auto bytes = bus_bytes(h.trace());
  ASSERT_EQ(bytes.size(), 9u + 512u + 6u);
  const std::vector<BusByte> window = {cmd(0x2A), dat(0), dat(8), dat(0),   dat(23),
                                       cmd(0x2B), dat(0), dat(8), cmd(0x2C)};
  EXPECT_EQ(std::vector<BusByte>(bytes.begin(), bytes.begin() + 9), window);
  const std::vector<BusByte> widen = {cmd(0x2A), dat(0), dat(0), dat(0), dat(0xEF), cmd(0x2C)};
  EXPECT_EQ(std::vector<BusByte>(bytes.end() - 6, bytes.end()), widen);
}

// Pixels leave back to back, every byte 8 serial clocks (32 core cycles) after the one before,
// whether the core writes them (short runs) or DMA does (long ones).
TEST_F(FastCostTest, PixelRunsKeepTheWireBusy) {
  for (uint32_t pixels : {20u, 300u}) {
    h.call("Lcd_SetWindow", {0, 0, 239, 319});
    h.clear_trace();
    h.call("Lcd_Fill", {RED, pixels});
    const auto& t = h.trace();
    ASSERT_EQ(t.size(), 2 * pixels);
    for (size_t i = 1; i < t.size(); ++i)
      ASSERT_EQ(t[i].cycle - t[i - 1].cycle, 32u) << pixels << " pixels, byte " << i;
    EXPECT_EQ(bus_bytes(h.trace()).front(), dat(0xF8));
  }
}

// A full clear through DMA sends what Lcd_Clear sends and leaves the same state, which the
// demo's picture relies on: the memory write open at (0, 0).
TEST_F(FastCostTest, FastClearSendsTheClearsBytesAndLeavesTheWriteOpenAtTheOrigin) {
  h.call("Lcd_Clear", {GRAY_LIGHT});
  const auto part = bus_bytes(h.trace());
  h.clear_trace();
  h.call("Lcd_Clear_Fast", {GRAY_LIGHT});
  EXPECT_EQ(bus_bytes(h.trace()), part);
  EXPECT_TRUE(h.panel().memory_write_open());
  EXPECT_EQ(h.panel().write_position(), (vkit::PanelPosition{0, 0}));
  EXPECT_TRUE(h.board().notes().empty()) << h.board().notes().front();
}

}  // namespace
}  // namespace fwtest
