#include "vkit/window/panel_view.hpp"

#include <QPainter>

namespace vkit::window {

PanelView::PanelView(int zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
  setFixedSize(kWidth * zoom_, kHeight * zoom_);
  image_ = QImage(kWidth, kHeight, QImage::Format_RGB888);
  image_.fill(Qt::black);  // the backlight is off until the firmware switches it on
}

void PanelView::show_image(const QImage& image) {
  image_ = image;
  update();
}

void PanelView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(rect(), image_);
}

}  // namespace vkit::window
