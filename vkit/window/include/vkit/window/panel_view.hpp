// The panel's glass at an integer zoom, pixels kept square and sharp.
#pragma once

#include <QImage>
#include <QWidget>

namespace vkit::window {

class PanelView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 240, kHeight = 320;
  explicit PanelView(int zoom, QWidget* parent = nullptr);
  void show_image(const QImage& image);
  const QImage& image() const { return image_; }
  int zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int zoom_;
  QImage image_;
};

}  // namespace vkit::window
