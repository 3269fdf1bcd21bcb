#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "fontcore/color.hpp"
#include "fontcore/pic_format.hpp"

namespace fontcore {

/// The colour table of compressed picture output: up to pic::max_colors entries in RGB565 channel units,
/// two colours being the same when every channel differs by less than the tolerance (strict,
/// signed). Lookups give exactly the first matching entry in index order; a 64K-entry table of
/// first matches, kept up to date as entries are added, makes them constant time.
class Palette {
 public:
  static constexpr int capacity = pic::max_colors;

  Palette();

  /// Reset at the start of a picture scan: tolerance set, colorcount 0, overflow flag off
  /// (the depth field's background white). Old rows stay in place but are never read.
  void reset(int tolerance);

  /// Matches the colour against the entries in use. A match: curcolor <- that entry's colour.
  /// No match and room: appended. No match and full: not stored, overflow flag on.
  /// Otherwise curcolor <- the colour itself (8-bit channels r*8, g*4, b*8).
  void addcolor(const int& red, const int& green, const int& blue);

  /// Index of the first matching entry, 0 when none matches (also when empty).
  std::uint8_t findcolor(const int& red, const int& green, const int& blue) const;

  /// Entries in use, 0 to capacity.
  int colorcount() const { return colorcount_; }
  /// RGB565 colour of entry i (red*2048 + green*32 + blue).
  int color565(int i) const { return rgb565(colortable(i)); }
  /// Channel values of entry i.
  Channels colortable(int i) const { return colortable_[static_cast<std::size_t>(i)]; }
  /// Colour chosen by the latest addcolor, for repainting the preview.
  PlatformColor curcolor() const { return curcolor_; }
  int tolerance() const { return tolerance_; }

  /// True from the first overflow until the next reset (the depth field shown red).
  bool overflowed() const { return overflowed_; }
  /// Called with true at the first overflow after a reset and with false by reset.
  std::function<void(bool)> on_overflow_changed;

 private:
  // No entry: the one byte value no index takes.
  static constexpr std::uint8_t none = pic::run_marker;
  static_assert(capacity <= none);
  bool matches(int i, int r, int g, int b) const;
  int first_match_linear(int r, int g, int b) const;
  void mark(int index);

  std::array<Channels, 256> colortable_{};
  int colorcount_ = 0;
  PlatformColor curcolor_ = 0;
  int tolerance_ = 0;
  bool overflowed_ = false;
  std::array<std::uint8_t, 65536> first_{};  // first matching entry per RGB565 value
};

}  // namespace fontcore
