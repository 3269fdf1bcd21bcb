// A screenshot's picture against its reference: PNG reading (libpng) and the comparison, each
// channel within its tolerance.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "scenario/scenario.hpp"
#include "vkit/image.hpp"

namespace vkit::scenario {

// Reads a PNG of at most 4096 x 4096 pixels as 8-bit RGB (grey, palette and alpha are turned
// into it; alpha is dropped). Throws LoadError naming the file and what is wrong.
Image read_png(const std::string& path);

// The part of `image` in `region` (the whole image without one).
Image crop(const Image& image, const std::optional<Region>& region);

struct Difference {
  size_t pixels = 0;  // pixels with a channel beyond its tolerance
  int x = 0, y = 0;   // the first of them, in reading order
  uint32_t seen = 0, expected = 0;
  int largest = 0;  // the largest difference of any channel
};
// Pixels of `seen` that differ from `expected` (same size) by more than `tolerance` in a channel.
Difference compare(const Image& seen, const Image& expected, const std::array<int, 3>& tolerance);

}  // namespace vkit::scenario
