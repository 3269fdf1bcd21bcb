#include "fontgui/dialogs.hpp"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace fontgui {

// The chooser lists real faces only: a name the preview reaches through a substitution
// ("宋体") is shown as the face that really draws it. OK on that same face, size and style
// gives back `start` itself, so the preview stays as it was.
fontcore::FontChoice QtDialogs::chooseFont(QWidget* parent, const fontcore::FontChoice& start) {
  QFont font(QFontInfo(fontcore::make_font(start)).family());
  font.setPointSizeF(start.points > 0 ? start.points : 12.0);
  font.setBold(start.bold);
  font.setItalic(start.italic);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, parent);
  if (!ok) return start;
  if (chosen.family() == font.family() && chosen.pointSizeF() == font.pointSizeF() && chosen.bold() == start.bold &&
      chosen.italic() == start.italic)
    return start;
  fontcore::FontChoice result = start;
  result.family = chosen.family();
  result.points = chosen.pointSizeF();
  result.bold = chosen.bold();
  result.italic = chosen.italic();
  return result;
}

QString QtDialogs::choosePicture(QWidget* parent, const QString& start, const QString& filter) {
  // The filter's text is shown as it stands; the patterns are the same extensions in both cases.
  // "All files" comes second, for a picture whose name has another extension or none.
  const QString patterns = QString(filter).replace(u';', u' ');
  const QString nameFilter =
      filter + QStringLiteral(" (") + patterns + u' ' + patterns.toUpper() + QStringLiteral(");;All files (*)");
  return QFileDialog::getOpenFileName(parent, QString(), start, nameFilter);
}

namespace {

// A save chooser that asks the check before it closes: a path it refuses is explained in a
// message box and the chooser stays open for another name. (Qt's own chooser, so that accept()
// is really this one's.)
class CheckedSaveDialog final : public QFileDialog {
 public:
  CheckedSaveDialog(QWidget* parent, const QString& caption, const QString& start, Dialogs::PathCheck check)
      : QFileDialog(parent, caption, start, QStringLiteral("*.pic (*.pic)")), check_(std::move(check)) {
    setOption(QFileDialog::DontUseNativeDialog);
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (check_ && !files.isEmpty()) {
      if (const QString refusal = check_(files.first()); !refusal.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), refusal);
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  Dialogs::PathCheck check_;
};

}  // namespace

QString QtDialogs::choosePictureFile(QWidget* parent, const QString& caption, const QString& start,
                                     const PathCheck& check) {
  CheckedSaveDialog dialog(parent, caption, start, check);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("pic"));
  dialog.selectFile(start);
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
}

int QtDialogs::chooseWidth(QWidget* parent, const QString& title, const QString& text, const QList<int>& proposals) {
  QStringList items;
  for (int width : proposals) items << QString::number(width);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(parent, title, text, items, 0, true, &ok);
  const int width = ok ? chosen.trimmed().toInt(&ok) : 0;
  return ok && width > 0 ? width : 0;
}

QColor QtDialogs::chooseColor(QWidget* parent, const QColor& start) {
  const QColor chosen = QColorDialog::getColor(start, parent);
  return chosen.isValid() ? chosen : start;
}

void QtDialogs::message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
  QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information, title, text,
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace fontgui
