#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

namespace fontgui {

// A text box narrower than its value, at the window's fixed places: the whole value as its tool
// tip while it is clipped, and the value's start in view whenever the box does not have the
// focus, and after the window sets its text.
class WholeValue final : public QObject {
  Q_OBJECT
 public:
  // Watches `box` for the box's lifetime. `holder` is the widget that holds the focus for it
  // when that is not the box itself (an editable list hands its focus events straight to its
  // box, past the box's event filters).
  static void watch(QLineEdit* box, QWidget* holder = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WholeValue(QLineEdit* box, QWidget* holder);
  void update();

  QLineEdit* box_;
  bool edited_ = false;
};

}  // namespace fontgui
