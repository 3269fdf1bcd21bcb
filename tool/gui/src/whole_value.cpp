#include "whole_value.hpp"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace fontgui {

void WholeValue::watch(QLineEdit* box, QWidget* holder) {
  new WholeValue(box, holder);
}

WholeValue::WholeValue(QLineEdit* box, QWidget* holder) : QObject(box), box_(box) {
  box->installEventFilter(this);
  if (holder != nullptr) holder->installEventFilter(this);
  // QLineEdit reports a user's edit (textEdited) just before the change itself (textChanged).
  connect(box, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  connect(box, &QLineEdit::textChanged, this, [this] {
    if (!edited_) box_->setCursorPosition(0);  // set by the window, focused or not
    edited_ = false;
    update();
  });
  update();
}

bool WholeValue::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusOut:
      box_->setCursorPosition(0);
      update();
      break;
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::Show: update(); break;
    default: break;
  }
  return false;
}

void WholeValue::update() {
  if (!box_->hasFocus()) box_->setCursorPosition(0);
  // The room QLineEdit gives its text: the box less its frame, text margins and the two pixels
  // it keeps on either side.
  QStyleOptionFrame option;
  option.initFrom(box_);
  option.lineWidth = box_->hasFrame() ? box_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box_) : 0;
  const QRect room = box_->style()->subElementRect(QStyle::SE_LineEditContents, &option, box_) - box_->textMargins() -
                     QMargins(2, 0, 2, 0);
  const QString text = box_->displayText();
  const bool clipped = box_->fontMetrics().horizontalAdvance(text) > room.width();
  box_->setToolTip(clipped ? text : QString());
}

}  // namespace fontgui
