#pragma once

#include <string>

#include <QRegularExpression>
#include <QString>

#include "fontcore/settings.hpp"

#include "commands.hpp"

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

/// True when all of `text` is one number (blanks around it allowed): the window's boxes read the
/// leading number of whatever is typed ("12abc" as 12, "1e9" as 1), but a command line that
/// did so would run with a value nobody meant.
inline bool whole_text_is_number(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[ \\t]*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)[ \\t]*$"));
  return number.match(text).hasMatch();
}

/// Reads the pair of option `option` ("--cell", "--offset", "--size") as split_pair does, and
/// ends the command with exit code 2 unless each side is a number: the command line refuses
/// "axb" and "1e9x1" where the window's boxes would read 0 x 0 and 1 x 1.
inline void read_pair(const std::string& text, const char* option, QChar sep, const char* form, const char* example,
                      QString& first, QString& second) {
  const QString shown = utf8_option(text, option);
  if (!split_pair(text, sep, first, second) || !whole_text_is_number(first) || !whole_text_is_number(second))
    fail_usage(QStringLiteral("%1 takes %2 with a number on each side, for example %3; \"%4\" is not of that form")
                   .arg(QLatin1String(option), QLatin1String(form), QLatin1String(example), shown));
}

/// The text of a number option ("--points", "--depth"), which must be a number (exit code 2
/// otherwise: "12abc" is refused where the window would read 12).
inline QString read_number_option(const std::string& text, const char* option, const char* example) {
  const QString value = utf8_option(text, option);
  if (!whole_text_is_number(value))
    fail_usage(QStringLiteral("%1 takes a number, for example %2; \"%3\" is not one")
                   .arg(QLatin1String(option), QLatin1String(example), value));
  return value;
}

}  // namespace fontcli
