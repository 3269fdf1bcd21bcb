#pragma once

// What the engine's work procedures read from the window and write to it.
#include "fontcore/controls.hpp"
#include "fontcore/host.hpp"

namespace fontgui {

class Form1;

// The settings, read live from the controls each time the engine asks.
class FormControls final : public fontcore::Controls {
 public:
  explicit FormControls(const Form1& form) : form_(form) {}

  QString run() const override;
  QString cell_width_text() const override;
  QString cell_height_text() const override;
  QString x_offset_text() const override;
  QString y_offset_text() const override;
  bool text_mode() const override;
  bool english() const override;
  bool compress() const override;
  QString depth_text() const override;
  QString picture_path() const override;
  QString output_name() const override;
  fontcore::FontChoice font() const override;

 private:
  const Form1& form_;
};

// The window's side of long work: output box, progress bar, depth field, message boxes and the
// event loop's turn.
class FormHost final : public fontcore::Host {
 public:
  explicit FormHost(Form1& form) : form_(form) {}

  void yield() override;
  bool cancelled() const override;
  void set_scan_enabled(bool enabled) override;
  void clear_output() override;
  void append_output(const QString& line) override;
  void set_progress_maximum(int maximum) override;
  void set_progress_value(int value) override;
  void set_depth_overflow(bool red) override;
  void warn(const QString& text, const QString& english) override;
  void report(const QString& text, const QString& english) override;
  void preview_changed() override;

 private:
  Form1& form_;
};

}  // namespace fontgui
