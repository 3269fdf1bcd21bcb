// Turning, scaling and dithering a picture before it is encoded, on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fontcore/picture_shaping.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;

namespace {

QRgb at(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFFu;
}

// The colour a reader shows for a stored pixel (its RGB565 reduction, widened).
int shown_red(QRgb stored) {
  return widen5(qRed(stored) >> 3);
}

}  // namespace

TEST(PictureShaping, QuarterTurnsMoveEveryPixelClockwise) {
  // 3 x 2: a b c / d e f.
  const QImage p = picture(3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
  const struct {
    int degrees, w, h;
    std::vector<QRgb> rows;
  } cases[] = {
      {90, 2, 3, {0xD, 0xA, 0xE, 0xB, 0xF, 0xC}},
      {180, 3, 2, {0xF, 0xE, 0xD, 0xC, 0xB, 0xA}},
      {270, 2, 3, {0xC, 0xF, 0xB, 0xE, 0xA, 0xD}},
      {0, 3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}},
  };
  for (const auto& c : cases) {
    const QImage r = rotated(p, c.degrees);
    ASSERT_EQ(r.size(), QSize(c.w, c.h)) << c.degrees;
    for (int i = 0; i < c.w * c.h; ++i)
      EXPECT_EQ(at(r, i % c.w, i / c.w), c.rows[std::size_t(i)]) << c.degrees << " " << i;
  }
}

TEST(PictureShaping, FitKeepsTheWholePictureOnBlackBars) {
  // 4 x 2, left half red, right half blue, into 2 x 4: scaled to 2 x 1, centred (row 1 of 4... rows 1).
  const QImage p = picture(4, 2, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF});
  const QImage r = resized(p, QSize(2, 4), false);
  ASSERT_EQ(r.size(), QSize(2, 4));
  const std::vector<QRgb> expected = {0, 0, 0xFF0000, 0x0000FF, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(at(r, i % 2, i / 2), expected[std::size_t(i)]) << i;
}

TEST(PictureShaping, FillCoversTheSizeAndCutsTheOverhangEvenly) {
  const QImage p = picture(4, 2, {0xA, 0xB, 0xC, 0xD, 0x1A, 0x1B, 0x1C, 0x1D});
  const QImage r = resized(p, QSize(2, 2), true);
  ASSERT_EQ(r.size(), QSize(2, 2));
  EXPECT_EQ(at(r, 0, 0), 0xBu);
  EXPECT_EQ(at(r, 1, 0), 0xCu);
  EXPECT_EQ(at(r, 0, 1), 0x1Bu);
  EXPECT_EQ(at(r, 1, 1), 0x1Cu);
}

TEST(PictureShaping, DownscalingAveragesSmoothly) {
  // Black and white columns halved: every pixel a mid grey, not one of the two.
  std::vector<QRgb> stripes;
  for (int i = 0; i < 16; ++i) stripes.push_back(i % 2 ? 0xFFFFFF : 0);
  const QImage r = resized(picture(4, 4, stripes), QSize(2, 2), false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_NEAR(qRed(r.pixel(x, y)), 128, 2) << x << "," << y;
}

TEST(PictureShaping, Dither565KeepsTheMeanOfAnUnreachableGrey) {
  // 130 lies between the widened red levels 123 and 132: truncation shows 128 everywhere, the
  // diffusion mixes both levels so that the mean stays 130.
  const int n = 32;
  const QImage d = dithered_565(picture(n, n, std::vector<QRgb>(std::size_t(n * n), qRgb(130, 130, 130))));
  std::set<int> levels;
  double sum = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int shown = shown_red(d.pixel(x, y));
      levels.insert(shown);
      sum += shown;
      EXPECT_EQ(qRed(d.pixel(x, y)) % 8, 0);
      EXPECT_EQ(qGreen(d.pixel(x, y)) % 4, 0);
    }
  EXPECT_EQ(levels, (std::set<int>{123, 132}));
  EXPECT_NEAR(sum / (n * n), 130.0, 0.3);
}

TEST(PictureShaping, DitheredTableHoldsAtMostItsColoursAndBreaksUpBands) {
  // A red ramp over 256 columns with 8 table colours: the nearest colours alone would give 8
  // bands (7 changes a row); diffusion mixes neighbouring colours along the whole ramp.
  const int w = 256, h = 8;
  std::vector<QRgb> ramp;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ramp.push_back(qRgb(x, 0, 0));
  const QImage d = dithered_table(picture(w, h, ramp), 8);
  std::set<QRgb> colours;
  int changes = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      colours.insert(at(d, x, y));
      changes += x > 0 && at(d, x, y) != at(d, x - 1, y);
    }
  EXPECT_LE(colours.size(), 8u);
  EXPECT_GE(colours.size(), 6u);
  EXPECT_GT(changes, 8 * 20);
}

TEST(PictureShaping, PictureWithinTheTableStaysExact) {
  // Three colours an RGB565 value shows exactly and a table of 254: nothing to diffuse, every
  // pixel stored as its RGB565 value.
  const std::vector<QRgb> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0x00FF00, 0x0000FF};
  const std::vector<QRgb> stored = {0xF80000, 0x00FC00, 0x0000F8, 0x808080, 0x00FC00, 0x0000F8};
  const QImage d = dithered_table(picture(3, 2, colours), 254);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(d, i % 3, i / 3), stored[std::size_t(i)]) << i;
}

TEST(PictureShaping, OrderIsTurnScaleDitherAndSizesAreChecked) {
  QImage p = picture(4, 2, std::vector<QRgb>(8, 0x808080));
  PictureShaping s;
  s.rotate = 90;
  s.resize = QSize(4, 8);
  ASSERT_TRUE(shape_picture(p, s, false));
  EXPECT_EQ(p.size(), QSize(4, 8));  // 2 x 4 after the turn, then doubled

  QImage q = picture(1, 1, {0});
  s = PictureShaping{};
  s.resize = QSize(5000, 5000);
  const Status refused = shape_picture(q, s, false);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().indexOf(QStringLiteral("4096 x 4096")), -1) << refused.message().toStdString();
  EXPECT_EQ(q.size(), QSize(1, 1));
}
