#include "rle_walk.h"

namespace rle {

namespace {
constexpr u8 kRunMark = 0xFF;
constexpr u32 kHeaderBytes = 5;
constexpr u32 kMaxPalette = 254;
constexpr u32 kMaxRun = 254;

u16 read_be16(const u8* p) {
  return static_cast<u16>((p[0] << 8) | p[1]);
}
}  // namespace

void draw(u16 x, u16 y, const u8* pic, u32 length, const Sink& sink) {
  if (length < kHeaderBytes) {
    return;
  }
  const u16 w = read_be16(pic);
  const u16 h = read_be16(pic + 2);
  const u32 colours = pic[4];
  const u8* palette = pic + kHeaderBytes;
  if (colours == 0 || colours > kMaxPalette || length - kHeaderBytes < 2 * colours || w == 0 || h == 0) {
    return;
  }
  u32 pos = kHeaderBytes + 2 * colours;

  sink.open(sink.context, x, y, w, h);
  for (u16 row = 0; row < h; ++row) {
    u32 filled = 0;
    while (filled < w) {
      if (pos >= length) {
        goto done;
      }
      u32 index = pic[pos];
      u32 count = 1;
      if (index == kRunMark) {
        if (length - pos < 3) {
          goto done;
        }
        index = pic[pos + 1];
        count = pic[pos + 2];
        if (count < 2 || count > kMaxRun) {
          goto done;
        }
        pos += 3;
      } else {
        pos += 1;
      }
      if (index >= colours || count > w - filled) {
        goto done;  // beyond the palette, or a run crossing the row's end
      }
      sink.run(sink.context, read_be16(palette + 2 * index), count);
      filled += count;
    }
  }
done:
  sink.close(sink.context);
}

}  // namespace rle
