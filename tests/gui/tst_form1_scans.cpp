// The Scan button: glyph lines as the command line writes them, the button and the progress bar
// during and after a scan, picture files with their message boxes, and work interrupted by the
// user (a redraw during a scan, a scan during a redraw, the window closed during a scan).
#include "fake_dialogs.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>

#ifndef FONT_EXECUTABLE
#error "the window's scans are compared with the font executable's"
#endif

using fontgui::Form1;
using fontgui::MessageIcon;

namespace {

QStringList outputLines(const Form1& form) {
  QString text = control<QPlainTextEdit>(form, "Text6")->toPlainText();
  if (text.isEmpty()) return {};
  QStringList lines = text.split(u'\n');
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void scan(Form1& form) {
  QTest::mouseClick(control(form, "Command2"), Qt::LeftButton);
}

// A 3 x 2 picture: a top row of three pure red pixels, a bottom row of
// one pure red and two pure blue.
QImage redBluePicture() {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  picture.setPixel(1, 1, qRgb(0, 0, 255));
  picture.setPixel(2, 1, qRgb(0, 0, 255));
  return picture;
}

// More distinct colours than the colour table holds.
QImage manyColoursPicture() {
  QImage picture(20, 15, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 12, y * 16, 0));
  return picture;
}

using Copy = std::function<void(QPlainTextEdit*)>;

// What `font glyphs` prints with the window's default font and the given arguments.
QString glyphCommand(const QStringList& arguments) {
  QProcess command;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  command.setProcessEnvironment(environment);
  command.start(QStringLiteral(FONT_EXECUTABLE), QStringList{"glyphs", "--font", "宋体", "--points", "12"} + arguments);
  if (!command.waitForFinished(60000) || command.exitCode() != 0) qFatal("font glyphs failed");
  return QString::fromUtf8(command.readAllStandardOutput());
}

QString outputPath(const QString& name) {
  return QCoreApplication::applicationDirPath() + u'/' + name + QStringLiteral(".pic");
}

// Picture mode with the picture in `path`, loaded at its own size by the scan.
void pictureMode(Form1& form, const QString& path, const QString& name, bool compress, const QString& depth = "3") {
  control<QLineEdit>(form, "Text5")->setText(path);
  control<QLineEdit>(form, "Text1")->setText(name);
  control<QLineEdit>(form, "Text8")->setText(depth);
  control<QCheckBox>(form, "Check2")->setChecked(compress);
  QTest::mouseClick(control(form, "Option1(1)"), Qt::LeftButton);
}

QColor depthBackground(const Form1& form) {
  return control(form, "Text8")->palette().color(QPalette::Base);
}

}  // namespace

Q_DECLARE_METATYPE(Copy)

class Form1Scans : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();

  void sameLinesAsTheGlyphCommand_data();
  void sameLinesAsTheGlyphCommand();
  void copiedTextIsTheScansText_data();
  void copiedTextIsTheScansText();
  void linesAreNotWrapped();
  void onlyScanIsDisabledWhileScanning();
  void progressOfTextScans();
  void refusedCellWidth();
  void typedTextStaysInFront();
  void redrawDuringScan();
  void scanDuringRedraw();
  void closedDuringTextScan();

  void compressedPicture();
  void plainPicture();
  void colourLoss();
  void refusedName();
  void missingPicture();
  void redrawDuringPictureScan();
  void closedDuringPictureScan();
  void unwritableToolFolder();
  void unwritableToolFolderCancelled();
  void arrayScannedAgain();

 private:
  FakeDialogs* dialogs = nullptr;
  Form1* form = nullptr;
  QTemporaryDir* dir = nullptr;
  QStringList written;

  QString savePicture(const QImage& picture, const QString& file) {
    const QString path = QDir(dir->path()).filePath(file);
    if (!picture.save(path, "BMP")) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  QString expectFile(const QString& name) {
    written << outputPath(name);
    QFile::remove(written.last());
    return written.last();
  }
};

void Form1Scans::init() {
  dialogs = new FakeDialogs;
  form = new Form1(*dialogs);
  form->Form_Load();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form));
  dir = new QTemporaryDir;
  QVERIFY(dir->isValid());
}

void Form1Scans::cleanup() {
  delete form;
  delete dialogs;
  delete dir;
  for (const QString& path : written) QFile::remove(path);
  written.clear();
}

void Form1Scans::sameLinesAsTheGlyphCommand_data() {
  QTest::addColumn<QString>("run");
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("offset");
  QTest::addColumn<bool>("english");

  QTest::newRow("default") << "我A"
                           << "16x16"
                           << "0,0" << false;
  QTest::newRow("English layout") << "Hi!"
                                  << "8x16"
                                  << "0,0" << true;
  QTest::newRow("odd cell, offsets") << "AC"
                                     << "12x12"
                                     << "2,-1" << false;
  QTest::newRow("pad bits from the next cell") << "ab"
                                               << "6x8"
                                               << "0,0" << false;
  QTest::newRow("24 pixels") << "字库"
                             << "24x24"
                             << "0,-1" << false;
}

void Form1Scans::sameLinesAsTheGlyphCommand() {
  QFETCH(QString, run);
  QFETCH(QString, cell);
  QFETCH(QString, offset);
  QFETCH(bool, english);

  const QStringList size = cell.split(u'x');
  const QStringList shift = offset.split(u',');
  control<QComboBox>(*form, "Combo1")->setEditText(size[0]);
  control<QComboBox>(*form, "Combo2")->setEditText(size[1]);
  control<QLineEdit>(*form, "Text3(0)")->setText(shift[0]);
  control<QLineEdit>(*form, "Text3(1)")->setText(shift[1]);
  control<QCheckBox>(*form, "Check1")->setChecked(english);
  control<QLineEdit>(*form, "Text4")->setText(run);
  scan(*form);

  QStringList arguments = {"--cell", cell, "--offset", offset, "--chars", run};
  if (english) arguments << "--english";
  QStringList expected = glyphCommand(arguments).split(QStringLiteral("\r\n"));
  QCOMPARE(expected.takeLast(), QString());

  QCOMPARE(outputLines(*form), expected);
  QCOMPARE(expected.size(), run.size());
}

void Form1Scans::copiedTextIsTheScansText_data() {
  QTest::addColumn<Copy>("copy");
  QTest::newRow("Ctrl+A, Ctrl+C") << Copy([](QPlainTextEdit* box) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  });
  QTest::newRow("context menu") << Copy([](QPlainTextEdit* box) {
    // Select All from the menu, then Copy from the menu opened again on the selection.
    for (const char* action : {"select-all", "edit-copy"}) {
      std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
      menu->findChild<QAction*>(QString::fromUtf8(action))->trigger();
    }
  });
  QTest::newRow("cut") << Copy([](QPlainTextEdit* box) {
    box->selectAll();
    box->cut();
  });
}

// What leaves the output box is byte for byte what the scan wrote: the glyph command's lines
// with their CR LF ends.
void Form1Scans::copiedTextIsTheScansText() {
  QFETCH(Copy, copy);
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("我A\""));
  scan(*form);
  auto* box = control<QPlainTextEdit>(*form, "Text6");
  QApplication::clipboard()->clear();
  box->setFocus();
  copy(box);
  QCOMPARE(QApplication::clipboard()->text(), glyphCommand({"--cell", "16x16", "--chars", QStringLiteral("我A\"")}));
}

// Long lines stay whole, one row each, with the scroll bar to reach their ends.
void Form1Scans::linesAreNotWrapped() {
  control<QComboBox>(*form, "Combo1")->setEditText(QStringLiteral("24"));
  control<QComboBox>(*form, "Combo2")->setEditText(QStringLiteral("24"));
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("字库"));
  scan(*form);
  auto* box = control<QPlainTextEdit>(*form, "Text6");
  QCOMPARE(box->blockCount(), 3);  // two lines and the empty one after the last CR LF
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
    QCOMPARE(block.layout()->lineCount(), 1);
  QVERIFY(box->horizontalScrollBar()->isVisible());
  QVERIFY(box->horizontalScrollBar()->maximum() > 0);
}

void Form1Scans::onlyScanIsDisabledWhileScanning() {
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("abc"));
  QList<bool> scanEnabled;
  bool othersEnabled = true;
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [&] {
    scanEnabled << control(*form, "Command2")->isEnabled();
    for (const char* name : {"Text4", "Combo1", "Check1", "Check2", "Option1(1)", "Command1(1)", "Command1(2)", "Text6",
                             "Picture1", "Label4", "UpDown1(0)"})
      othersEnabled = othersEnabled && control(*form, name)->isEnabled();
  });
  scan(*form);
  QCOMPARE(scanEnabled, QList<bool>({false, false, false}));
  QVERIFY(othersEnabled);
  QVERIFY(control(*form, "Command2")->isEnabled());
}

// Range 0 to n, full after the scan; an empty run's range of 0 to 0; a new maximum below the
// position an earlier scan left.
void Form1Scans::progressOfTextScans() {
  auto* progress = control<QProgressBar>(*form, "ProgressBar1");
  auto* run = control<QLineEdit>(*form, "Text4");
  QList<int> positions;
  connect(progress, &QProgressBar::valueChanged, form, [&](int value) { positions << value; });

  run->setText(QStringLiteral("abcde"));
  scan(*form);
  QCOMPARE(progress->maximum(), 5);
  QCOMPARE(progress->value(), 5);
  QCOMPARE(positions, QList<int>({1, 2, 3, 4, 5}));

  positions.clear();
  run->setText(QStringLiteral("xy"));
  scan(*form);
  QCOMPARE(progress->maximum(), 2);
  QCOMPARE(progress->value(), 2);
  QCOMPARE(positions.mid(positions.indexOf(1)), QList<int>({1, 2}));

  run->clear();
  scan(*form);
  QCOMPARE(progress->minimum(), 0);
  QCOMPARE(progress->maximum(), 0);
  QVERIFY(outputLines(*form).isEmpty());
  QVERIFY(dialogs->messages.isEmpty());
  QVERIFY(control(*form, "Command2")->isEnabled());
}

// A width the scan's counters cannot take: a message, no lines, the button enabled again.
void Form1Scans::refusedCellWidth() {
  control<QComboBox>(*form, "Combo1")->setEditText(QStringLiteral("40000"));
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 1);
  QCOMPARE(dialogs->messages[0].icon, MessageIcon::Exclamation);
  QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("40000")));
  QVERIFY(outputLines(*form).isEmpty());
  QVERIFY(control(*form, "Command2")->isEnabled());
}

void Form1Scans::typedTextStaysInFront() {
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("ab"));
  auto* output = control<QPlainTextEdit>(*form, "Text6");
  control<QPlainTextEdit>(*form, "Text6")->setPlainText(QStringLiteral("old text"));
  bool typed = false;
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [&](int value) {
    if (value != 1 || typed) return;
    typed = true;
    output->moveCursor(QTextCursor::End);
    QTest::keyClicks(output->viewport(), QStringLiteral("note: "));
  });
  scan(*form);
  const QStringList lines = outputLines(*form);
  QCOMPARE(lines.size(), 2);
  QVERIFY(lines[0].startsWith(QStringLiteral("\"a\",0x")));
  QVERIFY(lines[1].startsWith(QStringLiteral("note: \"b\",0x")));
}

// A shorter run typed during a scan: the preview is redrawn, the scan goes on for the count it
// started with, and the characters no longer there are written empty.
void Form1Scans::redrawDuringScan() {
  auto* run = control<QLineEdit>(*form, "Text4");
  run->setText(QStringLiteral("abcd"));
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [&](int value) {
    if (value == 1) run->setText(QStringLiteral("A"));
  });
  scan(*form);
  const QStringList lines = outputLines(*form);
  QCOMPARE(lines.size(), 4);
  QVERIFY(lines[0].startsWith(QStringLiteral("\"a\",")));
  QVERIFY(lines[1].startsWith(QStringLiteral("\"\",")));
  QVERIFY(lines[3].startsWith(QStringLiteral("\"\",")));
  QCOMPARE(form->previewImage().size(), QSize(16, 16));
}

// "Scan" pressed while a redraw yields: the scan runs to its end inside the redraw, which then
// finishes its own drawing.
void Form1Scans::scanDuringRedraw() {
  QTimer::singleShot(0, form, [this] { scan(*form); });
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("xyz"));
  QCOMPARE(outputLines(*form).size(), 3);
  QVERIFY(control(*form, "Command2")->isEnabled());
  QCOMPARE(form->previewImage().size(), QSize(48, 16));
  QVERIFY(dialogs->messages.isEmpty());
}

void Form1Scans::closedDuringTextScan() {
  control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("abcdefghij"));
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [this](int value) {
    if (value == 2) form->close();
  });
  scan(*form);
  QVERIFY(!form->isVisible());
  QVERIFY(!form->scanning());
  QVERIFY(outputLines(*form).size() < 10);
  QVERIFY(dialogs->messages.isEmpty());
}

void Form1Scans::compressedPicture() {
  const QString picture = savePicture(redBluePicture(), "redblue.bmp");
  const QString file = expectFile("gui_compressed");
  pictureMode(*form, picture, "gui_compressed", true);
  QList<int> positions;
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form,
          [&](int value) { positions << value; });
  scan(*form);

  QCOMPARE(dialogs->messages.size(), 1);
  const ShownMessage report = dialogs->messages[0];
  QCOMPARE(report.icon, MessageIcon::Information);
  QCOMPARE(report.title, QStringLiteral("Dotwright for STM32"));
  QCOMPARE(report.text, QStringLiteral("尺寸:3 x 2, 颜色表:2, 压缩比:0.75, 字节:16\r\n\r\n输出:") + file +
                            QStringLiteral("\r\n\r\nSize 3 x 2, colour table of 2 colours, compression ratio 0.75 "
                                           "(12 bytes plain), 16 bytes.\r\n\r\nWritten to ") +
                            file);

  QFile content(file);
  QVERIFY(content.open(QIODevice::ReadOnly));
  QCOMPARE(content.readAll().trimmed(), QByteArray("const unsigned char gui_compressed[]={0x0,0x3,0x0,0x2,0x2,\r\n"
                                                   "0xF8,0x0,0x0,0x1F,\r\n"
                                                   "0xFF,0x0,0x3,0x0,0xFF,0x1,0x2,};"));
  // The preview shows the picture in the colours of the table.
  QCOMPARE(form->previewImage().size(), QSize(3, 2));
  QCOMPARE(form->previewImage().pixel(0, 0), qRgb(248, 0, 0));
  QCOMPARE(form->previewImage().pixel(2, 1), qRgb(0, 0, 248));
  QCOMPARE(control(*form, "Picture1")->size(), QSize(3, 2));
  // Two passes of rows 0 and 1; the first 0 is no change from the position the bar had.
  QCOMPARE(positions, QList<int>({1, 0, 1}));
  QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 2);
  QCOMPARE(depthBackground(*form), QColor(255, 255, 255));
  QVERIFY(control<QPlainTextEdit>(*form, "Text6")->toPlainText().isEmpty());
  QVERIFY(control(*form, "Command2")->isEnabled());
}

void Form1Scans::plainPicture() {
  const QString picture = savePicture(redBluePicture(), "redblue.bmp");
  const QString file = expectFile("gui_plain");
  pictureMode(*form, picture, "gui_plain", false);
  scan(*form);

  QCOMPARE(dialogs->messages.size(), 1);
  QCOMPARE(dialogs->messages[0].icon, MessageIcon::Information);
  QCOMPARE(dialogs->messages[0].text,
           QStringLiteral("尺寸:3 x 2, 字节:12\r\n\r\n输出:") + file +
               QStringLiteral("\r\n\r\nSize 3 x 2, 12 bytes (plain RGB565).\r\n\r\nWritten to ") + file);
  QFile content(file);
  QVERIFY(content.open(QIODevice::ReadOnly));
  QCOMPARE(content.readAll().trimmed(),
           QByteArray("const unsigned short gui_plain[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};"));
  QCOMPARE(form->previewImage().pixel(0, 0), qRgb(255, 0, 0));  // not repainted
  QVERIFY(dialogs->pictureFileCaptions.isEmpty());              // the tool's folder took the file
}

// More colours than the table holds: the depth field turns red, the warning comes between the
// passes, then the report; the next scan turns the field white again.
void Form1Scans::colourLoss() {
  const QString picture = savePicture(manyColoursPicture(), "many.bmp");
  const QString file = expectFile("gui_many");
  pictureMode(*form, picture, "gui_many", true, "1");
  QList<QColor> backgroundAtMessage;
  dialogs->onMessage = [&](const ShownMessage&) { backgroundAtMessage << depthBackground(*form); };
  scan(*form);

  QCOMPARE(dialogs->messages.size(), 2);
  QCOMPARE(dialogs->messages[0].icon, MessageIcon::Exclamation);
  QCOMPARE(dialogs->messages[0].title, QStringLiteral("Dotwright for STM32"));
  QVERIFY(
      dialogs->messages[0].text.startsWith(QStringLiteral("颜色有丢失，建议减少颜色深度！\r\n\r\nColours are lost")));
  QCOMPARE(dialogs->messages[1].icon, MessageIcon::Information);
  QVERIFY(dialogs->messages[1].text.startsWith(QStringLiteral("尺寸:20 x 15, 颜色表:254, 压缩比:")));
  QVERIFY(dialogs->messages[1].text.endsWith(QStringLiteral("Written to ") + file));
  QCOMPARE(backgroundAtMessage, QList<QColor>({QColor(255, 0, 0), QColor(255, 0, 0)}));
  QCOMPARE(depthBackground(*form), QColor(255, 0, 0));
  QVERIFY(QFile::exists(file));

  dialogs->messages.clear();
  control<QCheckBox>(*form, "Check2")->setChecked(false);
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 1);
  QCOMPARE(depthBackground(*form), QColor(255, 255, 255));
}

// A name that would leave the tool's folder: refused with a message, nothing written, no report.
void Form1Scans::refusedName() {
  const QString picture = savePicture(redBluePicture(), "redblue.bmp");
  pictureMode(*form, picture, "../gui_escape", false);
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 1);
  QCOMPARE(dialogs->messages[0].icon, MessageIcon::Exclamation);
  QVERIFY(!dialogs->messages[0].text.startsWith(QStringLiteral("尺寸")));
  QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/../gui_escape.pic")));
  QVERIFY(control(*form, "Command2")->isEnabled());
}

void Form1Scans::missingPicture() {
  const QString file = expectFile("gui_missing");
  pictureMode(*form, QDir(dir->path()).filePath("absent.gif"), "gui_missing", true);
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 1);
  QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("absent.gif")));
  QVERIFY(!QFile::exists(file));
  QVERIFY(control(*form, "Command2")->isEnabled());
}

// Back to text mode and a new run while a compressed scan yields: the preview is redrawn under
// the scan, which still finishes with the size it started with.
void Form1Scans::redrawDuringPictureScan() {
  const QString picture = savePicture(manyColoursPicture(), "many.bmp");
  const QString file = expectFile("gui_redrawn");
  pictureMode(*form, picture, "gui_redrawn", true);
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [this](int value) {
    if (value != 3 || !control<QRadioButton>(*form, "Option1(1)")->isChecked()) return;
    QTest::mouseClick(control(*form, "Option1(0)"), Qt::LeftButton);
    control<QLineEdit>(*form, "Text4")->setText(QStringLiteral("ab"));
  });
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 1);
  QVERIFY(dialogs->messages[0].text.startsWith(QStringLiteral("尺寸:20 x 15, ")));
  QVERIFY(QFile::exists(file));
  QCOMPARE(form->previewImage().size(), QSize(32, 16));
  QCOMPARE(control(*form, "Picture1")->size(), QSize(32, 16));
}

void Form1Scans::closedDuringPictureScan() {
  const QString picture = savePicture(manyColoursPicture(), "many.bmp");
  const QString file = expectFile("gui_closed");
  pictureMode(*form, picture, "gui_closed", true);
  connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [this](int value) {
    if (value == 5) form->close();
  });
  scan(*form);
  QVERIFY(!form->isVisible());
  QVERIFY(dialogs->messages.isEmpty());
  QVERIFY(!QFile::exists(file));
}

// The tool's folder cannot take the file (installed where the user cannot write): the save
// chooser says so, the file goes where the user chose, the report names it, and later scans go
// there too without asking again.
void Form1Scans::unwritableToolFolder() {
  const QString blocker = savePicture(redBluePicture(), "redblue.bmp");
  const QString unwritable = blocker + QStringLiteral("/bin");  // below a file: nobody can write there
  form->setPictureFolder(unwritable);
  const QString chosen = QDir(dir->path()).filePath("mine.pic");
  dialogs->pictureFileAnswer = chosen;
  pictureMode(*form, blocker, "pic001", false);
  scan(*form);

  QCOMPARE(dialogs->pictureFileCaptions.size(), 1);
  QVERIFY(dialogs->pictureFileCaptions[0].contains(QStringLiteral("pic001.pic")));
  QVERIFY(dialogs->pictureFileStarts[0].endsWith(QStringLiteral("/pic001.pic")));
  QCOMPARE(dialogs->messages.size(), 2);
  QCOMPARE(dialogs->messages[0].icon, MessageIcon::Information);
  QVERIFY(dialogs->messages[0].text.contains(unwritable));
  QVERIFY(dialogs->messages[0].text.indexOf(QStringLiteral("不能写入")) <
          dialogs->messages[0].text.indexOf(QStringLiteral("cannot be written")));
  QVERIFY(dialogs->messages[1].text.startsWith(QStringLiteral("尺寸:3 x 2, 字节:12\r\n\r\n输出:") + chosen + u'\r'));
  QFile content(chosen);
  QVERIFY(content.open(QIODevice::ReadOnly));
  QVERIFY(content.readAll().startsWith("const unsigned short mine[]={0xF800,"));
  QCOMPARE(control<QLineEdit>(*form, "Text1")->text(), QStringLiteral("mine"));

  control<QLineEdit>(*form, "Text1")->setText(QStringLiteral("next"));
  scan(*form);
  QCOMPARE(dialogs->pictureFileCaptions.size(), 1);
  QVERIFY(
      dialogs->messages.last().text.endsWith(QStringLiteral("Written to ") + QDir(dir->path()).filePath("next.pic")));
  QVERIFY(QFile::exists(QDir(dir->path()).filePath("next.pic")));
}

void Form1Scans::unwritableToolFolderCancelled() {
  const QString picture = savePicture(redBluePicture(), "redblue.bmp");
  form->setPictureFolder(picture + QStringLiteral("/bin"));
  pictureMode(*form, picture, "pic001", false);
  scan(*form);
  QCOMPARE(dialogs->pictureFileCaptions.size(), 1);
  QCOMPARE(dialogs->messages.size(), 1);  // the notice only: no report
  QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"redblue.bmp"});
  QVERIFY(control(*form, "Command2")->isEnabled());
}

// A .pic chosen again scans like the picture it holds: written compressed, it comes back plain
// with the same RGB565 values.
void Form1Scans::arrayScannedAgain() {
  const QString picture = savePicture(redBluePicture(), "redblue.bmp");
  const QString compressed = expectFile("gui_again");
  pictureMode(*form, picture, "gui_again", true);
  scan(*form);
  QVERIFY(QFile::exists(compressed));

  dialogs->pictureAnswer = compressed;
  QTest::mouseClick(control(*form, "Command1(2)"), Qt::LeftButton);
  QCOMPARE(control<QLineEdit>(*form, "Text5")->text(), compressed);
  const QString plain = expectFile("gui_again_plain");
  control<QLineEdit>(*form, "Text1")->setText("gui_again_plain");
  control<QCheckBox>(*form, "Check2")->setChecked(false);
  scan(*form);
  QCOMPARE(dialogs->messages.size(), 2);
  QVERIFY(dialogs->messages[1].text.startsWith(QStringLiteral("尺寸:3 x 2, 字节:12\r\n\r\n输出:") + plain + u'\r'));
  QFile content(plain);
  QVERIFY(content.open(QIODevice::ReadOnly));
  QCOMPARE(content.readAll().trimmed(),
           QByteArray("const unsigned short gui_again_plain[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};"));
}

QTEST_MAIN(Form1Scans)
#include "tst_form1_scans.moc"
