// Form1 as it opens: every control's kind, place, size and initial state.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using fontgui::Form1;

class Form1Layout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void controlPlaces_data();
  void controlPlaces();
  void window();
  void initialStates();
  void previewAfterLoad();
  void progressBarFollowsTheWindow();
  void spinButtons_data();
  void spinButtons();
  void clippedValues();
};

void Form1Layout::controlPlaces_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");

  struct Row {
    const char* name;
    const char* kind;
    QRect place;
    const char* text;
  };
  const Row rows[] = {
      {"Label3", "QLabel", {4, 8, 81, 17}, "源矢量字库"},
      {"Text2", "QLineEdit", {72, 6, 89, 18}, "宋体"},
      {"Command1(1)", "QPushButton", {160, 6, 20, 20}, "..."},
      {"Label7(2)", "QLabel", {200, 6, 35, 15}, "点数:"},
      {"Combo1", "QComboBox", {230, 4, 41, 20}, "16"},
      {"Label1", "QLabel", {274, 4, 17, 21}, "x"},
      {"Combo2", "QComboBox", {284, 4, 41, 20}, "16"},
      {"Label6(0)", "QLabel", {348, 6, 9, 17}, "X:"},
      {"Text3(0)", "QLineEdit", {364, 6, 25, 18}, "0"},
      {"UpDown1(0)", "QWidget", {389, 6, 16, 18}, ""},
      {"Label6(1)", "QLabel", {410, 6, 9, 17}, "Y:"},
      {"Text3(1)", "QLineEdit", {426, 6, 25, 18}, "0"},
      {"UpDown1(1)", "QWidget", {450, 6, 16, 18}, ""},
      {"Label4", "QLabel", {482, 4, 15, 19}, ""},
      {"Text7", "QLineEdit", {496, 4, 43, 18}, ""},
      {"Check1", "QCheckBox", {552, 6, 49, 17}, "英文"},
      {"Check2", "QCheckBox", {598, 6, 49, 17}, "压缩"},
      {"Label5", "QLabel", {656, 8, 27, 17}, "深度"},
      {"Text8", "QLineEdit", {680, 6, 27, 18}, "3"},
      {"Command2", "QPushButton", {718, 4, 41, 20}, "Scan"},
      {"Option1(0)", "QRadioButton", {2, 34, 45, 13}, "文字"},
      {"Text4", "QLineEdit", {50, 32, 259, 18}, "我"},
      {"Option1(1)", "QRadioButton", {318, 32, 45, 13}, "图片"},
      {"Text5", "QLineEdit", {362, 28, 243, 18}, ""},
      {"Command1(2)", "QPushButton", {606, 26, 20, 20}, "..."},
      {"Label2", "QLabel", {636, 30, 59, 19}, "生成文件:"},
      {"Text1", "QLineEdit", {696, 28, 63, 18}, "pic001"},
      {"Picture1", "QWidget", {2, 50, 760, 64}, ""},
      {"Text6", "QPlainTextEdit", {2, 288, 765, 161}, ""},
      {"ProgressBar1", "QProgressBar", {0, 452, 770, 23}, ""},
  };
  for (const Row& row : rows) QTest::newRow(row.name) << row.kind << row.place << QString::fromUtf8(row.text);
}

// Shown, before Form_Load: the preview still has its starting size.
void Form1Layout::controlPlaces() {
  QFETCH(QString, kind);
  QFETCH(QRect, place);
  QFETCH(QString, text);

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QWidget* widget = control(form, QTest::currentDataTag());
  QVERIFY(widget->inherits(kind.toLatin1()));
  QCOMPARE(placeInForm(form, widget), place);
  QVERIFY(widget->isVisibleTo(&form));

  QString shown;
  if (auto* label = qobject_cast<QLabel*>(widget))
    shown = label->text();
  else if (auto* box = qobject_cast<QLineEdit*>(widget))
    shown = box->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    shown = button->text();
  else if (auto* combo = qobject_cast<QComboBox*>(widget))
    shown = combo->currentText();
  else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    shown = edit->toPlainText();
  QCOMPARE(shown, text);
}

void Form1Layout::window() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  QCOMPARE(form.size(), QSize(770, 475));
  QVERIFY(form.windowTitle().startsWith(QStringLiteral("Dotwright for STM32 (")));
  QVERIFY(form.windowTitle().endsWith(u')'));
  QVERIFY(!form.windowIcon().isNull());
  QCOMPARE(fontgui::applicationTitle(), QStringLiteral("Dotwright for STM32"));
}

void Form1Layout::initialStates() {
  FakeDialogs dialogs;
  Form1 form(dialogs);

  const QStringList sizes = {"6", "8", "12", "16", "24", "32", "40", "48", "64", "72", "80"};
  for (const char* name : {"Combo1", "Combo2"}) {
    auto* combo = control<QComboBox>(form, name);
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, sizes);
  }
  QVERIFY(!control<QCheckBox>(form, "Check1")->isChecked());
  QVERIFY(!control<QCheckBox>(form, "Check2")->isChecked());
  QVERIFY(control<QRadioButton>(form, "Option1(0)")->isChecked());
  QVERIFY(!control<QRadioButton>(form, "Option1(1)")->isChecked());
  QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());

  for (const char* name : {"Command1(1)", "Command1(2)"}) {
    const QFont font = control(form, name)->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSizeF(), 10.5);
    QVERIFY(font.bold());
  }

  auto* swatch = control<QLabel>(form, "Label4");
  QCOMPARE(swatch->palette().color(QPalette::Window), QColor(Qt::black));
  QVERIFY(swatch->autoFillBackground());
  QCOMPARE(swatch->frameShape(), QFrame::Box);

  auto* output = control<QPlainTextEdit>(form, "Text6");
  QCOMPARE(output->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  auto* progress = control<QProgressBar>(form, "ProgressBar1");
  QCOMPARE(progress->minimum(), 0);
  QCOMPARE(progress->maximum(), 100);
  QCOMPARE(progress->value(), 0);
}

// The window opens showing "我" in a 16 x 16 cell.
void Form1Layout::previewAfterLoad() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.previewImage().size(), QSize(16, 16));
  QCOMPARE(control(form, "Picture1")->size(), QSize(16, 16));
  int ink = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ink += form.previewImage().pixel(x, y) == qRgb(0, 255, 0);
  QVERIFY(ink > 20);
  QCOMPARE(placeInForm(form, control(form, "Picture1")).topLeft(), QPoint(2, 50));
}

void Form1Layout::progressBarFollowsTheWindow() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.resize(1000, 600);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(control(form, "ProgressBar1")->geometry(), QRect(0, 577, 1000, 23));
  QCOMPARE(control(form, "Text6")->geometry(), QRect(2, 288, 765, 161));
  QCOMPARE(control(form, "Command2")->geometry(), QRect(718, 4, 41, 20));
}

void Form1Layout::spinButtons_data() {
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("written");

  QTest::newRow("up from 0") << "0"
                             << "up"
                             << "1";
  QTest::newRow("down from 0") << "0"
                               << "down"
                               << "-1";
  QTest::newRow("up at the top") << "24"
                                 << "up"
                                 << "24";
  QTest::newRow("down at the bottom") << "-24"
                                      << "down"
                                      << "-24";
  QTest::newRow("beyond the range") << "30"
                                    << "down"
                                    << "24";
  QTest::newRow("not a number") << "abc"
                                << "up"
                                << "1";
  QTest::newRow("number with a tail") << "7px"
                                      << "down"
                                      << "6";
  QTest::newRow("half to even") << "2.5"
                                << "up"
                                << "3";
}

void Form1Layout::spinButtons() {
  QFETCH(QString, shown);
  QFETCH(QString, button);
  QFETCH(QString, written);

  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  for (const char* pair : {"0", "1"}) {
    auto* box = control<QLineEdit>(form, qPrintable(QStringLiteral("Text3(%1)").arg(pair)));
    auto* spin = control(form, qPrintable(QStringLiteral("UpDown1(%1)").arg(pair)));
    box->setText(shown);
    QTest::mouseClick(spin->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(box->text(), written);
  }
}

// Values wider than their boxes at the fixed places: the start stays in view, the whole value is
// the tool tip; a value that fits has none.
void Form1Layout::clippedValues() {
  FakeDialogs dialogs;
  Form1 form(dialogs);
  form.Form_Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* width = control<QComboBox>(form, "Combo1")->lineEdit();
  auto* fontName = control<QLineEdit>(form, "Text2");
  auto* name = control<QLineEdit>(form, "Text1");
  const struct {
    QLineEdit* box;
    QString value;
  } clipped[] = {{width, "240"}, {fontName, "WenQuanYi Zen Hei"}, {name, "gui_photo_comp"}};
  for (const auto& c : clipped) {
    c.box->setText(c.value);
    QCOMPARE(c.box->cursorPosition(), 0);
    QCOMPARE(c.box->toolTip(), c.value);
  }
  QCOMPARE(control<QLineEdit>(form, "Text8")->toolTip(), QString());

  // Typing leaves the cursor at the end; leaving the box brings the start back into view.
  name->setFocus();
  QTRY_VERIFY(name->hasFocus());
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, QStringLiteral("_more"));
  QCOMPARE(name->cursorPosition(), name->text().size());
  QCOMPARE(name->toolTip(), QStringLiteral("gui_photo_comp_more"));
  control<QLineEdit>(form, "Text5")->setFocus();
  QTRY_VERIFY(!name->hasFocus());
  QCOMPARE(name->cursorPosition(), 0);

  // The same in a size list, whose box the list hands its focus to.
  auto* list = control<QComboBox>(form, "Combo1");
  list->setFocus();
  QTRY_VERIFY(list->hasFocus());
  QTest::keyClick(width, Qt::Key_End);
  QTest::keyClicks(width, QStringLiteral("0"));
  QCOMPARE(width->cursorPosition(), 4);
  name->setFocus();
  QTRY_VERIFY(!list->hasFocus());
  QCOMPARE(width->cursorPosition(), 0);
  QCOMPARE(width->toolTip(), QStringLiteral("2400"));
}

QTEST_MAIN(Form1Layout)
#include "tst_form1_layout.moc"
