#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include "fontcore/png_chunks.hpp"
#include "fontcore/preview_image.hpp"

using namespace fontcore;

namespace {

/// A 4 x 3 picture of twelve colours.
QImage plain_picture() {
  QImage image(4, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgb(40 * x + 10, 70 * y + 5, 200 - 30 * x - 20 * y));
  return image;
}

/// The same, written by Qt with a text chunk and a colour profile.
QImage source_picture() {
  QImage image = plain_picture();
  image.setText(QStringLiteral("Comment"), QStringLiteral("twelve colours"));
  image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  return image;
}

std::vector<QRgb> pixels_of(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  return pixels;
}

QByteArray png_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

std::uint32_t word_at(const QByteArray& b, qsizetype at) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

/// The chunk types in order, for a well-formed file.
std::vector<std::string> chunk_types(const QByteArray& b) {
  std::vector<std::string> types;
  for (qsizetype at = 8; at + 8 <= b.size(); at += 12 + qsizetype(word_at(b, at)))
    types.emplace_back(b.constData() + at + 4, 4);
  return types;
}

/// Where the chunk of this type starts (its length field), or -1.
qsizetype chunk_at(const QByteArray& b, const char* type) {
  for (qsizetype at = 8; at + 8 <= b.size(); at += 12 + qsizetype(word_at(b, at)))
    if (b.mid(at + 4, 4) == type) return at;
  return -1;
}

/// A chunk header claiming `length` bytes with only a few following.
QByteArray claiming(std::uint32_t length, const char* type) {
  QByteArray c;
  for (int shift = 24; shift >= 0; shift -= 8) c.append(char(length >> shift));
  return c + type + "date:create";
}

/// The decoded file's pixels; none when it does not decode.
std::vector<QRgb> decoded(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  return pixels_of(reader.read());
}

const std::vector<std::string> kept = {"IHDR", "pHYs", "IDAT", "IEND"};

}  // namespace

TEST(PngChunks, LeavesOutTextAndProfileAndKeepsEveryPixel) {
  const QImage image = source_picture();
  const QByteArray original = png_of(image);
  ASSERT_NE(chunk_at(original, "tEXt"), -1);
  ASSERT_NE(chunk_at(original, "iCCP"), -1);
  QByteArray stripped = original;
  strip_png_chunks(stripped);
  std::vector<std::string> expected;
  for (const std::string& t : chunk_types(original))
    if (t != "tEXt" && t != "zTXt" && t != "iTXt" && t != "iCCP") expected.push_back(t);
  EXPECT_EQ(chunk_types(stripped), expected);
  EXPECT_EQ(decoded(stripped), pixels_of(image));
}

TEST(PngChunks, ChunksClaimingMoreThanTheFileHolds) {
  const QImage plain = plain_picture();
  const QByteArray file = png_of(plain);
  ASSERT_EQ(chunk_types(file), kept);
  const qsizetype idat = chunk_at(file, "IDAT");
  const qsizetype iend = chunk_at(file, "IEND");
  const QByteArray head = file.left(idat);
  const QByteArray pixels = file.mid(idat, iend - idat);
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<std::string> types;  // empty: the bytes stay as they are
    bool has_pixels;
  };
  const std::vector<Case> cases = {
      {"a text chunk of 2 GB after the pixels (a fuzzer's find)", head + pixels + claiming(0x7a000025u, "tEXt"), kept,
       true},
      {"a text chunk of 2 GB before the pixels",
       head + claiming(0x7a000025u, "tEXt") + pixels,
       {"IHDR", "pHYs", "IEND"},
       false},
      {"a length beyond the format's 2^31 - 1", head + pixels + claiming(0x80000005u, "bKGD"), kept, true},
      {"an unknown chunk cut short", head + pixels + claiming(100, "quIt"), kept, true},
      {"image data cut short", head + pixels.left(pixels.size() - 6), {}, false},
      {"not a PNG at all", QByteArray("GIF89a\x7a\x00\x00\x25tEXt", 14), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes = c.bytes;
    strip_png_chunks(bytes);
    if (c.types.empty()) {
      EXPECT_EQ(bytes, c.bytes);
      continue;
    }
    EXPECT_EQ(chunk_types(bytes), c.types);
    EXPECT_LE(bytes.size(), c.bytes.size());
    if (c.has_pixels) {
      EXPECT_EQ(decoded(bytes), pixels_of(plain));
    } else {
      EXPECT_TRUE(decoded(bytes).empty());
    }
  }
}

TEST(PngChunks, PreviewTakesThePixelsOfAFileWithAnOversizedChunk) {
  const QImage plain = plain_picture();
  const QByteArray file = png_of(plain);
  const qsizetype iend = chunk_at(file, "IEND");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("claims.png"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(file.left(iend) + claiming(0x7a000025u, "tEXt"));
  out.close();
  PreviewImage preview(1, 1);
  preview.set_auto_size(true);
  ASSERT_TRUE(preview.load_picture(path).ok());
  ASSERT_EQ(preview.width(), 4);
  ASSERT_EQ(preview.height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(preview.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
}
