// Jumping over busy waits. A read of a register its model calls pollable (SysTick CTRL, SPI SR)
// that repeats with a fixed period and value is a loop spinning on it; the clock then jumps by
// whole periods to the first poll that sees the change, the model's next_change(), so a run is
// cycle-for-cycle the same as without the shortcut. The first poll of a loop met before (same
// register and polling block, same access before it, same value) uses the period measured then. A poll that can
// never see a change (its block unclocked, or nothing in flight) jumps to the deadline, and the
// board names it in the stop message. Two reads count as a loop only from the same translated
// block: straight-line code that reads a register twice, across a block boundary, is no loop.
// The shortcut assumes the poll loop ends only on the register's value, as every wait of the
// firmware does (no time-outs on these flags).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class PollForwarder {
 public:
  explicit PollForwarder(VirtualClock& clock) : clock_(clock) {}

  void reset();
  // Around every register access: before it is served, and after (address and direction).
  void begin_access() { ++seq_; }
  void end_access(uint32_t address, bool is_write) { last_access_ = (uint64_t{address} << 1) | (is_write ? 1u : 0u); }
  // A read of a pollable register at `address`, from the block starting at `block`, before the
  // read is served. `read()` gives what
  // the read would return now, `ready()` the register's next_change(). May move the clock
  // forward, never past the first poll at or after `deadline`. Returns true when the register
  // can no longer change. A template so that the SPI fast path keeps its calls inline.
  template <class Read, class Ready>
  bool poll(uint32_t address, uint32_t block, uint64_t deadline, Read read, Ready ready) {
    const uint64_t now = clock_.cycles;
    const uint32_t value = read();
    const uint64_t period = period_of(address, block, now, value);
    bool stuck = false;
    poll_value_ = value;
    if (period != 0) {
      const uint64_t at = ready();
      // Nothing can change what this poll reads: it would spin to the end of the run.
      stuck = at == Peripheral::kNever;
      if (at > now && deadline > now) {
        jump(now, std::min(at, deadline), period);
        poll_value_ = read();
      }
    }
    poll_key_ = address;
    poll_block_ = block;
    poll_seq_ = seq_;
    poll_cycle_ = clock_.cycles;
    return stuck;
  }

  // The clock jumped to this cycle: bring the lazy models up to it.
  std::function<void(uint64_t cycle)> on_jump;

 private:
  struct Learned {
    uint64_t key, prev, period;
    uint32_t block;  // the block of code polling
    uint32_t value;  // the value the loop kept spinning on
  };
  static constexpr size_t kMaxLearned = 64;
  // The loop's period when this poll is one of a spinning loop, else 0.
  uint64_t period_of(uint64_t key, uint32_t block, uint64_t now, uint32_t value);
  // To the first poll at or after `until`.
  void jump(uint64_t now, uint64_t until, uint64_t period);

  VirtualClock& clock_;
  uint64_t seq_ = 0;  // register accesses so far
  uint64_t poll_key_ = 0, poll_seq_ = 0, poll_cycle_ = 0;
  uint32_t poll_block_ = 0;       // the block of the latest poll
  uint64_t last_access_ = 0;      // (address << 1) | is_write of the latest register access
  uint64_t series_prev_ = 0;      // the access before the first poll of the current series
  uint32_t poll_value_ = 0;       // what the latest poll read
  std::vector<Learned> learned_;  // poll periods seen before, by register and preceding access
};

}  // namespace vkit
