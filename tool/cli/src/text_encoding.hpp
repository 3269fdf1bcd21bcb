#pragma once

#include <QByteArray>
#include <QString>

namespace fontcli {

enum class Encoding { Utf8, Gbk };

/// Parses "utf-8" (also "utf8") or "gbk"; false for anything else.
bool parse_encoding(const QString& name, Encoding& out);

/// Encodes `text`; a character with no code in the encoding gives false and a message naming
/// it (nothing is replaced silently).
bool encode_text(const QString& text, Encoding encoding, QByteArray& out, QString& error);

/// Writes `bytes` to `path` through a temporary file renamed over it, or to stdout when the
/// path is empty; false with a message naming the path on failure.
bool write_output(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace fontcli
