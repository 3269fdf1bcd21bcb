#pragma once

#include <QComboBox>

namespace fontgui {

// A cell-size box: an editable drop-down list of the usual sizes. Only a pick from the list
// (`activated`) starts anything; Enter in the box does nothing, so a typed size that happens
// to equal a list item behaves like any other typed size.
class SizeList : public QComboBox {
  Q_OBJECT
 public:
  explicit SizeList(QWidget* parent);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fontgui
