#include "scenario/screenshot.hpp"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vkit/error.hpp"

namespace vkit::scenario {

namespace {
constexpr png_uint_32 kMaxSide = 4096;
}

Image read_png(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw LoadError(path + ": cannot read the picture: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw LoadError(path + ": the picture is not a plain file");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw LoadError(path + ": not a PNG picture (" + png.message + ")");
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    throw LoadError(path + ": the picture is larger than 4096 x 4096 pixels");
  }
  png.format = PNG_FORMAT_RGB;
  Image image(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    throw LoadError(path + ": the PNG picture cannot be decoded (" + why + ")");
  }
  return image;
}

Image crop(const Image& image, const std::optional<Region>& region) {
  if (!region) return image;
  Image out(region->width, region->height);
  for (int y = 0; y < region->height; ++y)
    for (int x = 0; x < region->width; ++x) out.set(x, y, image.at(region->x + x, region->y + y));
  return out;
}

Difference compare(const Image& seen, const Image& expected, const std::array<int, 3>& tolerance) {
  Difference d;
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      const uint32_t a = seen.at(x, y), b = expected.at(x, y);
      bool beyond = false;
      for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const int diff = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        if (diff > tolerance[static_cast<size_t>(c)]) beyond = true;
        if (diff > d.largest) d.largest = diff;
      }
      if (!beyond) continue;
      if (d.pixels++ == 0) {
        d.x = x;
        d.y = y;
        d.seen = a;
        d.expected = b;
      }
    }
  }
  return d;
}

}  // namespace vkit::scenario
