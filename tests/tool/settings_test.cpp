#include <gtest/gtest.h>

#include "fontcore/char_run.hpp"
#include "fontcore/color.hpp"
#include "fontcore/settings.hpp"

using namespace fontcore;

TEST(ReadNumber, LeadingNumberOfTheText) {
  const struct {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"16", 16},     {u"  12.5", 12.5}, {u"\t-3", -3},    {u"+4", 4},  {u"7px", 7},
      {u"2.5.1", 2.5}, {u".5", 0.5},      {u"-.25", -0.25}, {u"5.", 5},  {u"", 0},
      {u"abc", 0},     {u"-", 0},         {u" x1", 0},      {u"1 2", 1}, {u"1e3", 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(read_number(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in, out;
  } cases[] = {
      {12.5, 12},  {13.5, 14},  {2.5, 2}, {3.5, 4},  {-2.5, -2}, {-3.5, -4},
      {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {-0.5, 0}, {7, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
  EXPECT_EQ(read_whole(u"2.5"), 2);
  EXPECT_EQ(read_whole(u"3.5"), 4);
  EXPECT_EQ(read_whole(u"7px"), 7);
}

TEST(OutputName, FromPicturePath) {
  const struct {
    const char* path;
    std::optional<const char*> name;
  } cases[] = {
      {"/pics/logo.big.gif", "logo"},    {"/pics/photo.jpg", "photo"}, {"/pics/.gif", ""},
      {"/pics/noext", "noext"},          {"logo.gif", std::nullopt},  // no separator: the name keeps its text
      {"/pics/", std::nullopt},                                       // nothing after the last separator
      {"C:\\pics\\a.bmp", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = output_name_from_path(QString::fromUtf8(c.path));
    ASSERT_EQ(got.has_value(), c.name.has_value()) << c.path;
    if (got) {
      EXPECT_EQ(got->toStdString(), *c.name) << c.path;
    }
  }
}

TEST(ColorCode, Rgb565OfPlatformColours) {
  const struct {
    int r, g, b;
    const char* code;
  } cases[] = {
      {255, 0, 0, "0xF800"},    {255, 255, 255, "0xFFFF"}, {0, 0, 255, "0x1F"}, {0, 0, 0, "0x0"},
      {200, 100, 50, "0xCB26"}, {248, 252, 248, "0xFFFF"}, {7, 3, 7, "0x0"},    {128, 128, 128, "0x8410"},
      {0, 255, 0, "0x7E0"},     {8, 4, 8, "0x821"},
  };
  for (const auto& c : cases) EXPECT_EQ(color_code(platform_from_rgb(qRgb(c.r, c.g, c.b))).toStdString(), c.code);
  EXPECT_EQ(rgb565(no_color), 0);  // a read outside the preview reduces to black
}

TEST(EnglishPreset, NinetyFiveCharactersFromSpaceToTilde) {
  const QString run = english_preset_run();
  ASSERT_EQ(run.size(), 95);
  EXPECT_EQ(run.front(), u' ');
  EXPECT_EQ(run.back(), u'~');
}

TEST(Settings, LeadingNumberTellsNoNumberFromZero) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},         {"7px", 7.0},          {" -3.5", -3.5},     {".5", 0.5},         {"+2", 2.0},
      {"", std::nullopt}, {"axb", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}, {"x16", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leading_number(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_EQ(read_number(QString::fromUtf8(c.text)), c.value.value_or(0.0)) << c.text;
  }
}

TEST(CharRun, MalformedUtf8IsRefusedWhereItStarts) {
  const struct {
    QByteArray bytes;
    qsizetype bad;  // -1: well formed
  } cases[] = {
      {"\xE6\x88\x91\r\n\xE4\xB8\xAD\n", -1},
      {"\xF0\x9F\x98\x80", -1},
      {"ab\xC0\x80", 2},        // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"A\xE6\x88", 1},         // cut short
      {"\xE6\x41\x91", 0},      // a continuation missing
      {"\x80", 0},
      {"ok\xFF", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_malformed_utf8(c.bytes), c.bad) << c.bytes.toHex().toStdString();
    QString run;
    EXPECT_EQ(run_from_utf8(c.bytes, run).ok(), c.bad < 0) << c.bytes.toHex().toStdString();
  }
  QString run;
  ASSERT_TRUE(run_from_utf8("\xE6\x88\x91\r\n\xE4\xB8\xAD\n", run));
  EXPECT_EQ(run, QStringLiteral("我中"));
  EXPECT_EQ(run_from_utf8("ok\xFF", run).message(), QStringLiteral("the byte 0xFF at offset 2 is not UTF-8"));
}
