#include "fontcore/rushpic.hpp"

#include <QFontMetrics>
#include <QPainter>

#include "fontcore/settings.hpp"
#include "snap.hpp"
#include "text_preview.hpp"

namespace fontcore {

namespace {

Status refuse_negative(double width, double height) {
  return Status::failure(QStringLiteral("the cell size %1 x %2 is below 0; the preview cannot "
                                        "take it")
                             .arg(width)
                             .arg(height),
                         QStringLiteral("点数 %1 x %2 小于 0，预览无法使用。").arg(width).arg(height));
}

}  // namespace

namespace detail {

void draw_run(PreviewImage& preview, const QString& run, const Controls& controls) {
  const qint64 x_offset = snap(read_whole(controls.x_offset_text()));
  const qint64 y_offset = snap(read_whole(controls.y_offset_text()));
  QImage& image = preview.image_for_writing();
  if (image.isNull()) return;
  const QFont font = make_font(controls.font());
  QPainter painter(&image);
  painter.setPen(QColor::fromRgb(ink_rgb));
  painter.setFont(font);
  const QFontMetrics metrics(font, &image);
  const qint64 ascent = metrics.ascent();
  const qint64 margin = 8 * qint64(metrics.height()) + 64;
  const qint64 width = image.width();
  const qint64 y = y_offset;
  const bool row_visible = y < image.height() + margin && y > -margin;
  QString character(1, QChar());
  for (qsizetype i = 1; i <= run.size(); ++i) {
    const double cell_width = read_number(controls.cell_width_text());
    const qint64 line_x = snap(double(i) * cell_width);
    if (line_x >= 0 && line_x < width)
      painter.fillRect(QRect(int(line_x), 0, 1, image.height()), QColor::fromRgb(separator_rgb));
    const qint64 x = snap(double(i - 1) * cell_width) + x_offset;
    if (!row_visible || x > width + margin || x < -margin) continue;
    character[0] = run[i - 1];
    painter.drawText(QPointF(double(x), double(y + ascent)), character);
  }
}

namespace {

/// Reads the run and the cell size and checks that the preview can take them.
Status prepare_text(const Controls& controls, TextRun& out) {
  out.run = controls.run();
  const double cell_width = read_number(controls.cell_width_text());
  const double cell_height = read_number(controls.cell_height_text());
  if (cell_width < 0 || cell_height < 0) return refuse_negative(cell_width, cell_height);
  out.width = snap(double(out.run.size()) * cell_width);
  out.height = snap(cell_height);
  if (out.width > PreviewImage::max_side || out.height > PreviewImage::max_side ||
      out.width * out.height > PreviewImage::max_pixels)
    return Status::failure(
        QStringLiteral("a preview of %1 x %2 pixels is too large; use a "
                       "shorter run or a smaller cell")
            .arg(out.width)
            .arg(out.height),
        QStringLiteral("预览 %1 x %2 像素太大；请缩短字符串或减小点数。").arg(out.width).arg(out.height));
  return Status::success();
}

}  // namespace

Status begin_text_redraw(PreviewImage& preview, const Controls& controls, TextRun& out) {
  if (Status s = prepare_text(controls, out); !s) return s;
  preview.clear();
  return preview.resize(out.width, out.height);
}

}  // namespace detail

Status rushpic(PreviewImage& preview, const Controls& controls, Host& host) {
  if (!controls.text_mode()) {
    const double width = read_number(controls.cell_width_text());
    const double height = read_number(controls.cell_height_text());
    if (width < 0 || height < 0) return refuse_negative(width, height);
    return preview.resize(snap(width), snap(height));
  }

  detail::TextRun text;
  if (Status s = detail::begin_text_redraw(preview, controls, text); !s) return s;

  host.yield();
  if (host.cancelled()) return Status::cancel();

  detail::draw_run(preview, text.run, controls);
  return Status::success();
}

}  // namespace fontcore
