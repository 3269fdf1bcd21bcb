#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "fontcore/picture_encoders.hpp"
#include "fontcore/pic_format.hpp"
#include "fontcore/pic_reader.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;

namespace {

QImage random_picture(int w, int h, int colours, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<QRgb> palette, pixels;
  for (int i = 0; i < colours; ++i) palette.push_back(QRgb(rng() & 0xF8FCF8));
  for (int i = 0; i < w * h; ++i)  // runs of random length, to exercise the run coding
    pixels.push_back(palette[(rng() % 4 == 0 ? rng() : i / 7) % std::size_t(colours)]);
  return picture(w, h, pixels);
}

std::vector<quint16> reduced(const PreviewImage& p) {
  std::vector<quint16> out;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) out.push_back(quint16(rgb565(p.point(x, y))));
  return out;
}

QByteArray encode(PreviewImage& p, bool compressed, int tolerance = 3) {
  RecordingHost host;
  QByteArray out;
  Palette palette;
  palette.reset(tolerance);
  CompressedStats stats;
  const Status s = compressed ? encode_compressed(p, palette, p.width(), p.height(), "pic", host, out, stats)
                              : encode_plain(p, p.width(), p.height(), "pic", host, out);
  EXPECT_TRUE(s);
  return out + "};";
}

}  // namespace

TEST(PicReader, RoundTripOfEveryEncoderOutput) {
  const struct {
    int w, h, colours;
  } cases[] = {
      {1, 1, 1}, {254, 1, 1}, {255, 2, 1}, {300, 3, 2}, {508, 2, 1}, {17, 5, 9}, {64, 40, 254}, {33, 7, 60},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    for (bool compressed : {false, true}) {
      PreviewImage p;
      ASSERT_TRUE(p.set_picture(random_picture(c.w, c.h, c.colours, seed++)));
      const QByteArray text = encode(p, compressed);  // compressed repaints the preview
      const DecodeResult r = decode_pic(text, c.w);
      ASSERT_TRUE(r.picture) << r.error.text().toStdString();
      EXPECT_EQ(r.picture->kind, compressed ? DecodedPicture::Kind::Compressed : DecodedPicture::Kind::Plain);
      EXPECT_EQ(r.picture->name, QByteArray("pic"));
      EXPECT_EQ(r.picture->width, c.w);
      EXPECT_EQ(r.picture->height, c.h);
      EXPECT_EQ(r.picture->pixels, reduced(p)) << c.w << "x" << c.h;
      const QImage image = r.picture->to_image();
      EXPECT_EQ(rgb565(platform_from_rgb(image.pixel(c.w - 1, c.h - 1))), r.picture->pixels.back());
    }
  }
}

TEST(PicReader, EmptyPicturesAndPlainWithoutWidth) {
  PreviewImage empty(0, 5);
  const DecodeResult r = decode_pic(encode(empty, true));
  ASSERT_TRUE(r.picture) << r.error.text().toStdString();
  EXPECT_EQ(r.picture->height, 5);
  EXPECT_TRUE(r.picture->pixels.empty());

  const DecodeResult row = decode_pic("const unsigned short a[]={0xF800,0x1F,\r\n0x0,};\r\n");
  ASSERT_TRUE(row.picture);
  EXPECT_EQ(row.picture->width, 3);
  EXPECT_EQ(row.picture->height, 1);
  EXPECT_EQ(row.picture->pixels, (std::vector<quint16>{0xF800, 0x1F, 0}));
  EXPECT_FALSE(decode_pic("const unsigned short a[]={0x1,0x2,0x3,};", 2).picture);
}

TEST(PicReader, FirstViolationWithLineAndColumn) {
  const QByteArray h = "const unsigned char p[]={0x0,0x3,0x0,0x1,0x2,\r\n0xF8,0x0,0x0,0x1F,\r\n";
  const struct {
    QByteArray text;
    qint64 line, column;
    const char* needle;
  } cases[] = {
      {"const int p[]={0x0,};", 1, 1, "const unsigned"},
      {"const unsigned char p={0x0,};", 1, 21, "[]={"},
      {h + "0x0,0x1,0x0,}", 3, 14, "\";\""},
      {h + "0x0,0x1,0x0,", 3, 13, "before the closing"},
      {h + "0x0,0x1,0x0,};x", 3, 15, "follows"},
      {h + "0x0,0x1,0x0};", 3, 12, "\",\""},
      {h + "0x0,0x1,0x,};", 3, 11, "digits"},
      {h + "0x0,0x100,0x0,};", 3, 5, "byte"},
      {h + "0x0,0x2,0x0,};", 3, 5, "index 2"},
      {h + "0xFF,0x0,0x1,0x1,};", 3, 10, "run length of 1"},
      {h + "0xFF,0x0,0xFF,};", 3, 10, "run length of 255"},
      {h + "0xFF,0x0,0x4,};", 3, 1, "crosses the end"},
      {h + "0x0,0x0,0x1,};", 3, 5, "equal neighbours"},
      {h + "0xFF,0x1,0x2,0x1,};", 3, 14, "equal neighbours"},
      {h + "0x0,0x1,};", 3, 9, "pixel data end"},
      {h + "0x0,0x1,0x0,0x1,};", 3, 13, "follow the last row"},
      {"const unsigned char p[]={0x0,0x1,0x0,0x1,0x0,\r\n0x0,};", 1, 42, "colour count is 0"},
      {"const unsigned char p[]={0x0,0x1,0x0,0x1,0xFF,\r\n};", 1, 42, "above 254"},
      {"const unsigned char p[]={0x0,0x1,0x0,};", 1, 38, "header needs 5"},
      {"const unsigned char p[]={0x0,0x1,0x0,0x1,0x2,\r\n0xF8,0x0,};", 2, 10, "colour table"},
      {"const unsigned short p[]={0x10000,};", 1, 27, "16 bits"},
  };
  for (const auto& c : cases) {
    const DecodeResult r = decode_pic(c.text);
    ASSERT_FALSE(r.picture) << c.text.toStdString();
    EXPECT_EQ(r.error.line, c.line) << c.text.toStdString() << " -> " << r.error.text().toStdString();
    EXPECT_EQ(r.error.column, c.column) << c.text.toStdString() << " -> " << r.error.text().toStdString();
    EXPECT_TRUE(r.error.message.contains(QLatin1String(c.needle)))
        << c.text.toStdString() << " -> " << r.error.text().toStdString();
  }
}

TEST(PicReader, AnyBytesGiveAVerdict) {
  PreviewImage p;
  ASSERT_TRUE(p.set_picture(random_picture(40, 6, 5, 99)));
  const QByteArray valid = encode(p, true);
  std::mt19937 rng(5);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    QByteArray text = valid;
    switch (i % 4) {
      case 0: text.truncate(qsizetype(rng() % std::size_t(text.size()))); break;
      case 1: text[qsizetype(rng() % std::size_t(text.size()))] = char(rng()); break;
      case 2: text.insert(qsizetype(rng() % std::size_t(text.size())), "0xFF,"); break;
      default:
        text.resize(qsizetype(rng() % 200));
        for (char& ch : text) ch = char(rng());
    }
    const DecodeResult r = decode_pic(text, int(rng() % 50));
    if (r.picture)
      ++accepted;
    else
      EXPECT_FALSE(r.error.message.isEmpty());
  }
  EXPECT_GT(accepted, 0);
}

TEST(PicReader, PictureLimitIsCheckedBeforeThePixels) {
  // Headers of huge pictures are refused at once, with nothing allocated for their pixels.
  for (const char* header : {"0xFF,0xFF,0xFF,0xFF,0x1,", "0x10,0x1,0x10,0x0,0x1,"}) {
    const DecodeResult r = decode_pic(QByteArray("const unsigned char p[]={") + header + "\r\n0x0,0x0,\r\n};");
    ASSERT_FALSE(r.picture) << header;
    EXPECT_EQ(r.error.column, 26) << r.error.text().toStdString();
    EXPECT_TRUE(r.error.message.contains(QLatin1String("4096 x 4096"))) << r.error.text().toStdString();
  }
  // The largest picture the tool writes is read: 4096 x 4096 in one colour.
  QByteArray full = "const unsigned char p[]={0x10,0x0,0x10,0x0,0x1,\r\n0x12,0x34,\r\n";
  QByteArray row;
  for (int i = 0; i < 16; ++i) row += "0xFF,0x0,0xFE,";
  row += "0xFF,0x0,0x20,";  // 16 x 254 + 32 = 4096
  for (int y = 0; y < 4096; ++y) full += row;
  const DecodeResult big = decode_pic(full + "};");
  ASSERT_TRUE(big.picture) << big.error.text().toStdString();
  EXPECT_EQ(qint64(big.picture->pixels.size()), pic::max_pixels);
  EXPECT_EQ(big.picture->pixels.back(), 0x1234);

  // A plain array may hold as many values, and one more is refused where it stands.
  QByteArray plain = "const unsigned short p[]={";
  plain.reserve(plain.size() + 4 * (pic::max_pixels + 1) + 2);
  for (qint64 i = 0; i < pic::max_pixels; ++i) plain += "0x0,";
  EXPECT_TRUE(decode_pic(plain + "};", 4096).picture);
  const DecodeResult over = decode_pic(plain + "0x0,};");
  ASSERT_FALSE(over.picture);
  EXPECT_EQ(over.error.column, 27 + 4 * pic::max_pixels);
  EXPECT_TRUE(over.error.message.contains(QLatin1String("4096 x 4096"))) << over.error.text().toStdString();
}

TEST(PicReader, OnlyRegularFilesAreRead) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("fifo.pic"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    const char* needle;
  } cases[] = {
      {fifo, "FIFO"},  // with no writer, opening it would wait for ever
      {QStringLiteral("/dev/zero"), "device"},
      {dir.path(), "folder"},
      {dir.filePath(QStringLiteral("none.pic")), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const DecodeResult r = decode_pic_file(c.path);
    ASSERT_FALSE(r.picture) << c.path.toStdString();
    EXPECT_TRUE(r.error.text().startsWith(QStringLiteral("cannot read %1: ").arg(c.path)))
        << r.error.text().toStdString();
    EXPECT_TRUE(r.error.message.contains(QLatin1String(c.needle))) << r.error.text().toStdString();
  }
  const QString large = dir.filePath(QStringLiteral("large.pic"));
  QFile f(large);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(2048, ' '));
  f.close();
  const DecodeResult r = decode_pic_file(large, std::nullopt, 1024);
  ASSERT_FALSE(r.picture);
  EXPECT_EQ(r.error.message, large + QStringLiteral(" is larger than 1 KiB"));
}

// The widths a window proposes for a plain array: no strips, the panel's width first.
TEST(PlainArrayWidths, NoStripsAndThePanelFirst) {
  const std::vector<int> panel = plain_array_widths(240 * 320);
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(panel.front(), 240);
  EXPECT_EQ(std::count(panel.begin(), panel.end(), 240), 1);
  EXPECT_TRUE(std::is_sorted(panel.begin() + 1, panel.end()));
  for (int w : panel) {
    EXPECT_EQ(76800 % w, 0) << w;
    EXPECT_LE(76800 / w, 4 * w) << w;
  }
  EXPECT_EQ(std::count(panel.begin(), panel.end(), 8), 0);    // 8 x 9600
  EXPECT_EQ(std::count(panel.begin(), panel.end(), 139), 0);  // no divisor
  EXPECT_EQ(panel[1], 150);                                   // 150 x 512 is the narrowest
  EXPECT_EQ(plain_array_widths(6), (std::vector<int>{2, 3, 6}));
  EXPECT_EQ(plain_array_widths(7), (std::vector<int>{7}));
  EXPECT_TRUE(plain_array_widths(0).empty());
}
