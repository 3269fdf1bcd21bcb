#include "fontcore/pic_reader.hpp"

#include <algorithm>

#include "compressed_rules.hpp"
#include "fontcore/input_file.hpp"
#include "fontcore/pic_format.hpp"

namespace fontcore {

namespace {

using detail::Element;
using detail::Fault;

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

}  // namespace

namespace detail {

Fault lay_out_plain(DecodedPicture& picture, std::optional<int> plain_width, qsizetype end) {
  const qint64 count = qint64(picture.pixels.size());
  if (plain_width) {
    if (count % *plain_width != 0)
      return {end, QStringLiteral("%1 values do not fill rows of %2 pixels").arg(count).arg(*plain_width)};
    if (count / *plain_width > 65535) return {end, QStringLiteral("%1 rows are too many").arg(count / *plain_width)};
    picture.width = count == 0 ? 0 : *plain_width;
    picture.height = int(count / *plain_width);
  } else {
    picture.width = int(count);
    picture.height = count > 0 ? 1 : 0;
  }
  return {};
}

}  // namespace detail

namespace {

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
  return detail::lay_out_plain(picture, plain_width, lexer.closing_offset());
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
  if (line > 0) return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
  if (byte >= 0) return QStringLiteral("byte %1: %2").arg(byte).arg(message);
  return message;
}

DecodeResult decode_pic(QByteArrayView text, std::optional<int> plain_width) {
  DecodeResult result;
  DecodedPicture picture;
  Lexer lexer(text);
  if (!lexer.declaration(picture)) {
    result.error = error_at(text, lexer.error_offset, lexer.error_message);
    return result;
  }
  const Fault fault = picture.kind == DecodedPicture::Kind::Compressed ? detail::read_compressed(lexer, picture)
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
