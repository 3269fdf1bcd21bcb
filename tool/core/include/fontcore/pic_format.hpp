#pragma once

#include <cstdint>

// The limits of the two picture array formats, in one place for the palette, the encoders, the
// reader and the command line.
//
// Compressed array, byte by byte: width (high, low), height (high, low), the colour count N,
// N colours as RGB565 (high, low), then per row tokens covering exactly the row: a single
// (one index byte) or a run (marker, index, length). Plain array: one RGB565 value per pixel,
// 16 to a line.
namespace fontcore::pic {

/// Entries of the colour table. Indices run from 0 to 253, so an index never equals the run
/// marker.
inline constexpr int max_colors = 254;
/// First byte of a run token; neither an index nor a run length can take this value.
inline constexpr unsigned run_marker = 0xFF;
/// Shortest and longest run: two equal neighbours are always a run, and a longer stretch is
/// cut into runs of `max_run` from its start.
inline constexpr int min_run = 2;
inline constexpr int max_run = 254;
/// Bytes before the colour table: width and height as two bytes each, then N.
inline constexpr int header_bytes = 5;
/// Plain elements per line (CR LF after every 16th, counted over the whole picture).
inline constexpr int plain_per_line = 16;

/// Largest width or height the encoders write: their row and column counters are signed
/// 16-bit.
inline constexpr int max_side = 32767;
/// Largest picture, in pixels, the tool writes and reads (4096 x 4096). The reader checks a
/// compressed header against it before it allocates anything, and a plain array's element count
/// as it goes; a scan refuses larger pictures before it encodes, so every file the tool writes
/// can be read back. Decoded, such a picture takes 32 MiB as RGB565 and 64 MiB as an image.
inline constexpr std::int64_t max_pixels = std::int64_t(1) << 24;

/// Longest array name: NAME.pic must be a file name of at most 255 bytes.
inline constexpr int max_name_bytes = 255 - 4;

/// Characters of the longest element: "0xFFFF," in plain arrays.
inline constexpr std::int64_t plain_element_chars = 7;
/// Characters per pixel of the longest compressed data: runs of two ("0xFF,0xFD,0x2,", 14
/// characters for two pixels); a single ("0xFD,") takes 5.
inline constexpr std::int64_t compressed_chars_per_pixel = 7;

/// Upper bound of the text the encoders write for `pixels` pixels, either form: the declaration
/// with the longest name, header and full colour table (at most 5 characters a byte, two line
/// breaks), the pixel elements with a line break after every 16th, and the closing "};".
constexpr std::int64_t max_text_bytes(std::int64_t pixels) {
  const std::int64_t declaration = 24 + max_name_bytes;
  const std::int64_t header_and_table = (header_bytes + 2 * max_colors) * 5 + 4;
  const std::int64_t per_pixel =
      plain_element_chars > compressed_chars_per_pixel ? plain_element_chars : compressed_chars_per_pixel;
  return declaration + header_and_table + pixels * per_pixel + (pixels / plain_per_line) * 2 + 2;
}

/// Largest .pic file the reader takes: room for the largest picture in either form, with blanks
/// to spare for a hand-edited file.
inline constexpr std::int64_t max_file_bytes = std::int64_t(128) << 20;
static_assert(max_text_bytes(max_pixels) <= max_file_bytes, "the reader must take every file the tool writes");

/// Largest raw file (`--format bin`) the reader takes: the largest picture as plain values of
/// two bytes; compressed, a picture takes at most 1.5 bytes a pixel after its header and table.
inline constexpr std::int64_t max_raw_bytes = 2 * max_pixels + header_bytes + 2 * max_colors;

}  // namespace fontcore::pic
