#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include "fontcore/palette.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::RecordingHost;

namespace {

QHash<uint, QByteArray> read_hex(const QList<uint>& wanted) {
  QHash<uint, QByteArray> bitmaps;
  QFile file(QStringLiteral(UNIFONT_HEX));
  if (!file.open(QIODevice::ReadOnly)) return bitmaps;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    const qsizetype colon = line.indexOf(':');
    const uint code = line.left(colon).toUInt(nullptr, 16);
    if (wanted.contains(code)) bitmaps.insert(code, line.mid(colon + 1));
  }
  return bitmaps;
}

/// Glyph bytes of the lines as one upper-case hex string per line.
QStringList glyph_hex(const QString& output, bool english) {
  QStringList result;
  for (QString line : output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    line = english ? line.section(QStringLiteral(" //"), 0, 0) : line.section(u',', 1);
    result << line.remove(QStringLiteral("0x")).remove(u',');
  }
  return result;
}

QString scan(const QString& run, const char* w, const char* h, bool english) {
  FixedControls c;
  c.run_ = run;
  c.cell_width_ = QString::fromLatin1(w);
  c.cell_height_ = QString::fromLatin1(h);
  c.english_ = english;
  c.font_.family = QStringLiteral("Unifont");
  return testing_support::window_lines(c);
}

}  // namespace

TEST(Unifont, HanziAt16PixelsEqualTheHexBitmaps) {
  const QString run = QStringLiteral("我中文字库龍鬱");
  QList<uint> codes;
  for (QChar ch : run) codes << ch.unicode();
  const auto hex = read_hex(codes);
  ASSERT_EQ(hex.size(), run.size()) << "unifont.hex not found";
  const QStringList got = glyph_hex(scan(run, "16", "16", false), false);
  ASSERT_EQ(got.size(), run.size());
  for (int i = 0; i < run.size(); ++i) EXPECT_EQ(got[i].toStdString(), hex[run[i].unicode()].toStdString()) << i;
}

TEST(Unifont, AsciiInTheEnglishLayoutEqualsTheHexBitmaps) {
  const QString run = QStringLiteral(" !0AZaz~{");
  QList<uint> codes;
  for (QChar ch : run) codes << ch.unicode();
  const auto hex = read_hex(codes);
  ASSERT_EQ(hex.size(), run.size());
  const QString output = scan(run, "8", "16", true);
  EXPECT_TRUE(
      output.startsWith(QStringLiteral("0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,"
                                       "0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00, //\" \"\r\n")));
  const QStringList got = glyph_hex(output, true);
  for (int i = 0; i < run.size(); ++i) EXPECT_EQ(got[i].toStdString(), hex[run[i].unicode()].toStdString()) << i;
}
