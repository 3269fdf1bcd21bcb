#pragma once

#include <QImage>
#include <QSize>

#include "fontcore/status.hpp"

namespace fontcore {

/// How a loaded picture is turned before it is encoded: rotated, scaled, then dithered.
struct PictureShaping {
  /// Clockwise quarter turns in degrees: 0, 90, 180 or 270.
  int rotate = 0;
  /// Scaled (smoothly) to this size when valid: the whole picture inside it with black bars
  /// (fit), or covering it and cut to it around the centre (fill).
  QSize resize;
  bool fill = false;
  /// Error diffusion (Floyd-Steinberg) towards the colours the output can hold: RGB565 for the
  /// plain array, a colour table of at most `table_colours` for the compressed one.
  bool dither = false;
  int table_colours = 254;

  bool any() const { return rotate != 0 || resize.isValid() || dither; }
};

/// The colour a reader shows for an RGB565 channel value: the value's bits repeated into 8
/// (5 bits: v << 3 | v >> 2; 6 bits: v << 2 | v >> 4).
constexpr int widen5(int v) {
  return (v << 3) | (v >> 2);
}
constexpr int widen6(int v) {
  return (v << 2) | (v >> 4);
}

/// A picture turned clockwise by `degrees` (0, 90, 180 or 270), pixels moved exactly.
QImage rotated(const QImage& picture, int degrees);

/// `picture` scaled smoothly to `size`: fit keeps it whole and centred on black, fill covers
/// the size and cuts the overhang evenly from both sides.
QImage resized(const QImage& picture, QSize size, bool fill);

/// Floyd-Steinberg error diffusion (serpentine rows) towards RGB565: every pixel of the result
/// holds a channel value whose low bits the encoders drop (red and blue multiples of 8, green
/// of 4), chosen so that the widened colour is nearest the wanted one with the error carried on.
QImage dithered_565(const QImage& picture);

/// The same towards a table of at most `colours` RGB565 colours chosen from the picture (median
/// cut, weighted by pixel count): the result holds at most that many distinct colours, each
/// already a table colour, so a colour table of depth 1 keeps them all.
QImage dithered_table(const QImage& picture, int colours);

/// Applies `shaping` to `picture` in order (rotate, resize, dither; `compressed` picks the
/// dither's target). Refuses sizes beyond the picture limits.
Status shape_picture(QImage& picture, const PictureShaping& shaping, bool compressed);

}  // namespace fontcore
