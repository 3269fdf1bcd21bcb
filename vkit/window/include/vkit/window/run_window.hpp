// The live window of a run: the panel as the firmware draws it and a status line with the
// virtual time, the bytes sent to the panel and the firmware function now running.
// Keys: Space pauses and resumes, N runs to the next screen (the next wait of 100 ms or more)
// and pauses, S saves what the panel shows as a PNG in the current folder. Closing the window
// ends the run; a run that ends first (its time limit, a fault, a debugger's kill) leaves the
// window open on its last picture, saying so.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "run/live_run.hpp"
#include "vkit/window/panel_view.hpp"

namespace vkit::window {

class RunWindow : public QMainWindow {
  Q_OBJECT
 public:
  RunWindow(LiveRun& loop, int zoom, const QString& title, QWidget* parent = nullptr);
  const QImage& panel_image() const { return view_->image(); }
  QString status_text() const { return status_->text(); }
  // The line below it: the keys, what the last key did, or that the run has ended.
  QString note_text() const { return note_->text(); }
  // Virtual time of the picture on show.
  uint64_t shown_ns() const { return shown_ns_; }

 public Q_SLOTS:
  void refresh();
  void toggle_pause();
  void step_screen();
  void save_png();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_key(const QString& name, const QKeySequence& key, void (RunWindow::*slot)());

  LiveRun& loop_;
  PanelView* view_;
  QLabel* status_;
  QLabel* note_;
  QTimer timer_;
  uint64_t generation_ = ~uint64_t{0};
  uint64_t shown_ns_ = 0;
  bool ended_ = false;
};

}  // namespace vkit::window
