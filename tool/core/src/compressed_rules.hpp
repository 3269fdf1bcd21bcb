#pragma once

// The rules of the compressed array, for its C text and for its raw bytes alike.

#include <optional>
#include <vector>

#include <QString>

#include "fontcore/pic_format.hpp"
#include "fontcore/pic_reader.hpp"

namespace fontcore::detail {

/// One element of an array: its value and where it starts (a text offset or a byte offset).
struct Element {
  quint32 value;
  qsizetype offset;
};

/// Where the first fault lies and what it is; an empty message when there is none.
struct Fault {
  qsizetype offset = -1;
  QString message;
};

inline QString too_large(qint64 pixels) {
  return QStringLiteral("%1 pixels are more than the %2 (4096 x 4096) the tool writes and reads")
      .arg(pixels)
      .arg(pic::max_pixels);
}

/// Gives the plain picture its width and height from its value count: rows of `plain_width`
/// (the count must fill them), or one row without it. A fault lies at `end`.
Fault lay_out_plain(DecodedPicture& picture, std::optional<int> plain_width, qsizetype end);

/// Reads the elements of a compressed array from the lexer, checks the layout and fills palette
/// and pixels; returns the first fault (a lexing fault included). The pixels are allocated once
/// the header has shown that the picture is within the pixel limit. The lexer gives the next
/// element (`bool next(Element&)`, false at the end or at a fault), `error_message` and
/// `error_offset` of its own fault, and `closing_offset()`, where the elements ended.
template <typename ElementSource>
Fault read_compressed(ElementSource& lexer, DecodedPicture& picture) {
  // Ran out of elements: a lexing fault where it lies, else the closing brace.
  const auto ran_out = [&](QString message) {
    if (!lexer.error_message.isEmpty()) return Fault{lexer.error_offset, lexer.error_message};
    return Fault{lexer.closing_offset(), std::move(message)};
  };
  Element header[pic::header_bytes];
  for (int i = 0; i < pic::header_bytes; ++i)
    if (!lexer.next(header[i]))
      return ran_out(QStringLiteral("the header needs 5 bytes (width, height, colour "
                                    "count); the array has %1")
                         .arg(i));
  picture.width = int(header[0].value * 256 + header[1].value);
  picture.height = int(header[2].value * 256 + header[3].value);
  const int count = int(header[4].value);
  const qint64 pixels = qint64(picture.width) * picture.height;
  if (count > pic::max_colors)
    return {header[4].offset, QStringLiteral("the colour count %1 is above %2").arg(count).arg(pic::max_colors)};
  if (count == 0 && pixels > 0)
    return {header[4].offset,
            QStringLiteral("the colour count is 0 for a picture of %1 x %2").arg(picture.width).arg(picture.height)};
  if (pixels > pic::max_pixels)
    return {header[0].offset,
            QStringLiteral("a picture of %1 x %2: %3").arg(picture.width).arg(picture.height).arg(too_large(pixels))};
  if (picture.width > pic::max_side || picture.height > pic::max_side)
    return {header[picture.width > pic::max_side ? 0 : 2].offset,
            QStringLiteral("a picture of %1 x %2 is larger than %3 x %3, the largest the tool writes and reads")
                .arg(picture.width)
                .arg(picture.height)
                .arg(pic::max_side)};
  std::vector<quint32> table;
  for (int i = 0; i < 2 * count; ++i) {
    Element byte;
    if (!lexer.next(byte))
      return ran_out(QStringLiteral("the colour table needs %1 bytes; the array ends after %2").arg(2 * count).arg(i));
    table.push_back(byte.value);
  }
  for (int i = 0; i < count; ++i)
    picture.palette.push_back(quint16(table[2 * std::size_t(i)] * 256 + table[2 * std::size_t(i) + 1]));
  picture.pixels.reserve(std::size_t(pixels));

  for (int y = 0; y < picture.height; ++y) {
    int x = 0;
    int previous = -1;           // index of the previous token in this row
    bool previous_full = false;  // that token was a run of the longest length
    while (x < picture.width) {
      Element token;
      if (!lexer.next(token))
        return ran_out(QStringLiteral("the pixel data end at row %1, column %2; "
                                      "%3 x %4 pixels are needed")
                           .arg(y)
                           .arg(x)
                           .arg(picture.width)
                           .arg(picture.height));
      int index = 0;
      int length = 1;
      if (token.value == pic::run_marker) {
        Element k, n;
        if (!lexer.next(k) || !lexer.next(n))
          return ran_out(QStringLiteral("a run needs an index and a length after 0xFF"));
        index = int(k.value);
        length = int(n.value);
        if (length < pic::min_run || length > pic::max_run)
          return {
              n.offset,
              QStringLiteral("a run length of %1 is outside %2 to %3").arg(length).arg(pic::min_run).arg(pic::max_run)};
        if (index >= count)
          return {k.offset,
                  QStringLiteral("the index %1 has no entry in the colour table of %2").arg(index).arg(count)};
      } else {
        index = int(token.value);
        if (index >= count)
          return {token.offset,
                  QStringLiteral("the index %1 has no entry in the colour table of %2").arg(index).arg(count)};
      }
      if (x + length > picture.width)
        return {token.offset, QStringLiteral("a run of %1 at column %2 crosses the end "
                                             "of row %3 (width %4)")
                                  .arg(length)
                                  .arg(x)
                                  .arg(y)
                                  .arg(picture.width)};
      if (index == previous && !previous_full)
        return {token.offset, QStringLiteral("equal neighbours of index %1 in row %2 "
                                             "are not written as one run")
                                  .arg(index)
                                  .arg(y)};
      previous = index;
      previous_full = length == pic::max_run;
      picture.pixels.insert(picture.pixels.end(), std::size_t(length), picture.palette[std::size_t(index)]);
      x += length;
    }
  }
  Element extra;
  if (lexer.next(extra))
    return {extra.offset,
            QStringLiteral("data follow the last row of the %1 x %2 picture").arg(picture.width).arg(picture.height)};
  if (!lexer.error_message.isEmpty()) return {lexer.error_offset, lexer.error_message};
  return {};
}

}  // namespace fontcore::detail
