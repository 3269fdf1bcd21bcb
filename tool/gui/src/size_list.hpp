#pragma once

#include <QComboBox>

namespace fontgui {

// A cell-size box: an editable drop-down list of the usual sizes. Only a pick from the list
// (`activated`) starts anything: a typed size that happens to equal a list item behaves like
// any other typed size when Enter is pressed or the focus moves on.
class SizeList : public QComboBox {
  Q_OBJECT
 public:
  explicit SizeList(QWidget* parent);
};

}  // namespace fontgui
