#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "fontcore/palette.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;
using testing_support::window_lines;

namespace {

struct Outcome {
  int code = -1;
  QByteArray out, err;
};

Outcome font(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(FONT_EXECUTABLE), args);
  p.waitForFinished(60000);
  return Outcome{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                 p.readAllStandardError()};
}

/// Failure: non-zero, nothing on stdout, exactly one line on stderr that holds `needle`.
void expect_one_line_failure(const QStringList& args, const QString& needle) {
  const Outcome r = font(args);
  const std::string shown = args.join(u' ').toStdString() + " -> " + r.err.toStdString();
  EXPECT_NE(r.code, 0) << shown;
  EXPECT_TRUE(r.out.isEmpty()) << shown;
  EXPECT_EQ(r.err.count('\n'), 1) << shown;
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(needle)) << shown;
}

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

class FontCli : public testing::Test {
 protected:
  void SetUp() override {
    bmp = dir.filePath(QStringLiteral("logo.big.bmp"));
    ASSERT_TRUE(picture(3, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}).save(bmp));
  }
  QTemporaryDir dir;
  QString bmp;
};

}  // namespace

TEST_F(FontCli, GlyphsGiveTheWindowsLines) {
  FixedControls c;
  c.font_.family = QStringLiteral("Unifont");
  c.run_ = QStringLiteral("我A\"");
  c.x_offset_ = QStringLiteral("1");
  c.y_offset_ = QStringLiteral("-1");
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--points", "12", "--cell", "16x16", "--offset", "1,-1", "--chars", c.run_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.out), window_lines(c));

  FixedControls e;
  e.font_.family = QStringLiteral("Unifont");
  e.english_ = true;
  e.cell_width_ = QStringLiteral("8");
  e.run_.clear();
  for (char16_t ch = 32; ch <= 126; ++ch) e.run_ += QChar(ch);
  const QString out = dir.filePath(QStringLiteral("ascii.txt"));
  ASSERT_EQ(font({"glyphs", "--font", "Unifont", "--english", "--out", out}).code, 0);
  EXPECT_EQ(QString::fromUtf8(read(out)), window_lines(e));
  EXPECT_EQ(read(out).count("\r\n"), 95);
}

TEST_F(FontCli, GlyphsFromAFileInGbk) {
  const QString chars = dir.filePath(QStringLiteral("chars.txt"));
  QFile f(chars);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xE6\x88\x91\r\n\xE4\xB8\xAD\n");
  f.close();
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--cell", "16x16", "--chars-file", chars, "--encoding", "gbk"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("\"\xCE\xD2\",0x04,0x40,"));
  EXPECT_NE(r.out.indexOf("\r\n\"\xD6\xD0\","), -1);
  EXPECT_EQ(r.out.count("\r\n"), 2);
}

TEST_F(FontCli, CharactersBeyond16BitsAreWarnedOf) {
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--cell", "1x1", "--chars", QString::fromUtf8("\xF0\x9F\x98\x80")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, QByteArray("\"?\",0x00,\r\n\"?\",0x00,\r\n"));
  EXPECT_TRUE(r.err.contains("warning")) << r.err.toStdString();
}

TEST_F(FontCli, PictureWritesTheFileAndPrintsTheReport) {
  const Outcome r = font({"picture", bmp, "--compress", "--out-dir", dir.path()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString path = dir.filePath(QStringLiteral("logo.pic"));
  EXPECT_EQ(QString::fromUtf8(r.out),
            QStringLiteral("尺寸:3 x 2, 颜色表:2, 压缩比:0.75, 字节:16\n\n输出:") + path + u'\n');
  EXPECT_TRUE(read(path).startsWith("const unsigned char logo[]={0x0,0x3,0x0,0x2,0x2,\r\n"));

  const Outcome sized = font({"picture", bmp, "--name", "crop", "--size", "2x1", "--out-dir", dir.path()});
  ASSERT_EQ(sized.code, 0) << sized.err.toStdString();
  EXPECT_EQ(read(dir.filePath(QStringLiteral("crop.pic"))),
            QByteArray("const unsigned short crop[]={0xF800,0xF800,};"));

  const Outcome decoded = font({"decode", path, "--png", dir.filePath(QStringLiteral("back.png"))});
  ASSERT_EQ(decoded.code, 0) << decoded.err.toStdString();
  EXPECT_EQ(decoded.out, QByteArray("width 3, height 2, kind compressed, palette 2\n"));
  const QImage back(dir.filePath(QStringLiteral("back.png")));
  EXPECT_EQ(back.pixel(2, 1), 0xFF0000F8u);
}

TEST_F(FontCli, BadInputGivesOneClearLine) {
  const QString earlier = dir.filePath(QStringLiteral("pic001.pic"));
  QFile e(earlier);
  ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  e.write("earlier");
  e.close();
  const QString missing = dir.filePath(QStringLiteral("missing.gif"));
  const QString out = QStringLiteral("--out-dir");
  const struct {
    QStringList args;
    QString needle;
  } cases[] = {
      {{"picture", missing, "--name", "pic001", out, dir.path()}, missing},
      {{"picture", dir.path(), "--name", "pic001", out, dir.path()}, dir.path()},
      {{"picture", bmp, "--name", "pic001", out, dir.filePath(QStringLiteral("logo.big.bmp/sub"))}, "logo.big.bmp/sub"},
      {{"picture", bmp, "--name", "a/b", out, dir.path()}, "a/b"},
      {{"picture", bmp, "--name", "..", out, dir.path()}, ".."},
      {{"picture", bmp, "--depth", "40000", out, dir.path()}, "depth"},
      {{"picture", bmp, "--size", "-1x5", out, dir.path()}, "below 0"},
      {{"picture", bmp, "--size", "40000x1", "--name", "pic001", out, dir.path()}, "32767"},
      {{"glyphs", "--cell", "32761x16", "--chars", "A"}, "32760"},
      {{"glyphs", "--cell", "16x32768", "--chars", "A"}, "32767"},
      {{"glyphs", "--cell", "16", "--chars", "A"}, "WxH"},
      {{"glyphs", "--points", "0", "--chars", "A"}, "points"},
      {{"glyphs", "--font", "No Such Font 123", "--chars", "A"}, "not installed"},
      {{"glyphs", "--chars-file", missing}, missing},
      {{"glyphs", "--font", "Unifont", "--chars", QString::fromUtf8("\xE0\xB8\x81"), "--encoding", "gbk"}, "U+0E01"},
      {{"glyphs"}, "--chars"},
      {{"glyphs", "--chars", "A", "--encoding", "latin1"}, "encoding"},
      {{"decode", missing}, missing},
      {{"decode", bmp}, "line 1"},
      {{"frobnicate"}, "subcommand"},
  };
  for (const auto& c : cases) expect_one_line_failure(c.args, c.needle);
  EXPECT_EQ(read(earlier), QByteArray("earlier"));
  QFile run_long(dir.filePath(QStringLiteral("long.txt")));
  ASSERT_TRUE(run_long.open(QIODevice::WriteOnly));
  run_long.write(QByteArray(32768, 'A'));
  run_long.close();
  expect_one_line_failure({"glyphs", "--cell", "1x1", "--chars-file", run_long.fileName()}, "32767");
}

TEST_F(FontCli, HelpEverywhere) {
  for (const QStringList& args :
       {QStringList{"--help"}, {"glyphs", "--help"}, {"picture", "--help"}, {"decode", "--help"}}) {
    const Outcome r = font(args);
    EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.out.contains("Usage")) << r.out.toStdString();
  }
}

// The README's example on a fresh checkout: a relative --out-dir that does not exist yet is
// created, and the report names the file written by its absolute path.
TEST_F(FontCli, PictureCreatesTheOutputFolder) {
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(QStringLiteral(FONT_EXECUTABLE), {"picture", bmp, "--name", "logo", "--out-dir", "out/nested/"});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString path = dir.filePath(QStringLiteral("out/nested/logo.pic"));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
            QStringLiteral("尺寸:3 x 2, 字节:12\n\n输出:") + path + u'\n');
  EXPECT_EQ(read(path), QByteArray("const unsigned short logo[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};"));
}

// An empty run is a valid run, as in the window: no lines, no complaint.
TEST_F(FontCli, EmptyRunWritesNothing) {
  for (const QStringList& args : {QStringList{"glyphs", "--chars", ""}, {"glyphs", "--english", "--chars", ""}}) {
    const Outcome r = font(args);
    EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString() << " -> " << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err, QByteArray());
  }
}
