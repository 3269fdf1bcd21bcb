#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include "fontcore/pic_format.hpp"

namespace fontcore {

/// A .pic file turned back into pixels.
struct DecodedPicture {
  enum class Kind { Plain, Compressed };
  Kind kind = Kind::Plain;
  QByteArray name;  ///< the array name as written
  int width = 0;
  int height = 0;
  std::vector<quint16> palette;  ///< compressed only
  std::vector<quint16> pixels;   ///< RGB565, rows from the top

  /// RGB32 image, each RGB565 channel widened by shifting (low bits zero).
  QImage to_image() const;
  /// "plain" or "compressed".
  QString kind_name() const;
};

/// First rule broken by a .pic text, 1-based line and column (bytes) of where it was found.
struct DecodeError {
  qint64 line = 1;
  qint64 column = 1;
  QString message;
  /// A raw file's fault: its offset in bytes from the start (line and column are then 0).
  qint64 byte = -1;
  /// "line L, column C: MESSAGE", for a raw file "byte B: MESSAGE".
  QString text() const;
};

/// Parses and checks a .pic text. Compressed: header (W, H, N with 1 <= N <= 254, or N = 0
/// only for an empty picture), palette, tokens (index below N, never 0xFF; runs 0xFF k n with
/// 2 <= n <= 254), rows covered exactly, no run crossing a row, equal neighbours always as runs
/// cut at 254, exact pixel count, nothing after "};" but blanks. Plain: values up to 0xFFFF;
/// a plain array carries no size, so `plain_width` gives it (the count must then be a multiple
/// of it); without it the picture is one row. Any bytes give a verdict. Memory follows the
/// picture, not the text: the elements are read one at a time, and a picture of more than
/// pic::max_pixels is refused (a compressed one at its header, before anything is allocated).
struct DecodeResult {
  std::optional<DecodedPicture> picture;
  DecodeError error;  ///< meaningful when !picture
};
DecodeResult decode_pic(QByteArrayView text, std::optional<int> plain_width = std::nullopt);

/// The widths that lay `count` plain values out as a picture no taller than 4 times its width
/// (and no side above pic::max_side): the panel's 240 first when it is one, then the others from
/// the narrowest.
std::vector<int> plain_array_widths(qint64 count);

/// Reads the raw bytes `font picture --format bin` writes, by the same rules as decode_pic.
/// Plain (`compressed` false): RGB565 values of two bytes each, low byte first; a raw file
/// carries no size, so `plain_width` gives the width (the first figure of the report), and the
/// values must fill rows of it; without it the picture is one row. Compressed: the array's
/// bytes as they are (header, colour table, tokens), which give the size. A fault is given at
/// its byte offset (DecodeError::byte, counted from 0).
DecodeResult decode_raw(QByteArrayView bytes, bool compressed, std::optional<int> plain_width = std::nullopt);

/// Reads a regular file of at most `max_bytes` (a larger one, a folder, a FIFO or a device is
/// refused before anything is read) and decodes it; a file that cannot be read gives an error
/// naming it (line 0). The default takes every file the tool writes (pic::max_file_bytes).
DecodeResult decode_pic_file(const QString& path, std::optional<int> plain_width = std::nullopt,
                             qint64 max_bytes = pic::max_file_bytes);

/// decode_pic_file for a raw file (decode_raw); the default takes every raw file the tool
/// writes (pic::max_raw_bytes).
DecodeResult decode_raw_file(const QString& path, bool compressed, std::optional<int> plain_width = std::nullopt,
                             qint64 max_bytes = pic::max_raw_bytes);

}  // namespace fontcore
