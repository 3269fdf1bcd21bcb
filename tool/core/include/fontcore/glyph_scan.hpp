#pragma once

#include <QString>
#include <QStringView>

#include "fontcore/controls.hpp"
#include "fontcore/host.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// Bytes per glyph row: ceil(W / 8) computed as W / 8 rounded half-to-even, plus 1 when 8
/// times that is still below W (0 -> 0, 6 -> 1, 12 -> 2, 16 -> 2, 20 -> 3, 24 -> 3).
int bytes_per_row(int cell_width);

/// Bytes per glyph row at `bits` a pixel: bytes_per_row for 1 bit, else ceil(W * bits / 8).
int bytes_per_row(int cell_width, int bits);

/// Coverage level 0 .. 2^bits - 1 of a preview pixel drawn anti-aliased: its green channel g
/// (ink is pure green over black) scaled and rounded half up, (g * (2^bits - 1) + 127) / 255.
int coverage_level(QRgb pixel, int bits);

/// Limits of the glyph scan's counters.
inline constexpr int max_run_length = 32767;
inline constexpr int max_cell_width = 32760;
inline constexpr int max_cell_height = 32767;
inline constexpr int min_cell_side = -32768;

/// Step-wise glyph scan over a text-mode preview. The sizes are fixed at the start; each
/// step reads the preview as it is at that moment (bounds-checked, so a preview resized or
/// redrawn between steps is read safely).
class GlyphScan {
 public:
  /// Checks the limits (cell width/height, run length) and returns a failure before any
  /// work when one is exceeded.
  static Status check(double cell_width, double cell_height, qint64 count);

  /// Refuses a run holding a character that cannot stand in a glyph line: NUL or a line break
  /// (the line would not compile) and the bidirectional controls U+202A-U+202E and
  /// U+2066-U+2069 (the line would read differently than it compiles). The message gives the
  /// character's position in the run, counted from 1 as the cells are (`run` starting at
  /// position offset + 1).
  static Status check_run(QStringView run, qsizetype offset = 0);

  /// cell_width, cell_height: whole numbers within the limits; count: run length; bits: 1, 2,
  /// 4 or 8 a pixel.
  GlyphScan(int cell_width, int cell_height, int count, int bits = 1);

  int cell_width() const { return width_; }
  int cell_height() const { return height_; }
  int count() const { return count_; }
  int bytes_per_row() const { return bytes_; }
  int bits() const { return bits_; }

  /// Appends the line body of character k to `out`: H x B items "0xHH," read from cell k of
  /// the preview (bit 7 leftmost, set for exact ink, the pad bits from the columns right of
  /// the cell). With more bits a pixel each pixel is its coverage level in `bits` bits, the
  /// leftmost pixel in the most significant bits of the row's first byte.
  void append_body(const PreviewImage& preview, int k, QString& out) const;

  /// Appends the whole line of character k (CR LF included) to `out`. Default layout:
  /// "\"" + character + "\"," + body, with a double quote or a backslash escaped by a
  /// backslash, so the string holds the character itself; English: body + " //\"" + character
  /// + "\"", the character unchanged (it stands in a comment). It may be empty.
  void append_line(const PreviewImage& preview, int k, bool english, QStringView character, QString& out) const;

 private:
  int width_;
  int height_;
  int count_;
  int bytes_;
  int bits_;
};

/// The text branch of scanpic with the cell size already read as whole numbers: the
/// progress maximum becomes n; for each character k it builds the line, re-reading the
/// English flag and the (k+1)-th character of the run at that moment (a shorter run gives an
/// empty character), appends it through host.append_output, sets the progress to k + 1 and
/// yields once. Refuses out-of-range sizes and runs before any work.
Status scan_glyphs(const PreviewImage& preview, const Controls& controls, Host& host, double cell_width,
                   double cell_height);

}  // namespace fontcore
