// Both encoders against the reader: a picture made from the input, encoded plainly and
// compressed, must read back as exactly the pixels the encoders saw, with the figures the
// encoder reported.
//
// Input: width (2 bytes), height, tolerance (a signed byte), then RGB565 pixels (2 bytes each);
// when the input runs out the last colour repeats, which makes the long runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fontcore/host.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/pic_reader.hpp"
#include "fontcore/picture_encoders.hpp"
#include "fontcore/preview_image.hpp"
#include "fuzz_check.hpp"

namespace {

std::vector<quint16> reduced(const fontcore::PreviewImage& p) {
  std::vector<quint16> out;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) out.push_back(quint16(fontcore::rgb565(p.point(x, y))));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = 1 + (data[0] | (data[1] << 8)) % 600;
  const int height = 1 + data[2] % 8;
  const int tolerance = int(std::int8_t(data[3])) % 8;
  QImage image(width, height, QImage::Format_RGB32);
  std::size_t at = 4;
  quint16 colour = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (at + 1 < size) {
        colour = quint16(data[at] | (data[at + 1] << 8));
        at += 2;
      }
      // Widened with arbitrary low bits, which the reduction drops.
      image.setPixel(
          x, y,
          qRgb(((colour >> 11) << 3) | (x & 7), (((colour >> 5) & 0x3F) << 2) | (y & 3), ((colour & 0x1F) << 3) | 5));
    }

  fontcore::Host host;
  fontcore::PreviewImage preview;
  FUZZ_CHECK(preview.set_picture(image).ok());
  const std::vector<quint16> original = reduced(preview);

  QByteArray plain;
  FUZZ_CHECK(fontcore::encode_plain(preview, width, height, "p", host, plain).ok());
  plain += "};";
  const fontcore::DecodeResult p = fontcore::decode_pic(plain, width);
  FUZZ_CHECK(p.picture && p.picture->pixels == original);

  fontcore::Palette palette;
  palette.reset(tolerance);
  fontcore::CompressedStats stats;
  QByteArray packed;
  FUZZ_CHECK(fontcore::encode_compressed(preview, palette, width, height, "p", host, packed, stats).ok());
  packed += "};";
  const fontcore::DecodeResult c = fontcore::decode_pic(packed);
  FUZZ_CHECK(c.picture);
  FUZZ_CHECK(c.picture->width == width && c.picture->height == height);
  FUZZ_CHECK(int(c.picture->palette.size()) == stats.palette_size);
  FUZZ_CHECK(packed.count(',') == 5 + 2 * stats.palette_size + stats.data_bytes);
  // The encoder repainted the preview in palette colours; without an overflow and with a
  // tolerance that matches anything, that is what the reader must give back.
  if (!stats.overflowed && tolerance > 0) FUZZ_CHECK(c.picture->pixels == reduced(preview));
  return 0;
}
