#pragma once

#include <QProgressBar>

namespace fontgui {

// A progress bar that takes any range, 0 to 0 included: an empty range shows an empty bar
// rather than the busy animation.
class ScanProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ScanProgressBar(QWidget* parent);

 private:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace fontgui
