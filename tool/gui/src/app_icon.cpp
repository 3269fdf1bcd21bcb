#include "app_icon.hpp"

#include <QPainter>
#include <QPixmap>

namespace fontgui {

namespace {

// An 8 x 8 dot-matrix "D", one row per byte, most significant bit leftmost.
constexpr unsigned char glyph[8] = {0x00, 0x7C, 0x42, 0x42, 0x42, 0x42, 0x7C, 0x00};

QPixmap drawIcon(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal frame = side / 16.0;
  painter.setPen(QPen(QColor(120, 120, 120), frame));
  painter.setBrush(QColor(16, 24, 16));
  painter.drawRoundedRect(QRectF(frame / 2, frame / 2, side - frame, side - frame), side / 8.0, side / 8.0);

  const qreal cell = (side - 4 * frame) / 8.0;
  const qreal dot = cell * 0.8;
  painter.setPen(Qt::NoPen);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const bool ink = glyph[row] & (0x80 >> col);
      painter.setBrush(ink ? QColor(0, 255, 0) : QColor(0, 70, 0));
      painter.drawEllipse(
          QRectF(2 * frame + col * cell + (cell - dot) / 2, 2 * frame + row * cell + (cell - dot) / 2, dot, dot));
    }
  }
  return pixmap;
}

}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(drawIcon(side));
  return icon;
}

}  // namespace fontgui
