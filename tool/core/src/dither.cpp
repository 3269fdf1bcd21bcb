// Error diffusion towards the colours an output can hold, and the colour table it aims at.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fontcore/picture_shaping.hpp"

namespace fontcore {

namespace {

/// An RGB565 colour as the reader shows it, 8 bits a channel.
struct Wide {
  int r, g, b;
};

Wide widen(int c565) {
  return {widen5(c565 >> 11), widen6((c565 >> 5) & 0x3F), widen5(c565 & 0x1F)};
}

/// The stored pixel whose RGB565 reduction (low bits dropped) is `c565`.
QRgb stored(int c565) {
  return qRgb((c565 >> 11) << 3, ((c565 >> 5) & 0x3F) << 2, (c565 & 0x1F) << 3);
}

/// The channel value of `bits` bits whose widened value lies nearest `v`.
int nearest_level(float v, int bits) {
  const int top = (1 << bits) - 1;
  const auto wide = [bits](int l) { return bits == 5 ? widen5(l) : widen6(l); };
  int level = std::clamp(int(std::lround(v * float(top) / 255.0f)), 0, top);
  for (int l : {level - 1, level + 1})
    if (l >= 0 && l <= top && std::abs(float(wide(l)) - v) < std::abs(float(wide(level)) - v)) level = l;
  return level;
}

/// How much of the error a pixel leaves goes on: each channel's clamped to +-most, times
/// `carried`, then 7/16, 3/16, 5/16 and 1/16 of that to the neighbours.
struct Carry {
  float most;
  float carried;
};
/// RGB565 reaches every colour within 4 of any wanted one: all of the error goes on.
constexpr Carry kWholeError{255.0f, 1.0f};
/// Towards a table, carrying all of the error unclamped piles it up where the table's colours
/// cannot follow (a dark corner outside its reach) and shows as coloured noise. Clamped to 8 and
/// carried at 5/8, photographs at 254 colours keep as close to the original (PSNR) as with the
/// nearest colours alone while bands still break up.
constexpr Carry kTableError{8.0f, 0.625f};

/// Floyd-Steinberg over the picture with serpentine rows; `pick` maps a wanted colour (channels
/// clamped to 0..255) to an RGB565 colour, whose widened value carries the error on.
template <typename Pick>
QImage diffuse(const QImage& source, Carry carry, Pick pick) {
  QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const int w = picture.width();
  const int h = picture.height();
  if (w == 0 || h == 0) return picture;
  // Errors of this row and the next, three channels a pixel, one pixel of margin each side.
  std::vector<float> here(std::size_t(w + 2) * 3, 0.0f), next(here.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    std::fill(next.begin(), next.end(), 0.0f);
    for (int i = 0; i < w; ++i) {
      const int x = forward ? i : w - 1 - i;
      float* e = &here[std::size_t(x + 1) * 3];
      const float want[3] = {std::clamp(float(qRed(row[x])) + e[0], 0.0f, 255.0f),
                             std::clamp(float(qGreen(row[x])) + e[1], 0.0f, 255.0f),
                             std::clamp(float(qBlue(row[x])) + e[2], 0.0f, 255.0f)};
      const int c565 = pick(want);
      const Wide got = widen(c565);
      float err[3] = {want[0] - float(got.r), want[1] - float(got.g), want[2] - float(got.b)};
      for (float& e : err) e = std::clamp(e, -carry.most, carry.most) * carry.carried;
      row[x] = stored(c565);
      for (int k = 0; k < 3; ++k) {
        here[std::size_t(x + 1 + step) * 3 + std::size_t(k)] += err[k] * (7.0f / 16);
        next[std::size_t(x + 1 - step) * 3 + std::size_t(k)] += err[k] * (3.0f / 16);
        next[std::size_t(x + 1) * 3 + std::size_t(k)] += err[k] * (5.0f / 16);
        next[std::size_t(x + 1 + step) * 3 + std::size_t(k)] += err[k] * (1.0f / 16);
      }
    }
    std::swap(here, next);
  }
  return picture;
}

int squared(const Wide& a, float r, float g, float b) {
  const float dr = float(a.r) - r, dg = float(a.g) - g, db = float(a.b) - b;
  return int(dr * dr + dg * dg + db * db);
}

/// A box of the median cut: a stretch of `colours` (RGB565 values present in the picture).
struct Box {
  std::size_t first, last;  // [first, last)
  std::uint64_t pixels;
  int axis;       // the channel it is cut across
  double spread;  // the squared distances of its pixels from their mean, summed
};

Box measure(const std::vector<int>& colours, const std::vector<std::uint32_t>& count, std::size_t first,
            std::size_t last) {
  std::uint64_t pixels = 0;
  for (std::size_t i = first; i < last; ++i) pixels += count[std::size_t(colours[i])];
  double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
  for (std::size_t i = first; i < last; ++i) {
    const Wide c = widen(colours[i]);
    const double n = count[std::size_t(colours[i])];
    const double v[3] = {double(c.r), double(c.g), double(c.b)};
    for (int k = 0; k < 3; ++k) {
      sum[k] += v[k] * n;
      sq[k] += v[k] * v[k] * n;
    }
  }
  int axis = 0;  // the channel of most variance
  double var[3];
  for (int k = 0; k < 3; ++k) var[k] = sq[k] - sum[k] * sum[k] / double(pixels);
  for (int k = 1; k < 3; ++k)
    if (var[k] > var[axis]) axis = k;
  return {first, last, pixels, axis, var[0] + var[1] + var[2]};
}

int channel(int c565, int axis) {
  const Wide c = widen(c565);
  return axis == 0 ? c.r : axis == 1 ? c.g : c.b;
}

/// The nearest table entry to a widened colour.
int nearest_entry(const std::vector<Wide>& table, float r, float g, float b) {
  int best = 0, best_d = squared(table[0], r, g, b);
  for (std::size_t i = 1; i < table.size(); ++i) {
    const int d = squared(table[i], r, g, b);
    if (d < best_d) {
      best_d = d;
      best = int(i);
    }
  }
  return best;
}

int to565(float r, float g, float b) {
  return (nearest_level(r, 5) << 11) | (nearest_level(g, 6) << 5) | nearest_level(b, 5);
}

/// At most `size` colours for the picture: median cut over the RGB565 colours it holds (the
/// box of the largest spread cut across its channel of most variance at the weighted median),
/// each box's mean, then three rounds of moving each entry to the mean of the colours nearest
/// it.
std::vector<int> choose_table(const QImage& picture, int size) {
  std::vector<std::uint32_t> count(65536, 0);
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      ++count[std::size_t(to565(float(qRed(row[x])), float(qGreen(row[x])), float(qBlue(row[x]))))];
  }
  std::vector<int> colours;
  for (int c = 0; c < 65536; ++c)
    if (count[std::size_t(c)] != 0) colours.push_back(c);
  if (colours.empty()) return {0};
  std::vector<Box> boxes{measure(colours, count, 0, colours.size())};
  while (int(boxes.size()) < size) {
    auto widest = boxes.end();
    double best = 0;
    for (auto b = boxes.begin(); b != boxes.end(); ++b) {
      const double score = b->spread;
      if (b->last - b->first > 1 && score > best) {
        best = score;
        widest = b;
      }
    }
    if (widest == boxes.end()) break;  // every box holds one colour
    const Box box = *widest;
    std::sort(colours.begin() + std::ptrdiff_t(box.first), colours.begin() + std::ptrdiff_t(box.last),
              [axis = box.axis](int a, int b) { return channel(a, axis) < channel(b, axis); });
    std::uint64_t half = 0;
    std::size_t cut = box.first + 1;
    for (std::size_t i = box.first; i + 1 < box.last; ++i) {
      half += count[std::size_t(colours[i])];
      cut = i + 1;
      if (2 * half >= box.pixels) break;
    }
    *widest = measure(colours, count, box.first, cut);
    boxes.push_back(measure(colours, count, cut, box.last));
  }
  // Each box's mean colour, then refined.
  std::vector<Wide> table;
  for (const Box& b : boxes) {
    double sum[3] = {0, 0, 0};
    for (std::size_t i = b.first; i < b.last; ++i) {
      const Wide c = widen(colours[i]);
      const double n = count[std::size_t(colours[i])];
      sum[0] += c.r * n;
      sum[1] += c.g * n;
      sum[2] += c.b * n;
    }
    table.push_back(widen(
        to565(float(sum[0] / double(b.pixels)), float(sum[1] / double(b.pixels)), float(sum[2] / double(b.pixels)))));
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<std::array<double, 4>> sums(table.size(), {0, 0, 0, 0});
    for (const int c : colours) {
      const Wide w = widen(c);
      auto& s = sums[std::size_t(nearest_entry(table, float(w.r), float(w.g), float(w.b)))];
      const double n = count[std::size_t(c)];
      s[0] += w.r * n;
      s[1] += w.g * n;
      s[2] += w.b * n;
      s[3] += n;
    }
    for (std::size_t i = 0; i < table.size(); ++i)
      if (sums[i][3] > 0)
        table[i] = widen(
            to565(float(sums[i][0] / sums[i][3]), float(sums[i][1] / sums[i][3]), float(sums[i][2] / sums[i][3])));
  }
  std::vector<int> entries;
  for (const Wide& w : table) entries.push_back(to565(float(w.r), float(w.g), float(w.b)));
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace

QImage dithered_565(const QImage& picture) {
  return diffuse(picture, kWholeError, [](const float* want) { return to565(want[0], want[1], want[2]); });
}

QImage dithered_table(const QImage& source, int colours) {
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  // Box means that round to the same RGB565 colour leave the table short: cut more boxes.
  const int size = std::max(colours, 1);
  std::vector<int> entries = choose_table(picture, size);
  for (int tries = 0; tries < 3 && int(entries.size()) < size; ++tries) {
    std::vector<int> more = choose_table(picture, 2 * size - int(entries.size()));
    if (int(more.size()) > size || more.size() <= entries.size()) break;
    entries = std::move(more);
  }
  std::vector<Wide> table;
  for (const int e : entries) table.push_back(widen(e));
  // Nearest entries found once per colour of 6 bits a channel (at the middle of its cell).
  std::vector<std::int16_t> found(std::size_t(1) << 18, -1);
  return diffuse(picture, kTableError, [&](const float* want) {
    const int key = (int(want[0]) >> 2) << 12 | (int(want[1]) >> 2) << 6 | (int(want[2]) >> 2);
    std::int16_t& k = found[std::size_t(key)];
    if (k < 0)
      k = std::int16_t(nearest_entry(table, float((key >> 12) * 4) + 1.5f, float(((key >> 6) & 63) * 4) + 1.5f,
                                     float((key & 63) * 4) + 1.5f));
    return entries[std::size_t(k)];
  });
}

}  // namespace fontcore
