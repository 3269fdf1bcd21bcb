#include "fontcore/palette.hpp"

#include <algorithm>
#include <cstdlib>

namespace fontcore {

namespace {

bool in_range(int r, int g, int b) {
  return r >= 0 && r <= 31 && g >= 0 && g <= 63 && b >= 0 && b <= 31;
}

PlatformColor own_color(int r, int g, int b) {
  const auto channel = [](int v) { return std::clamp(v, 0, 255); };
  return static_cast<PlatformColor>(channel(r * 8) | (channel(g * 4) << 8) | (channel(b * 8) << 16));
}

}  // namespace

Palette::Palette() {
  first_.fill(none);
}

void Palette::reset(int tolerance) {
  tolerance_ = tolerance;
  colorcount_ = 0;
  first_.fill(none);
  overflowed_ = false;
  if (on_overflow_changed) on_overflow_changed(false);
}

bool Palette::matches(int i, int r, int g, int b) const {
  const Channels& e = colortable_[std::size_t(i)];
  return std::abs(g - e.green) < tolerance_ && std::abs(r - e.red) < tolerance_ && std::abs(b - e.blue) < tolerance_;
}

int Palette::first_match_linear(int r, int g, int b) const {
  for (int i = 0; i < colorcount_; ++i)
    if (matches(i, r, g, b)) return i;
  return none;
}

void Palette::mark(int index) {
  // Every colour within the tolerance of the new entry that matched nothing before now
  // finds this entry first (earlier entries keep their colours: they come first).
  if (tolerance_ <= 0) return;
  const Channels& e = colortable_[std::size_t(index)];
  const int reach = tolerance_ - 1;
  const auto lo = [reach](int v) { return std::max(0, v - reach); };
  const auto hi = [reach](int v, int top) { return std::min(top, v + reach); };
  for (int r = lo(e.red); r <= hi(e.red, 31); ++r)
    for (int g = lo(e.green); g <= hi(e.green, 63); ++g) {
      std::uint8_t* cell = &first_[std::size_t((r << 11) | (g << 5))];
      for (int b = lo(e.blue); b <= hi(e.blue, 31); ++b)
        if (cell[b] == none) cell[b] = std::uint8_t(index);
    }
}

void Palette::addcolor(const int& red, const int& green, const int& blue) {
  const int found = in_range(red, green, blue) ? first_[std::size_t((red << 11) | (green << 5) | blue)]
                                               : first_match_linear(red, green, blue);
  if (found != none) {
    curcolor_ = platform_from_channels(colortable_[std::size_t(found)]);
    return;
  }
  curcolor_ = own_color(red, green, blue);
  if (colorcount_ >= capacity) {
    if (!overflowed_) {
      overflowed_ = true;
      if (on_overflow_changed) on_overflow_changed(true);
    }
    return;
  }
  colortable_[std::size_t(colorcount_)] = Channels{red, green, blue};
  mark(colorcount_);
  ++colorcount_;
}

std::uint8_t Palette::findcolor(const int& red, const int& green, const int& blue) const {
  const int found = in_range(red, green, blue) ? first_[std::size_t((red << 11) | (green << 5) | blue)]
                                               : first_match_linear(red, green, blue);
  return found == none ? 0 : std::uint8_t(found);
}

}  // namespace fontcore
