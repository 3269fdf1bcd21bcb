#include "fontcore/picture_shaping.hpp"

#include <QPainter>
#include <QTransform>

#include "fontcore/pic_format.hpp"

namespace fontcore {

QImage rotated(const QImage& picture, int degrees) {
  if (degrees % 360 == 0) return picture;
  return picture.transformed(QTransform().rotate(degrees));
}

QImage resized(const QImage& picture, QSize size, bool fill) {
  if (picture.isNull() || size.isEmpty()) return QImage();
  const QImage source = picture.convertToFormat(QImage::Format_RGB32);
  const QImage scaled =
      source.scaled(size, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (fill) {
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
  }
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
  return canvas;
}

Status shape_picture(QImage& picture, const PictureShaping& shaping, bool compressed) {
  if (shaping.rotate % 90 != 0)
    return Status::failure(QStringLiteral("a picture turns by 90, 180 or 270 degrees, not %1").arg(shaping.rotate));
  if (shaping.resize.isValid()) {
    const QSize s = shaping.resize;
    if (s.width() < 1 || s.height() < 1 || s.width() > pic::max_side || s.height() > pic::max_side ||
        qint64(s.width()) * s.height() > pic::max_pixels)
      return Status::failure(QStringLiteral("cannot scale to %1 x %2: a side runs from 1 to %3 and the picture "
                                            "holds at most %4 pixels (4096 x 4096)")
                                 .arg(s.width())
                                 .arg(s.height())
                                 .arg(pic::max_side)
                                 .arg(pic::max_pixels));
  }
  QImage out = rotated(picture, shaping.rotate);
  if (shaping.resize.isValid()) out = resized(out, shaping.resize, shaping.fill);
  if (shaping.dither) out = compressed ? dithered_table(out, shaping.table_colours) : dithered_565(out);
  if (out.isNull() && !picture.isNull())
    return Status::failure(QStringLiteral("not enough memory to turn, scale or dither the picture"));
  picture = out;
  return Status::success();
}

}  // namespace fontcore
