#include "output_box.hpp"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace fontgui {

OutputBox::OutputBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
