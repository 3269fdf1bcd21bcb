#pragma once

#include <algorithm>
#include <cmath>

#include <QtGlobal>

#include "fontcore/settings.hpp"

namespace fontcore {

/// A pixel position or size from a number as read: rounded half-to-even and held far from
/// the integer limits (anything that large lies outside every preview anyway).
inline qint64 snap(double value) {
  constexpr double limit = 1e12;
  if (std::isnan(value)) return 0;
  return static_cast<qint64>(round_half_even(std::clamp(value, -limit, limit)));
}

}  // namespace fontcore
