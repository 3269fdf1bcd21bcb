#include "run/clock.hpp"

#include <algorithm>

namespace vkit {

void VirtualClock::reset(uint32_t hz) {
  cycles = 0;
  segments_.assign(1, Segment{0, 0, hz});
}

uint64_t VirtualClock::span_ns(uint64_t n, uint32_t hz) {
  // n / hz seconds in ns without overflow: whole seconds, then the remainder (< hz).
  return (n / hz) * 1'000'000'000ull + (n % hz) * 1'000'000'000ull / hz;
}

void VirtualClock::set_hz(uint32_t hz) {
  if (hz == 0 || hz == segments_.back().hz) return;
  if (segments_.back().cycle0 == cycles) {
    segments_.back().hz = hz;
    return;
  }
  segments_.push_back(Segment{cycles, ns_at(cycles), hz});
}

uint64_t VirtualClock::ns_at(uint64_t cycle) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), cycle,
                             [](uint64_t c, const Segment& s) { return c < s.cycle0; });
  const Segment& s = it == segments_.begin() ? segments_.front() : *(it - 1);
  if (cycle < s.cycle0) return s.ns0;
  return s.ns0 + span_ns(cycle - s.cycle0, s.hz);
}

uint64_t VirtualClock::cycles_for_ns(uint64_t ns) const {
  const uint64_t hz = segments_.back().hz;
  return (ns / 1'000'000'000ull) * hz + ((ns % 1'000'000'000ull) * hz + 999'999'999ull) / 1'000'000'000ull;
}

uint64_t VirtualClock::ns_for_cycles(uint64_t n) const {
  return span_ns(n, hz());
}

uint64_t VirtualClock::cycle_at_ns(uint64_t ns) const {
  const Segment& s = segments_.back();
  if (ns <= s.ns0) return s.cycle0;
  return s.cycle0 + cycles_for_ns(ns - s.ns0);
}

}  // namespace vkit
