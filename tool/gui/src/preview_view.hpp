#pragma once

#include <QWidget>

class QAction;
class QImage;
class QMenu;

namespace fontgui {

// Shows the preview image from its top-left corner, magnified by a whole factor (1:1 at start)
// with a pixel grid from factor 4 up, and reports mouse presses in image pixels. It never
// copies the image: it paints from the one the engine keeps, so what the scans read is always
// the 1:1 image, whatever the zoom.
//
// Zoom: Ctrl + wheel over the preview, Ctrl + '+' / '-' / '0' in the window, or the preview's
// context menu.
class PreviewView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minZoom = 1;
  static constexpr int maxZoom = 16;
  static constexpr int gridZoom = 4;  // the first factor that draws the grid

  PreviewView(const QImage* image, QWidget* parent);

  // Takes the image's current size (times the zoom) and repaints.
  void refresh();

  int zoom() const { return zoom_; }
  // Sets the factor, clamped to minZoom..maxZoom. `anchor` is a point of this widget that
  // should stay over the same image pixel (the pointer for a wheel zoom).
  void setZoom(int factor, QPoint anchor = {});

  // The zoom actions (in, out, 1:1), for the context menu and the window's shortcuts.
  QList<QAction*> zoomActions() const;

 Q_SIGNALS:
  void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  // The factor changed; `before` and `after` are the anchor's place in this widget at the old
  // and the new factor, so that a scroll area can keep it in view.
  void zoomed(int factor, QPoint before, QPoint after);

 private:
  const QImage* image_;
  int zoom_ = 1;
  int wheelAngle_ = 0;  // wheel turn not yet spent on a step
  QAction* zoomIn_;
  QAction* zoomOut_;
  QAction* zoomReset_;
  QMenu* menu_;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void zoomInStep();
  void zoomOutStep();
  void zoomToActualSize();
};

}  // namespace fontgui
