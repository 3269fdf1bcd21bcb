#include "vkit/poll_forward.hpp"

#include <algorithm>

namespace vkit {

void PollForwarder::reset() {
  learned_.clear();
  last_access_ = series_prev_ = 0;
  seq_ = poll_key_ = poll_seq_ = poll_cycle_ = 0;
}

bool PollForwarder::poll(const Peripheral& model, uint32_t reg, uint32_t address, bool unclocked, uint64_t deadline) {
  auto read = [&] { return unclocked ? 0u : model.peek(reg).value_or(0); };
  const uint64_t key = address;
  const uint64_t now = clock_.cycles;
  const uint32_t value = read();
  bool stuck = false;
  uint64_t period = 0;
  const bool series = key == poll_key_ && poll_seq_ + 1 == seq_;
  if (series && now > poll_cycle_ && value == poll_value_) {
    // The same register again with nothing in between and the same value: a loop spinning on
    // it, and this is its period.
    period = now - poll_cycle_;
    bool known = false;
    for (auto& l : learned_)
      if (l.key == key && l.prev == series_prev_) {
        l.period = period;
        l.value = value;
        known = true;
        break;  // one entry per register and preceding access
      }
    if (!known && learned_.size() < kMaxLearned) learned_.push_back({key, series_prev_, period, value});
  } else if (!series) {
    // The first poll of a series: a loop met before (same register, same access before it,
    // same value) spins as it did then.
    series_prev_ = last_access_;
    for (const auto& l : learned_)
      if (l.key == key && l.prev == series_prev_) {
        if (l.value == value) period = l.period;
        break;
      }
  }
  poll_value_ = value;
  if (period != 0) {
    const uint64_t ready = unclocked ? Peripheral::kNever : model.next_change(reg);
    // Nothing can change what this poll reads: it would spin to the end of the run.
    stuck = ready == Peripheral::kNever;
    if (ready > now && deadline > now) {
      // To the first poll that sees the change, or the first at or after the deadline when that
      // comes sooner: where a poll loop of one block would be at the block start that sees the
      // deadline. Once the deadline has passed, the next block start sees it: nothing to skip.
      const uint64_t until = std::min(ready, deadline);
      const uint64_t target = now + (until - now + period - 1) / period * period;
      clock_.cycles = target;
      if (on_jump) on_jump(target);
      poll_value_ = read();
    }
  }
  poll_key_ = key;
  poll_seq_ = seq_;
  poll_cycle_ = clock_.cycles;
  return stuck;
}

}  // namespace vkit
