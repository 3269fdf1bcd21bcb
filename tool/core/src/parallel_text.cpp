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

/// Ink of a stretch of characters, rendered one at a time into a scratch strip.
struct Chunk {
  qsizetype first = 0;
  qsizetype last = 0;              // one past
  std::vector<quint32> pixels;     // y * width + x of every ink pixel, per character
  std::vector<QRgb> values;        // anti-aliased drawing: the colour of each of those pixels
  std::vector<std::size_t> begin;  // offset into pixels of each character, plus the end
};

struct Job {
  const QString* run;
  FontChoice font;
  double cell_width;
  qint64 x_offset;
  qint64 y_offset;
  qint64 width;
  int height;
  std::atomic<bool>* failed;
};

void render_chunk(const Job& job, Chunk& chunk) {
  const QFont font = make_font(job.font);
  // A strip reaching `pad` pixels either side of the character's origin, as tall as the
  // preview, at 96 dpi like the preview.
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(3780);
  probe.setDotsPerMeterY(3780);
  const QFontMetrics metrics(font, &probe);
  const int pad = 4 * metrics.height() + 16;
  const int strip_w = 2 * pad + 1;
  QImage strip(strip_w, job.height, QImage::Format_RGB32);
  strip.setDotsPerMeterX(3780);
  strip.setDotsPerMeterY(3780);
  QPainter painter(&strip);
  painter.setPen(QColor::fromRgb(ink_rgb));
  painter.setFont(font);
  const qint64 ascent = metrics.ascent();
  const qint64 margin = 8 * qint64(metrics.height()) + 64;
  const bool row_visible = job.y_offset < job.height + margin && job.y_offset > -margin;
  const bool smooth = job.font.bits > 1;
  QString character(1, QChar());

  for (qsizetype c = chunk.first; c < chunk.last; ++c) {
    chunk.begin.push_back(chunk.pixels.size());
    if (job.failed->load(std::memory_order_relaxed)) return;
    const qint64 x = snap(double(c) * job.cell_width) + job.x_offset;
    if (!row_visible || x > job.width + margin || x < -margin) continue;
    character[0] = (*job.run)[c];
    const QRect box = metrics.boundingRect(character[0]);
    if (box.left() < -pad + 2 || box.right() > pad - 2) {
      job.failed->store(true);
      return;
    }
    painter.fillRect(strip.rect(), QColor::fromRgb(background_rgb));
    painter.drawText(QPointF(pad, double(job.y_offset + ascent)), character);
    for (int y = 0; y < job.height; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
      for (int sx = 0; sx < strip_w; ++sx) {
        const QRgb v = row[sx];
        if (v == background_rgb) continue;
        // Grey or colour (anti-aliased ink is a shade of green), or cut off.
        const bool ink = smooth ? (qRed(v) == 0 && qBlue(v) == 0) : v == ink_rgb;
        if (!ink || sx == 0 || sx == strip_w - 1) {
          job.failed->store(true);
          return;
        }
        const qint64 gx = x - pad + sx;
        if (gx >= 0 && gx < job.width) {
          chunk.pixels.push_back(quint32(qint64(y) * job.width + gx));
          if (smooth) chunk.values.push_back(v);
        }
      }
    }
  }
  chunk.begin.push_back(chunk.pixels.size());
}

/// Shaded ink lands on black or on the red of a separator line drawn before it, where the
/// painter's blend gives exactly (255 - g, g, 0). Where two characters' shades meet, the blend's
/// rounding differs between the painter's code paths, so such a run is left to the drawing one
/// by one (false).
bool shades_apart(const std::vector<Chunk>& chunks, const std::vector<qint64>& line_op, qint64 width, qint64 height) {
  std::vector<bool> taken(std::size_t(width * height), false);
  for (const Chunk& chunk : chunks)
    for (qsizetype c = chunk.first; c < chunk.last; ++c) {
      const std::size_t k = std::size_t(c - chunk.first);
      for (std::size_t i = chunk.begin[k]; i < chunk.begin[k + 1]; ++i) {
        const quint32 p = chunk.pixels[i];
        if (2 * qint64(c) + 1 < line_op[std::size_t(p % width)]) continue;  // a later line covers it
        if (taken[p]) return false;
        taken[p] = true;
      }
    }
  return true;
}

}  // namespace

bool draw_run_parallel(PreviewImage& preview, const QString& run, const Controls& controls, int threads) {
  QImage& image = preview.image_for_writing();
  if (image.isNull() || run.isEmpty()) return true;
  const qsizetype n = run.size();
  // Beyond four threads the font engine's start-up and memory outweigh the gain.
  if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  threads = int(std::clamp<qsizetype>(n / 128, 1, std::min(threads, 32)));
  if (threads < 2) return false;  // not worth it: draw one by one

  std::atomic<bool> failed{false};
  const Job job{&run,
                controls.font(),
                read_number(controls.cell_width_text()),
                snap(read_whole(controls.x_offset_text())),
                snap(read_whole(controls.y_offset_text())),
                image.width(),
                image.height(),
                &failed};
  std::vector<Chunk> chunks(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    chunks[std::size_t(t)].first = n * t / threads;
    chunks[std::size_t(t)].last = n * (t + 1) / threads;
  }
  {
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
      workers.emplace_back(render_chunk, std::cref(job), std::ref(chunks[std::size_t(t)]));
    render_chunk(job, chunks[0]);
    for (std::thread& w : workers) w.join();
  }
  if (failed) return false;

  // Merge in drawing order: line c + 1 (op 2c) comes before character c (op 2c + 1), so ink
  // of character c survives on a separator column only when no later line covers it.
  const qint64 width = image.width();
  std::vector<qint64> line_op(std::size_t(width), -1);
  for (qsizetype c = 0; c < n; ++c) {
    const qint64 x = snap(double(c + 1) * job.cell_width);
    if (x >= 0 && x < width) line_op[std::size_t(x)] = 2 * qint64(c);
  }
  const bool smooth = job.font.bits > 1;
  if (smooth && !shades_apart(chunks, line_op, width, image.height())) return false;
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (qint64 x = 0; x < width; ++x)
      if (line_op[std::size_t(x)] >= 0) row[x] = separator_rgb;
  }
  QRgb* bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / 4;
  for (const Chunk& chunk : chunks) {
    for (qsizetype c = chunk.first; c < chunk.last; ++c) {
      const std::size_t k = std::size_t(c - chunk.first);
      for (std::size_t i = chunk.begin[k]; i < chunk.begin[k + 1]; ++i) {
        const qint64 p = chunk.pixels[i];
        const qint64 x = p % width;
        if (2 * qint64(c) + 1 < line_op[std::size_t(x)]) continue;  // a later separator line covers it
        QRgb& pixel = bits[(p / width) * stride + x];
        if (!smooth) {
          pixel = ink_rgb;
        } else {
          const int g = qGreen(chunk.values[i]);
          pixel = line_op[std::size_t(x)] >= 0 ? qRgb(255 - g, g, 0) : chunk.values[i];  // over red or black
        }
      }
    }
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
