#include "scan_progress_bar.hpp"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace fontgui {

ScanProgressBar::ScanProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

void ScanProgressBar::paintEvent(QPaintEvent* event) {
  if (minimum() != maximum()) {
    QProgressBar::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  option.minimum = 0;
  option.maximum = 1;
  option.progress = 0;
  painter.drawControl(QStyle::CE_ProgressBar, option);
}

}  // namespace fontgui
