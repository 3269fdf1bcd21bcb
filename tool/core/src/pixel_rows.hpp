#pragma once

#include <QImage>

#include "fontcore/color.hpp"
#include "fontcore/preview_image.hpp"

namespace fontcore {

/// RGB565 of a preview pixel value as stored (0xAARRGGBB), low bits dropped.
inline unsigned rgb565_of(QRgb rgb) {
  return ((rgb >> 8) & 0xF800u) | ((rgb >> 5) & 0x07E0u) | ((rgb >> 3) & 0x001Fu);
}

/// Row y of the preview as it is now, or nullptr when the row lies outside it; `width` gets
/// the number of readable pixels. Valid until the preview next changes size (a yield).
inline const QRgb* preview_row(const PreviewImage& preview, int y, int& width) {
  if (y < 0 || y >= preview.height() || preview.image().isNull()) {
    width = 0;
    return nullptr;
  }
  width = preview.width();
  return reinterpret_cast<const QRgb*>(preview.image().constScanLine(y));
}

}  // namespace fontcore
