#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <QFontMetrics>
#include <QPainter>

#include "fontcore/rushpic.hpp"
#include "fontcore/settings.hpp"
#include "snap.hpp"
#include "text_preview.hpp"

namespace fontcore {

namespace detail {

namespace {

/// The run's drawing steps: for each character c, the separator line c + 1, then c itself.
struct Steps {
  const QString* run;
  FontChoice font;
  double cell_width;
  qint64 x_offset;
  qint64 y_offset;
  qint64 width;   // of the preview
  int height;     // of the preview
  qint64 pad;     // no character's ink reaches further than this from its origin
  qint64 margin;  // a character whose origin lies further outside the preview is not drawn

  qint64 origin(qsizetype c) const { return snap(double(c) * cell_width) + x_offset; }
  qint64 line(qsizetype c) const { return snap(double(c + 1) * cell_width); }
  /// The columns that the steps of character c can touch, from `first_column` to `last_column`.
  qint64 first_column(qsizetype c) const { return std::min(origin(c) - pad, line(c)); }
  qint64 last_column(qsizetype c) const { return std::max(origin(c) + pad, line(c)); }
  /// Character c is drawn at all (draw_run passes over it otherwise).
  bool drawn(qsizetype c) const {
    const qint64 x = origin(c);
    return y_offset < height + margin && y_offset > -margin && x <= width + margin && x >= -margin;
  }
  /// The character's bounding box keeps two pixels within the pad either side of its origin.
  bool within_pad(const QFontMetrics& metrics, QChar character) const {
    const QRect box = metrics.boundingRect(character);
    return box.left() >= -pad + 2 && box.right() <= pad - 2;
  }
};

/// The preview's pixels, taken once before the threads share them.
struct Pixels {
  uchar* bits;
  qsizetype bytes_per_line;
  int dots_per_meter_x;
  int dots_per_meter_y;
};

/// A painter on the preview's columns [left, left + count), sharing its pixels: what it draws
/// there is what a painter on the whole preview draws there, clipped to them.
class ColumnPainter {
 public:
  ColumnPainter(const Pixels& pixels, const Steps& steps, qint64 left, qint64 count)
      : view_(pixels.bits + left * 4, int(count), steps.height, pixels.bytes_per_line, QImage::Format_RGB32),
        steps_(steps),
        left_(left),
        font_(make_font(steps.font)),
        metrics_(font_, &at_dpi(view_, pixels)),
        ascent_(metrics_.ascent()) {
    painter_.begin(&view_);
    painter_.setPen(QColor::fromRgb(ink_rgb));
    painter_.setFont(font_);
  }

  void clear() { painter_.fillRect(view_.rect(), QColor::fromRgb(background_rgb)); }

  /// The steps of characters first .. last - 1, in order, as draw_run takes them. False (and
  /// `failed` set) when a character drawn, or passed over here, is not within the pad: then
  /// the columns the parts were given do not hold all of its ink.
  bool draw(qsizetype first, qsizetype last, std::atomic<bool>& failed) {
    const qint64 right = left_ + view_.width();
    QString character(1, QChar());
    for (qsizetype c = first; c < last; ++c) {
      if (failed.load(std::memory_order_relaxed)) return false;
      const qint64 line_x = steps_.line(c);
      if (line_x >= left_ && line_x < right && line_x < steps_.width)
        painter_.fillRect(QRect(int(line_x - left_), 0, 1, view_.height()), QColor::fromRgb(separator_rgb));
      if (!steps_.drawn(c)) continue;
      character[0] = (*steps_.run)[c];
      const qint64 x = steps_.origin(c);
      if (x + steps_.pad >= left_ && x - steps_.pad < right)
        painter_.drawText(QPointF(double(x - left_), double(steps_.y_offset + ascent_)), character);
      // Checked after drawing, when the glyph is loaded already.
      if (!steps_.within_pad(metrics_, character[0])) {
        failed.store(true);
        return false;
      }
    }
    return true;
  }

 private:
  static QImage& at_dpi(QImage& image, const Pixels& pixels) {
    image.setDotsPerMeterX(pixels.dots_per_meter_x);
    image.setDotsPerMeterY(pixels.dots_per_meter_y);
    return image;
  }

  QImage view_;
  const Steps& steps_;
  qint64 left_;
  QFont font_;
  QFontMetrics metrics_;
  qint64 ascent_;
  QPainter painter_;
};

/// Columns [first, last] that the steps of characters from two parts of the run may touch.
struct Seam {
  qint64 first;
  qint64 last;
};

}  // namespace

bool draw_run_parallel(PreviewImage& preview, const QString& run, const Controls& controls, int threads) {
  QImage& image = preview.image_for_writing();
  if (image.isNull() || run.isEmpty()) return true;
  const qsizetype n = run.size();
  // Beyond four threads the font engine's start-up and memory outweigh the gain.
  if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  threads = int(std::clamp<qsizetype>(n / 128, 1, std::min(threads, 32)));
  if (threads < 2) return false;  // not worth it: draw one by one

  const QFont font = make_font(controls.font());
  const QFontMetrics metrics(font, &image);
  Steps steps{&run,
              controls.font(),
              read_number(controls.cell_width_text()),
              snap(read_whole(controls.x_offset_text())),
              snap(read_whole(controls.y_offset_text())),
              image.width(),
              image.height(),
              4 * qint64(metrics.height()) + 16,
              8 * qint64(metrics.height()) + 64};

  // Each part of the run is drawn on its own columns, from its first cell's left edge on, by
  // its own thread; where the steps of two parts may meet, the columns are drawn again
  // afterwards, every step touching them in the run's order.
  std::vector<qsizetype> first(std::size_t(threads) + 1);
  std::vector<qint64> left(std::size_t(threads) + 1);
  for (int t = 0; t <= threads; ++t) {
    first[std::size_t(t)] = n * t / threads;
    left[std::size_t(t)] =
        t == 0         ? 0
        : t == threads ? steps.width
                       : std::clamp<qint64>(snap(double(first[std::size_t(t)]) * steps.cell_width), 0, steps.width);
  }
  std::vector<Seam> seams;
  for (int t = 1; t < threads; ++t) {
    const qsizetype before = first[std::size_t(t)] - 1, after = first[std::size_t(t)];
    Seam seam{std::min(steps.first_column(after), left[std::size_t(t)]),
              std::max(steps.last_column(before), left[std::size_t(t)] - 1)};
    seam.first = std::max<qint64>(seam.first, 0);
    seam.last = std::min(seam.last, steps.width - 1);
    if (seam.first > seam.last) continue;
    if (!seams.empty() && seam.first <= seams.back().last + 1)
      seams.back().last = std::max(seams.back().last, seam.last);
    else
      seams.push_back(seam);
  }

  const Pixels pixels{image.bits(), image.bytesPerLine(), image.dotsPerMeterX(), image.dotsPerMeterY()};
  std::atomic<bool> failed{false};
  const auto part = [&](int t) {
    const qsizetype from = first[std::size_t(t)], to = first[std::size_t(t) + 1];
    const qint64 count = left[std::size_t(t) + 1] - left[std::size_t(t)];
    if (count <= 0) {  // no columns of its own: only checked
      QImage probe(1, 1, QImage::Format_RGB32);
      probe.setDotsPerMeterX(pixels.dots_per_meter_x);
      probe.setDotsPerMeterY(pixels.dots_per_meter_y);
      const QFontMetrics at_dpi(make_font(steps.font), &probe);
      for (qsizetype c = from; c < to && !failed; ++c)
        if (steps.drawn(c) && !steps.within_pad(at_dpi, (*steps.run)[c])) failed.store(true);
      return;
    }
    ColumnPainter painter(pixels, steps, left[std::size_t(t)], count);
    painter.draw(from, to, failed);
  };
  {
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(part, t);
    part(0);
    for (std::thread& w : workers) w.join();
  }
  for (const Seam& seam : seams) {
    if (failed) break;
    qsizetype from = 0, to = n;
    while (from < n && steps.last_column(from) < seam.first) ++from;
    while (to > from && steps.first_column(to - 1) > seam.last) --to;
    ColumnPainter painter(pixels, steps, seam.first, seam.last - seam.first + 1);
    painter.clear();
    if (!painter.draw(from, to, failed)) break;
  }
  if (failed) {
    preview.clear();
    return false;
  }
  return true;
}

}  // namespace detail

Status rushpic_batch(PreviewImage& preview, const Controls& controls, int threads) {
  if (!controls.text_mode()) {
    Host none;
    return rushpic(preview, controls, none);
  }
  detail::TextRun text;
  if (Status s = detail::begin_text_redraw(preview, controls, text); !s) return s;
  // A refused parallel drawing leaves the freshly cleared preview as it was.
  if (!detail::draw_run_parallel(preview, text.run, controls, threads)) detail::draw_run(preview, text.run, controls);
  return Status::success();
}

}  // namespace fontcore
