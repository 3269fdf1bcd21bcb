#include <QByteArrayView>

#include "fontcore/char_run.hpp"
#include "fontcore/file_write.hpp"

#include "commands.hpp"

namespace fontcli {

QString utf8_option(const std::string& bytes, const char* option) {
  QString text;
  const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
  if (fontcore::first_malformed_utf8(view) >= 0) {
    const fontcore::Status s = fontcore::run_from_utf8(view, text);
    fail_usage(QStringLiteral("%1 is not UTF-8 text: %2").arg(QLatin1String(option), s.message()));
  }
  return fontcore::text_from_utf8(view);
}

void print(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (fontcore::Status s = fontcore::write_standard_output(bytes); !s) fail(s.message());
}

}  // namespace fontcli
