#include "output_box.hpp"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace fontgui {

OutputBox::OutputBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// A press on the selection may start a drag of it; the box starts that drag itself, as a copy
// (the text control would offer a move, and remove the lines when they are dropped elsewhere).
// A press and release without a move puts the cursor there, as the control does.
void OutputBox::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QTextCursor selection = textCursor();
  const int position = cursorForPosition(at).position();
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && selection.hasSelection() &&
      position >= selection.selectionStart() && position < selection.selectionEnd()) {
    dragStart_ = at;
    mayDragSelection_ = true;
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  mayDragSelection_ = false;
  QPlainTextEdit::mousePressEvent(event);
}

void OutputBox::mouseMoveEvent(QMouseEvent* event) {
  if (!mayDragSelection_) {
    QPlainTextEdit::mouseMoveEvent(event);
    return;
  }
  if ((event->position().toPoint() - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
  mayDragSelection_ = false;
  auto* drag = new QDrag(this);
  drag->setMimeData(createMimeDataFromSelection());
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void OutputBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!mayDragSelection_) {
    QPlainTextEdit::mouseReleaseEvent(event);
    return;
  }
  mayDragSelection_ = false;
  setTextCursor(cursorForPosition(event->position().toPoint()));
}

// The document keeps lines as blocks; a selection's plain text joins them with LF (and
// QTextDocument's paragraph separator), so each line break goes out as CR LF again.
QMimeData* OutputBox::createMimeDataFromSelection() const {
  QString text = textCursor().selection().toPlainText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\n', QLatin1String("\r\n"));
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

}  // namespace fontgui
