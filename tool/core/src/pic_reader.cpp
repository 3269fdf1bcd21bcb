#include "fontcore/pic_reader.hpp"

#include <QFile>
#include <QFileInfo>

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

/// Splits the text into declaration kind, name and elements, or records the first fault.
class Lexer {
 public:
  explicit Lexer(QByteArrayView text) : text_(text) {}

  bool run(DecodedPicture& picture, std::vector<Element>& elements) {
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

    const quint32 limit = picture.kind == DecodedPicture::Kind::Plain ? 0xFFFFu : 0xFFu;
    for (;;) {
      skip_blanks();
      if (pos_ >= text_.size()) return fail(pos_, QStringLiteral("the text ends before the closing \"};\""));
      if (text_[pos_] == '}') {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ';')
          return fail(pos_ + 1, QStringLiteral("expected \";\" after \"}\""));
        pos_ += 2;
        skip_blanks();
        if (pos_ < text_.size()) return fail(pos_, QStringLiteral("text follows the closing \"};\""));
        return true;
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
      if (value > limit) {
        const qsizetype shown = std::min<qsizetype>(pos_ - start, 24);
        return fail(start, QStringLiteral("the element %1 does not fit in %2")
                               .arg(QString::fromLatin1(text_.sliced(start, shown)),
                                    limit == 0xFF ? QStringLiteral("a byte") : QStringLiteral("16 bits")));
      }
      if (pos_ >= text_.size() || text_[pos_] != ',')
        return fail(pos_, QStringLiteral("expected \",\" after the element"));
      ++pos_;
      elements.push_back(Element{quint32(value), start});
    }
  }

  bool fail(qsizetype offset, QString message) {
    error_offset = offset;
    error_message = std::move(message);
    return false;
  }

  qsizetype error_offset = 0;
  QString error_message;

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  QByteArrayView text_;
  qsizetype pos_ = 0;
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

/// Checks the compressed layout and fills palette and pixels; returns the first fault.
Fault read_compressed(const std::vector<Element>& el, qsizetype end_offset, DecodedPicture& picture) {
  const auto at = [&](std::size_t i) { return i < el.size() ? el[i].offset : end_offset; };
  if (el.size() < 5)
    return {at(el.size()), QStringLiteral("the header needs 5 bytes (width, height, colour "
                                          "count); the array has %1")
                               .arg(el.size())};
  picture.width = int(el[0].value * 256 + el[1].value);
  picture.height = int(el[2].value * 256 + el[3].value);
  const int count = int(el[4].value);
  const qint64 pixels = qint64(picture.width) * picture.height;
  if (count > 254) return {el[4].offset, QStringLiteral("the colour count %1 is above 254").arg(count)};
  if (count == 0 && pixels > 0)
    return {el[4].offset,
            QStringLiteral("the colour count is 0 for a picture of %1 x %2").arg(picture.width).arg(picture.height)};
  if (el.size() < 5 + 2 * std::size_t(count))
    return {at(el.size()), QStringLiteral("the colour table needs %1 bytes; the array ends "
                                          "after %2")
                               .arg(2 * count)
                               .arg(el.size() - 5)};
  for (int i = 0; i < count; ++i)
    picture.palette.push_back(quint16(el[5 + 2 * std::size_t(i)].value * 256 + el[6 + 2 * std::size_t(i)].value));

  std::size_t i = 5 + 2 * std::size_t(count);
  for (int y = 0; y < picture.height; ++y) {
    int x = 0;
    int previous = -1;           // index of the previous token in this row
    bool previous_full = false;  // that token was a run of 254
    while (x < picture.width) {
      if (i >= el.size())
        return {end_offset, QStringLiteral("the pixel data end at row %1, column %2; "
                                           "%3 x %4 pixels are needed")
                                .arg(y)
                                .arg(x)
                                .arg(picture.width)
                                .arg(picture.height)};
      const qsizetype token_offset = el[i].offset;
      int index = 0;
      int length = 1;
      if (el[i].value == 0xFF) {
        if (i + 2 >= el.size())
          return {at(el.size()), QStringLiteral("a run needs an index and a length "
                                                "after 0xFF")};
        index = int(el[i + 1].value);
        length = int(el[i + 2].value);
        if (length < 2 || length > 254)
          return {el[i + 2].offset, QStringLiteral("a run length of %1 is outside 2 "
                                                   "to 254")
                                        .arg(length)};
        if (index >= count)
          return {el[i + 1].offset, QStringLiteral("the index %1 has no entry in the "
                                                   "colour table of %2")
                                        .arg(index)
                                        .arg(count)};
        i += 3;
      } else {
        index = int(el[i].value);
        if (index >= count)
          return {token_offset, QStringLiteral("the index %1 has no entry in the "
                                               "colour table of %2")
                                    .arg(index)
                                    .arg(count)};
        i += 1;
      }
      if (x + length > picture.width)
        return {token_offset, QStringLiteral("a run of %1 at column %2 crosses the end "
                                             "of row %3 (width %4)")
                                  .arg(length)
                                  .arg(x)
                                  .arg(y)
                                  .arg(picture.width)};
      if (index == previous && !previous_full)
        return {token_offset, QStringLiteral("equal neighbours of index %1 in row %2 "
                                             "are not written as one run")
                                  .arg(index)
                                  .arg(y)};
      previous = index;
      previous_full = length == 254;
      picture.pixels.insert(picture.pixels.end(), std::size_t(length), picture.palette[std::size_t(index)]);
      x += length;
    }
  }
  if (i < el.size())
    return {el[i].offset,
            QStringLiteral("data follow the last row of the %1 x %2 picture").arg(picture.width).arg(picture.height)};
  return {};
}

}  // namespace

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
  std::vector<Element> elements;
  Lexer lexer(text);
  if (!lexer.run(picture, elements)) {
    result.error = error_at(text, lexer.error_offset, lexer.error_message);
    return result;
  }
  const qsizetype end_offset = text.lastIndexOf(QByteArrayView("};"));

  if (picture.kind == DecodedPicture::Kind::Compressed) {
    const Fault fault = read_compressed(elements, end_offset, picture);
    if (!fault.message.isEmpty()) {
      result.error = error_at(text, fault.offset, fault.message);
      return result;
    }
    result.picture = std::move(picture);
    return result;
  }

  const qint64 count = qint64(elements.size());
  if (plain_width) {
    if (*plain_width <= 0) {
      result.error = DecodeError{0, 0, QStringLiteral("the width must be at least 1")};
      return result;
    }
    if (count % *plain_width != 0) {
      result.error = error_at(text, end_offset,
                              QStringLiteral("%1 values do not fill rows of %2 pixels").arg(count).arg(*plain_width));
      return result;
    }
    if (count / *plain_width > 65535) {
      result.error = error_at(text, end_offset, QStringLiteral("%1 rows are too many").arg(count / *plain_width));
      return result;
    }
    picture.width = count == 0 ? 0 : *plain_width;
    picture.height = int(count / *plain_width);
  } else {
    if (count > 0x7FFFFFFF) {
      result.error = error_at(text, end_offset, QStringLiteral("too many values"));
      return result;
    }
    picture.width = int(count);
    picture.height = count > 0 ? 1 : 0;
  }
  picture.pixels.reserve(elements.size());
  for (const Element& e : elements) picture.pixels.push_back(quint16(e.value));
  result.picture = std::move(picture);
  return result;
}

DecodeResult decode_pic_file(const QString& path, std::optional<int> plain_width, qint64 max_bytes) {
  DecodeResult result;
  const auto failure = [&](const QString& message) {
    result.error = DecodeError{0, 0, message};
    return result;
  };
  if (QFileInfo(path).isDir()) return failure(QStringLiteral("cannot read %1: it is a folder").arg(path));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
  QByteArray text;
  char buffer[1 << 16];
  for (;;) {
    const qint64 got = file.read(buffer, sizeof buffer);
    if (got < 0) return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (got == 0) break;
    if (text.size() + got > max_bytes)
      return failure(QStringLiteral("%1 is larger than %2 bytes; not a picture file").arg(path).arg(max_bytes));
    text.append(buffer, got);
  }
  return decode_pic(text, plain_width);
}

}  // namespace fontcore
