// The anti-aliased streamed text drawer on the real image: glyph tables of 2, 4 and 8 bits a
// pixel built in SRAM, every cell's pixels against levels unpacked and blended independently
// here, at the panel's edges too; the blend itself against the rounded mix.
#include <cmath>
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr uint32_t kFont = kScratch;            // the SmoothFont structure
constexpr uint32_t kString = kScratch + 0x40;   // the string
constexpr uint32_t kTable = kScratch + 0x80;    // double-byte entries
constexpr uint32_t kAscii = kScratch + 0x1000;  // ASCII glyphs
constexpr uint16_t kInk = 0xA145, kPaper = 0x07FF;

// The level of pixel (c, r) of glyph g: every level occurs, and neighbours differ.
unsigned level_of(unsigned g, unsigned r, unsigned c, int bpp) {
  return (g * 7 + r * 5 + c * 3) % (1u << bpp);
}

// Rows packed from the most significant bit, leftmost pixel first.
std::vector<uint8_t> glyph(unsigned g, unsigned w, unsigned h, int bpp) {
  const unsigned stride = (w * bpp + 7) / 8;
  std::vector<uint8_t> out(stride * h, 0);
  for (unsigned r = 0; r < h; ++r)
    for (unsigned c = 0; c < w; ++c)
      out[r * stride + c * bpp / 8] |= uint8_t(level_of(g, r, c, bpp) << (8 - bpp - (c * bpp) % 8));
  return out;
}

uint16_t mixed(uint16_t fc, uint16_t bc, unsigned level, int bpp) {
  const double top = (1 << bpp) - 1;
  uint16_t out = 0;
  for (const auto& [shift, mask] : {std::pair{11, 0x1F}, {5, 0x3F}, {0, 0x1F}}) {
    const double f = (fc >> shift) & mask, b = (bc >> shift) & mask;
    out = uint16_t(out | int(std::floor((f * level + b * (top - level)) / top + 0.5)) << shift);
  }
  return out;
}

class SmoothTextTest : public DrawingTest {
 protected:
  // A font of `size` at `bpp` with ASCII glyphs 0..40 and the double-byte entries: B0 A1 twice
  // (glyphs 100 and 101; the last one counts) and B0 A2 (glyph 102).
  void put_font(int size, int bpp) {
    const unsigned half = unsigned(size) / 2;
    std::vector<uint8_t> ascii;
    for (unsigned g = 0; g <= 40; ++g) {
      const auto bytes = glyph(g, half, unsigned(size), bpp);
      ascii.insert(ascii.end(), bytes.begin(), bytes.end());
    }
    h.write_bytes(kAscii, ascii);
    std::vector<uint8_t> table;
    for (auto [trail, g] : {std::pair{0xA1u, 100u}, {0xA1u, 101u}, {0xA2u, 102u}}) {
      table.insert(table.end(), {0xB0, uint8_t(trail), 0});
      const auto bytes = glyph(g, unsigned(size), unsigned(size), bpp);
      table.insert(table.end(), bytes.begin(), bytes.end());
    }
    h.write_bytes(kTable, table);
    h.write32(kFont, kAscii);
    h.write32(kFont + 4, kTable);
    h.write32(kFont + 8, 3);
    h.write_bytes(kFont + 12, {uint8_t(size), uint8_t(bpp), 0, 0});
  }
  // What the cell of glyph g at (x, y) sets, cut at the panel's edges.
  static void expect_cell(PixelMap& m, int x, int y, unsigned g, int w, int hgt, int bpp) {
    for (int r = 0; r < hgt; ++r)
      for (int c = 0; c < w; ++c)
        if (x + c < kWidth && y + r < kHeight)
          m[{x + c, y + r}] = mixed(kInk, kPaper, level_of(g, unsigned(r), unsigned(c), bpp), bpp);
  }
};

TEST_F(SmoothTextTest, CellsBlendedFromEveryDepthAndCutAtTheEdges) {
  const struct {
    int size, bpp, x, y;
  } cases[] = {{16, 2, 10, 20}, {16, 4, 226, 40}, {24, 8, 30, 300}, {24, 4, 220, 310}, {16, 8, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " px, " << c.bpp << " bits at " << c.x << "," << c.y);
    h.call("Lcd_Clear", {kBackground});
    before = frame(h);
    put_font(c.size, c.bpp);
    // '!' (glyph 1), B0 A1 (its last entry), a code without an entry (cell left as it was),
    // a line break, 'H' (glyph 40) and a control byte (glyph 0).
    h.write_bytes(kString, {'!', 0xB0, 0xA1, 0xB0, 0xFE, 0x0D, 'H', 0x01, 0});
    h.call("Gui_DrawFont_Smooth_Fast", {uint32_t(c.x), uint32_t(c.y), kInk, kPaper, kString, kFont});
    PixelMap want;
    const int half = c.size / 2;
    expect_cell(want, c.x, c.y, 1, half, c.size, c.bpp);
    expect_cell(want, c.x + half, c.y, 101, c.size, c.size, c.bpp);
    expect_cell(want, c.x, c.y + c.size, 40, half, c.size, c.bpp);
    expect_cell(want, c.x + half, c.y + c.size, 0, half, c.size, c.bpp);
    // Pixels that happen to equal the colour underneath are no change.
    for (auto it = want.begin(); it != want.end();) it = it->second == kBackground ? want.erase(it) : std::next(it);
    EXPECT_EQ(drawn(), want);
    // Back to the point write's full-panel window and 8-bit link.
    h.call("Gui_DrawPoint", {239, 319, 0xF81F});
    EXPECT_EQ(h.panel().pixel(239, 319), 0xF81F);
  }
}

TEST_F(SmoothTextTest, BlendIsTheRoundedMixOfEachChannel) {
  for (int bpp : {2, 4, 8})
    for (const auto& [fc, bc] : {std::pair<uint16_t, uint16_t>{0xFFFF, 0x0000}, {0xA145, 0x07FF}, {0x001F, 0xF800}})
      for (unsigned level = 0; level < (1u << bpp); level += bpp == 8 ? 17 : 1)
        EXPECT_EQ(h.call("Gui_BlendSmooth", {fc, bc, level, uint32_t(bpp)}), mixed(fc, bc, level, bpp))
            << std::hex << fc << " " << bc << std::dec << " level " << level << " bits " << bpp;
}

}  // namespace
}  // namespace fwtest
