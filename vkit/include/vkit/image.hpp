// A plain 8-bit RGB picture, rows from the top, three bytes per pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace vkit {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}

  // 0xRRGGBB of the pixel at (x, y).
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  void set(int x, int y, uint32_t rrggbb) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = static_cast<uint8_t>(rrggbb >> 16);
    p[1] = static_cast<uint8_t>(rrggbb >> 8);
    p[2] = static_cast<uint8_t>(rrggbb);
  }
  bool operator==(const Image&) const = default;
};

// 0xRRGGBB of an RGB565 colour, each channel widened by repeating its top bits.
constexpr uint32_t rgb565_to_rgb888(uint16_t c) {
  uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

}  // namespace vkit
