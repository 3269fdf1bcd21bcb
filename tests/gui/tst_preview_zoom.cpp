// The zoomed preview: Ctrl + wheel, Ctrl + '+' / '-' / '0' and the context menu magnify it by
// whole factors from 1 to 16, with a pixel grid from 4 up; picking and scanning still work on
// the 1:1 image.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWheelEvent>

using fontgui::Form1;

namespace {

void wheel(QWidget* target, int notches, Qt::KeyboardModifiers modifiers, QPoint at = {2, 2}) {
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

void zoomAction(const Form1& form, const char* name) {
  auto* action = control(form, "Picture1")->findChild<QAction*>(QString::fromUtf8(name));
  if (action == nullptr) qFatal("no zoom action %s", name);
  action->trigger();
}

QString scanText(Form1& form) {
  QTest::mouseClick(control(form, "Command2"), Qt::LeftButton);
  return control<QPlainTextEdit>(form, "Text6")->toPlainText();
}

}  // namespace

class PreviewZoom : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void controlWheel();
  void keys_data();
  void keys();
  void contextMenu();
  void gridFromFour_data();
  void gridFromFour();
  void pickAtZoom();
  void scanReadsTheImage();

 private:
  FakeDialogs* dialogs = nullptr;
  Form1* form = nullptr;
  QWidget* preview() const { return control(*form, "Picture1"); }
};

void PreviewZoom::init() {
  dialogs = new FakeDialogs;
  form = new Form1(*dialogs);
  form->Form_Load();
  form->show();
  QApplication::setActiveWindow(form);
  QVERIFY(QTest::qWaitForWindowActive(form));
}

void PreviewZoom::cleanup() {
  delete form;
  delete dialogs;
}

void PreviewZoom::controlWheel() {
  const QImage before = form->previewImage().copy();
  wheel(preview(), 3, Qt::ControlModifier);
  QCOMPARE(preview()->size(), QSize(64, 64));
  wheel(preview(), 2, Qt::NoModifier);  // the plain wheel scrolls, it does not zoom
  QCOMPARE(preview()->size(), QSize(64, 64));
  wheel(preview(), -1, Qt::ControlModifier);
  QCOMPARE(preview()->size(), QSize(48, 48));
  wheel(preview(), 40, Qt::ControlModifier);
  QCOMPARE(preview()->size(), QSize(16 * 16, 16 * 16));
  QCOMPARE(form->previewImage(), before);
}

void PreviewZoom::keys_data() {
  QTest::addColumn<QKeySequence>("keys");
  QTest::addColumn<int>("presses");
  QTest::addColumn<int>("zoom");

  QTest::newRow("Ctrl + '+'") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << 2 << 3;
  QTest::newRow("Ctrl + '=' (the '+' key unshifted)") << QKeySequence(Qt::CTRL | Qt::Key_Equal) << 1 << 2;
  QTest::newRow("at most 16") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << 30 << 16;
  QTest::newRow("Ctrl + '-' at 1") << QKeySequence(Qt::CTRL | Qt::Key_Minus) << 1 << 1;
}

void PreviewZoom::keys() {
  QFETCH(QKeySequence, keys);
  QFETCH(int, presses);
  QFETCH(int, zoom);

  // Shortcuts of the window: they work with the focus in a text box.
  QWidget* run = control(*form, "Text4");
  run->setFocus();
  for (int i = 0; i < presses; ++i) QTest::keySequence(run, keys);
  QCOMPARE(preview()->size(), QSize(16, 16) * zoom);
  QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QStringLiteral("我"));

  QTest::keySequence(run, QKeySequence(Qt::CTRL | Qt::Key_Minus));
  QCOMPARE(preview()->size(), QSize(16, 16) * std::max(1, zoom - 1));
  QTest::keySequence(run, QKeySequence(Qt::CTRL | Qt::Key_0));
  QCOMPARE(preview()->size(), QSize(16, 16));
}

// The menu opens over the preview without blocking (the press has picked a colour already),
// and its items zoom.
void PreviewZoom::contextMenu() {
  auto* menu = control<QMenu>(*form, "zoomMenu");
  const auto choose = [&](const char* name) {
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(3, 3), preview()->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(preview(), &request);
    QVERIFY(menu->isVisible());
    QAction* item = preview()->findChild<QAction*>(QString::fromUtf8(name));
    QVERIFY(menu->actions().contains(item));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QVERIFY(!menu->isVisible());
  };
  choose("zoomIn");
  choose("zoomIn");
  QCOMPARE(preview()->size(), QSize(48, 48));
  choose("zoomOut");
  QCOMPARE(preview()->size(), QSize(32, 32));
  choose("zoomReset");
  QCOMPARE(preview()->size(), QSize(16, 16));
  QVERIFY(!preview()->findChild<QAction*>("zoomOut")->isEnabled());
  QVERIFY(!preview()->findChild<QAction*>("zoomReset")->isEnabled());
}

void PreviewZoom::gridFromFour_data() {
  QTest::addColumn<int>("zoom");
  QTest::addColumn<bool>("grid");
  QTest::newRow("2") << 2 << false;
  QTest::newRow("3") << 3 << false;
  QTest::newRow("4") << 4 << true;
  QTest::newRow("16") << 16 << true;
}

// Every square of the zoomed view shows its image pixel; from 4 up the squares' first row and
// column are the grid instead.
void PreviewZoom::gridFromFour() {
  QFETCH(int, zoom);
  QFETCH(bool, grid);

  for (int i = 1; i < zoom; ++i) zoomAction(*form, "zoomIn");
  const QImage image = form->previewImage();
  const QImage shown = preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(shown.size(), image.size() * zoom);
  int gridPixels = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const bool onGrid = x % zoom == 0 || y % zoom == 0;
      const QRgb pixel = shown.pixel(x, y);
      if (grid && onGrid) {
        QVERIFY(pixel != qRgb(0, 0, 0) && pixel != qRgb(0, 255, 0));
        ++gridPixels;
      } else if (pixel != image.pixel(x / zoom, y / zoom)) {
        QFAIL(qPrintable(QStringLiteral("view pixel %1, %2").arg(x).arg(y)));
      }
    }
  }
  QCOMPARE(gridPixels > 0, grid);
}

// A press picks the image pixel under the pointer, whatever the factor.
void PreviewZoom::pickAtZoom() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(qRgb(0, 0, 0));
  picture.setPixel(5, 3, qRgb(200, 100, 50));
  const QString path = dir.filePath(QStringLiteral("dot.bmp"));
  QVERIFY(picture.save(path));
  dialogs->pictureAnswer = path;
  QTest::mouseClick(control(*form, "Command1(2)"), Qt::LeftButton);
  for (int i = 1; i < 5; ++i) zoomAction(*form, "zoomIn");
  QCOMPARE(preview()->size(), QSize(40, 30));

  QTest::mouseClick(preview(), Qt::LeftButton, {}, QPoint(5 * 5 + 4, 3 * 5));
  QCOMPARE(control<QLineEdit>(*form, "Text7")->text(), QStringLiteral("0xCB26"));
  QTest::mouseClick(preview(), Qt::LeftButton, {}, QPoint(5 * 5 - 1, 3 * 5));
  QCOMPARE(control<QLineEdit>(*form, "Text7")->text(), QStringLiteral("0x0"));
}

void PreviewZoom::scanReadsTheImage() {
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("液晶AB"));
  const QString plain = scanText(*form);
  for (int i = 1; i < 8; ++i) zoomAction(*form, "zoomIn");
  QCOMPARE(scanText(*form), plain);
  // A redraw keeps the factor: the new run shows magnified at once.
  control<QComboBox>(*form, "Combo1")->setEditText(QStringLiteral("24"));
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("液晶"));
  QCOMPARE(preview()->size(), QSize(48, 16) * 8);
}

QTEST_MAIN(PreviewZoom)
#include "tst_preview_zoom.moc"
