// Raw files (font picture --format bin) read back by the rules of the C arrays, faults at their
// byte offsets.
#include <gtest/gtest.h>

#include <random>

#include "fontcore/picture_encoders.hpp"
#include "fontcore/pic_reader.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;

namespace {

QByteArray encode(PreviewImage& p, bool compressed) {
  RecordingHost host;
  QByteArray out;
  Palette palette;
  palette.reset(0);
  CompressedStats stats;
  const Status s = compressed ? encode_compressed(p, palette, p.width(), p.height(), "pic", host, out, stats)
                              : encode_plain(p, p.width(), p.height(), "pic", host, out);
  EXPECT_TRUE(s);
  return out + "};";
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

}  // namespace

TEST(RawReader, RoundTripOfEveryEncoderOutput) {
  const struct { int w, h, colours; } cases[] = {{1, 1, 1}, {255, 2, 1}, {300, 3, 2}, {17, 5, 9}, {64, 40, 254}};
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    std::vector<QRgb> palette, pixels;
    for (int i = 0; i < c.colours; ++i) palette.push_back(QRgb(rng() & 0xF8FCF8));
    for (int i = 0; i < c.w * c.h; ++i) pixels.push_back(palette[(rng() % 4 == 0 ? rng() : i / 7) % palette.size()]);
    PreviewImage p;
    ASSERT_TRUE(p.set_picture(picture(c.w, c.h, pixels)));
    for (bool compressed : {false, true}) {
      const QByteArray text = encode(p, compressed);
      const DecodeResult from_text = decode_pic(text, c.w);
      ASSERT_TRUE(from_text.picture);
      const DecodeResult from_raw = decode_raw(raw_bytes(text, !compressed), compressed, c.w);
      ASSERT_TRUE(from_raw.picture) << from_raw.error.text().toStdString();
      const DecodedPicture& a = *from_text.picture;
      const DecodedPicture& b = *from_raw.picture;
      EXPECT_EQ(b.kind, a.kind);
      EXPECT_EQ(b.width, c.w);
      EXPECT_EQ(b.height, c.h);
      EXPECT_EQ(b.palette, a.palette);
      EXPECT_EQ(b.pixels, a.pixels) << c.w << "x" << c.h << (compressed ? " compressed" : " plain");
    }
  }
}

TEST(RawReader, PlainValuesAreLowByteFirstInRowsOfTheWidth) {
  const QByteArray raw = bytes({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF});
  const DecodeResult two = decode_raw(raw, false, 2);
  ASSERT_TRUE(two.picture);
  EXPECT_EQ(two.picture->pixels, (std::vector<quint16>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
  EXPECT_EQ(two.picture->height, 2);
  const DecodeResult row = decode_raw(raw, false);
  ASSERT_TRUE(row.picture);
  EXPECT_EQ(row.picture->width, 4);
  EXPECT_EQ(row.picture->height, 1);
  const DecodeResult empty = decode_raw(QByteArray(), false, 240);
  ASSERT_TRUE(empty.picture);
  EXPECT_EQ(empty.picture->width, 0);
}

TEST(RawReader, FirstFaultAtItsByteOffset) {
  const struct {
    QByteArray raw;
    bool compressed;
    std::optional<int> width;
    const char* text;
  } cases[] = {
      {bytes({1, 2, 3}), false, std::nullopt,
       "byte 2: a plain raw file holds two bytes a pixel, and this one has 3 bytes; if it was written with "
       "--compress, give --compressed"},
      {bytes({1, 2, 3, 4, 5, 6}), false, 2, "byte 6: 3 values do not fill rows of 2 pixels"},
      {bytes({0, 2, 0}), true, std::nullopt,
       "byte 3: the header needs 5 bytes (width, height, colour count); the array has 3"},
      {bytes({0, 2, 0, 1, 1, 0xF8, 0x00}), true, std::nullopt,
       "byte 7: the pixel data end at row 0, column 0; 2 x 1 pixels are needed"},
      {bytes({0, 2, 0, 1, 1, 0xF8, 0x00, 0, 1}), true, std::nullopt,
       "byte 8: the index 1 has no entry in the colour table of 1"},
      {bytes({0, 2, 0, 1, 1, 0xF8, 0x00, 0, 0}), true, std::nullopt,
       "byte 8: equal neighbours of index 0 in row 0 are not written as one run"},
      {bytes({0, 2, 0, 1, 1, 0xF8, 0x00, 0xFF, 0, 2, 0}), true, std::nullopt,
       "byte 10: data follow the last row of the 2 x 1 picture"},
      {bytes({0x10, 0x01, 0x10, 0x01, 1}), true, std::nullopt,
       "byte 0: a picture of 4097 x 4097: 16785409 pixels are more than the 16777216 (4096 x 4096) the tool "
       "writes and reads"},
  };
  for (const auto& c : cases) {
    const DecodeResult r = decode_raw(c.raw, c.compressed, c.width);
    ASSERT_FALSE(r.picture) << c.text;
    EXPECT_EQ(r.error.text().toStdString(), c.text);
  }
}
