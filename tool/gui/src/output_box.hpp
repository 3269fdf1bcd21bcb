#pragma once

#include <QPlainTextEdit>

namespace fontgui {

// The output box: the scan's glyph lines, one per row and never wrapped (a wrap inside a token
// reads as corrupt output), with a horizontal scroll bar when a line is wider than the box.
// Whatever leaves it (copy, cut, drag) carries the CR LF line ends the scan wrote.
class OutputBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit OutputBox(QWidget* parent);

 private:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace fontgui
