// Virtual time. The unit is the core cycle (one HCLK period); time in nanoseconds follows the
// core clock frequency, which the firmware changes as it sets up RCC. Every frequency change
// opens a new segment so that any past cycle still converts exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace vkit {

class VirtualClock {
 public:
  explicit VirtualClock(uint32_t hz = 8'000'000) { reset(hz); }

  void reset(uint32_t hz);
  uint64_t now() const { return cycles; }
  uint32_t hz() const { return segments_.back().hz; }
  // The core clock runs at `hz` from the current cycle on.
  void set_hz(uint32_t hz);

  uint64_t ns_at(uint64_t cycle) const;
  uint64_t now_ns() const { return ns_at(cycles); }
  // First cycle whose time is at or after `ns`, with the current frequency from now on.
  uint64_t cycle_at_ns(uint64_t ns) const;
  // Core cycles covering `ns` nanoseconds at the current frequency, rounded up.
  uint64_t cycles_for_ns(uint64_t ns) const;
  // Nanoseconds lasting `n` cycles at the current frequency.
  uint64_t ns_for_cycles(uint64_t n) const;

  // The running count, public so the CPU's block hook can add to it without a call.
  uint64_t cycles = 0;

 private:
  struct Segment {
    uint64_t cycle0;
    uint64_t ns0;
    uint32_t hz;
  };
  static uint64_t span_ns(uint64_t n, uint32_t hz);
  std::vector<Segment> segments_;
};

}  // namespace vkit
