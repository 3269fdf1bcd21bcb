// The window on a real X server with a real window manager (run by run_under_x.sh): keys and
// clicks sent through the server with xdotool, so focus is the window manager's and the list,
// the clipboard and the font chooser are the real ones.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include "fontgui/dialogs.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#ifndef FONT_EXECUTABLE
#error "the copied lines are compared with the font executable's"
#endif

using fontgui::Form1;

namespace {

// Runs xdotool, which sends its input through the X server as a person's would.
void xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0)
    qFatal("xdotool %s failed: %s", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
}

// Moves the pointer over `widget` (its centre, or `at` inside it) and clicks.
void click(QWidget* widget, int button = 1, QPoint at = {-1, -1}) {
  const QPoint local = at.x() < 0 ? widget->rect().center() : at;
  const QPoint screen = widget->mapToGlobal(local);
  xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y())});
  QTest::qWait(50);  // the pointer's crossing events first
  xdotool({"click", QString::number(button)});
}

void keys(const QStringList& names) {
  xdotool(QStringList{"key", "--delay", "20"} + names);
}

void type(const QString& text) {
  xdotool({"type", "--delay", "20", text});
}

// Lets the event loop take what the server sends.
void settle() {
  QTest::qWait(150);
}

// What `font glyphs` prints for `run` with the window's defaults.
QByteArray glyphCommand(const QString& run) {
  QProcess command;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  command.setProcessEnvironment(environment);
  command.start(QStringLiteral(FONT_EXECUTABLE), {"glyphs", "--chars", run});
  if (!command.waitForFinished(60000) || command.exitCode() != 0) qFatal("font glyphs failed");
  return command.readAllStandardOutput();
}

// The X clipboard as another program reads it; our event loop runs meanwhile, since this
// process owns the selection and must answer.
QByteArray clipboardFromAnotherProgram() {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
  if (!xclip.waitForStarted(5000)) qFatal("xclip did not start");
  const QDeadlineTimer deadline(10000);
  while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
  return xclip.readAllStandardOutput();
}

}  // namespace

class Form1UnderX : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void enterInASizeBox();
  void pickFromTheList();
  void copyToTheClipboard();
  void dragOutOfTheOutputBox();
  void fontChooserOk();
  void wheelZoom();

 private:
  fontgui::QtDialogs realDialogs;
  FakeDialogs fakeDialogs;
  Form1* form = nullptr;
  void open(fontgui::Dialogs& dialogs);
};

void Form1UnderX::open(fontgui::Dialogs& dialogs) {
  form = new Form1(dialogs);
  form->Form_Load();
  form->move(40, 60);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form));
  // twm gives the focus to the window under the pointer.
  click(control(*form, "Label3"));
  QTRY_VERIFY(form->isActiveWindow());
}

void Form1UnderX::init() {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") QSKIP("needs an X server: run through run_under_x.sh");
}

void Form1UnderX::cleanup() {
  delete form;
  form = nullptr;
}

// Typing a size that is in the list and pressing Enter, or clicking into the next box, redraws
// nothing.
void Form1UnderX::enterInASizeBox() {
  open(fakeDialogs);
  QSignalSpy redraws(form, &Form1::redrawn);
  for (const char* name : {"Combo1", "Combo2"}) {
    QLineEdit* box = control<QComboBox>(*form, name)->lineEdit();
    click(box);
    QTRY_VERIFY(box->hasFocus());
    keys({"ctrl+a"});
    type(QStringLiteral("24"));
    keys({"Return"});
    settle();
    QCOMPARE(box->text(), QStringLiteral("24"));
  }
  QCOMPARE(redraws.count(), 0);
  QCOMPARE(form->previewImage().size(), QSize(16, 16));
}

// Opening the list with the mouse and clicking an item redraws at once.
void Form1UnderX::pickFromTheList() {
  open(fakeDialogs);
  QSignalSpy redraws(form, &Form1::redrawn);
  auto* width = control<QComboBox>(*form, "Combo1");
  click(width, 1, QPoint(width->width() - 6, width->height() / 2));  // the arrow
  QAbstractItemView* list = width->view();
  QTRY_VERIFY(list->isVisible());
  settle();
  click(list->viewport(), 1, list->visualRect(list->model()->index(4, 0)).center());  // "24"
  QTRY_COMPARE(redraws.count(), 1);
  QCOMPARE(form->previewImage().size(), QSize(24, 16));
}

// Select all and Ctrl+C in the output box: another program reads exactly what the glyph
// command writes, CR LF line ends included.
void Form1UnderX::copyToTheClipboard() {
  open(fakeDialogs);
  auto* run = control<QLineEdit>(*form, "Text4");
  run->setText(QStringLiteral("液晶A"));
  click(control(*form, "Command2"));
  auto* output = control<QPlainTextEdit>(*form, "Text6");
  QTRY_COMPARE(output->blockCount(), 4);
  click(output->viewport());
  QTRY_VERIFY(output->hasFocus());
  keys({"ctrl+a", "ctrl+c"});
  settle();
  QCOMPARE(clipboardFromAnotherProgram(), glyphCommand(QStringLiteral("液晶A")));
}

// The scan's lines dragged out of the output box with the mouse and dropped on another box: the
// other box takes them, the output box keeps them.
void Form1UnderX::dragOutOfTheOutputBox() {
  open(fakeDialogs);
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("液晶A"));
  click(control(*form, "Command2"));
  auto* output = control<QPlainTextEdit>(*form, "Text6");
  QTRY_COMPARE(output->blockCount(), 4);
  const QString lines = output->toPlainText();
  click(output->viewport());
  QTRY_VERIFY(output->hasFocus());
  keys({"ctrl+a"});
  settle();
  QVERIFY(output->textCursor().hasSelection());

  auto* target = control<QLineEdit>(*form, "Text5");
  const QPoint from = output->viewport()->mapToGlobal(QPoint(30, 8));
  const QPoint to = target->mapToGlobal(target->rect().center());
  // One xdotool run for the whole gesture: once the drag has started, this process waits in the
  // drag's own loop until the drop.
  QStringList gesture{
      "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2", "mousedown", "1", "sleep",
      "0.1"};
  for (int step = 1; step <= 10; ++step) {
    const QPoint at = from + (to - from) * step / 10;
    gesture << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
            << "0.05";
  }
  gesture << "sleep"
          << "0.3"
          << "mouseup"
          << "1";
  QProcess xdotoolRun;
  xdotoolRun.start(QStringLiteral("xdotool"), gesture);
  QVERIFY(xdotoolRun.waitForStarted(5000));
  QTRY_VERIFY_WITH_TIMEOUT(xdotoolRun.state() == QProcess::NotRunning, 20000);
  QCOMPARE(xdotoolRun.exitCode(), 0);
  QTRY_VERIFY(target->text().contains(QStringLiteral("0x")));
  settle();
  QCOMPARE(output->toPlainText(), lines);
}

// The real font chooser, opened with "..." and closed with Enter (its OK): the preview stays
// as it was, pixel for pixel.
void Form1UnderX::fontChooserOk() {
  open(realDialogs);
  const QImage before = form->previewImage().copy();
  QString shownFamily;
  QTimer poll;
  connect(&poll, &QTimer::timeout, form, [&] {
    auto* chooser = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr || !chooser->isActiveWindow()) return;
    poll.stop();
    shownFamily = chooser->currentFont().family();
    keys({"Return"});
  });
  poll.start(100);
  click(control(*form, "Command1(1)"));
  QTRY_VERIFY_WITH_TIMEOUT(!shownFamily.isEmpty() && QApplication::activeModalWidget() == nullptr, 20000);
  QCOMPARE(shownFamily, QStringLiteral("AR PL UMing CN"));
  QCOMPARE(form->previewImage(), before);
  QCOMPARE(control<QLineEdit>(*form, "Text2")->text(), QStringLiteral("宋体"));
}

// Ctrl and the wheel over the preview magnify it; the wheel alone does not.
void Form1UnderX::wheelZoom() {
  open(fakeDialogs);
  QWidget* preview = control(*form, "Picture1");
  click(preview, 4);  // wheel up, no Ctrl
  settle();
  QCOMPARE(preview->size(), QSize(16, 16));
  xdotool({"keydown", "ctrl"});
  click(preview, 4);
  click(preview, 4);
  xdotool({"keyup", "ctrl"});
  QTRY_COMPARE(preview->size(), QSize(48, 48));
}

QTEST_MAIN(Form1UnderX)
#include "tst_form1_under_x.moc"
