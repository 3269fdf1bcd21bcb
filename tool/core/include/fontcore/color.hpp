#pragma once

#include <cstdint>

#include <QColor>
#include <QRgb>
#include <QString>

namespace fontcore {

/// A colour as the tool's procedures pass it: red in bits 0-7, green in bits 8-15, blue in
/// bits 16-23. Reading outside the preview yields `no_color`.
using PlatformColor = std::int32_t;
inline constexpr PlatformColor no_color = -1;

/// Exact colours of the preview.
inline constexpr QRgb background_rgb = 0xFF000000u;  ///< black
inline constexpr QRgb ink_rgb = 0xFF00FF00u;         ///< pure green
inline constexpr QRgb separator_rgb = 0xFFFF0000u;   ///< pure red
inline constexpr PlatformColor ink_color = 0x0000FF00;

constexpr PlatformColor platform_from_rgb(QRgb rgb) {
  return static_cast<PlatformColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}
constexpr QRgb rgb_from_platform(PlatformColor c) {
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
PlatformColor platform_from_qcolor(const QColor& color);

/// RGB565 channel values: red 0-31, green 0-63, blue 0-31.
struct Channels {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Channels&, const Channels&) = default;
};

/// Reduction of a platform colour to RGB565 channels: the low 3 bits of red and blue and the
/// low 2 bits of green are dropped, never rounded. Integer division truncates, so `no_color`
/// reduces to black.
constexpr Channels reduce(PlatformColor col) {
  const int blue8 = col / 65536;
  const int green8 = (col % 65536) / 256;
  const int red8 = col % 256;
  return Channels{red8 / 8, green8 / 4, blue8 / 8};
}

/// red * 2048 + green * 32 + blue.
constexpr int rgb565(Channels c) {
  return c.red * 2048 + c.green * 32 + c.blue;
}
constexpr int rgb565(PlatformColor col) {
  return rgb565(reduce(col));
}

/// The platform colour with 8-bit channels (red * 8, green * 4, blue * 8).
constexpr PlatformColor platform_from_channels(Channels c) {
  return static_cast<PlatformColor>((c.red * 8) | ((c.green * 4) << 8) | ((c.blue * 8) << 16));
}

/// The code shown for a picked colour: "0x" and the RGB565 value in upper-case hexadecimal
/// with no leading zeros (pure red "0xF800", black "0x0", (200, 100, 50) "0xCB26").
QString color_code(PlatformColor col);

}  // namespace fontcore
