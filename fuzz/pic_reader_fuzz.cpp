// The .pic reader and the raw file reader on any bytes: a verdict for every input, never a crash, and a picture that
// keeps the format's limits whenever one is accepted.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fontcore/pic_format.hpp"
#include "fontcore/pic_reader.hpp"
#include "fuzz_check.hpp"

namespace {

void check(const fontcore::DecodeResult& r) {
  if (!r.picture) {
    FUZZ_CHECK(!r.error.message.isEmpty());
    return;
  }
  const fontcore::DecodedPicture& p = *r.picture;
  FUZZ_CHECK(p.width >= 0 && p.height >= 0);
  FUZZ_CHECK(qint64(p.pixels.size()) <= fontcore::pic::max_pixels);
  if (p.kind == fontcore::DecodedPicture::Kind::Compressed) {
    FUZZ_CHECK(qint64(p.pixels.size()) == qint64(p.width) * p.height);
    FUZZ_CHECK(int(p.palette.size()) <= fontcore::pic::max_colors);
    for (quint16 c : p.pixels) FUZZ_CHECK(std::find(p.palette.begin(), p.palette.end(), c) != p.palette.end());
  }
  const QImage image = p.to_image();
  FUZZ_CHECK(image.isNull() == p.pixels.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  check(fontcore::decode_pic(text));
  check(fontcore::decode_pic(text, int(size % 17) + 1));
  check(fontcore::decode_raw(text, true));
  check(fontcore::decode_raw(text, false, int(size % 5) + 1));
  return 0;
}
