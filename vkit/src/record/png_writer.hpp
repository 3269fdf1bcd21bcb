// Writes an Image as an 8-bit RGB PNG file (libpng).
#pragma once

#include <string>

#include "vkit/image.hpp"

namespace vkit {

// Writes `path` via a temporary name in the same folder and renames it into place, so a
// failed write leaves nothing behind. Throws OutputError naming the file and the
// system's reason on failure.
void write_png(const Image& image, const std::string& path);

}  // namespace vkit
