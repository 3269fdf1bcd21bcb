#include "size_list.hpp"

#include <QLineEdit>

namespace fontgui {

namespace {

const QStringList cellSizes = {
    QStringLiteral("6"),  QStringLiteral("8"),  QStringLiteral("12"), QStringLiteral("16"),
    QStringLiteral("24"), QStringLiteral("32"), QStringLiteral("40"), QStringLiteral("48"),
    QStringLiteral("64"), QStringLiteral("72"), QStringLiteral("80"),
};

}  // namespace

SizeList::SizeList(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  addItems(cellSizes);
  setCurrentIndex(int(cellSizes.indexOf(QStringLiteral("16"))));
  // An editable list looks the typed text up when its box reports Enter or the end of editing
  // (Enter, or the focus leaving) and, finding it, reports it as picked. The box keeps its text
  // and reports nothing to the list instead.
  disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

}  // namespace fontgui
