#include "fontcore/settings.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace fontcore {

std::optional<double> leading_number(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Collect the digits as plain ASCII and let strtod do the exact conversion.
  std::string digits;
  bool any = false;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    digits += static_cast<char>(text[i].unicode());
    any = true;
    ++i;
  }
  if (i < n && text[i] == u'.') {
    digits += '.';
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      digits += static_cast<char>(text[i].unicode());
      any = true;
      ++i;
    }
  }
  if (!any) return std::nullopt;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  const double value = std::strtod(digits.c_str(), nullptr);
  return negative ? -value : value;
}

double read_number(QStringView text) {
  return leading_number(text).value_or(0.0);
}

double round_half_even(double value) {
  if (!std::isfinite(value)) return value;
  const double lower = std::floor(value);
  const double diff = value - lower;
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1.0;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

double read_whole(QStringView text) {
  return round_half_even(read_number(text));
}

bool whole_in_range(double value, double lo, double hi) {
  return std::isfinite(value) && value >= lo && value <= hi && value == std::floor(value);
}

std::optional<QString> output_name_from_path(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0 || slash + 1 >= path.size()) return std::nullopt;
  QString name = path.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name;
}

QString english_preset_run() {
  QString run;
  run.reserve(95);
  for (char16_t c = 32; c <= 126; ++c) run += QChar(c);
  return run;
}

}  // namespace fontcore
