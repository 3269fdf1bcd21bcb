// Colour picking: the swatch with the colour chooser, and a press on the preview.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using fontgui::Form1;

namespace {

QColor swatchColour(const Form1& form) {
  return control(form, "Label4")->palette().color(QPalette::Window);
}

QString code(const Form1& form) {
  return control<QLineEdit>(form, "Text7")->text();
}

bool uniform(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return false;
  return true;
}

}  // namespace

class Form1Colours : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void colourCodes_data();
  void chosenColour();
  void chosenColour_data() { colourCodes_data(); }
  void pickedPixel();
  void pickedPixel_data() { colourCodes_data(); }
  void everyButtonPicks_data();
  void everyButtonPicks();
  void cancelledChooserKeepsTheColour();
  void codeFieldShowsTheWholeCode_data();
  void codeFieldShowsTheWholeCode();
};

void Form1Colours::colourCodes_data() {
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<QString>("code");

  QTest::newRow("pure red") << QColor(255, 0, 0) << "0xF800";
  QTest::newRow("white") << QColor(255, 255, 255) << "0xFFFF";
  QTest::newRow("pure blue") << QColor(0, 0, 255) << "0x1F";
  QTest::newRow("black") << QColor(0, 0, 0) << "0x0";
  QTest::newRow("200, 100, 50") << QColor(200, 100, 50) << "0xCB26";
  QTest::newRow("low bits dropped") << QColor(248, 252, 248) << "0xFFFF";
}

void Form1Colours::chosenColour() {
  QFETCH(QColor, colour);
  QFETCH(QString, code);

  FakeDialogs dialogs;
  dialogs.colourAnswer = colour;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(control(form, "Label4"), Qt::LeftButton);
  QCOMPARE(dialogs.colourStarts, QList<QColor>{QColor(Qt::black)});
  QCOMPARE(swatchColour(form), colour);
  QCOMPARE(::code(form), code);

  // The chooser starts from the swatch's colour the next time.
  QTest::mouseClick(control(form, "Label4"), Qt::LeftButton);
  QCOMPARE(dialogs.colourStarts.last(), colour);
}

// The pixel under the pointer, from a picture holding the colour.
void Form1Colours::pickedPixel() {
  QFETCH(QColor, colour);
  QFETCH(QString, code);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  picture.setPixel(2, 1, colour.rgb());
  const QString path = dir.filePath("one.bmp");
  QVERIFY(picture.save(path));

  FakeDialogs dialogs;
  dialogs.pictureAnswer = path;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(control(form, "Command1(2)"), Qt::LeftButton);
  QTest::mousePress(control(form, "Picture1"), Qt::LeftButton, {}, QPoint(2, 1));
  QCOMPARE(swatchColour(form), colour);
  QCOMPARE(::code(form), code);
}

void Form1Colours::everyButtonPicks_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers();
  QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers();
  QTest::newRow("middle with shift") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

// The opening preview: "我" in pure green on black.
void Form1Colours::everyButtonPicks() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(Qt::KeyboardModifiers, modifiers);

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QPoint ink(-1, -1);
  for (int y = 0; y < 16 && ink.x() < 0; ++y)
    for (int x = 0; x < 16 && ink.x() < 0; ++x)
      if (form.previewImage().pixel(x, y) == qRgb(0, 255, 0)) ink = QPoint(x, y);
  QVERIFY(ink.x() >= 0);

  QTest::mousePress(control(form, "Picture1"), button, modifiers, ink);
  QCOMPARE(::code(form), QStringLiteral("0x7E0"));
  QCOMPARE(swatchColour(form), QColor(0, 255, 0));
}

void Form1Colours::cancelledChooserKeepsTheColour() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(control(form, "Label4"), Qt::LeftButton);
  QCOMPARE(swatchColour(form), QColor(Qt::black));
  QCOMPARE(::code(form), QStringLiteral("0x0"));
}

void Form1Colours::codeFieldShowsTheWholeCode_data() {
  QTest::addColumn<QString>("code");
  for (const char* code : {"0x89CD", "0xFFFF", "0xDDDD", "0x8888", "0xCB26", "0x0"}) QTest::newRow(code) << code;
}

// The code at the field's own place and size looks as it does in a box wide enough for any
// code: nothing scrolled out of view, nothing cut at either edge.
void Form1Colours::codeFieldShowsTheWholeCode() {
  QFETCH(QString, code);

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* field = control<QLineEdit>(form, "Text7");
  QCOMPARE(field->size(), QSize(43, 18));
  field->setText(code);

  QLineEdit wide(code, &form);
  wide.setFont(field->font());
  wide.setTextMargins(field->textMargins());
  wide.setStyleSheet(field->styleSheet());
  wide.setGeometry(0, 200, 200, field->height());
  wide.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  const QImage shown = field->grab().toImage();
  const QImage whole = wide.grab().toImage();
  const int inside = field->width() - 3;  // the field's own right border aside
  QCOMPARE(shown.copy(0, 0, inside, shown.height()), whole.copy(0, 0, inside, whole.height()));
  // And the wide box shows nothing right of that: the code ends inside the field.
  QVERIFY(uniform(whole.copy(inside, 3, 60, whole.height() - 6)));
}

QTEST_MAIN(Form1Colours)
#include "tst_form1_colours.moc"
