#include "fontcore/char_run.hpp"

#include <QStringDecoder>

namespace fontcore {

qsizetype first_malformed_utf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) lo = 0xA0;  // overlong
      if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) lo = 0x90;  // overlong
      if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    for (int k = 1; k <= more; ++k) {
      if (i + k >= n) return i;
      const unsigned c = p[i + k];
      if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
    }
    i += 1 + more;
  }
  return -1;
}

QString text_from_utf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(bytes);
}

Status run_from_utf8(QByteArrayView bytes, QString& run) {
  if (const qsizetype bad = first_malformed_utf8(bytes); bad >= 0)
    return Status::failure(QStringLiteral("the byte 0x%1 at offset %2 is not UTF-8")
                               .arg(QString::number(quint8(bytes[bad]), 16).toUpper().rightJustified(2, u'0'))
                               .arg(bad));
  run = text_from_utf8(bytes);
  run.remove(u'\r');
  run.remove(u'\n');
  return Status::success();
}

}  // namespace fontcore
