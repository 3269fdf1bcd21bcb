#pragma once

#include <QWidget>

class QImage;

namespace fontgui {

// Shows the preview image at 1:1 from its top-left corner and reports mouse presses in image
// pixels. It never copies the image: it paints from the one the engine keeps.
class PreviewView : public QWidget {
  Q_OBJECT
 public:
  PreviewView(const QImage* image, QWidget* parent);

  // Takes the image's current size and repaints.
  void refresh();

 Q_SIGNALS:
  void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

 private:
  const QImage* image_;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace fontgui
