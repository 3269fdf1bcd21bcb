// The real dialogs behind the window: what each is opened with, and what a cancel gives back.
#include "fontgui/dialogs.hpp"
#include "fontgui/form1.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using fontgui::MessageIcon;
using fontgui::QtDialogs;

namespace {

// Runs `inspect` on the modal dialog once it is open; `inspect` closes it.
template <class Dialog>
void whenOpen(std::function<void(Dialog*)> inspect) {
  QTimer::singleShot(0, qApp, [inspect] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) qFatal("the expected dialog is not open");
    inspect(dialog);
  });
}

}  // namespace

class Dialogs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pictureChooser();
  void pictureFileChooser();
  void pictureFileChooserChecksTheName();
  void fontChooserCancelled();
  void fontChooserOkKeepsTheDefaultFont();
  void colourChooserCancelled();
  void messages_data();
  void messages();
};

void Dialogs::pictureChooser() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString start = dir.filePath("logo.gif");
  QStringList filters;
  QString directory;
  whenOpen<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    directory = dialog->directory().absolutePath();
    dialog->reject();
  });
  QtDialogs dialogs;
  QCOMPARE(dialogs.choosePicture(nullptr, start, "*.jpg;*.bmp;*.gif"), QString());
  QCOMPARE(filters, QStringList({"*.jpg;*.bmp;*.gif (*.jpg *.bmp *.gif *.JPG *.BMP *.GIF)", "All files (*)"}));
  QCOMPARE(directory, QDir(dir.path()).absolutePath());
}

void Dialogs::pictureFileChooser() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString start = QDir(dir.path()).filePath("pic001.pic");
  QString caption;
  QStringList selected;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  whenOpen<QFileDialog>([&](QFileDialog* dialog) {
    caption = dialog->windowTitle();
    selected = dialog->selectedFiles();
    mode = dialog->acceptMode();
    QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
  });
  QtDialogs dialogs;
  QCOMPARE(dialogs.choosePictureFile(nullptr, QStringLiteral("where to"), start, {}), start);
  QCOMPARE(caption, QStringLiteral("where to"));
  QCOMPARE(selected, QStringList{start});
  QCOMPARE(mode, QFileDialog::AcceptSave);
}

// A name the check refuses: the chooser says why and stays open; the next name closes it.
void Dialogs::pictureFileChooserChecksTheName() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QStringList checked;
  QString refusalShown;
  bool openAfterRefusal = false;
  const auto type = [](QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) qFatal("the save chooser has no file name box");
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
  };
  whenOpen<QFileDialog>([&](QFileDialog* dialog) {
    whenOpen<QMessageBox>([&](QMessageBox* box) {
      refusalShown = box->text();
      box->accept();
    });
    type(dialog, QStringLiteral("my photo.pic"));
    openAfterRefusal = dialog->isVisible();
    type(dialog, QStringLiteral("my_photo.pic"));
  });
  QtDialogs dialogs;
  const QString chosen = dialogs.choosePictureFile(
      nullptr, QStringLiteral("where to"), QDir(dir.path()).filePath("pic001.pic"), [&](const QString& path) {
        checked << QFileInfo(path).fileName();
        return path.contains(u' ') ? QStringLiteral("no blanks") : QString();
      });
  QCOMPARE(checked, QStringList({"my photo.pic", "my_photo.pic"}));
  QCOMPARE(refusalShown, QStringLiteral("no blanks"));
  QVERIFY(openAfterRefusal);
  QCOMPARE(chosen, QDir(dir.path()).filePath("my_photo.pic"));
}

void Dialogs::fontChooserCancelled() {
  // A family with a bold italic face, so that the chooser can show all four values.
  const QString family = QStringLiteral("DejaVu Sans");
  if (!QFontDatabase::hasFamily(family)) QSKIP("DejaVu Sans is not installed");
  const fontcore::FontChoice start{family, 14.0, true, true};
  QFont shown;
  whenOpen<QFontDialog>([&](QFontDialog* dialog) {
    shown = dialog->currentFont();
    dialog->reject();
  });
  QtDialogs dialogs;
  QCOMPARE(dialogs.chooseFont(nullptr, start), start);
  QCOMPARE(shown.family(), family);
  QCOMPARE(shown.pointSizeF(), 14.0);
  QVERIFY(shown.bold() && shown.italic());
}

// The default "宋体" is drawn by a substitute; the chooser opens on that face, and OK without a
// change leaves the preview pixel for pixel as it was.
void Dialogs::fontChooserOkKeepsTheDefaultFont() {
  const QString realFace = QFontInfo(fontcore::make_font(fontcore::FontChoice{})).family();
  if (realFace != QStringLiteral("AR PL UMing CN")) QSKIP("AR PL UMing CN is not installed");
  QtDialogs dialogs;
  fontgui::Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  QFont shown;
  whenOpen<QFontDialog>([&](QFontDialog* dialog) {
    shown = dialog->currentFont();
    dialog->accept();
  });
  QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Command1(1)")), Qt::LeftButton);
  QCOMPARE(shown.family(), realFace);
  QCOMPARE(shown.pointSizeF(), 12.0);
  QCOMPARE(form.previewImage(), before);
  QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("宋体"));
}

void Dialogs::colourChooserCancelled() {
  QColor shown;
  whenOpen<QColorDialog>([&](QColorDialog* dialog) {
    shown = dialog->currentColor();
    dialog->reject();
  });
  QtDialogs dialogs;
  QCOMPARE(dialogs.chooseColor(nullptr, QColor(200, 100, 50)), QColor(200, 100, 50));
  QCOMPARE(shown, QColor(200, 100, 50));
}

void Dialogs::messages_data() {
  QTest::addColumn<MessageIcon>("icon");
  QTest::addColumn<QMessageBox::Icon>("shownIcon");
  QTest::newRow("report") << MessageIcon::Information << QMessageBox::Information;
  QTest::newRow("warning") << MessageIcon::Exclamation << QMessageBox::Warning;
}

void Dialogs::messages() {
  QFETCH(MessageIcon, icon);
  QFETCH(QMessageBox::Icon, shownIcon);
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  whenOpen<QMessageBox>([&](QMessageBox* box) {
    seenIcon = box->icon();
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  QtDialogs dialogs;
  dialogs.message(nullptr, icon, QStringLiteral("Dotwright for STM32"), QStringLiteral("尺寸:3 x 2"));
  QCOMPARE(seenIcon, shownIcon);
  QCOMPARE(title, QStringLiteral("Dotwright for STM32"));
  QCOMPARE(text, QStringLiteral("尺寸:3 x 2"));
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(Dialogs)
#include "tst_dialogs.moc"
