#pragma once

#include <QImage>
#include <QString>

#include "fontcore/color.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// The preview: a persistent, pixel-readable image (RGB32, 96 dpi) with a black background.
/// Everything drawn stays until cleared; every pixel can be read back as a PlatformColor, and
/// a read outside the image yields `no_color`. Resizing keeps the top-left corner, crops, and
/// extends with background.
///
/// One object is shared by the window (which paints `image()` on screen and calls `rushpic`)
/// and the scans. The scans never keep pointers into the image across a host yield, so the
/// window may redraw or resize it while a scan yields.
class PreviewImage {
 public:
  /// Largest width or height the preview takes.
  static constexpr int max_side = 1 << 24;
  /// Largest pixel count the preview takes (4 bytes each).
  static constexpr qint64 max_pixels = qint64(1) << 28;

  /// Starts at `width` x `height` pixels of background, auto-size on.
  explicit PreviewImage(int width = 760, int height = 64);

  int width() const { return width_; }
  int height() const { return height_; }

  /// Sets the size in pixels, keeping the top-left corner: a smaller size crops, a larger one
  /// fills the new area with background. Refuses negative sizes and sizes above the limits
  /// (image unchanged).
  Status resize(qint64 width, qint64 height);

  /// Fills the whole image with background.
  void clear();

  /// Colour of pixel (x, y); `no_color` outside the image.
  PlatformColor point(qint64 x, qint64 y) const;
  /// Same as point, as a QRgb; 0 (fully transparent, which no pixel has) outside.
  QRgb pixel(qint64 x, qint64 y) const;
  /// True when (x, y) lies inside and is exactly the ink colour.
  bool is_ink(qint64 x, qint64 y) const;

  /// Sets pixel (x, y) to `color`; ignored outside the image.
  void pset(qint64 x, qint64 y, PlatformColor color);

  /// Auto-size flag of picture loading: on at start. The window switches it on for the load
  /// of a chosen picture and off afterwards.
  bool auto_size() const { return auto_size_; }
  void set_auto_size(bool on) { auto_size_ = on; }

  /// Loads a picture file (any format Qt decodes: JPEG, BMP, GIF, PNG...) at the top-left
  /// corner, replacing what the preview showed. With auto-size on the preview takes the
  /// picture's size; otherwise it keeps its size, the picture is cut off at the right and the
  /// bottom, and pixels beyond the picture are background. A file that cannot be decoded
  /// (missing, empty, truncated, not a picture, a folder) leaves the preview unchanged and
  /// gives a message naming the file. Pictures wider or taller than 32767 are refused.
  Status load_picture(const QString& path);

  /// Puts an already decoded picture in place exactly as load_picture does.
  Status set_picture(const QImage& picture);

  /// The image itself, for painting on screen and for fast row reads within one row (a null
  /// image when width or height is 0).
  const QImage& image() const { return image_; }
  /// Writable access for the text redraw and the encoders (do not keep across a yield).
  QImage& image_for_writing() { return image_; }

 private:
  QImage image_;  // null when width or height is 0
  int width_ = 0;
  int height_ = 0;
  bool auto_size_ = true;
};

}  // namespace fontcore
