#pragma once

#include <QString>

#include "fontcore/font_choice.hpp"

namespace fontcore {

/// What the work procedures (rushpic, scanpic) read from the window. Each getter is called at
/// the moment the procedure needs the value, so a window implements them by reading its
/// controls live (a value changed during a yield is seen by the next read, exactly where the
/// procedure reads again). The command line implements them with fixed values.
class Controls {
 public:
  virtual ~Controls() = default;

  /// Text4: the character run.
  virtual QString run() const = 0;
  /// Combo1 / Combo2: cell width and height as typed.
  virtual QString cell_width_text() const = 0;
  virtual QString cell_height_text() const = 0;
  /// Text3(0) / Text3(1): X and Y offsets as typed.
  virtual QString x_offset_text() const = 0;
  virtual QString y_offset_text() const = 0;
  /// Option1(0) selected.
  virtual bool text_mode() const = 0;
  /// Check1 ticked (English layout).
  virtual bool english() const = 0;
  /// Check2 ticked (compressed picture).
  virtual bool compress() const = 0;
  /// Text8: colour tolerance as typed.
  virtual QString depth_text() const = 0;
  /// Text5: picture path.
  virtual QString picture_path() const = 0;
  /// Text1: output name as typed.
  virtual QString output_name() const = 0;
  /// The preview font (set by the font chooser).
  virtual FontChoice font() const = 0;
};

/// Plain values, for the command line and tests. Defaults are the window's initial state.
class FixedControls : public Controls {
 public:
  QString run_ = QStringLiteral("我");
  QString cell_width_ = QStringLiteral("16");
  QString cell_height_ = QStringLiteral("16");
  QString x_offset_ = QStringLiteral("0");
  QString y_offset_ = QStringLiteral("0");
  bool text_mode_ = true;
  bool english_ = false;
  bool compress_ = false;
  QString depth_ = QStringLiteral("3");
  QString picture_path_;
  QString output_name_ = QStringLiteral("pic001");
  FontChoice font_;

  QString run() const override { return run_; }
  QString cell_width_text() const override { return cell_width_; }
  QString cell_height_text() const override { return cell_height_; }
  QString x_offset_text() const override { return x_offset_; }
  QString y_offset_text() const override { return y_offset_; }
  bool text_mode() const override { return text_mode_; }
  bool english() const override { return english_; }
  bool compress() const override { return compress_; }
  QString depth_text() const override { return depth_; }
  QString picture_path() const override { return picture_path_; }
  QString output_name() const override { return output_name_; }
  FontChoice font() const override { return font_; }
};

}  // namespace fontcore
