#include "preview_view.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace fontgui {

namespace {

// The grid between magnified pixels: dark enough to leave black background black to the eye,
// light enough to show on it.
const QColor gridColour(72, 72, 72);

// One notch of a mouse wheel, in eighths of a degree.
constexpr int wheelNotch = 120;

QAction* zoomAction(QWidget* owner, const char* name, const QString& text, QList<QKeySequence> keys) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromUtf8(name));
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  owner->addAction(action);
  return action;
}

}  // namespace

PreviewView::PreviewView(const QImage* image, QWidget* parent) : QWidget(parent), image_(image) {
  zoomIn_ = zoomAction(this, "zoomIn", QStringLiteral("放大 Zoom in"),
                       {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoomOut_ = zoomAction(this, "zoomOut", QStringLiteral("缩小 Zoom out"), {QKeySequence::ZoomOut});
  zoomReset_ =
      zoomAction(this, "zoomReset", QStringLiteral("实际大小 Actual size (1:1)"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
  connect(zoomIn_, &QAction::triggered, this, &PreviewView::zoomInStep);
  connect(zoomOut_, &QAction::triggered, this, &PreviewView::zoomOutStep);
  connect(zoomReset_, &QAction::triggered, this, &PreviewView::zoomToActualSize);
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("zoomMenu"));
  menu_->addActions(zoomActions());
  refresh();
}

void PreviewView::refresh() {
  const QSize shown = image_->size() * zoom_;
  if (size() != shown) setFixedSize(shown);
  zoomIn_->setEnabled(zoom_ < maxZoom);
  zoomOut_->setEnabled(zoom_ > minZoom);
  zoomReset_->setEnabled(zoom_ != 1);
  update();
}

void PreviewView::setZoom(int factor, QPoint anchor) {
  factor = std::clamp(factor, minZoom, maxZoom);
  if (factor == zoom_) return;
  const QPoint before = anchor;
  const QPoint after(anchor.x() * factor / zoom_, anchor.y() * factor / zoom_);
  zoom_ = factor;
  refresh();
  Q_EMIT zoomed(zoom_, before, after);
}

QList<QAction*> PreviewView::zoomActions() const {
  return {zoomIn_, zoomOut_, zoomReset_};
}

void PreviewView::zoomInStep() {
  setZoom(zoom_ + 1);
}

void PreviewView::zoomOutStep() {
  setZoom(zoom_ - 1);
}

void PreviewView::zoomToActualSize() {
  setZoom(1);
}

void PreviewView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.fillRect(dirty, palette().window());
  if (zoom_ == 1) {
    painter.drawImage(dirty.topLeft(), *image_, dirty);
    return;
  }
  // The image pixels that the dirty area touches, each drawn as a zoom x zoom square.
  const QRect pixels =
      QRect(QPoint(dirty.left() / zoom_, dirty.top() / zoom_), QPoint(dirty.right() / zoom_, dirty.bottom() / zoom_))
          .intersected(image_->rect());
  if (pixels.isEmpty()) return;
  const QRect target(pixels.topLeft() * zoom_, pixels.size() * zoom_);
  painter.drawImage(target, *image_, pixels);
  if (zoom_ < gridZoom) return;
  painter.setPen(gridColour);
  for (int x = pixels.left(); x <= pixels.right(); ++x)
    painter.drawLine(x * zoom_, target.top(), x * zoom_, target.bottom());
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    painter.drawLine(target.left(), y * zoom_, target.right(), y * zoom_);
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  Q_EMIT pressed(event->button(), event->modifiers(), at.x() / zoom_, at.y() / zoom_);
}

// Ctrl + wheel zooms about the pointer, one step a notch; the plain wheel scrolls as ever.
void PreviewView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  event->accept();
  wheelAngle_ += event->angleDelta().y();
  const int steps = wheelAngle_ / wheelNotch;
  wheelAngle_ -= steps * wheelNotch;
  if (steps != 0) setZoom(zoom_ + steps, event->position().toPoint());
}

// The menu opens without blocking: a right press has already picked the pixel's colour.
void PreviewView::contextMenuEvent(QContextMenuEvent* event) {
  menu_->popup(event->globalPos());
}

}  // namespace fontgui
