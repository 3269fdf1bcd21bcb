// Glyph lines of more than one bit a pixel: coverage levels read from the preview's green and
// packed from the most significant bit, leftmost pixel first.
#include <gtest/gtest.h>

#include <cmath>

#include "fontcore/glyph_scan.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/smooth_blend.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::RecordingHost;

namespace {

// A preview of one row whose pixels are green shades (0 is the black background).
PreviewImage shades(const std::vector<int>& greens) {
  PreviewImage p(int(greens.size()), 1);
  for (std::size_t x = 0; x < greens.size(); ++x) p.pset(qint64(x), 0, platform_from_rgb(qRgb(0, greens[x], 0)));
  return p;
}

QString scan(const PreviewImage& p, const QString& run, int width, int bits, bool english = false) {
  FixedControls c;
  c.run_ = run;
  c.cell_width_ = QString::number(width);
  c.cell_height_ = QString::number(p.height());
  c.english_ = english;
  c.font_.bits = bits;
  Palette palette;
  RecordingHost host;
  const Status s = scanpic(const_cast<PreviewImage&>(p), palette, c, host, QString());
  EXPECT_TRUE(s.ok()) << s.message().toStdString();
  return host.output;
}

}  // namespace

TEST(SmoothGlyphs, BytesPerRowHoldWidthTimesBits) {
  const struct {
    int width, bits, bytes;
  } cases[] = {{16, 1, 2}, {16, 2, 4}, {16, 4, 8}, {16, 8, 16}, {24, 4, 12}, {12, 4, 6},
               {3, 2, 1},  {3, 4, 2},  {5, 4, 3},  {1, 8, 1},   {0, 4, 0},   {8, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(bytes_per_row(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

TEST(SmoothGlyphs, LevelIsTheGreenScaledAndRoundedToNearest) {
  // Against round(g * top / 255) in floating point, for every green and depth.
  for (int bits : {2, 4, 8})
    for (int g = 0; g <= 255; ++g) {
      const int top = (1 << bits) - 1;
      const double exact = g * double(top) / 255.0;
      const int expected = int(std::floor(exact + 0.5));
      ASSERT_EQ(coverage_level(qRgb(0, g, 0), bits), expected) << "green " << g << " bits " << bits;
    }
}

TEST(SmoothGlyphs, RowsPackedMostSignificantFirst) {
  const struct {
    const char* what;
    std::vector<int> greens;  // one row; cells of `width` from the left
    QString run;
    int width, bits;
    const char* lines;
  } cases[] = {
      {"2 bits, a pad pixel beyond the picture", {255, 85, 170}, "a", 3, 2, "\"a\",0xD8,\r\n"},
      {"4 bits, two bytes, the second half empty", {255, 17, 0}, "a", 3, 4, "\"a\",0xF1,0x00,\r\n"},
      {"4 bits, levels either side of a half", {8, 9, 127, 128}, "a", 4, 4, "\"a\",0x01,0x78,\r\n"},
      {"8 bits, one byte a pixel", {255, 128, 1}, "a", 3, 8, "\"a\",0xFF,0x80,0x01,\r\n"},
      {"4 bits, the pad pixel read from the next cell",
       {255, 0, 0, 51, 255, 255},
       "ab",
       3,
       4,
       "\"a\",0xF0,0x03,\r\n\"b\",0x3F,0xF0,\r\n"},
      {"2 bits, five pixels in two bytes", {255, 255, 255, 255, 85}, "a", 5, 2, "\"a\",0xFF,0x40,\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(shades(c.greens), c.run, c.width, c.bits).toStdString(), c.lines) << c.what;
}

TEST(SmoothGlyphs, EnglishLayoutKeepsTheTrailingComment) {
  EXPECT_EQ(scan(shades({255, 0}), "A", 2, 4, true).toStdString(), "0xF0, //\"A\"\r\n");
}

TEST(SmoothGlyphs, OneBitStillReadsExactInkOnly) {
  // A shade of green is no ink at one bit a pixel: the default lines stay as they were.
  EXPECT_EQ(scan(shades({255, 254, 0, 255}), "a", 4, 1).toStdString(), "\"a\",0x90,\r\n");
}

TEST(SmoothGlyphs, OtherDepthsAreRefused) {
  FixedControls c;
  c.font_.bits = 3;
  PreviewImage p = shades({255});
  Palette palette;
  RecordingHost host;
  const Status s = scanpic(p, palette, c, host, QString());
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().indexOf(QStringLiteral("1, 2, 4 or 8")), -1) << s.message().toStdString();
}

TEST(SmoothGlyphs, RenderedGlyphHasShadesAndFullInk) {
  // A real anti-aliased drawing: an outline font gives partial levels and some full ones.
  FixedControls c;
  c.run_ = QStringLiteral("O");
  c.cell_width_ = QStringLiteral("16");
  c.font_.family = QStringLiteral("DejaVu Sans");
  c.font_.points = 12;
  c.font_.bits = 4;
  PreviewImage p;
  RecordingHost host;
  ASSERT_TRUE(rushpic(p, c, host));
  int partial = 0, full = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < 16; ++x) {
      const int level = coverage_level(p.pixel(x, y), 4);
      partial += level > 0 && level < 15;
      full += level == 15;
    }
  EXPECT_GT(partial, 10);
  EXPECT_GT(full, 10);
}

TEST(SmoothBlend, MatchesTheRoundedMixOfEachChannel) {
  // Against the mix in floating point, rounded to nearest (M is odd, so there are no ties).
  const std::uint16_t colours[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x2945, 0xA800, 0x1234, 0xBEEF};
  for (int bits : {2, 4, 8}) {
    const int top = (1 << bits) - 1;
    for (std::uint16_t fc : colours)
      for (std::uint16_t bc : colours)
        for (int level = 0; level <= top; ++level) {
          std::uint16_t expected = 0;
          for (const auto& [shift, mask] : {std::pair{11, 0x1F}, {5, 0x3F}, {0, 0x1F}}) {
            const double f = (fc >> shift) & mask, b = (bc >> shift) & mask;
            const double mix = (f * level + b * (top - level)) / top;
            expected = std::uint16_t(expected | (int(std::floor(mix + 0.5)) << shift));
          }
          ASSERT_EQ(blend565(fc, bc, unsigned(level), bits), expected)
              << std::hex << fc << " over " << bc << " level " << std::dec << level << " bits " << bits;
        }
  }
  EXPECT_EQ(blend565(0xF800, 0x001F, 0, 4), 0x001F);
  EXPECT_EQ(blend565(0xF800, 0x001F, 15, 4), 0xF800);
}
