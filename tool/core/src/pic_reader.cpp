#include "fontcore/pic_reader.hpp"

#include <algorithm>

#include "fontcore/input_file.hpp"
#include "fontcore/pic_format.hpp"

namespace fontcore {

namespace {

struct Element {
  quint32 value;
  qsizetype offset;  // of the "0x"
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Reads the text one element at a time, so that nothing is kept per element: the declaration
/// first, then each "0x..." up to the closing "};" (and only blanks after it).
class Lexer {
 public:
  explicit Lexer(QByteArrayView text) : text_(text) {}

  /// Reads "const unsigned short|char NAME[]={"; false on a fault.
  bool declaration(DecodedPicture& picture) {
    skip_blanks();
    static constexpr QByteArrayView shorts = "const unsigned short ";
    static constexpr QByteArrayView chars = "const unsigned char ";
    const QByteArrayView rest = text_.sliced(pos_);
    if (rest.startsWith(shorts)) {
      picture.kind = DecodedPicture::Kind::Plain;
      pos_ += shorts.size();
    } else if (rest.startsWith(chars)) {
      picture.kind = DecodedPicture::Kind::Compressed;
      pos_ += chars.size();
    } else {
      return fail(pos_, QStringLiteral("expected \"const unsigned short NAME[]={\" or "
                                       "\"const unsigned char NAME[]={\""));
    }
    const qsizetype open = text_.sliced(pos_).indexOf(QByteArrayView("[]={"));
    if (open < 0) return fail(pos_, QStringLiteral("expected the array name followed by \"[]={\""));
    picture.name = text_.sliced(pos_, open).toByteArray();
    if (picture.name.contains('\n')) return fail(pos_, QStringLiteral("the array name runs over a line break"));
    pos_ += open + 4;
    limit_ = picture.kind == DecodedPicture::Kind::Plain ? 0xFFFFu : 0xFFu;
    return true;
  }

  /// The next element: true with `element` filled; false at the closing "};" or at a fault
  /// (then error_message is set).
  bool next(Element& element) {
    if (closed_ || !error_message.isEmpty()) return false;
    skip_blanks();
    if (pos_ >= text_.size()) return fail(pos_, QStringLiteral("the text ends before the closing \"};\""));
    if (text_[pos_] == '}') {
      closing_offset_ = pos_;
      if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ';')
        return fail(pos_ + 1, QStringLiteral("expected \";\" after \"}\""));
      pos_ += 2;
      skip_blanks();
      if (pos_ < text_.size()) return fail(pos_, QStringLiteral("text follows the closing \"};\""));
      closed_ = true;
      return false;
    }
    const qsizetype start = pos_;
    if (text_[pos_] != '0' || pos_ + 1 >= text_.size() || (text_[pos_ + 1] != 'x' && text_[pos_ + 1] != 'X'))
      return fail(pos_, QStringLiteral("expected an element \"0x...\" or the closing "
                                       "\"};\""));
    pos_ += 2;
    quint64 value = 0;
    int digits = 0;
    while (pos_ < text_.size() && hex_value(text_[pos_]) >= 0) {
      if (value <= 0xFFFFFFFFull) value = value * 16 + quint64(hex_value(text_[pos_]));
      ++digits;
      ++pos_;
    }
    if (digits == 0) return fail(pos_, QStringLiteral("expected hexadecimal digits after \"0x\""));
    if (value > limit_) {
      const qsizetype shown = std::min<qsizetype>(pos_ - start, 24);
      return fail(start, QStringLiteral("the element %1 does not fit in %2")
                             .arg(QString::fromLatin1(text_.sliced(start, shown)),
                                  limit_ == 0xFF ? QStringLiteral("a byte") : QStringLiteral("16 bits")));
    }
    if (pos_ >= text_.size() || text_[pos_] != ',')
      return fail(pos_, QStringLiteral("expected \",\" after the element"));
    ++pos_;
    element = Element{quint32(value), start};
    return true;
  }

  /// Where a fault that ran out of elements is reported: the closing "}".
  qsizetype closing_offset() const { return closing_offset_; }

  qsizetype error_offset = 0;
  QString error_message;

 private:
  bool fail(qsizetype offset, QString message) {
    error_offset = offset;
    error_message = std::move(message);
    return false;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  QByteArrayView text_;
  qsizetype pos_ = 0;
  quint32 limit_ = 0xFFu;
  bool closed_ = false;
  qsizetype closing_offset_ = 0;
};

DecodeError error_at(QByteArrayView text, qsizetype offset, QString message) {
  DecodeError e;
  offset = std::clamp<qsizetype>(offset, 0, text.size());
  const QByteArrayView before = text.first(offset);
  e.line = before.count('\n') + 1;
  const qsizetype line_start = before.lastIndexOf('\n') + 1;
  e.column = offset - line_start + 1;
  e.message = std::move(message);
  return e;
}

/// Where the first fault lies and what it is; an empty message when there is none.
struct Fault {
  qsizetype offset = -1;
  QString message;
};

QString too_large(qint64 pixels) {
  return QStringLiteral("%1 pixels are more than the %2 (4096 x 4096) the tool writes and reads")
      .arg(pixels)
      .arg(pic::max_pixels);
}

/// Reads the elements of a compressed array from the lexer, checks the layout and fills palette
/// and pixels; returns the first fault (a lexing fault included). The pixels are allocated once
/// the header has shown that the picture is within the pixel limit.
Fault read_compressed(Lexer& lexer, DecodedPicture& picture) {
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

/// Reads the values of a plain array; one row unless `plain_width` gives the width. The pixels
/// are allocated once, for as many values as the text has commas (within the pixel limit).
Fault read_plain(QByteArrayView text, Lexer& lexer, std::optional<int> plain_width, DecodedPicture& picture) {
  if (plain_width && *plain_width <= 0) return {-1, QStringLiteral("the width must be at least 1")};
  picture.pixels.reserve(std::size_t(std::min<qint64>(text.count(','), pic::max_pixels)));
  Element e;
  while (lexer.next(e)) {
    if (qint64(picture.pixels.size()) >= pic::max_pixels)
      return {e.offset, QStringLiteral("the array holds more values than the %1 pixels (4096 x 4096) the tool "
                                       "writes and reads")
                            .arg(pic::max_pixels)};
    picture.pixels.push_back(quint16(e.value));
  }
  if (!lexer.error_message.isEmpty()) return {lexer.error_offset, lexer.error_message};
  const qint64 count = qint64(picture.pixels.size());
  if (plain_width) {
    if (count % *plain_width != 0)
      return {lexer.closing_offset(),
              QStringLiteral("%1 values do not fill rows of %2 pixels").arg(count).arg(*plain_width)};
    if (count / *plain_width > 65535)
      return {lexer.closing_offset(), QStringLiteral("%1 rows are too many").arg(count / *plain_width)};
    picture.width = count == 0 ? 0 : *plain_width;
    picture.height = int(count / *plain_width);
  } else {
    picture.width = int(count);
    picture.height = count > 0 ? 1 : 0;
  }
  return {};
}

}  // namespace

std::vector<int> plain_array_widths(qint64 count) {
  std::vector<int> widths;
  for (qint64 w = 1; w <= std::min<qint64>(count, pic::max_side); ++w) {
    if (count % w != 0 || count / w > 4 * w || count / w > pic::max_side) continue;
    widths.push_back(int(w));
  }
  const auto panel = std::find(widths.begin(), widths.end(), 240);
  if (panel != widths.end()) std::rotate(widths.begin(), panel, panel + 1);
  return widths;
}

QImage DecodedPicture::to_image() const {
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height)) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const quint16 c = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      row[x] = qRgb((c >> 11) << 3, ((c >> 5) & 0x3F) << 2, (c & 0x1F) << 3);
    }
  }
  return image;
}

QString DecodedPicture::kind_name() const {
  return kind == Kind::Plain ? QStringLiteral("plain") : QStringLiteral("compressed");
}

QString DecodeError::text() const {
  if (line <= 0) return message;
  return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

DecodeResult decode_pic(QByteArrayView text, std::optional<int> plain_width) {
  DecodeResult result;
  DecodedPicture picture;
  Lexer lexer(text);
  if (!lexer.declaration(picture)) {
    result.error = error_at(text, lexer.error_offset, lexer.error_message);
    return result;
  }
  const Fault fault = picture.kind == DecodedPicture::Kind::Compressed ? read_compressed(lexer, picture)
                                                                       : read_plain(text, lexer, plain_width, picture);
  if (!fault.message.isEmpty()) {
    result.error = fault.offset < 0 ? DecodeError{0, 0, fault.message} : error_at(text, fault.offset, fault.message);
    return result;
  }
  result.picture = std::move(picture);
  return result;
}

DecodeResult decode_pic_file(const QString& path, std::optional<int> plain_width, qint64 max_bytes) {
  DecodeResult result;
  QByteArray text;
  if (Status s = read_regular_file(path, max_bytes, text); !s) {
    result.error = DecodeError{0, 0, s.message()};
    return result;
  }
  return decode_pic(text, plain_width);
}

}  // namespace fontcore
