#include "fontcore/picture_encoders.hpp"

#include "hex_writer.hpp"
#include "pixel_rows.hpp"

#include <utility>
#include <vector>

namespace fontcore {

namespace {

/// Makes room for `more` bytes at the end of `out`, growing geometrically.
char* grow(QByteArray& out, qsizetype more) {
  const qsizetype need = out.size() + more;
  if (need > out.capacity()) out.reserve(std::max(need, out.capacity() * 2));
  const qsizetype start = out.size();
  out.resize(need);
  return out.data() + start;
}

void finish(QByteArray& out, const char* begin, const char* end, qsizetype more) {
  out.resize(out.size() - more + (end - begin));
}

void append_element(QByteArray& out, unsigned value) {
  char buffer[16];
  const char* end = hex::element(buffer, value);
  out.append(buffer, end - buffer);
}

/// The picture's reduced colours, each once, in the order the first pass meets them: all that
/// decides which colours a palette takes (a colour met again finds what it found the first time).
class FirstSeen {
 public:
  void add(const Channels& c) {
    const std::size_t value = std::size_t(rgb565(c));
    if (seen_[value]) return;
    seen_[value] = true;
    order.push_back(c);
  }
  std::vector<Channels> order;

 private:
  std::vector<bool> seen_ = std::vector<bool>(65536, false);
};

/// The smallest depth (tolerance) at which the colours fit the table, and the entries they take.
/// At 64 every colour matches the first, so the search always ends.
std::pair<int, int> smallest_fitting_depth(const std::vector<Channels>& colours) {
  Palette trial;
  for (int depth = 1;; ++depth) {
    trial.reset(depth);
    for (const Channels& c : colours) {
      trial.addcolor(c.red, c.green, c.blue);
      if (trial.overflowed()) break;
    }
    if (!trial.overflowed()) return {depth, trial.colorcount()};
  }
}

/// First pass: every pixel through addcolor and repainted with curcolor.
Status build_palette(PreviewImage& preview, Palette& palette, int width, int height, Host& host, CompressedStats& stats,
                     FirstSeen& colours) {
  for (int y = 0; y < height; ++y) {
    const bool inside = y < preview.height() && preview.width() > 0;
    QRgb* row = inside ? reinterpret_cast<QRgb*>(preview.image_for_writing().scanLine(y)) : nullptr;
    const int readable = inside ? preview.width() : 0;
    for (int x = 0; x < width; ++x) {
      const Channels c = x < readable ? reduce(platform_from_rgb(row[x])) : Channels{};
      colours.add(c);
      palette.addcolor(c.red, c.green, c.blue);
      if (x < readable) row[x] = rgb_from_platform(palette.curcolor());
    }
    if (palette.overflowed() && !stats.overflowed) {
      stats.overflowed = true;
      host.set_depth_overflow(true);
    }
    host.preview_changed();
    host.set_progress_value(y);
    host.yield();
    if (host.cancelled()) return Status::cancel();
  }
  return Status::success();
}

/// Second pass: indices found again from the repainted preview, run-length coded per row. After
/// an overflow each pixel is repainted with the entry it is written as, so that the preview shows
/// the picture as the file holds it (the colours that found no room as the first entry's).
Status write_tokens(PreviewImage& preview, const Palette& palette, int width, int height, Host& host, QByteArray& out,
                    CompressedStats& stats) {
  for (int y = 0; y < height; ++y) {
    // A row needs at most 7 characters per pixel (runs of 2 as "0xFF,0xKK,0x2,").
    const qsizetype more = qsizetype(width) * 7 + 16;
    char* begin = grow(out, more);
    char* p = begin;
    int readable = 0;
    const QRgb* row = preview_row(preview, y, readable);
    QRgb* repaint =
        stats.overflowed && readable > 0 ? reinterpret_cast<QRgb*>(preview.image_for_writing().scanLine(y)) : nullptr;
    if (repaint) row = repaint;
    int pending = -1;
    int repeat = 0;
    const auto run = [&](int index, int length) {
      p = hex::element(p, pic::run_marker);
      p = hex::element(p, unsigned(index));
      p = hex::element(p, unsigned(length));
      stats.data_bytes += 3;
    };
    const auto single = [&](int index) {
      p = hex::element(p, unsigned(index));
      stats.data_bytes += 1;
    };
    for (int x = 0; x < width; ++x) {
      const Channels c = x < readable ? reduce(platform_from_rgb(row[x])) : Channels{};
      const int k = palette.findcolor(c.red, c.green, c.blue);
      if (repaint && x < readable && k < palette.colorcount())
        repaint[x] = rgb_from_platform(platform_from_channels(palette.colortable(k)));
      if (pending < 0) {
        pending = k;
      } else if (k == pending) {
        if (++repeat + 1 >= pic::max_run) {  // the longest run is full
          run(pending, repeat + 1);
          repeat = 0;
          pending = -1;
        }
      } else {
        if (repeat != 0) {
          run(pending, repeat + 1);
          repeat = 0;
        } else {
          single(pending);
        }
        pending = k;
      }
    }
    if (repeat != 0)
      run(pending, repeat + 1);
    else if (pending >= 0)
      single(pending);
    finish(out, begin, p, more);
    if (repaint) host.preview_changed();
    host.set_progress_value(y);
    host.yield();
    if (host.cancelled()) return Status::cancel();
  }
  return Status::success();
}

}  // namespace

Status encode_compressed(PreviewImage& preview, Palette& palette, int width, int height, QByteArrayView name,
                         Host& host, QByteArray& out, CompressedStats& stats) {
  stats = CompressedStats{};
  out += "const unsigned char ";
  out += name;
  out += "[]={";
  append_element(out, unsigned(width / 256));
  append_element(out, unsigned(width % 256));
  append_element(out, unsigned(height / 256));
  append_element(out, unsigned(height % 256));

  FirstSeen colours;
  if (Status s = build_palette(preview, palette, width, height, host, stats, colours); !s) return s;

  stats.palette_size = palette.colorcount();
  append_element(out, unsigned(stats.palette_size));
  out += "\r\n";
  for (int i = 0; i < stats.palette_size; ++i) {
    append_element(out, unsigned(palette.color565(i) / 256));
    append_element(out, unsigned(palette.color565(i) % 256));
  }
  out += "\r\n";

  if (palette.overflowed()) {
    const auto [depth, fitting] = smallest_fitting_depth(colours.order);
    stats.fitting_depth = depth;
    stats.fitting_colors = fitting;
    host.warn(overflow_warning(), overflow_warning_english(palette.tolerance(), depth, fitting));
    if (host.cancelled()) return Status::cancel();
  }
  return write_tokens(preview, palette, width, height, host, out, stats);
}

}  // namespace fontcore
