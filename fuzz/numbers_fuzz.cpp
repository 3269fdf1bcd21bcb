// The readers of settings held as text: the leading number, its rounding half to even and the
// range check, on any text.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "fontcore/settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<double> leading = fontcore::leading_number(text);
  const double value = fontcore::read_number(text);
  FUZZ_CHECK(!std::isnan(value));
  FUZZ_CHECK(value == leading.value_or(0.0));
  // Text after the number does not change it.
  if (leading && std::isfinite(*leading)) FUZZ_CHECK(fontcore::read_number(text + QStringLiteral("px")) == value);

  const double whole = fontcore::read_whole(text);
  FUZZ_CHECK(!std::isnan(whole));
  if (std::isfinite(value)) {
    FUZZ_CHECK(whole == std::floor(whole));
    FUZZ_CHECK(std::fabs(whole - value) <= 0.5);
    if (std::fabs(whole - value) == 0.5) FUZZ_CHECK(std::fmod(whole, 2.0) == 0.0);
    FUZZ_CHECK(fontcore::whole_in_range(whole, -32768, 32767) == (whole >= -32768 && whole <= 32767));
  } else {
    FUZZ_CHECK(!fontcore::whole_in_range(whole, -1e300, 1e300));
  }
  return 0;
}
