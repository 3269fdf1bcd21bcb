// Form1's event table: which user actions redraw the preview and which do not, the English
// preset, the font and picture selections, a dropped picture.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <functional>

using fontgui::Form1;

namespace {

using Action = std::function<void(Form1&, FakeDialogs&)>;

void typeInto(Form1& form, const char* name, const QString& keys) {
  QWidget* widget = control(form, name);
  if (auto* combo = qobject_cast<QComboBox*>(widget))
    widget = combo->lineEdit();
  else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    widget = edit->viewport();
  QTest::keyClicks(widget, keys);
}

// Replaces the box's text by typing, then presses Enter in it. The keys go where a click
// into the box sends them: to the list box, which holds the focus for its text box.
void typeAndEnter(Form1& form, const char* name, const QString& keys) {
  auto* combo = control<QComboBox>(form, name);
  combo->lineEdit()->clear();
  QTest::keyClicks(combo, keys);
  QTest::keyClick(combo, Qt::Key_Return);
}

// Types into the box, then moves the focus on to the next control.
void typeAndLeave(Form1& form, const char* name, const QString& keys) {
  QApplication::setActiveWindow(&form);
  if (!QTest::qWaitForWindowActive(&form)) qFatal("the window is not active");
  auto* combo = control<QComboBox>(form, name);
  combo->setFocus();
  combo->lineEdit()->clear();
  QTest::keyClicks(combo, keys);
  control(form, "Text3(0)")->setFocus();
  if (combo->hasFocus()) qFatal("the focus stayed in %s", name);
}

// Opens the drop-down list and clicks its item, as a user picks a size.
void pickFromOpenList(Form1& form, const char* name, int index) {
  auto* combo = control<QComboBox>(form, name);
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  if (!QTest::qWaitForWindowExposed(list->window())) qFatal("the list of %s did not open", name);
  const QRect item = list->visualRect(list->model()->index(index, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

void pickItem(Form1& form, const char* name, int index) {
  auto* combo = control<QComboBox>(form, name);
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

QString englishRun() {
  QString run;
  for (int c = 32; c <= 126; ++c) run.append(QChar(c));
  return run;
}

// A small picture file; the name decides the output name, the content stays a BMP.
QString writePicture(const QDir& dir, const QString& name) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP")) qFatal("cannot write %s", qPrintable(path));
  return path;
}

// The window's own messages: a paragraph that opens in Chinese, then one in English.
bool chineseThenEnglish(const QString& text) {
  const QStringList parts = text.split(QStringLiteral("\n\n"));
  if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
  const bool opensInChinese = parts[0][0].unicode() >= 0x4E00 && parts[0][0].unicode() <= 0x9FFF;
  const bool english = parts[1][0].isLetter() && parts[1][0].unicode() < 0x80 && parts[1].count(u' ') >= 5;
  return opensInChinese && english;
}

// The 3 x 2 picture of a top row of pure red and a bottom row of one red and two blue pixels,
// as the scan writes it compressed and plain.
const QByteArray compressedArray =
    "const unsigned char logo[]={0x0,0x3,0x0,0x2,0x2,\r\n0xF8,0x0,0x0,0x1F,\r\n"
    "0xFF,0x0,0x3,0x0,0xFF,0x1,0x2,};";
const QByteArray plainArray = "const unsigned short logo[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};";

QString writeArray(const QDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) qFatal("cannot write %s", qPrintable(path));
  return path;
}

}  // namespace

Q_DECLARE_METATYPE(Action)

class Form1Events : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void redraws_data();
  void redraws();
  void modeSwitch();
  void refusedCellSize();
  void englishPresetTwice();
  void fontSelection();
  void fontSelectionCancelled();
  void pictureOutputName_data();
  void pictureOutputName();
  void pictureChooserCancelled();
  void unloadablePicture();
  void droppedPicture();
  void arrayShownInPreview_data();
  void arrayShownInPreview();
  void plainArrayOfAnotherWidth();
};

void Form1Events::redraws_data() {
  QTest::addColumn<Action>("action");
  QTest::addColumn<int>("redraws");

  QTest::newRow("pick a width") << Action([](Form1& f, FakeDialogs&) { pickItem(f, "Combo1", 1); }) << 1;
  QTest::newRow("pick a height") << Action([](Form1& f, FakeDialogs&) { pickItem(f, "Combo2", 4); }) << 1;
  QTest::newRow("pick the same width") << Action([](Form1& f, FakeDialogs&) { pickItem(f, "Combo1", 3); }) << 1;
  QTest::newRow("pick a width from the open list")
      << Action([](Form1& f, FakeDialogs&) { pickFromOpenList(f, "Combo1", 4); }) << 1;
  QTest::newRow("type a width") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Combo1", "2"); }) << 0;
  QTest::newRow("type a listed width, Enter")
      << Action([](Form1& f, FakeDialogs&) { typeAndEnter(f, "Combo1", "24"); }) << 0;
  QTest::newRow("type an unlisted height, Enter")
      << Action([](Form1& f, FakeDialogs&) { typeAndEnter(f, "Combo2", "13"); }) << 0;
  QTest::newRow("type a listed width, move on")
      << Action([](Form1& f, FakeDialogs&) { typeAndLeave(f, "Combo1", "24"); }) << 0;
  QTest::newRow("type a listed height, move on")
      << Action([](Form1& f, FakeDialogs&) { typeAndLeave(f, "Combo2", "8"); }) << 0;
  QTest::newRow("type a listed height, Enter")
      << Action([](Form1& f, FakeDialogs&) { typeAndEnter(f, "Combo2", "32"); }) << 0;
  QTest::newRow("type a height") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Combo2", "4"); }) << 0;
  QTest::newRow("type an X offset") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text3(0)", "1"); }) << 1;
  QTest::newRow("type a Y offset") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text3(1)", "2"); }) << 1;
  QTest::newRow("spin the X offset") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "UpDown1(0)")->findChild<QToolButton*>("up"), Qt::LeftButton);
  }) << 1;
  QTest::newRow("spin at the limit") << Action([](Form1& f, FakeDialogs&) {
    control<QLineEdit>(f, "Text3(1)")->setText("-24");
    QTest::mouseClick(control(f, "UpDown1(1)")->findChild<QToolButton*>("down"), Qt::LeftButton);
  }) << 1;  // the setText redraws; the click at the limit writes the same text and does not
  QTest::newRow("type into the run") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text4", "a"); }) << 1;
  QTest::newRow("type a font name") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text2", "x"); }) << 0;
  QTest::newRow("type an output name") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text1", "x"); }) << 0;
  QTest::newRow("type a picture path") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text5", "x"); }) << 0;
  QTest::newRow("type into the output") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text6", "x"); }) << 0;
  QTest::newRow("type a colour code") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text7", "x"); }) << 0;
  QTest::newRow("type a depth") << Action([](Form1& f, FakeDialogs&) { typeInto(f, "Text8", "5"); }) << 0;
  QTest::newRow("tick compress") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Check2"), Qt::LeftButton);
  }) << 0;
  QTest::newRow("tick English") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Check1"), Qt::LeftButton);
  }) << 1;
  QTest::newRow("picture mode") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Option1(1)"), Qt::LeftButton);
  }) << 0;
  QTest::newRow("font chooser") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Command1(1)"), Qt::LeftButton);
  }) << 1;
  QTest::newRow("picture chooser") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Command1(2)"), Qt::LeftButton);
  }) << 0;
  QTest::newRow("colour chooser") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Label4"), Qt::LeftButton);
  }) << 0;
  QTest::newRow("pick from the preview") << Action([](Form1& f, FakeDialogs&) {
    QTest::mouseClick(control(f, "Picture1"), Qt::RightButton, {}, QPoint(3, 3));
  }) << 0;
}

void Form1Events::redraws() {
  QFETCH(Action, action);
  QFETCH(int, redraws);

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QSignalSpy spy(&form, &Form1::redrawn);
  action(form, dialogs);
  QCOMPARE(spy.count(), redraws);
  QVERIFY(dialogs.messages.isEmpty());
}

// The mode switch shows or hides the output box and leaves the preview as it is.
void Form1Events::modeSwitch() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QImage before = form.previewImage().copy();
  auto* output = control(form, "Text6");

  QTest::mouseClick(control(form, "Option1(1)"), Qt::LeftButton);
  QVERIFY(!output->isVisible());
  QCOMPARE(form.previewImage(), before);

  // A size picked in picture mode only sizes the preview: the text image stays, extended.
  pickItem(form, "Combo1", 6);  // 40
  QCOMPARE(form.previewImage().size(), QSize(40, 16));
  QCOMPARE(form.previewImage().copy(0, 0, 16, 16), before);

  QTest::mouseClick(control(form, "Option1(0)"), Qt::LeftButton);
  QVERIFY(output->isVisible());
}

// A typed size below 0 is used by the next redraw, which refuses it with a message and leaves
// the preview as it was.
void Form1Events::refusedCellSize() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  control<QComboBox>(form, "Combo2")->setEditText(QStringLiteral("-5"));
  QVERIFY(dialogs.messages.isEmpty());
  control<QLineEdit>(form, "Text3(0)")->setText(QStringLiteral("1"));
  QCOMPARE(dialogs.messages.size(), 1);
  QCOMPARE(dialogs.messages[0].icon, fontgui::MessageIcon::Exclamation);
  QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("-5")));
  QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("cell size")));
  QVERIFY(chineseThenEnglish(dialogs.messages[0].text));
  QCOMPARE(form.previewImage(), before);
}

void Form1Events::englishPresetTwice() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* english = control<QCheckBox>(form, "Check1");
  auto* width = control<QComboBox>(form, "Combo1");
  auto* height = control<QComboBox>(form, "Combo2");
  auto* run = control<QLineEdit>(form, "Text4");
  QSignalSpy spy(&form, &Form1::redrawn);

  QTest::mouseClick(english, Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(width->currentText(), QStringLiteral("8"));
  QCOMPARE(height->currentText(), QStringLiteral("16"));
  QCOMPARE(run->text(), englishRun());
  QCOMPARE(form.previewImage().size(), QSize(95 * 8, 16));

  QTest::mouseClick(english, Qt::LeftButton);  // unticking changes nothing
  QVERIFY(!english->isChecked());
  QCOMPARE(width->currentText(), QStringLiteral("8"));
  QCOMPARE(run->text(), englishRun());

  width->setEditText(QStringLiteral("12"));
  height->setEditText(QStringLiteral("24"));
  QTest::mouseClick(english, Qt::LeftButton);
  QCOMPARE(width->currentText(), QStringLiteral("8"));
  QCOMPARE(height->currentText(), QStringLiteral("16"));
  QCOMPARE(spy.count(), 1);  // the run did not change: no second redraw
}

void Form1Events::fontSelection() {
  FakeDialogs dialogs;
  dialogs.fontAnswer = fontcore::FontChoice{QStringLiteral("WenQuanYi Zen Hei"), 18.0, true, false};
  Form1 form(dialogs);
  form.Form_Load();
  QSignalSpy spy(&form, &Form1::redrawn);

  QTest::mouseClick(control(form, "Command1(1)"), Qt::LeftButton);
  QCOMPARE(dialogs.fontStarts.size(), 1);
  const fontcore::FontChoice start = dialogs.fontStarts.first();
  QCOMPARE(start.family, QStringLiteral("宋体"));
  QCOMPARE(start.points, 12.0);
  QVERIFY(!start.bold && !start.italic);
  QCOMPARE(control<QLineEdit>(form, "Text2")->text(), QStringLiteral("WenQuanYi Zen Hei"));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(form.previewImage().size(), QSize(16, 16));

  // The chooser starts from the font chosen before.
  QTest::mouseClick(control(form, "Command1(1)"), Qt::LeftButton);
  QCOMPARE(dialogs.fontStarts.last(), *dialogs.fontAnswer);
}

void Form1Events::fontSelectionCancelled() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  control<QLineEdit>(form, "Text2")->setText(QStringLiteral("typed, not chosen"));
  QSignalSpy spy(&form, &Form1::redrawn);

  QTest::mouseClick(control(form, "Command1(1)"), Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(control<QLineEdit>(form, "Text2")->text(), QStringLiteral("宋体"));
  QCOMPARE(form.previewImage(), before);
}

void Form1Events::pictureOutputName_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("relative");
  QTest::addColumn<QString>("name");

  QTest::newRow("two dots") << "logo.big.gif" << false << "logo";
  QTest::newRow("no dot") << "plain" << false << "plain";
  QTest::newRow("only a dot and an extension") << ".gif" << false << "";
  QTest::newRow("no separator") << "logo.gif" << true << "pic001";
  // Made into a name the scan takes, before Scan is pressed.
  QTest::newRow("dashes") << "gui-photo-comp.png" << false << "gui_photo_comp";
  QTest::newRow("blank and leading digit") << "2024 logo.gif" << false << "_2024_logo";
}

void Form1Events::pictureOutputName() {
  QFETCH(QString, file);
  QFETCH(bool, relative);
  QFETCH(QString, name);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString absolute = writePicture(QDir(dir.path()), file);
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());

  FakeDialogs dialogs;
  dialogs.pictureAnswer = relative ? file : absolute;
  Form1 form(dialogs);
  form.Form_Load();
  control<QLineEdit>(form, "Text5")->setText(QStringLiteral("/start/here.bmp"));
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  QDir::setCurrent(previous);

  QCOMPARE(dialogs.pictureStarts, QList<QString>{QStringLiteral("/start/here.bmp")});
  QCOMPARE(dialogs.pictureFilters, QList<QString>{QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.pic")});
  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.value(0).text));
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), dialogs.pictureAnswer);
  QCOMPARE(control<QLineEdit>(form, "Text1")->text(), name);
  QCOMPARE(form.previewImage().size(), QSize(3, 2));
  QCOMPARE(form.previewImage().pixel(0, 0), qRgb(255, 0, 0));
}

void Form1Events::pictureChooserCancelled() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  control<QLineEdit>(form, "Text5")->setText(QStringLiteral("/a/b.gif"));
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), QStringLiteral("/a/b.gif"));
  QCOMPARE(control<QLineEdit>(form, "Text1")->text(), QStringLiteral("pic001"));
  QCOMPARE(form.previewImage(), before);
}

// A file that is no picture: a message naming it, and nothing changes.
void Form1Events::unloadablePicture() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("notes.gif"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();

  FakeDialogs dialogs;
  dialogs.pictureAnswer = path;
  Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);

  QCOMPARE(dialogs.messages.size(), 1);
  QCOMPARE(dialogs.messages[0].icon, fontgui::MessageIcon::Exclamation);
  QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("notes.gif")));
  QVERIFY2(chineseThenEnglish(dialogs.messages[0].text), qPrintable(dialogs.messages[0].text));
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), QString());
  QCOMPARE(control<QLineEdit>(form, "Text1")->text(), QStringLiteral("pic001"));
  QCOMPARE(form.previewImage(), before);
}

// A picture dropped on a text box is chosen as through the "..." button; the box keeps its text.
void Form1Events::droppedPicture() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = writePicture(QDir(dir.path()), QStringLiteral("dropped.png"));

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* run = control<QLineEdit>(form, "Text4");

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  data.setText(path);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(run, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(run, &drop);

  QCOMPARE(run->text(), QStringLiteral("我"));
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), path);
  QCOMPARE(control<QLineEdit>(form, "Text1")->text(), QStringLiteral("dropped"));
  QCOMPARE(form.previewImage().size(), QSize(3, 2));
}

void Form1Events::arrayShownInPreview_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("width");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("compressed, chosen") << compressedArray << "16" << false;
  QTest::newRow("compressed, dropped") << compressedArray << "16" << true;
  QTest::newRow("plain, at the typed width") << plainArray << "3" << false;
  QTest::newRow("plain, dropped") << plainArray << "3" << true;
}

// A .pic the scan wrote comes back into the preview, as a chosen picture does.
void Form1Events::arrayShownInPreview() {
  QFETCH(QByteArray, text);
  QFETCH(QString, width);
  QFETCH(bool, dropped);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = writeArray(QDir(dir.path()), QStringLiteral("logo.pic"), text);
  FakeDialogs dialogs;
  dialogs.pictureAnswer = path;
  Form1 form(dialogs);
  form.Form_Load();
  control<QComboBox>(form, "Combo1")->setEditText(width);
  if (dropped) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control(form, "Picture1"), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control(form, "Picture1"), &drop);
  } else {
    QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  }

  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.value(0).text));
  QCOMPARE(form.previewImage().size(), QSize(3, 2));
  for (QPoint red : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 1)})
    QCOMPARE(form.previewImage().pixel(red), qRgb(248, 0, 0));
  QCOMPARE(form.previewImage().pixel(2, 1), qRgb(0, 0, 248));
  QCOMPARE(control(form, "Picture1")->size(), QSize(3, 2));
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), path);
  QCOMPARE(control<QLineEdit>(form, "Text1")->text(), QStringLiteral("logo"));
}

// A plain array carries no size: at a width its length is no multiple of, the window asks for
// the width, proposing those that make a picture; a cancel changes nothing, and a typed width
// that makes none is refused with a message saying what to do.
void Form1Events::plainArrayOfAnotherWidth() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  FakeDialogs dialogs;
  dialogs.pictureAnswer = writeArray(QDir(dir.path()), QStringLiteral("logo.pic"), plainArray);
  Form1 form(dialogs);
  form.Form_Load();
  const QImage before = form.previewImage().copy();
  control<QComboBox>(form, "Combo1")->setEditText(QStringLiteral("4"));
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  QCOMPARE(dialogs.widthProposals, QList<QList<int>>({{2, 3, 6}}));
  QVERIFY(dialogs.widthTexts[0].contains(QStringLiteral("6 values")));
  QVERIFY(dialogs.messages.isEmpty());
  QCOMPARE(form.previewImage(), before);
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), QString());

  dialogs.widthAnswer = 4;
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  QCOMPARE(dialogs.messages.size(), 1);
  QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("logo.pic")));
  QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("点数")));
  QVERIFY(chineseThenEnglish(dialogs.messages[0].text));
  QCOMPARE(form.previewImage(), before);
  QCOMPARE(control<QLineEdit>(form, "Text5")->text(), QString());
}

QTEST_MAIN(Form1Events)
#include "tst_form1_events.moc"
