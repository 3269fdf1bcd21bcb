// font picture's shaping and output options and font glyphs --bpp, run as a user runs them,
// each output read back through font decode.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "fontcore/pic_reader.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;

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

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FontShaping : public testing::Test {
 protected:
  void SetUp() override {
    // 3 x 2: a b c / d e f, six distinct colours.
    bmp = dir.filePath(QStringLiteral("six.bmp"));
    ASSERT_TRUE(picture(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFFFFFF}).save(bmp));
  }
  // Scans the picture with `args` into NAME.pic (or .bin) and decodes the .pic.
  DecodedPicture scan(const QString& name, QStringList args, std::optional<int> width = std::nullopt) {
    args = QStringList{"picture", bmp, "--name", name, "--out-dir", dir.path()} + args;
    const Outcome r = font(args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const DecodeResult d = decode_pic(read(dir.filePath(name + ".pic")), width);
    EXPECT_TRUE(d.picture) << d.error.text().toStdString();
    return d.picture.value_or(DecodedPicture{});
  }
  QTemporaryDir dir;
  QString bmp;
};

const std::vector<quint16> kSix = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xFFFF};

}  // namespace

TEST_F(FontShaping, SwappedPlainArrayDecodesToTheSamePixels) {
  const QString path = dir.filePath(QStringLiteral("swapped.pic"));
  ASSERT_EQ(font({"picture", bmp, "--name", "swapped", "--swap-bytes", "--out-dir", dir.path()}).code, 0);
  EXPECT_TRUE(read(path).startsWith("const unsigned short swapped[]={0xF8,0xE007,0x1F00,"));
  const Outcome r = font({"decode", path, "--width", "3", "--swap-bytes", "--png", dir.filePath("back.png")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QByteArray("width 3, height 2, kind plain, palette 0\n"));
  EXPECT_EQ(QImage(dir.filePath("back.png")).pixel(0, 0), 0xFFF80000u);
  EXPECT_EQ(scan("plain", {}, 3).pixels, kSix);
}

TEST_F(FontShaping, RawFilesHoldTheArraysBytes) {
  // Plain: each value low byte first; compressed: the array's bytes as they are.
  ASSERT_EQ(font({"picture", bmp, "--name", "raw", "--format", "bin", "--out-dir", dir.path()}).code, 0);
  QByteArray expected;
  for (quint16 v : kSix) {
    expected.append(char(v & 0xFF));
    expected.append(char(v >> 8));
  }
  EXPECT_EQ(read(dir.filePath("raw.bin")), expected);

  const Outcome r = font({"picture", bmp, "--name", "rle", "--compress", "--format", "bin", "--out-dir", dir.path()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QByteArray bin = read(dir.filePath("rle.bin"));
  EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("字节:%1").arg(bin.size()))) << r.out.toStdString();
  const DecodedPicture c = scan("rle", {"--compress"});
  ASSERT_EQ(bin.size(), 5 + 2 * 6 + 6);
  EXPECT_EQ(bin.left(5), QByteArray("\x00\x03\x00\x02\x06", 5));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(quint16(quint8(bin[5 + 2 * i]) << 8 | quint8(bin[6 + 2 * i])), c.palette[std::size_t(i)]);
  EXPECT_FALSE(QFile::exists(dir.filePath("raw.pic")));
}

TEST_F(FontShaping, RawFilesDecodeBack) {
  // A raw file carries no kind and, plain, no size: --compressed and --width say them.
  for (const QStringList& args : {QStringList{"--name", "raw"}, QStringList{"--name", "rle", "--compress"},
                                  QStringList{"--name", "swapped", "--swap-bytes"}})
    ASSERT_EQ(font(QStringList{"picture", bmp, "--format", "bin", "--out-dir", dir.path()} + args).code, 0);
  QFile::copy(dir.filePath("raw.bin"), dir.filePath("raw.dat"));
  const struct {
    QStringList args;
    const char* out;
  } cases[] = {
      {{"raw.bin", "--width", "3"}, "width 3, height 2, kind plain, palette 0\n"},
      {{"raw.bin"}, "width 6, height 1, kind plain, palette 0\n"},
      {{"raw.dat", "--format", "bin", "--width", "3"}, "width 3, height 2, kind plain, palette 0\n"},
      {{"rle.bin", "--compressed"}, "width 3, height 2, kind compressed, palette 6\n"},
      {{"swapped.bin", "--width", "3", "--swap-bytes"}, "width 3, height 2, kind plain, palette 0\n"},
  };
  for (const auto& c : cases) {
    const QString png = dir.filePath(c.args.front() + ".png");
    const Outcome r =
        font(QStringList{"decode", dir.filePath(c.args.front())} + c.args.mid(1) + QStringList{"--png", png});
    ASSERT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), c.out);
    const QImage back(png);
    EXPECT_EQ(back.pixel(0, 0), 0xFFF80000u) << c.args.join(' ').toStdString();
    EXPECT_EQ(back.pixel(back.width() - 1, back.height() - 1), 0xFFF8FCF8u) << c.args.join(' ').toStdString();
  }

  const struct {
    QStringList args;
    int code;
    const char* message;
  } refused[] = {
      {{"rle.bin"},
       1,
       "rle.bin: byte 22: a plain raw file holds two bytes a pixel, and this one has 23 bytes; if it was written "
       "with --compress, give --compressed"},
      {{"raw.bin", "--compressed"}, 1, "raw.bin: byte 2: a picture of 248 x 57351 is larger than 32767 x 32767"},
      {{"rle.bin", "--compressed", "--width", "3"}, 2, "--width is for a plain picture"},
      {{"raw.bin", "--format", "c"}, 1, "raw.bin: line 1, column 1: expected"},
  };
  for (const auto& c : refused) {
    const Outcome r = font(QStringList{"decode", dir.filePath(c.args.front())} + c.args.mid(1));
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  }
  ASSERT_EQ(font({"picture", bmp, "--name", "rle", "--compress", "--out-dir", dir.path()}).code, 0);
  const Outcome r = font({"decode", dir.filePath("rle.pic"), "--compressed"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("--compressed is for a raw file (--format bin)")) << r.err.toStdString();
}

TEST_F(FontShaping, TurnsScalesAndDithersRoundTrip) {
  const DecodedPicture turned = scan("turned", {"--rotate", "90"}, 2);
  EXPECT_EQ(turned.width, 2);
  EXPECT_EQ(turned.pixels, (std::vector<quint16>{0xFFE0, 0xF800, 0x07FF, 0x07E0, 0xFFFF, 0x001F}));

  const DecodedPicture turned_rle = scan("turned_rle", {"--rotate", "270", "--compress", "--depth", "1"});
  EXPECT_EQ(turned_rle.width, 2);
  EXPECT_EQ(turned_rle.height, 3);
  EXPECT_EQ(turned_rle.pixels.front(), 0x001F);

  const DecodedPicture filled = scan("filled", {"--resize", "6x6", "--fill", "--compress"});
  EXPECT_EQ(filled.width, 6);
  EXPECT_EQ(filled.height, 6);
  const DecodedPicture fitted = scan("fitted", {"--resize", "6x6"}, 6);
  EXPECT_EQ(fitted.pixels.size(), 36u);
  EXPECT_EQ(fitted.pixels.front(), 0);  // the black bar above the picture

  const DecodedPicture dithered = scan("dithered", {"--resize", "40x30", "--dither", "--compress"});
  EXPECT_EQ(dithered.width, 40);
  EXPECT_LE(dithered.palette.size(), 254u);
  const DecodedPicture plain_dithered = scan("plain_dithered", {"--dither"}, 3);
  EXPECT_EQ(plain_dithered.pixels, kSix);  // colours RGB565 shows exactly stay as they are
}

TEST_F(FontShaping, OptionsThatDoNotGoTogetherAreRefused) {
  const struct {
    QStringList args;
    int code;
    const char* message;
  } cases[] = {
      {{"--fill"}, 2, "--fit and --fill go with --resize WxH"},
      {{"--resize", "4x4", "--size", "2x2"}, 2, "--size crops and --resize scales; give one of them"},
      {{"--swap-bytes", "--compress"}, 2, "--swap-bytes is for the plain array; a compressed one holds bytes"},
      {{"--resize", "0x5"}, 1, "--resize 0x5 is out of range: each side from 1 to 32767"},
      {{"--resize", "5"},
       2,
       "--resize takes WxH with a number on each side, for example 240x320; \"5\" is not of that form"},
      {{"--rotate", "45"}, 2, "--rotate: 45 not in {0,90,180,270}"},
      {{"--format", "png"}, 2, "--format: png not in {c,bin}"},
  };
  for (const auto& c : cases) {
    const Outcome r = font(QStringList{"picture", bmp, "--out-dir", dir.path()} + c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.err.toStdString(), std::string("font: ") + c.message + "\n");
  }
  ASSERT_EQ(font({"picture", bmp, "--name", "rle", "--compress", "--out-dir", dir.path()}).code, 0);
  const Outcome r = font({"decode", dir.filePath("rle.pic"), "--swap-bytes"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("--swap-bytes is for a plain array")) << r.err.toStdString();
}

TEST_F(FontShaping, GlyphLinesAtEachDepth) {
  for (const auto& [bpp, bytes] :
       std::vector<std::pair<const char*, int>>{{"1", 32}, {"2", 64}, {"4", 128}, {"8", 256}}) {
    const Outcome r = font({"glyphs", "--font", "DejaVu Sans", "--chars", "Ob", "--bpp", bpp});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 3) << bpp;
    EXPECT_EQ(lines[0].count("0x"), bytes) << bpp;
    EXPECT_TRUE(lines[1].startsWith("\"b\",0x")) << bpp;
  }
  const Outcome plain = font({"glyphs", "--font", "Unifont", "--chars", "液A"});
  EXPECT_EQ(font({"glyphs", "--font", "Unifont", "--chars", "液A", "--bpp", "1"}).out, plain.out);
  EXPECT_EQ(font({"glyphs", "--chars", "a", "--bpp", "3"}).code, 2);
}
