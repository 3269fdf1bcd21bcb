#include "spin_buttons.hpp"

#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace fontgui {

namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

SpinButtons::SpinButtons(QLineEdit* buddy, Reader read, int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      read_(std::move(read)),
      minimum_(minimum),
      maximum_(maximum),
      up_(makeArrow(Qt::UpArrow, "up", this)),
      down_(makeArrow(Qt::DownArrow, "down", this)) {
  connect(up_, &QToolButton::clicked, this, [this] { step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void SpinButtons::step(int delta) {
  const int shown = read_(buddy_->text());
  const int next = std::clamp(shown + delta, minimum_, maximum_);
  buddy_->setText(QString::number(next));
}

void SpinButtons::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace fontgui
