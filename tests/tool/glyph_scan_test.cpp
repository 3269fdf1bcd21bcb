#include <gtest/gtest.h>

#include "fontcore/glyph_scan.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/scanpic.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::preview_from;
using testing_support::RecordingHost;

namespace {

const std::vector<std::string> letter_a = {
    "........", "...##...", "..#..#..", ".#....#.", ".######.", ".#....#.", ".#....#.", "........",
};

QString scan(const PreviewImage& p, FixedControls& c, RecordingHost& host) {
  Palette palette;
  const Status s = scanpic(const_cast<PreviewImage&>(p), palette, c, host, QString());
  EXPECT_TRUE(s.ok()) << s.message().toStdString();
  return host.output;
}

FixedControls controls(const QString& run, const char* w, const char* h, bool english = false) {
  FixedControls c;
  c.run_ = run;
  c.cell_width_ = QString::fromLatin1(w);
  c.cell_height_ = QString::fromLatin1(h);
  c.english_ = english;
  return c;
}

}  // namespace

TEST(BytesPerRow, CeilingOfAnEighthComputedWithEvenRounding) {
  const std::pair<int, int> cases[] = {{0, 0}, {6, 1}, {12, 2}, {16, 2}, {20, 3}, {24, 3},
                                       {1, 1}, {4, 1}, {8, 1},  {9, 2},  {28, 4}, {32760, 4095}};
  for (auto [w, b] : cases) EXPECT_EQ(bytes_per_row(w), b) << w;
}

TEST(GlyphScan, WorkedExampleOneBothLayouts) {
  const PreviewImage p = preview_from(letter_a);
  const struct {
    bool english;
    const char* line;
  } cases[] = {
      {false, "\"A\",0x00,0x18,0x24,0x42,0x7E,0x42,0x42,0x00,\r\n"},
      {true, "0x00,0x18,0x24,0x42,0x7E,0x42,0x42,0x00, //\"A\"\r\n"},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    FixedControls ctl = controls(QStringLiteral("A"), "8", "8", c.english);
    EXPECT_EQ(scan(p, ctl, host).toStdString(), c.line);
  }
}

TEST(GlyphScan, WorkedExampleTwoPadBitsFromTheNextCell) {
  const PreviewImage p = preview_from({"#..........#R##.........", "############R..........."});
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("AC"), "12", "2");
  EXPECT_EQ(scan(p, c, host).toStdString(), "\"A\",0x80,0x16,0xFF,0xF0,\r\n\"C\",0x60,0x00,0x00,0x00,\r\n");
}

TEST(GlyphScan, WidthSixTakesTwoColumnsOfTheNextCell) {
  const PreviewImage p = preview_from({"#.....R#....", "......R....."});
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("xy"), "6", "2");
  EXPECT_EQ(scan(p, c, host).toStdString(), "\"x\",0x81,0x00,\r\n\"y\",0x40,0x00,\r\n");
}

TEST(GlyphScan, SizeZeroAndEmptyRun) {
  const PreviewImage p = preview_from(letter_a);
  const struct {
    const char* w;
    const char* h;
    bool english;
    const char* out;
  } cases[] = {
      {"0", "8", false, "\"A\",\r\n"},
      {"8", "0", true, " //\"A\"\r\n"},
      {"-8", "8", false, "\"A\",\r\n"},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    FixedControls ctl = controls(QStringLiteral("A"), c.w, c.h, c.english);
    EXPECT_EQ(scan(p, ctl, host).toStdString(), c.out);
  }
  RecordingHost host;
  FixedControls empty = controls(QString(), "8", "8");
  EXPECT_EQ(scan(p, empty, host), QString());
  EXPECT_EQ(host.maxima, std::vector<int>{0});
  EXPECT_TRUE(host.values.empty());
}

TEST(GlyphScan, CellSizeRoundedHalfToEven) {
  const PreviewImage p = preview_from(letter_a);
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("A"), "8.5", "2.5");  // 8 x 2
  EXPECT_EQ(scan(p, c, host).toStdString(), "\"A\",0x00,0x18,\r\n");
}

// The string of a glyph line holds the character itself: a double quote and a backslash are
// escaped there; the English layout's comment shows them as they are.
TEST(GlyphScan, QuoteAndBackslashEscapedInTheString) {
  const PreviewImage p(2, 1);
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("\"\\"), "1", "1");
  EXPECT_EQ(scan(p, c, host).toStdString(), "\"\\\"\",0x00,\r\n\"\\\\\",0x00,\r\n");
  c.english_ = true;
  EXPECT_EQ(scan(p, c, host).toStdString(), "0x00, //\"\"\"\r\n0x00, //\"\\\"\r\n");
}

// A character that would break the line or make it read differently than it compiles stops the
// scan before the first line, naming its position; one typed in during the scan stops it there.
TEST(GlyphScan, NulLineBreaksAndBidirectionalControlsAreRefused) {
  const PreviewImage p(4, 1);
  for (const char16_t bad : {u'\0', u'\n', u'\r', u'\u202A', u'\u202E', u'\u2066', u'\u2069'}) {
    RecordingHost host;
    FixedControls c = controls(QStringLiteral("ab") + QChar(bad), "1", "1");
    const Status s = scan_glyphs(p, c, host, 1, 1);
    EXPECT_FALSE(s.ok()) << int(bad);
    EXPECT_TRUE(s.message().contains(QStringLiteral("at position 3 of the run"))) << s.message().toStdString();
    EXPECT_EQ(host.lines, 0);
  }
  for (const char16_t fine : {u'\u200E', u'\u2029', u'\u2065', u'\u206A', u'\t'})
    EXPECT_TRUE(GlyphScan::check_run(QString(QChar(fine))).ok()) << int(fine);
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("abc"), "1", "1");
  host.on_yield = [&](int n) {
    if (n == 1) c.run_ = QStringLiteral("a\u202Dc");
  };
  EXPECT_EQ(scan_glyphs(p, c, host, 1, 1).message(),
            QStringLiteral("the character U+202D at position 2 of the run is a bidirectional control: a glyph line "
                           "holding it reads differently than it compiles; remove it"));
  EXPECT_EQ(host.lines, 1);
}

TEST(GlyphScan, PreambleProgressAndYields) {
  const PreviewImage p = preview_from(letter_a);
  RecordingHost host;
  host.output = QStringLiteral("old text");
  FixedControls c = controls(QStringLiteral("AAA"), "8", "8");
  scan(p, c, host);
  EXPECT_EQ(host.enabled_log, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.lines, 3);
  EXPECT_FALSE(host.output.contains(QStringLiteral("old")));
  EXPECT_EQ(host.maxima, std::vector<int>{3});
  EXPECT_EQ(host.values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host.yields, 3);
}

TEST(GlyphScan, RereadsFlagAndRunAndSurvivesAPreviewResizedDuringAYield) {
  PreviewImage p = preview_from({"#.......#.......#.......", "........................"});
  RecordingHost host;
  FixedControls c = controls(QStringLiteral("abc"), "8", "2");
  host.on_yield = [&](int n) {
    if (n == 1) {
      c.english_ = true;              // from the second line on
      c.run_ = QStringLiteral("ab");  // shorter: the third character is empty
      ASSERT_TRUE(p.resize(12, 1));   // the third cell now lies outside
    }
  };
  EXPECT_EQ(scan(p, c, host).toStdString(), "\"a\",0x80,0x00,\r\n0x80,0x00, //\"b\"\r\n0x00,0x00, //\"\"\r\n");
}

TEST(GlyphScan, CancelStopsAfterTheCurrentLine) {
  const PreviewImage p = preview_from(letter_a);
  RecordingHost host;
  host.cancel = true;
  FixedControls c = controls(QStringLiteral("AAA"), "8", "8");
  Palette palette;
  EXPECT_TRUE(scanpic(const_cast<PreviewImage&>(p), palette, c, host, QString()).cancelled());
  EXPECT_EQ(host.lines, 1);
  EXPECT_EQ(host.enabled_log.back(), true);
}

TEST(GlyphScan, LimitsRefusedBeforeAnyWork) {
  const struct {
    double w, h;
    qint64 n;
    bool ok;
  } cases[] = {
      {32760, 16, 1, true},  {32761, 16, 1, false},  {16, 32767, 1, true},   {16, 32768, 1, false},
      {16, 16, 32767, true}, {16, 16, 32768, false}, {-32769, 16, 1, false}, {1e300, 16, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphScan::check(c.w, c.h, c.n).ok(), c.ok) << c.w << " " << c.h << " " << c.n;

  const PreviewImage p(8, 8);
  RecordingHost host;
  FixedControls c = controls(QString(32768, u'A'), "8", "8");
  Palette palette;
  const Status s = scanpic(const_cast<PreviewImage&>(p), palette, c, host, QString());
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("32767")));
  EXPECT_EQ(host.lines, 0);
  EXPECT_TRUE(host.maxima.empty());
}
