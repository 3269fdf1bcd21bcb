#include "compressed_rules.hpp"
#include "fontcore/input_file.hpp"
#include "fontcore/pic_reader.hpp"

namespace fontcore {

namespace {

/// The bytes of a raw file as the elements of a compressed array, each at its byte offset.
class ByteSource {
 public:
  explicit ByteSource(QByteArrayView bytes) : bytes_(bytes) {}

  bool next(detail::Element& element) {
    if (pos_ >= bytes_.size()) return false;
    element = detail::Element{quint32(quint8(bytes_[pos_])), pos_};
    ++pos_;
    return true;
  }
  /// The elements end with the file.
  qsizetype closing_offset() const { return bytes_.size(); }

  // A byte is always an element: the source has no faults of its own.
  qsizetype error_offset = 0;
  QString error_message;

 private:
  QByteArrayView bytes_;
  qsizetype pos_ = 0;
};

detail::Fault read_plain_raw(QByteArrayView bytes, std::optional<int> plain_width, DecodedPicture& picture) {
  if (plain_width && *plain_width <= 0) return {-1, QStringLiteral("the width must be at least 1")};
  if (bytes.size() % 2 != 0)
    return {bytes.size() - 1,
            QStringLiteral("a plain raw file holds two bytes a pixel, and this one has %1 bytes; if it was written "
                           "with --compress, give --compressed")
                .arg(bytes.size())};
  const qint64 count = bytes.size() / 2;
  if (count > pic::max_pixels)
    return {2 * pic::max_pixels, QStringLiteral("the file holds more values than the %1 pixels (4096 x 4096) the tool "
                                                "writes and reads")
                                     .arg(pic::max_pixels)};
  picture.pixels.resize(std::size_t(count));
  for (qint64 i = 0; i < count; ++i)
    picture.pixels[std::size_t(i)] = quint16(quint8(bytes[2 * i]) | quint8(bytes[2 * i + 1]) << 8);
  return detail::lay_out_plain(picture, plain_width, bytes.size());
}

}  // namespace

DecodeResult decode_raw(QByteArrayView bytes, bool compressed, std::optional<int> plain_width) {
  DecodeResult result;
  DecodedPicture picture;
  picture.kind = compressed ? DecodedPicture::Kind::Compressed : DecodedPicture::Kind::Plain;
  ByteSource source(bytes);
  const detail::Fault fault =
      compressed ? detail::read_compressed(source, picture) : read_plain_raw(bytes, plain_width, picture);
  if (!fault.message.isEmpty()) {
    result.error = DecodeError{0, 0, fault.message, fault.offset};
    return result;
  }
  result.picture = std::move(picture);
  return result;
}

DecodeResult decode_raw_file(const QString& path, bool compressed, std::optional<int> plain_width, qint64 max_bytes) {
  DecodeResult result;
  QByteArray bytes;
  if (Status s = read_regular_file(path, max_bytes, bytes); !s) {
    result.error = DecodeError{0, 0, s.message(), -1};
    return result;
  }
  return decode_raw(bytes, compressed, plain_width);
}

}  // namespace fontcore
