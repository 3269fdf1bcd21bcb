#include <gtest/gtest.h>

#include "fontcore/controls.hpp"
#include "fontcore/rushpic.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::RecordingHost;

namespace {

FixedControls unifont(const QString& run, const char* w = "16", const char* h = "16") {
  FixedControls c;
  c.run_ = run;
  c.cell_width_ = QString::fromLatin1(w);
  c.cell_height_ = QString::fromLatin1(h);
  c.font_.family = QStringLiteral("Unifont");
  return c;
}

bool column_is(const PreviewImage& p, int x, QRgb rgb) {
  for (int y = 0; y < p.height(); ++y)
    if (p.pixel(x, y) != rgb) return false;
  return true;
}

}  // namespace

TEST(Rushpic, RowOfCellsWithSeparatorsAndOneYield) {
  PreviewImage p;
  RecordingHost host;
  ASSERT_TRUE(rushpic(p, unifont(QStringLiteral("   ")), host));
  EXPECT_EQ(p.width(), 48);
  EXPECT_EQ(p.height(), 16);
  EXPECT_EQ(host.yields, 1);
  EXPECT_TRUE(column_is(p, 16, separator_rgb));
  EXPECT_TRUE(column_is(p, 32, separator_rgb));
  EXPECT_TRUE(column_is(p, 0, background_rgb));
  EXPECT_TRUE(column_is(p, 47, background_rgb));
}

TEST(Rushpic, EmptyRunAndSingleCharacter) {
  PreviewImage p;
  RecordingHost host;
  ASSERT_TRUE(rushpic(p, unifont(QString()), host));
  EXPECT_EQ(p.width(), 0);
  EXPECT_EQ(p.height(), 16);
  ASSERT_TRUE(rushpic(p, unifont(QStringLiteral(" "), "12", "8"), host));
  EXPECT_EQ(p.width(), 12);
  for (int x = 0; x < 12; ++x) EXPECT_TRUE(column_is(p, x, background_rgb)) << x;
}

TEST(Rushpic, OffsetsShiftEveryCharacter) {
  PreviewImage plain, shifted;
  RecordingHost host;
  FixedControls c = unifont(QStringLiteral("AB"));
  ASSERT_TRUE(rushpic(plain, c, host));
  c.x_offset_ = QStringLiteral("2");
  c.y_offset_ = QStringLiteral("-1");
  ASSERT_TRUE(rushpic(shifted, c, host));
  int inked = 0;
  for (int cell = 0; cell < 2; ++cell)
    for (int y = 1; y < 16; ++y)
      for (int x = 0; x < 12; ++x) {
        const int cx = cell * 16 + x;
        EXPECT_EQ(plain.is_ink(cx, y), shifted.is_ink(cx + 2, y - 1)) << cx << "," << y;
        inked += plain.is_ink(cx, y);
      }
  EXPECT_GT(inked, 20);
}

TEST(Rushpic, PictureModeOnlySetsTheSize) {
  PreviewImage p;
  RecordingHost host;
  ASSERT_TRUE(rushpic(p, unifont(QStringLiteral(" A")), host));
  FixedControls c = unifont(QString(), "20", "10");
  c.text_mode_ = false;
  ASSERT_TRUE(rushpic(p, c, host));
  EXPECT_EQ(p.width(), 20);
  EXPECT_EQ(p.height(), 10);
  EXPECT_TRUE(column_is(p, 16, separator_rgb));  // the text image stays, cropped
  EXPECT_EQ(host.yields, 1);                     // only the text redraw yielded
}

TEST(Rushpic, RefusesNegativeAndHugeSizes) {
  RecordingHost host;
  for (auto [w, h] : {std::pair{"-1", "16"}, {"16", "-2"}, {"99999999", "99999"}}) {
    PreviewImage p(7, 7);
    const Status s = rushpic(p, unifont(QStringLiteral("A"), w, h), host);
    EXPECT_FALSE(s.ok()) << w << "x" << h;
    EXPECT_EQ(p.width(), 7);
  }
  EXPECT_EQ(host.yields, 0);
}

TEST(Rushpic, RedrawDuringTheYieldRunsFirstThenTheOuterGoesOn) {
  PreviewImage p;
  RecordingHost host;
  FixedControls c = unifont(QStringLiteral("ABCD"), "8", "16");
  host.on_yield = [&](int n) {
    if (n != 1) return;
    c.run_ = QStringLiteral("A");
    c.cell_width_ = QStringLiteral("16");
    ASSERT_TRUE(rushpic(p, c, host));  // nested redraw: 16 x 16
  };
  ASSERT_TRUE(rushpic(p, c, host));
  EXPECT_EQ(host.yields, 2);
  EXPECT_EQ(p.width(), 16);  // the outer one draws its four characters into the new image
}

TEST(Rushpic, CancelDuringTheYieldDrawsNothing) {
  PreviewImage p;
  RecordingHost host;
  host.cancel = true;
  const Status s = rushpic(p, unifont(QStringLiteral("AAAA")), host);
  EXPECT_TRUE(s.cancelled());
  for (int x = 0; x < p.width(); ++x) EXPECT_TRUE(column_is(p, x, background_rgb));
}

TEST(RushpicBatch, SameImageAsRushpic) {
  QString hanzi;
  for (char16_t c = 0x4E00; hanzi.size() < 400; c += 7) hanzi += QChar(c);
  QString ascii;
  for (int i = 0; i < 4; ++i)
    for (char16_t c = 32; c <= 126; ++c) ascii += QChar(c);
  const struct {
    const char* family;
    double points;
    bool bold, italic;
    Hinting hinting;
    const char* w;
    const char* h;
    const char* x;
    const char* y;
    QString run;
    int bits = 1;
  } cases[] = {
      {"Unifont", 12, false, false, Hinting::Default, "16", "16", "0", "0", hanzi + ascii},
      {"Unifont", 12, false, false, Hinting::Default, "6", "16", "-3", "2", ascii},
      {"宋体", 12, true, true, Hinting::Default, "12.5", "16", "1", "-1", hanzi},
      {"WenQuanYi Zen Hei", 18, false, false, Hinting::Full, "24", "24", "0", "-3", hanzi},
      {"DSEG7 Classic", 24, false, false, Hinting::Default, "32", "32", "5", "0",
       QStringLiteral("0123456789:-.").repeated(30)},
      {"Unifont", 48, false, false, Hinting::Default, "8", "16", "0", "-20", ascii},
      {"Unifont", 12, false, false, Hinting::Default, "0.3", "16", "0", "0", ascii},
      // Anti-aliased: shades blended over the separators and over neighbours that overlap.
      {"WenQuanYi Zen Hei", 18, false, false, Hinting::Default, "24", "24", "0", "-3", hanzi, 4},
      {"Unifont", 12, false, false, Hinting::Default, "16", "16", "0", "0", hanzi + ascii, 4},
      {"Unifont", 12, false, false, Hinting::Default, "15", "16", "-1", "0", hanzi, 2},
      {"DejaVu Sans", 12, false, true, Hinting::Default, "6", "16", "-1", "0", ascii, 8},
      {"宋体", 12, true, false, Hinting::Default, "12.5", "16", "1", "-1", hanzi, 2},
  };
  for (const auto& c : cases) {
    FixedControls ctl;
    ctl.font_ = FontChoice{QString::fromUtf8(c.family), c.points, c.bold, c.italic, c.hinting, c.bits};
    ctl.cell_width_ = QString::fromLatin1(c.w);
    ctl.cell_height_ = QString::fromLatin1(c.h);
    ctl.x_offset_ = QString::fromLatin1(c.x);
    ctl.y_offset_ = QString::fromLatin1(c.y);
    ctl.run_ = c.run;
    PreviewImage one, many;
    RecordingHost host;
    ASSERT_TRUE(rushpic(one, ctl, host));
    ASSERT_TRUE(rushpic_batch(many, ctl, 4));
    EXPECT_TRUE(one.image() == many.image()) << c.family << " " << c.w << "x" << c.h << " bits " << c.bits;
  }
}
