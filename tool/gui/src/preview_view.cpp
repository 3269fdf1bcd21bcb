#include "preview_view.hpp"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace fontgui {

PreviewView::PreviewView(const QImage* image, QWidget* parent) : QWidget(parent), image_(image) {
  refresh();
}

void PreviewView::refresh() {
  if (size() != image_->size()) setFixedSize(image_->size());
  update();
}

void PreviewView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.fillRect(dirty, palette().window());
  painter.drawImage(dirty.topLeft(), *image_, dirty);
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  Q_EMIT pressed(event->button(), event->modifiers(), at.x(), at.y());
}

}  // namespace fontgui
