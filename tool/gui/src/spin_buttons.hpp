#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace fontgui {

// A small pair of up/down buttons attached to a text box. A click reads the number shown in the
// box, steps it by one within [minimum, maximum] and writes it back; the box itself still takes
// any text the user types.
class SpinButtons : public QWidget {
  Q_OBJECT
 public:
  using Reader = std::function<int(const QString&)>;

  SpinButtons(QLineEdit* buddy, Reader read, int minimum, int maximum, QWidget* parent);

  void step(int delta);

 private:
  QLineEdit* buddy_;
  Reader read_;
  int minimum_;
  int maximum_;
  QToolButton* up_;
  QToolButton* down_;

  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace fontgui
