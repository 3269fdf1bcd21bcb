#include "vkit/window/board_panel.hpp"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "board/board.hpp"
#include "vkit/window/panel_view.hpp"

namespace vkit::window {

void WindowConsole::sent(uint16_t data, uint64_t) {
  std::lock_guard lock(mutex_);
  out_.push_back(static_cast<char>(data & 0xFFu));
}

size_t WindowConsole::take(uint8_t* out, size_t max) {
  std::lock_guard lock(mutex_);
  const size_t n = std::min(max, in_.size());
  std::copy_n(in_.begin(), n, out);
  in_.erase(0, n);
  return n;
}

void WindowConsole::type(const std::string& text) {
  std::lock_guard lock(mutex_);
  in_ += text;
}

std::string WindowConsole::received() {
  std::lock_guard lock(mutex_);
  std::string s;
  s.swap(out_);
  return s;
}

BoardPanel::BoardPanel(LiveRun& loop, PanelView* view, QWidget* parent) : QWidget(parent), loop_(loop), view_(view) {
  Board& board = loop_.board();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 4);
  auto* keys = new QGroupBox(tr("Keys"), this);
  auto* key_row = new QHBoxLayout(keys);
  auto* lights = new QGroupBox(tr("LEDs"), this);
  auto* light_row = new QHBoxLayout(lights);
  for (const auto& part : board.parts().all()) {
    const PartSpec& s = part->spec();
    if (auto* b = dynamic_cast<Button*>(part.get())) {
      Key k{b, new QPushButton(keys), QKeySequence::fromString(QString::fromStdString(s.key)),
            std::make_unique<uint64_t>(0)};
      QString text = QString::fromStdString(s.label);
      if (!k.shortcut.isEmpty()) text += tr(" (%1)").arg(k.shortcut.toString(QKeySequence::NativeText));
      k.widget->setText(text);
      k.widget->setToolTip(tr("%1 on %2: hold the mouse button or the key")
                               .arg(QString::fromStdString(s.id), QString::fromStdString(s.pin.text())));
      k.widget->setObjectName(QString::fromStdString("key-" + s.id));
      k.widget->setFocusPolicy(Qt::NoFocus);
      key_row->addWidget(k.widget);
      keys_.push_back(std::move(k));
    } else if (auto* l = dynamic_cast<PinLed*>(part.get())) {
      Light light{l, new QLabel(lights), std::make_shared<std::atomic<bool>>(l->lit())};
      light.widget->setObjectName(QString::fromStdString("led-" + s.id));
      light.widget->setToolTip(QString::fromStdString(s.id + " on " + s.pin.text()));
      l->on_change.push_back([flag = light.lit](const PinLed&, bool lit, uint64_t) { flag->store(lit); });
      light_row->addWidget(light.widget);
      lights_.push_back(std::move(light));
    } else if (auto* t = dynamic_cast<TouchScreen*>(part.get()); t && !touch_) {
      touch_ = t;
    }
  }
  for (Key& k : keys_) {
    QPushButton* w = k.widget;
    connect(w, &QPushButton::pressed, this, [this, w] {
      for (Key& key : keys_)
        if (key.widget == w) set_pressed(key, true);
    });
    connect(w, &QPushButton::released, this, [this, w] {
      for (Key& key : keys_)
        if (key.widget == w) set_pressed(key, false);
    });
  }
  for (Light& l : lights_) show_light(l, l.lit->load());
  if (keys_.empty()) keys->hide();
  if (lights_.empty()) lights->hide();
  key_row->addStretch();
  light_row->addStretch();
  layout->addWidget(keys);
  layout->addWidget(lights);
  if (touch_ && view_) {
    view_->installEventFilter(this);
    view_->setCursor(Qt::CrossCursor);
    view_->setFocusPolicy(Qt::ClickFocus);
    view_->setToolTip(tr("the touch pen: press, drag and lift the mouse on the glass"));
  }

  auto* serial = new QGroupBox(tr("USART1"), this);
  auto* serial_layout = new QVBoxLayout(serial);
  if (!board.usart(1).line()) {
    board.connect_serial(1, &console_);
    console_connected_ = true;
    output_ = new QPlainTextEdit(serial);
    output_->setObjectName("console-output");
    output_->setReadOnly(true);
    output_->setMaximumBlockCount(2000);
    output_->setFocusPolicy(Qt::NoFocus);
    output_->setMinimumWidth(240);
    input_ = new QLineEdit(serial);
    input_->setObjectName("console-input");
    input_->setPlaceholderText(tr("click, type a line; Enter sends it with \\n"));
    input_->setFocusPolicy(Qt::ClickFocus);
    connect(input_, &QLineEdit::returnPressed, this, &BoardPanel::send_line);
    serial_layout->addWidget(output_, 1);
    serial_layout->addWidget(input_);
  } else {
    serial_layout->addWidget(new QLabel(tr("on the console given on the command line"), serial));
  }
  layout->addWidget(serial, 1);
  qApp->installEventFilter(this);
  connect(&timer_, &QTimer::timeout, this, &BoardPanel::refresh);
  timer_.start(30);
}

BoardPanel::~BoardPanel() {
  qApp->removeEventFilter(this);
  if (console_connected_) loop_.board().connect_serial(1, nullptr);  // the console goes with the window
}

QPushButton* BoardPanel::button(const std::string& id) const {
  for (const Key& k : keys_)
    if (k.part->id() == id) return k.widget;
  return nullptr;
}

QLabel* BoardPanel::led(const std::string& id) const {
  for (const Light& l : lights_)
    if (l.part->id() == id) return l.widget;
  return nullptr;
}

namespace {
// A release that waits on the board's thread until the press has lasted long enough.
struct Release {
  LiveInputs* inputs;
  const VirtualClock* clock;
  const uint64_t* down_ns;
  std::function<void()> act;
  void operator()() const {
    if (clock->now_ns() < *down_ns + BoardPanel::kShortestPressNs)
      inputs->post(*this);  // the next slice looks again
    else
      act();
  }
};
}  // namespace

void BoardPanel::post_release(const uint64_t* down_ns, std::function<void()> act) {
  loop_.inputs.post(Release{&loop_.inputs, &loop_.board().clock(), down_ns, std::move(act)});
}

void BoardPanel::set_pressed(Key& k, bool pressed) {
  Button* b = k.part;
  k.widget->setDown(pressed);
  if (pressed) {
    uint64_t* down = k.down_ns.get();
    const VirtualClock* clock = &loop_.board().clock();
    loop_.inputs.post([b, down, clock] {
      *down = clock->now_ns();
      b->set_pressed(true);
    });
  } else {
    post_release(k.down_ns.get(), [b] { b->set_pressed(false); });
  }
}

void BoardPanel::show_light(Light& l, bool lit) {
  l.shown = lit;
  l.widget->setText(QStringLiteral("<span style='color:%1'>\u25CF</span> %2")
                        .arg(lit ? QStringLiteral("#ff3030") : QStringLiteral("#602020"),
                             QString::fromStdString(l.part->spec().label).toHtmlEscaped()));
  l.widget->setProperty("lit", lit);
}

void BoardPanel::send_line() {
  console_.type(input_->text().toStdString() + "\n");
  input_->clear();
}

void BoardPanel::refresh() {
  for (Light& l : lights_) {
    const bool lit = l.lit->load();
    if (lit != l.shown) show_light(l, lit);
  }
  if (!console_connected_) return;
  const std::string text = console_.received();
  if (text.empty()) return;
  // The text as it comes: a line feed ends a line, carriage returns are dropped.
  QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  t.remove(QChar('\r'));
  output_->moveCursor(QTextCursor::End);
  output_->insertPlainText(t);
  output_->moveCursor(QTextCursor::End);
}

bool BoardPanel::pen(QEvent* event) {
  auto* m = static_cast<QMouseEvent*>(event);
  const int zoom = std::max(1, view_->zoom());
  const QPointF p = m->position();
  const int x = std::clamp(static_cast<int>(p.x()) / zoom, 0, PanelView::kWidth - 1);
  const int y = std::clamp(static_cast<int>(p.y()) / zoom, 0, PanelView::kHeight - 1);
  TouchScreen* t = touch_;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (m->button() != Qt::LeftButton) return false;
      pen_down_ = true;
      view_->setFocus();  // keys are the board's again, not the console's
      loop_.inputs.post([this, t, x, y] {
        pen_down_ns_ = loop_.board().clock().now_ns();
        t->touch(x, y);
      });
      return true;
    case QEvent::MouseMove:
      if (!pen_down_) return false;
      loop_.inputs.post([t, x, y] { t->touch(x, y); });
      return true;
    case QEvent::MouseButtonRelease:
      if (m->button() != Qt::LeftButton || !pen_down_) return false;
      pen_down_ = false;
      post_release(&pen_down_ns_, [t] { t->lift(); });
      return true;
    default: return false;
  }
}

bool BoardPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == view_ &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease))
    return pen(event);
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  // Keys typed into the console are the console's; only the window's own are taken.
  if (input_ && watched == input_) return false;
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window()) return false;
  if (k->isAutoRepeat())
    return !keys_.empty() && std::any_of(keys_.begin(), keys_.end(),
                                         [&](const Key& key) { return key.shortcut == QKeySequence(k->key()); });
  for (Key& key : keys_)
    if (!key.shortcut.isEmpty() && key.shortcut == QKeySequence(k->key())) {
      set_pressed(key, type == QEvent::KeyPress);
      return true;
    }
  return false;
}

BoardPanel* attach_board_panel(QMainWindow& window, LiveRun& loop) {
  QWidget* glass_side = window.takeCentralWidget();
  auto* central = new QWidget(&window);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(glass_side, 0, Qt::AlignTop);
  auto* panel = new BoardPanel(loop, glass_side->findChild<PanelView*>(), central);
  row->addWidget(panel);
  window.setCentralWidget(central);
  return panel;
}

}  // namespace vkit::window
