#include "run/poll_forward.hpp"

namespace vkit {

void PollForwarder::reset() {
  learned_.clear();
  last_access_ = series_prev_ = 0;
  seq_ = poll_key_ = poll_seq_ = poll_cycle_ = 0;
  poll_block_ = 0;
}

uint64_t PollForwarder::period_of(uint64_t key, uint32_t block, uint64_t now, uint32_t value) {
  const bool series = key == poll_key_ && poll_seq_ + 1 == seq_;
  if (series && block == poll_block_ && now > poll_cycle_ && value == poll_value_) {
    // The same register again with nothing in between and the same value: a loop spinning on
    // it, and this is its period.
    const uint64_t period = now - poll_cycle_;
    for (auto& l : learned_)
      if (l.key == key && l.block == block && l.prev == series_prev_) {
        l.period = period;
        l.value = value;
        return period;  // one entry per register, polling code and preceding access
      }
    if (learned_.size() < kMaxLearned) learned_.push_back({key, series_prev_, period, block, value});
    return period;
  }
  if (series) return 0;
  // The first poll of a series: a loop met before (same register and polling code, same access
  // before it, same value) spins as it did then. Two loops can share all but the code: a wait for
  // room in the transmit buffer and a wait for the received byte both follow a DR write and
  // read the same status.
  series_prev_ = last_access_;
  for (const auto& l : learned_)
    if (l.key == key && l.block == block && l.prev == series_prev_) return l.value == value ? l.period : 0;
  return 0;
}

void PollForwarder::jump(uint64_t now, uint64_t until, uint64_t period) {
  // To the first poll that sees the change, or the first at or after the deadline when that
  // comes sooner: where a poll loop of one block would be at the block start that sees the
  // deadline. Once the deadline has passed, the next block start sees it: nothing to skip.
  const uint64_t target = now + (until - now + period - 1) / period * period;
  clock_.cycles = target;
  if (on_jump) on_jump(target);
}

}  // namespace vkit
