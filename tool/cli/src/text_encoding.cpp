#include "text_encoding.hpp"

#include <cerrno>
#include <cstdio>

#include <iconv.h>

#include <QList>

#include "fontcore/file_write.hpp"

namespace fontcli {

bool parse_encoding(const QString& name, Encoding& out) {
  const QString n = name.toLower();
  if (n == QLatin1String("utf-8") || n == QLatin1String("utf8"))
    out = Encoding::Utf8;
  else if (n == QLatin1String("gbk"))
    out = Encoding::Gbk;
  else
    return false;
  return true;
}

bool encode_text(const QString& text, Encoding encoding, QByteArray& out, QString& error) {
  QByteArray utf8 = text.toUtf8();
  if (encoding == Encoding::Utf8) {
    out = std::move(utf8);
    return true;
  }
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = QStringLiteral("this system has no GBK converter");
    return false;
  }
  out.resize(utf8.size() * 2 + 16);
  char* in = utf8.data();
  std::size_t in_left = std::size_t(utf8.size());
  char* to = out.data();
  std::size_t out_left = std::size_t(out.size());
  const std::size_t rc = iconv(cd, &in, &in_left, &to, &out_left);
  const int saved = errno;
  iconv_close(cd);
  if (rc == std::size_t(-1)) {
    const qsizetype at = in - utf8.data();
    const QString rest = QString::fromUtf8(utf8.constData() + at, utf8.size() - at);
    const char32_t code = rest.isEmpty() ? 0 : rest.toUcs4().value(0);
    error = saved == EILSEQ ? QStringLiteral("the character %1 (U+%2) has no GBK code")
                                  .arg(QString::fromUcs4(&code, 1))
                                  .arg(QString::number(quint32(code), 16).toUpper().rightJustified(4, u'0'))
                            : QStringLiteral("the text cannot be converted to GBK");
    return false;
  }
  out.resize(to - out.data());
  return true;
}

bool write_output(const QString& path, const QByteArray& bytes, QString& error) {
  const fontcore::Status s =
      path.isEmpty() ? fontcore::write_standard_output(bytes) : fontcore::write_file_replacing(path, bytes);
  error = s.message();
  return s.ok();
}

}  // namespace fontcli
