#include "vkit/window/run_window.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "vkit/error.hpp"
#include "record/png_writer.hpp"

namespace vkit::window {

namespace {
QImage to_qimage(const Image& image) {
  if (image.width == 0) return {};
  return QImage(image.rgb.data(), image.width, image.height, image.width * 3, QImage::Format_RGB888).copy();
}
}  // namespace

RunWindow::RunWindow(LiveRun& loop, int zoom, const QString& title, QWidget* parent)
    : QMainWindow(parent), loop_(loop) {
  setWindowTitle(title);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  view_ = new PanelView(zoom, central);
  layout->addWidget(view_);
  // Below the glass, as wide as it: the status, then the keys (or what the last key did).
  status_ = new QLabel(central);
  status_->setWordWrap(false);  // one line at every zoom: elided to the glass's width
  note_ = new QLabel(tr("Space pause · N next screen · S save PNG"), central);
  note_->setWordWrap(true);
  for (QLabel* l : {status_, note_}) {
    l->setContentsMargins(4, 0, 4, 0);
    l->setMaximumWidth(view_->width());
    layout->addWidget(l);
  }
  setCentralWidget(central);
  QMainWindow::layout()->setSizeConstraint(QLayout::SetFixedSize);  // the glass sets the size
  add_key(tr("Pause"), Qt::Key_Space, &RunWindow::toggle_pause);
  add_key(tr("Next screen"), Qt::Key_N, &RunWindow::step_screen);
  add_key(tr("Save PNG"), Qt::Key_S, &RunWindow::save_png);
  connect(&timer_, &QTimer::timeout, this, &RunWindow::refresh);
  timer_.start(15);
  refresh();
}

void RunWindow::add_key(const QString& name, const QKeySequence& key, void (RunWindow::*slot)()) {
  auto* action = new QAction(name, this);
  action->setShortcut(key);
  connect(action, &QAction::triggered, this, slot);
  addAction(action);
}

void RunWindow::refresh() {
  const LiveRun::Snapshot s = loop_.snapshot();
  if (s.generation == generation_) return;
  generation_ = s.generation;
  if (s.image.width != 0) view_->show_image(to_qimage(s.image));
  shown_ns_ = s.ns;
  QString state = QString::fromStdString(s.state);
  if (s.finished && !ended_) {
    // Said whole on the line below, which wraps, instead of at the end of a line cut short.
    ended_ = true;
    note_->setText(tr("The run has ended (%1) after %2 s of virtual time; close the window")
                       .arg(state)
                       .arg(static_cast<double>(s.ns) * 1e-9, 0, 'f', 3));
  }
  if (s.finished) state = tr("ended");
  const QString line = tr("%1 s · %2 bytes · %3 · %4")
                           .arg(static_cast<double>(s.ns) * 1e-9, 0, 'f', 3)
                           .arg(s.bytes)
                           .arg(s.function.empty() ? tr("(no function)") : QString::fromStdString(s.function))
                           .arg(state);
  const int room = view_->width() - status_->contentsMargins().left() - status_->contentsMargins().right();
  status_->setText(status_->fontMetrics().elidedText(line, Qt::ElideRight, room));
  status_->setToolTip(line);
}

void RunWindow::toggle_pause() {
  loop_.toggle_pause();
}

void RunWindow::step_screen() {
  loop_.step_screen();
}

void RunWindow::save_png() {
  const LiveRun::Snapshot s = loop_.snapshot();
  char name[40];
  std::snprintf(name, sizeof name, "vkit-%07llums.png", static_cast<unsigned long long>(s.ns / 1'000'000));
  try {
    write_png(s.image, name);
    note_->setText(tr("saved %1").arg(QString::fromLatin1(name)));
  } catch (const OutputError& e) {
    note_->setText(QString::fromStdString(e.what()));
  }
}

void RunWindow::closeEvent(QCloseEvent* event) {
  timer_.stop();
  loop_.quit();
  event->accept();
}

}  // namespace vkit::window
