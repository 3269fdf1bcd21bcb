#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace fontcore {

/// Reads a setting held as text: the number at its start. Leading blanks (spaces, tabs) are
/// skipped, then an optional sign, digits and an optional decimal part ("12", " -3.5", "7px",
/// ".5"). Text that does not start with a number reads as 0. No exponent, no hexadecimal.
double read_number(QStringView text);

/// The number at the start of `text` as read_number reads it, or nullopt when the text does not
/// start with one (the command line refuses such values where the window reads 0).
std::optional<double> leading_number(QStringView text);

/// Rounds to the nearest whole number, a half going to the even neighbour (12.5 -> 12,
/// 13.5 -> 14, -2.5 -> -2). The result is still a double, so that callers can range-check it
/// before converting.
double round_half_even(double value);

/// read_number followed by round_half_even.
double read_whole(QStringView text);

/// True when `value` is a whole number within [lo, hi].
bool whole_in_range(double value, double lo, double hi);

/// Output name derived from a picture path: the text after the last "/", cut just before its
/// first "." ("/a/logo.big.gif" -> "logo", "/a/.gif" -> ""). Returns nullopt when the path has
/// no "/" or nothing follows the last one: the name field then keeps its text.
std::optional<QString> output_name_from_path(const QString& path);

/// The English preset's run: the 95 characters with codes 32 to 126, from the space to "~".
QString english_preset_run();

}  // namespace fontcore
