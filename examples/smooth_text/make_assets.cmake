# Writes the one source of the example image that holds its glyph tables and picture, each
# included as the generator wrote it:
#   cmake -DOUT=<source to write> -P make_assets.cmake
# Beside it: ascii16.txt and ascii24.txt (the 95 ASCII lines, bytes first), hz16.txt and
# hz24.txt (the double-byte lines, "character",bytes, which fill one structure each) and
# smooth_photo.pic (the compressed picture).
if(NOT DEFINED OUT)
  message(FATAL_ERROR "make_assets.cmake needs -DOUT=...")
endif()
file(WRITE ${OUT} "// Made by make_assets.cmake around the generator's output; do not edit.
#include \"smooth_assets.h\"

namespace {
// 4 bits a pixel: 16 px rows of 8 bytes, 24 px rows of 12; ASCII cells half as wide.
struct Glyph16 {
  unsigned char index[3];
  unsigned char bitmap[16 * 8];
};
struct Glyph24 {
  unsigned char index[3];
  unsigned char bitmap[24 * 12];
};
const unsigned char ascii16[95 * 16 * 4] = {
#include \"ascii16.txt\"
};
const unsigned char ascii24[95 * 24 * 6] = {
#include \"ascii24.txt\"
};
const Glyph16 hz16[] = {
#include \"hz16.txt\"
};
const Glyph24 hz24[] = {
#include \"hz24.txt\"
};
}  // namespace

extern \"C\" {
const SmoothFont smooth16 = {ascii16, hz16, sizeof hz16 / sizeof hz16[0], 16, 4};
const SmoothFont smooth24 = {ascii24, hz24, sizeof hz24 / sizeof hz24[0], 24, 4};
#include \"smooth_photo.pic\"
const unsigned int smooth_photo_bytes = sizeof smooth_photo;
}
")
