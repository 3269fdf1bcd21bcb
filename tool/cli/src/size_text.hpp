#pragma once

#include <string>

#include <QString>

namespace fontcli {

/// Splits "A<sep>B" (for "16x16" or "2,-1") into its two texts, which are then read with the
/// tool's number rule; false when the separator is missing.
inline bool split_pair(const std::string& text, QChar sep, QString& first, QString& second) {
  const QString t = QString::fromStdString(text);
  qsizetype at = t.indexOf(sep, 0, Qt::CaseInsensitive);
  if (at < 0) return false;
  first = t.left(at);
  second = t.mid(at + 1);
  return true;
}

}  // namespace fontcli
