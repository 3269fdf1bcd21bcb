#pragma once

#include <QObject>

class QLineEdit;

namespace fontgui {

// A text box narrower than its value, at the window's fixed places: the whole value as its tool
// tip while it is clipped, and the value's start in view whenever the box does not have the
// focus, and after the window sets its text.
class WholeValue final : public QObject {
  Q_OBJECT
 public:
  // Watches `box` for the box's lifetime.
  static void watch(QLineEdit* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WholeValue(QLineEdit* box);
  void update();

  QLineEdit* box_;
  bool edited_ = false;
};

}  // namespace fontgui
