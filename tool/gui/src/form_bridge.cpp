#include "form_bridge.hpp"

#include "fontgui/form1.hpp"
#include "scan_progress_bar.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>

namespace fontgui {

QString FormControls::run() const {
  return form_.Text4->text();
}
QString FormControls::cell_width_text() const {
  return form_.Combo1->currentText();
}
QString FormControls::cell_height_text() const {
  return form_.Combo2->currentText();
}
QString FormControls::x_offset_text() const {
  return form_.Text3[0]->text();
}
QString FormControls::y_offset_text() const {
  return form_.Text3[1]->text();
}
bool FormControls::text_mode() const {
  return form_.Option1[0]->isChecked();
}
bool FormControls::english() const {
  return form_.Check1->isChecked();
}
bool FormControls::compress() const {
  return form_.Check2->isChecked();
}
QString FormControls::depth_text() const {
  return form_.Text8->text();
}
QString FormControls::picture_path() const {
  return form_.scanPicture_.isEmpty() ? form_.Text5->text() : form_.scanPicture_;
}
QString FormControls::output_name() const {
  return form_.Text1->text();
}
fontcore::FontChoice FormControls::font() const {
  return form_.font_;
}

void FormHost::yield() {
  form_.showPreview();
  QCoreApplication::processEvents();
}

bool FormHost::cancelled() const {
  return form_.closing_;
}

void FormHost::set_scan_enabled(bool enabled) {
  form_.Command2->setEnabled(enabled);
}

void FormHost::clear_output() {
  form_.Text6->clear();
}

// The line goes at the very end of whatever the box holds now, so text typed into it during a
// scan stays in front of the lines that follow.
void FormHost::append_output(const QString& line) {
  QTextCursor end(form_.Text6->document());
  end.movePosition(QTextCursor::End);
  end.insertText(line);
}

void FormHost::set_progress_maximum(int maximum) {
  form_.ProgressBar1->setMaximum(maximum);
}

void FormHost::set_progress_value(int value) {
  form_.ProgressBar1->setValue(value);
}

void FormHost::set_depth_overflow(bool red) {
  QPalette palette = form_.Text8->palette();
  palette.setColor(QPalette::Base, red ? QColor(255, 0, 0) : QColor(255, 255, 255));
  form_.Text8->setPalette(palette);
}

// The window's language first, as the text has always stood, then the same in English.
void FormHost::warn(const QString& text, const QString& english) {
  form_.dialogs_.message(&form_, MessageIcon::Exclamation, applicationTitle(),
                         text + QStringLiteral("\r\n\r\n") + english);
}

void FormHost::report(const QString& text, const QString& english) {
  form_.dialogs_.message(&form_, MessageIcon::Information, applicationTitle(),
                         text + QStringLiteral("\r\n\r\n") + english);
}

void FormHost::preview_changed() {
  form_.showPreview();
}

}  // namespace fontgui
