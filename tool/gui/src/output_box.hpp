#pragma once

#include <QPlainTextEdit>

namespace fontgui {

// The output box: the scan's glyph lines, one per row and never wrapped (a wrap inside a token
// reads as corrupt output), with a horizontal scroll bar when a line is wider than the box.
// Whatever leaves it (copy, cut, drag) carries the CR LF line ends the scan wrote. A drag out of
// it copies: the lines stay in the box wherever they are dropped.
class OutputBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit OutputBox(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QMimeData* createMimeDataFromSelection() const override;
  // A press on the selection with the left button: a move may start a drag of it.
  bool mayDragSelection_ = false;
  QPoint dragStart_;
};

}  // namespace fontgui
