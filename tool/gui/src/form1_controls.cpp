// Form1's controls: their places, sizes and initial states.
#include "fontgui/form1.hpp"

#include "app_icon.hpp"
#include "interface_font.hpp"
#include "output_box.hpp"
#include "preview_view.hpp"
#include "scan_progress_bar.hpp"
#include "size_list.hpp"
#include "spin_buttons.hpp"
#include "swatch_label.hpp"
#include "whole_value.hpp"

#include "fontcore/settings.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace fontgui {

namespace {

constexpr int clientWidth = 770;
constexpr int clientHeight = 475;
constexpr int progressHeight = 23;
constexpr int previewLeft = 2;
constexpr int previewTop = 50;
constexpr int outputTop = 288;
constexpr int offsetLimit = 24;

template <class W>
W* place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  return place(new QLabel(text, parent), name, x, y, w, h);
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* box = place(new QLineEdit(text, parent), name, x, y, w, h);
  box->setTextMargins(0, 0, 0, 0);
  return box;
}

QComboBox* sizeList(QWidget* parent, const char* name, int x, int y) {
  return place(new SizeList(parent), name, x, y, 41, 20);
}

QPushButton* chooserButton(QWidget* parent, const char* name, int x, int y) {
  auto* button = place(new QPushButton(QStringLiteral("..."), parent), name, x, y, 20, 20);
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(10.5);
  font.setBold(true);
  button->setFont(font);
  return button;
}

}  // namespace

void Form1::createControls() {
  setWindowTitle(QStringLiteral("Dotwright for STM32 (questions and bug reports: dotwright@example.com)"));
  setWindowIcon(appIcon());
  setFont(interfaceFont());
  resize(clientWidth, clientHeight);

  Label3 = label(this, "Label3", QStringLiteral("源矢量字库"), 4, 8, 81, 17);
  Text2 = textBox(this, "Text2", QStringLiteral("宋体"), 72, 6, 89, 18);
  Command1[1] = chooserButton(this, "Command1(1)", 160, 6);
  Label7 = label(this, "Label7(2)", QStringLiteral("点数:"), 200, 6, 35, 15);
  Combo1 = sizeList(this, "Combo1", 230, 4);
  Label1 = label(this, "Label1", QStringLiteral("x"), 274, 4, 17, 21);
  Combo2 = sizeList(this, "Combo2", 284, 4);
  Label6[0] = label(this, "Label6(0)", QStringLiteral("X:"), 348, 6, 9, 17);
  Text3[0] = textBox(this, "Text3(0)", QStringLiteral("0"), 364, 6, 25, 18);
  Label6[1] = label(this, "Label6(1)", QStringLiteral("Y:"), 410, 6, 9, 17);
  Text3[1] = textBox(this, "Text3(1)", QStringLiteral("0"), 426, 6, 25, 18);
  const SpinButtons::Reader whole = [](const QString& text) {
    return int(std::clamp(fontcore::read_whole(text), -offsetLimit - 1.0, offsetLimit + 1.0));
  };
  UpDown1[0] = place(new SpinButtons(Text3[0], whole, -offsetLimit, offsetLimit, this), "UpDown1(0)", 389, 6, 16, 18);
  UpDown1[1] = place(new SpinButtons(Text3[1], whole, -offsetLimit, offsetLimit, this), "UpDown1(1)", 450, 6, 16, 18);
  Label4 = place(new SwatchLabel(this), "Label4", 482, 4, 15, 19);
  Text7 = textBox(this, "Text7", QString(), 496, 4, 43, 18);
  Text7->setFont(codeFont());
  Check1 = place(new QCheckBox(QStringLiteral("英文"), this), "Check1", 552, 6, 49, 17);
  Check2 = place(new QCheckBox(QStringLiteral("压缩"), this), "Check2", 598, 6, 49, 17);
  Label5 = label(this, "Label5", QStringLiteral("深度"), 656, 8, 27, 17);
  Text8 = textBox(this, "Text8", QStringLiteral("3"), 680, 6, 27, 18);
  Command2 = place(new QPushButton(QStringLiteral("Scan"), this), "Command2", 718, 4, 41, 20);

  Option1[0] = place(new QRadioButton(QStringLiteral("文字"), this), "Option1(0)", 2, 34, 45, 13);
  Option1[0]->setChecked(true);

  Text4 = textBox(this, "Text4", QStringLiteral("我"), 50, 32, 259, 18);
  Option1[1] = place(new QRadioButton(QStringLiteral("图片"), this), "Option1(1)", 318, 32, 45, 13);
  // The option buttons are only 13 pixels high: a slightly smaller indicator keeps its ring whole.
  for (QRadioButton* option : Option1)
    option->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 12px; height: 12px; }"));
  Text5 = textBox(this, "Text5", QString(), 362, 28, 243, 18);
  Command1[2] = chooserButton(this, "Command1(2)", 606, 26);
  Label2 = label(this, "Label2", QStringLiteral("生成文件:"), 636, 30, 59, 19);
  Text1 = textBox(this, "Text1", QStringLiteral("pic001"), 696, 28, 63, 18);

  previewArea = place(new QScrollArea(this), "previewArea", previewLeft, previewTop, 760, 64);
  previewArea->setFrameShape(QFrame::NoFrame);
  previewArea->setWidgetResizable(false);
  previewArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  previewArea->setBackgroundRole(QPalette::Window);
  Picture1 = new PreviewView(&preview_.image(), previewArea);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  previewArea->setWidget(Picture1);

  Text6 = place(new OutputBox(this), "Text6", 2, outputTop, 765, 161);

  ProgressBar1 =
      place(new ScanProgressBar(this), "ProgressBar1", 0, clientHeight - progressHeight, clientWidth, progressHeight);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  // The fixed places clip long values (a font's name, a path, a size of three digits in the
  // 41-pixel lists): each box shows its value's start and the whole value as its tool tip.
  for (QLineEdit* box : {Text2, Text3[0], Text3[1], Text7, Text8, Text4, Text5, Text1}) WholeValue::watch(box);
  for (QComboBox* list : {Combo1, Combo2}) WholeValue::watch(list->lineEdit(), list);

  // A picture dropped anywhere on the window is taken as if chosen with the "..." button, also
  // when it lands on a text box that would otherwise take the file's name as text.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void Form1::resizeEvent(QResizeEvent*) {
  ProgressBar1->setGeometry(0, height() - progressHeight, width(), progressHeight);
  placePreview();
}

// The preview area starts at the preview's place and reaches to the right edge of the window
// and down to the output box (to the progress bar while the output box is hidden); it is only as
// large as the image needs, so that scroll bars sit right beside a preview larger than the area.
void Form1::placePreview() {
  const int bottom = Text6->isVisibleTo(this) ? outputTop - 2 : ProgressBar1->y() - 2;
  const int maxHeight = std::max(0, bottom - previewTop);
  const int maxWidth = std::max(0, width() - previewLeft - 8);
  const QSize image = Picture1->size();
  const int barHeight = previewArea->horizontalScrollBar()->sizeHint().height();
  const int barWidth = previewArea->verticalScrollBar()->sizeHint().width();
  bool wide = image.width() > maxWidth;
  const bool tall = image.height() + (wide ? barHeight : 0) > maxHeight;
  wide = wide || image.width() + (tall ? barWidth : 0) > maxWidth;
  const int areaWidth = std::min(maxWidth, image.width() + (tall ? barWidth : 0));
  const int areaHeight = std::min(maxHeight, image.height() + (wide ? barHeight : 0));
  previewArea->setGeometry(previewLeft, previewTop, areaWidth, areaHeight);
}

}  // namespace fontgui
