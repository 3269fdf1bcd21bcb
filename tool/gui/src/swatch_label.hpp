#pragma once

#include <QLabel>

namespace fontgui {

// The colour swatch: a bordered label filled with one colour that reports a click.
class SwatchLabel : public QLabel {
  Q_OBJECT
 public:
  explicit SwatchLabel(QWidget* parent);

  QColor colour() const;
  void setColour(const QColor& colour);

 Q_SIGNALS:
  void clicked();

 private:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  bool pressed_ = false;
};

}  // namespace fontgui
