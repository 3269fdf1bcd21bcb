#include <gtest/gtest.h>

#include "fontcore/picture_encoders.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;

namespace {

const QRgb red = 0xFF0000, blue = 0x0000FF, white = 0xFFFFFF;

std::string plain(const QImage& image) {
  PreviewImage p;
  EXPECT_TRUE(p.set_picture(image));
  RecordingHost host;
  QByteArray out;
  EXPECT_TRUE(encode_plain(p, p.width(), p.height(), "pic001", host, out));
  return (out + "};").toStdString();
}

struct Compressed {
  std::string text;
  CompressedStats stats;
  RecordingHost host;
  PreviewImage preview;
};

Compressed compressed(const QImage& image, int tolerance = 3) {
  Compressed c;
  EXPECT_TRUE(c.preview.set_picture(image));
  Palette palette;
  palette.reset(tolerance);
  QByteArray out;
  EXPECT_TRUE(
      encode_compressed(c.preview, palette, c.preview.width(), c.preview.height(), "pic001", c.host, out, c.stats));
  c.text = (out + "};").toStdString();
  return c;
}

QImage filled(int w, int h, QRgb rgb) {
  return picture(w, h, std::vector<QRgb>(std::size_t(w * h), rgb));
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace

TEST(PlainEncoder, WorkedExamplesAndLineBreaks) {
  const struct {
    QImage image;
    std::string text;
  } cases[] = {
      {picture(3, 1, {red, white, 0x080408}), "const unsigned short pic001[]={0xF800,0xFFFF,0x821,};"},
      {picture(3, 2, {red, red, red, red, blue, blue}),
       "const unsigned short pic001[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};"},
      {filled(1, 1, 0x00FF00), "const unsigned short pic001[]={0x7E0,};"},
      {filled(4, 4, 0), "const unsigned short pic001[]={" + repeat("0x0,", 16) + "\r\n};"},
      {filled(17, 1, 0x808080), "const unsigned short pic001[]={" + repeat("0x8410,", 16) + "\r\n0x8410,};"},
      {filled(10, 2, 0x070307),
       "const unsigned short pic001[]={" + repeat("0x0,", 16) + "\r\n" + repeat("0x0,", 4) + "};"},
      {filled(2, 1, 0xF8FCF8), "const unsigned short pic001[]={0xFFFF,0xFFFF,};"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(c.image), c.text);
}

TEST(PlainEncoder, ProgressPerRowAndAnEmptyPicture) {
  PreviewImage p(3, 4);
  RecordingHost host;
  QByteArray out;
  ASSERT_TRUE(encode_plain(p, 3, 4, "x", host, out));
  EXPECT_EQ(host.values, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(host.yields, 4);
  out.clear();
  ASSERT_TRUE(encode_plain(PreviewImage(0, 0), 0, 0, "x", host, out));
  EXPECT_EQ(out.toStdString(), "const unsigned short x[]={");
}

TEST(CompressedEncoder, WorkedExamples) {
  const std::string head = "const unsigned char pic001[]={";
  const struct {
    QImage image;
    std::string text;
    qint64 data_bytes;
  } cases[] = {
      {picture(3, 2, {red, red, red, red, blue, blue}),
       head + "0x0,0x3,0x0,0x2,0x2,\r\n0xF8,0x0,0x0,0x1F,\r\n0xFF,0x0,0x3,0x0,0xFF,0x1,0x2,};", 7},
      {filled(300, 1, red), head + "0x1,0x2C,0x0,0x1,0x1,\r\n0xF8,0x0,\r\n0xFF,0x0,0xFE,0xFF,0x0,0x2E,};", 6},
      {filled(254, 1, red), head + "0x0,0xFE,0x0,0x1,0x1,\r\n0xF8,0x0,\r\n0xFF,0x0,0xFE,};", 3},
      {filled(255, 1, red), head + "0x0,0xFF,0x0,0x1,0x1,\r\n0xF8,0x0,\r\n0xFF,0x0,0xFE,0x0,};", 4},
      {filled(508, 1, red), head + "0x1,0xFC,0x0,0x1,0x1,\r\n0xF8,0x0,\r\n0xFF,0x0,0xFE,0xFF,0x0,0xFE,};", 6},
      {picture(3, 1, {0xF80000, 0xE80000, 0xE00000}),
       head + "0x0,0x3,0x0,0x1,0x2,\r\n0xF8,0x0,0xE0,0x0,\r\n0xFF,0x0,0x2,0x1,};", 4},
      {filled(2, 2, blue), head + "0x0,0x2,0x0,0x2,0x1,\r\n0x0,0x1F,\r\n0xFF,0x0,0x2,0xFF,0x0,0x2,};", 6},
      {picture(3, 1, {red, blue, blue}), head + "0x0,0x3,0x0,0x1,0x2,\r\n0xF8,0x0,0x0,0x1F,\r\n0x0,0xFF,0x1,0x2,};", 4},
      {filled(1, 1, white), head + "0x0,0x1,0x0,0x1,0x1,\r\n0xFF,0xFF,\r\n0x0,};", 1},
  };
  for (const auto& c : cases) {
    const Compressed got = compressed(c.image);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.stats.data_bytes, c.data_bytes);
    EXPECT_TRUE(got.host.warnings.empty());
  }
}

TEST(CompressedEncoder, RepaintsThePreviewInTableColours) {
  const Compressed got = compressed(picture(3, 1, {0xF80000, 0xE80000, 0xE00000}));
  EXPECT_EQ(got.preview.point(1, 0), platform_from_rgb(qRgb(248, 0, 0)));
  EXPECT_EQ(got.preview.point(2, 0), platform_from_rgb(qRgb(224, 0, 0)));
  EXPECT_EQ(got.host.values, (std::vector<int>{0, 0}));  // one row, two passes
  EXPECT_EQ(got.host.yields, 2);
}

TEST(CompressedEncoder, ToleranceZeroWritesEveryPixelAsIndexZero) {
  const Compressed got = compressed(picture(3, 1, {red, blue, white}), 0);
  EXPECT_EQ(got.text,
            "const unsigned char pic001[]={0x0,0x3,0x0,0x1,0x3,\r\n"
            "0xF8,0x0,0x0,0x1F,0xFF,0xFF,\r\n0xFF,0x0,0x3,};");
}

TEST(CompressedEncoder, OverflowWarnsOnceAndWritesLostColoursAsIndexZero) {
  std::vector<QRgb> pixels;
  for (int i = 0; i < 300; ++i) pixels.push_back(QRgb(((i % 32) << 19) | ((i / 32) << 10)));
  const Compressed got = compressed(picture(300, 1, pixels), 1);
  EXPECT_TRUE(got.stats.overflowed);
  EXPECT_EQ(got.stats.palette_size, 254);
  ASSERT_EQ(got.host.warnings.size(), 1u);
  EXPECT_EQ(got.host.warnings[0], QStringLiteral("颜色有丢失，建议减少颜色深度！"));
  EXPECT_EQ(got.host.depth_log, std::vector<bool>{true});
  // 254 singles 0..253, then 46 lost colours as index 0: a single 0 ... as one run of 46.
  EXPECT_NE(got.text.find("0xFD,0xFF,0x0,0x2E,};"), std::string::npos);
}

TEST(CompressedEncoder, CancelDuringTheFirstPassStops) {
  PreviewImage p;
  ASSERT_TRUE(p.set_picture(filled(4, 4, red)));
  Palette palette;
  palette.reset(3);
  RecordingHost host;
  host.cancel = true;
  QByteArray out;
  CompressedStats stats;
  EXPECT_TRUE(encode_compressed(p, palette, 4, 4, "x", host, out, stats).cancelled());
  EXPECT_EQ(host.yields, 1);
}
