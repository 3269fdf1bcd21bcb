#pragma once

#include <QString>

namespace fontcore {

/// What the work procedures write to and ask of the window. Every method has a do-nothing
/// default, so a headless host overrides only what it needs.
class Host {
 public:
  virtual ~Host() = default;

  /// Lets the event loop run once (QCoreApplication::processEvents). Called by rushpic once
  /// after resizing, by the glyph scan once per character, by the picture scan once per row
  /// and pass. Any control may change and the preview may be redrawn or resized meanwhile.
  virtual void yield() {}
  /// Checked right after every yield: true stops the work (the window is closing). A
  /// stopped picture scan writes no file.
  virtual bool cancelled() const { return false; }

  /// Command2's enabled state (off for the length of a scan).
  virtual void set_scan_enabled(bool /*enabled*/) {}
  /// Text6 emptied (scan preamble).
  virtual void clear_output() {}
  /// One glyph line (CR LF included) appended to the current text of Text6.
  virtual void append_output(const QString& /*line*/) {}

  /// ProgressBar1: maximum (minimum stays 0; 0 to 0 is possible) and value. A new maximum
  /// may be below the current value.
  virtual void set_progress_maximum(int /*maximum*/) {}
  virtual void set_progress_value(int /*value*/) {}

  /// Depth field background: red (true) when the colour table overflowed, white (false) on
  /// the palette reset.
  virtual void set_depth_overflow(bool /*red*/) {}

  /// Exclamation message box, application title, OK only; returns when dismissed. Used for
  /// the colour-loss warning between the passes of the compressed encoder. `text` is the
  /// warning as the window has always shown it; `english` says the same with every fact (the
  /// depth, the smallest depth that fits).
  virtual void warn(const QString& /*text*/, const QString& /*english*/) {}
  /// Information message box, application title, OK only: the picture report, as `text` and
  /// with every figure in `english`.
  virtual void report(const QString& /*text*/, const QString& /*english*/) {}

  /// The preview was repainted by the encoder (after each row of the first pass).
  virtual void preview_changed() {}
};

}  // namespace fontcore
