#include "size_list.hpp"

#include <QKeyEvent>
#include <QLineEdit>

namespace fontgui {

namespace {

const QStringList cellSizes = {
    QStringLiteral("6"),  QStringLiteral("8"),  QStringLiteral("12"), QStringLiteral("16"),
    QStringLiteral("24"), QStringLiteral("32"), QStringLiteral("40"), QStringLiteral("48"),
    QStringLiteral("64"), QStringLiteral("72"), QStringLiteral("80"),
};

bool isEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

SizeList::SizeList(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  addItems(cellSizes);
  setCurrentIndex(int(cellSizes.indexOf(QStringLiteral("16"))));
  // The box's own Enter would look the text up in the list and report it as picked.
  lineEdit()->installEventFilter(this);
}

bool SizeList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && isEnter(event)) return true;
  return QComboBox::eventFilter(watched, event);
}

}  // namespace fontgui
