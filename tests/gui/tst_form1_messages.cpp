// What the window's message boxes say: the colour-loss warning with the smallest depth that
// fits, the preview after such a scan, and refusals whose reason stands in both languages.
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include "fontcore/pic_reader.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

using fontgui::Form1;
using fontgui::MessageIcon;

namespace {

// 20 x 15 pixels of distinct colours: more than the colour table holds at small depths.
QImage manyColours() {
  QImage picture(20, 15, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 12, y * 16, (x * y) % 256));
  return picture;
}

// True when the text's first Chinese character comes before its first Latin letter.
bool chineseFirst(const QString& text) {
  const qsizetype han = text.indexOf(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
  const qsizetype latin = text.indexOf(QRegularExpression(QStringLiteral("[A-Za-z]")));
  return han >= 0 && (latin < 0 || han < latin);
}

}  // namespace

class Form1Messages : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();
  void colourLossNamesTheSmallestDepthThatFits();
  void previewShowsThePictureAsWritten();
  void refusalGivesItsReasonInBothLanguages_data();
  void refusalGivesItsReasonInBothLanguages();
  void saveChooserChecksTheNameBeforeItCloses();
  void plainArrayAsksForItsWidth();

 private:
  FakeDialogs* dialogs = nullptr;
  Form1* form = nullptr;
  QTemporaryDir* dir = nullptr;
  QString picture;

  // A compressed scan of the picture at `depth`; returns the messages it showed.
  QList<ShownMessage> scanAt(const QString& depth, const QString& name = QStringLiteral("gui_messages")) {
    dialogs->messages.clear();
    control<QLineEdit>(*form, "Text5")->setText(picture);
    control<QLineEdit>(*form, "Text1")->setText(name);
    control<QLineEdit>(*form, "Text8")->setText(depth);
    control<QCheckBox>(*form, "Check2")->setChecked(true);
    QTest::mouseClick(control(*form, "Option1(1)"), Qt::LeftButton);
    QTest::mouseClick(control(*form, "Command2"), Qt::LeftButton);
    return dialogs->messages;
  }
};

void Form1Messages::init() {
  dialogs = new FakeDialogs;
  form = new Form1(*dialogs);
  dir = new QTemporaryDir;
  QVERIFY(dir->isValid());
  form->setPictureFolder(dir->path());
  form->Form_Load();
  picture = QDir(dir->path()).filePath(QStringLiteral("many.bmp"));
  QVERIFY(manyColours().save(picture, "BMP"));
}

void Form1Messages::cleanup() {
  delete form;
  delete dialogs;
  delete dir;
}

// The warning's English part names a depth; at that depth the scan fits (no warning, and the
// report's table has the colours it named), one below it does not.
void Form1Messages::colourLossNamesTheSmallestDepthThatFits() {
  const QList<ShownMessage> lost = scanAt(QStringLiteral("1"));
  QCOMPARE(lost.size(), 2);
  QCOMPARE(lost[0].icon, MessageIcon::Exclamation);
  const QString warning = lost[0].text;
  QVERIFY2(warning.startsWith(QStringLiteral("颜色有丢失，建议减少颜色深度！\r\n\r\n")), qPrintable(warning));
  QVERIFY2(warning.contains(QStringLiteral("at depth (深度) 1 ")), qPrintable(warning));
  const QRegularExpressionMatch named =
      QRegularExpression(QStringLiteral("With depth (\\d+) the picture fits \\((\\d+) colours\\)")).match(warning);
  QVERIFY2(named.hasMatch(), qPrintable(warning));
  const int depth = named.captured(1).toInt();
  QVERIFY(depth > 1);

  const QList<ShownMessage> fits = scanAt(QString::number(depth));
  QCOMPARE(fits.size(), 1);
  QCOMPARE(fits[0].icon, MessageIcon::Information);
  QVERIFY2(fits[0].text.contains(QStringLiteral("颜色表:%1,").arg(named.captured(2))), qPrintable(fits[0].text));
  QVERIFY2(fits[0].text.contains(QStringLiteral("colour table of %1 colours").arg(named.captured(2))),
           qPrintable(fits[0].text));

  const QList<ShownMessage> below = scanAt(QString::number(depth - 1));
  QCOMPARE(below.size(), 2);
  QCOMPARE(below[0].icon, MessageIcon::Exclamation);
}

// After a scan that lost colours the preview shows exactly what the file holds, so the damage
// is seen before the file is used.
void Form1Messages::previewShowsThePictureAsWritten() {
  QCOMPARE(scanAt(QStringLiteral("1")).size(), 2);
  const fontcore::DecodeResult written =
      fontcore::decode_pic_file(QDir(dir->path()).filePath(QStringLiteral("gui_messages.pic")), std::nullopt);
  QVERIFY(written.picture);
  const QImage fromFile = written.picture->to_image().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(form->previewImage().convertToFormat(QImage::Format_RGB32), fromFile);
}

void Form1Messages::refusalGivesItsReasonInBothLanguages_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("depth");
  QTest::addColumn<QString>("chinese");
  QTest::addColumn<QString>("english");
  QTest::newRow("a character") << "my-photo"
                               << "3"
                               << "“-”不能用在名字里"
                               << "\"-\" is not a letter";
  QTest::newRow("a leading digit") << "1st"
                                   << "3"
                                   << "以数字开头"
                                   << "starts with a digit";
  QTest::newRow("empty") << ""
                         << "3"
                         << "生成文件名是空的"
                         << "is empty";
  QTest::newRow("a keyword") << "int"
                             << "3"
                             << "C 或 C++ 的关键字"
                             << "is a keyword";
  QTest::newRow("the depth") << "gui_ok"
                             << "40000"
                             << "深度 40000 超出范围"
                             << "the depth 40000 is out of range";
}

// The reason of a refusal stands in the Chinese part too, before the English one.
void Form1Messages::refusalGivesItsReasonInBothLanguages() {
  QFETCH(QString, name);
  QFETCH(QString, depth);
  QFETCH(QString, chinese);
  QFETCH(QString, english);
  const QList<ShownMessage> shown = scanAt(depth, name);
  QCOMPARE(shown.size(), 1);
  const QString text = shown[0].text;
  QVERIFY2(chineseFirst(text), qPrintable(text));
  const qsizetype zh = text.indexOf(chinese);
  const qsizetype en = text.indexOf(english, 0, Qt::CaseInsensitive);
  QVERIFY2(zh >= 0 && en > zh, qPrintable(text));
}

// The tool's folder cannot be written: the save chooser refuses "my photo.pic" while it is open
// (saying why in both languages), and the name typed next is the one the file gets.
void Form1Messages::saveChooserChecksTheNameBeforeItCloses() {
  form->setPictureFolder(picture + QStringLiteral("/bin"));  // below a file: nobody can write there
  dialogs->pictureFileAnswer = QDir(dir->path()).filePath(QStringLiteral("my photo.pic"));
  dialogs->pictureFileRetry = QDir(dir->path()).filePath(QStringLiteral("my_photo.pic"));
  const QList<ShownMessage> shown = scanAt(QStringLiteral("8"), QStringLiteral("pic001"));
  QCOMPARE(dialogs->pictureFileRefusals.size(), 1);
  const QString refusal = dialogs->pictureFileRefusals[0];
  QVERIFY2(chineseFirst(refusal), qPrintable(refusal));
  QVERIFY2(refusal.contains(QStringLiteral("“ ”")) && refusal.contains(QStringLiteral("\" \" is not a letter")),
           qPrintable(refusal));
  QCOMPARE(shown.size(), 2);  // the notice, then the report
  QVERIFY(shown[1].text.endsWith(QStringLiteral("Written to ") + dialogs->pictureFileRetry));
  QVERIFY(QFile::exists(dialogs->pictureFileRetry));
  QCOMPARE(control<QLineEdit>(*form, "Text1")->text(), QStringLiteral("my_photo"));
}

// A plain array of the panel's 240 x 320 opened while the first size box says 16 (a 16 x 4800
// strip): the window asks, 240 first, and shows the picture at the width chosen.
void Form1Messages::plainArrayAsksForItsWidth() {
  QImage panel(240, 320, QImage::Format_RGB32);
  panel.fill(qRgb(248, 0, 0));
  const QString source = QDir(dir->path()).filePath(QStringLiteral("panel.bmp"));
  QVERIFY(panel.save(source, "BMP"));
  picture = source;
  control<QCheckBox>(*form, "Check2")->setChecked(false);
  QTest::mouseClick(control(*form, "Option1(1)"), Qt::LeftButton);
  control<QLineEdit>(*form, "Text5")->setText(source);
  control<QLineEdit>(*form, "Text1")->setText(QStringLiteral("gui_panel"));
  QTest::mouseClick(control(*form, "Command2"), Qt::LeftButton);
  const QString array = QDir(dir->path()).filePath(QStringLiteral("gui_panel.pic"));
  QVERIFY(QFile::exists(array));

  dialogs->messages.clear();
  dialogs->pictureAnswer = array;
  dialogs->widthAnswer = 240;
  QCOMPARE(control<QComboBox>(*form, "Combo1")->currentText(), QStringLiteral("16"));
  QTest::mouseClick(control(*form, "Command1(2)"), Qt::LeftButton);
  QCOMPARE(dialogs->widthProposals.size(), 1);
  QCOMPARE(dialogs->widthProposals[0].value(0), 240);
  QVERIFY(!dialogs->widthProposals[0].contains(16));
  QVERIFY(chineseFirst(dialogs->widthTexts[0]));
  QVERIFY(dialogs->widthTexts[0].contains(QStringLiteral("76800")));
  QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.value(0).text));
  QCOMPARE(form->previewImage().size(), QSize(240, 320));
  QCOMPARE(control<QComboBox>(*form, "Combo1")->currentText(), QStringLiteral("240"));
}

QTEST_MAIN(Form1Messages)
#include "tst_form1_messages.moc"
