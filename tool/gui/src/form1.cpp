// Form1's event handlers and the work they start.
#include "fontgui/form1.hpp"

#include "form1_pictures.hpp"
#include "form_bridge.hpp"
#include "preview_view.hpp"
#include "swatch_label.hpp"
#include "window_messages.hpp"

#include "fontcore/color.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/settings.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <optional>

namespace fontgui {

QString applicationTitle() {
  return QStringLiteral("Dotwright for STM32");
}

Form1::Form1(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      palette_(std::make_unique<fontcore::Palette>()),
      controls_(std::make_unique<FormControls>(*this)),
      host_(std::make_unique<FormHost>(*this)) {
  fontcore::register_font_substitutions();
  createControls();
  connectEvents();
  setAcceptDrops(true);
}

Form1::~Form1() = default;

const QImage& Form1::previewImage() const {
  return preview_.image();
}

void Form1::connectEvents() {
  connect(Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
  for (int i = 0; i < 2; ++i) {
    connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    connect(Text3[i], &QLineEdit::textChanged, this, [this, i] { Text3_Change(i); });
  }
  connect(Combo1, &QComboBox::activated, this, &Form1::Combo1_Click);
  connect(Combo2, &QComboBox::activated, this, &Form1::Combo2_Click);
  connect(Text4, &QLineEdit::textChanged, this, &Form1::Text4_Change);
  for (int i : {1, 2}) connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Label4, &SwatchLabel::clicked, this, &Form1::Label4_Click);
  connect(Picture1, &PreviewView::pressed, this, &Form1::Picture1_MouseDown);
  connect(Picture1, &PreviewView::zoomed, this, &Form1::Picture1_Zoomed);
}

// ---- handlers ------------------------------------------------------------------------------

void Form1::Form_Load() {
  rushpic();
}

void Form1::Check1_Click() {
  if (!Check1->isChecked()) return;
  Combo1->setEditText(QStringLiteral("8"));
  Combo2->setEditText(QStringLiteral("16"));
  Text4->setText(fontcore::english_preset_run());  // raises Text4_Change only when the text changes
}

void Form1::Option1_Click(int index) {
  Text6->setVisible(index == 0);
  placePreview();
}

void Form1::Combo1_Click() {
  rushpic();
}

void Form1::Combo2_Click() {
  rushpic();
}

void Form1::Text3_Change(int) {
  rushpic();
}

void Form1::Text4_Change() {
  rushpic();
}

void Form1::Command1_Click(int index) {
  if (index == 1)
    selectFont();
  else if (index == 2)
    selectPicture();
}

void Form1::Command2_Click() {
  scanpic();
}

void Form1::Label4_Click() {
  const QColor chosen = dialogs_.chooseColor(this, Label4->colour());
  showColour(chosen);
}

void Form1::Picture1_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
  const fontcore::PlatformColor pixel = preview_.point(x, y);
  if (pixel == fontcore::no_color) return;  // a press beside the image picks nothing
  showColour(QColor::fromRgb(fontcore::rgb_from_platform(pixel)));
}

// The preview area takes the magnified size, and scrolls so that the point zoomed about stays
// where it was on screen.
void Form1::Picture1_Zoomed(int, QPoint before, QPoint after) {
  placePreview();
  QScrollBar* across = previewArea->horizontalScrollBar();
  QScrollBar* down = previewArea->verticalScrollBar();
  across->setValue(across->value() + after.x() - before.x());
  down->setValue(down->value() + after.y() - before.y());
}

// ---- work ----------------------------------------------------------------------------------

void Form1::rushpic() {
  const fontcore::Status status = fontcore::rushpic(preview_, *controls_, *host_);
  showPreview();
  complain(status, redrawAdvice());
  Q_EMIT redrawn();
}

void Form1::scanpic() {
  const bool textMode = Option1[0]->isChecked();
  std::optional<QTemporaryDir> staging;  // for a .pic's decoded picture
  if (!textMode) {
    const QFileInfo folder(pictureFolder());
    if (!(folder.isDir() && folder.isWritable()) && !choosePictureFolder()) return;
    if (isArrayFile(Text5->text()) && !stageArrayForScan(staging.emplace().path())) return;
  }
  scanning_ = true;
  const fontcore::Status status = fontcore::scanpic(preview_, *palette_, *controls_, *host_, pictureFolder());
  scanning_ = false;
  scanPicture_.clear();
  showPreview();
  complain(status, textMode ? textScanAdvice() : pictureScanAdvice());
}

void Form1::selectFont() {
  font_ = dialogs_.chooseFont(this, font_);
  Text2->setText(font_.family);
  rushpic();
}

void Form1::showColour(const QColor& colour) {
  Label4->setColour(colour);
  Text7->setText(fontcore::color_code(fontcore::platform_from_qcolor(Label4->colour())));
}

void Form1::showPreview() {
  Picture1->refresh();
  placePreview();
}

void Form1::complain(const fontcore::Status& status, const Advice& advice) {
  if (status.ok() || status.cancelled() || closing_) return;
  dialogs_.message(this, MessageIcon::Exclamation, applicationTitle(),
                   complaint(advice, status.message(), status.chinese()));
}

// ---- window events -------------------------------------------------------------------------

void Form1::showEvent(QShowEvent* event) {
  closing_ = false;
  QWidget::showEvent(event);
}

// Closing while work yields: the work sees the window closing after its yield and stops
// without writing anything; the window goes away at once.
void Form1::closeEvent(QCloseEvent* event) {
  closing_ = true;
  event->accept();
}

}  // namespace fontgui
