#include "chip/cortex/systick.hpp"

namespace vkit {

void SysTick::reset() {
  ctrl_ = 0;
  load_ = 0;
  val_ = 0;
  countflag_ = interrupt_due_ = false;
  ref_tick_ = start_tick_ = counted_before_ = wait_base_ = 0;
  waits_.clear();
}

void SysTick::flag(uint64_t at_tick) {
  countflag_ = true;
  if (ctrl_ & systick::ctrl::TICKINT) interrupt_due_ = true;
  if (!waits_.empty() && !waits_.back().finished && waits_.back().ticks_to_flag == 0)
    waits_.back().ticks_to_flag = (counted_before_ - wait_base_) + (at_tick - start_tick_);
}

void SysTick::sync() {
  if (!(ctrl_ & systick::ctrl::ENABLE)) return;
  const uint64_t now_tick = tick_index(clock_.now());
  if (now_tick <= ref_tick_) return;
  uint64_t n = now_tick - ref_tick_;
  uint64_t at = ref_tick_;
  while (n > 0) {
    if (val_ == 0) {
      if (load_ == 0) break;  // counting from 0 with LOAD 0 holds at 0 and never flags
      val_ = load_;           // the reload takes one tick
      --n;
      ++at;
      continue;
    }
    if (n < val_) {
      val_ -= static_cast<uint32_t>(n);
      break;
    }
    at += val_;
    n -= val_;
    val_ = 0;
    flag(at);
    const uint64_t period = uint64_t{load_} + 1;
    if (load_ != 0 && n >= period) {  // whole periods: each ends with another flag
      const uint64_t k = n / period;
      at += k * period;
      n -= k * period;
      flag(at);
    }
  }
  ref_tick_ = now_tick;
}

uint64_t SysTick::next_flag_cycle() const {
  if (!(ctrl_ & systick::ctrl::ENABLE)) return kNever;
  // val_ is current at ref_tick_ (the caller synced, or nothing happened since).
  uint64_t ticks;
  if (val_ != 0)
    ticks = val_;
  else if (load_ != 0)
    ticks = uint64_t{load_} + 1;
  else
    return kNever;
  return tick_cycle(ref_tick_ + ticks);
}

uint64_t SysTick::next_change(uint32_t offset) const {
  if (offset != CTRL || !(ctrl_ & systick::ctrl::ENABLE)) return kNever;
  if (countflag_) return 0;
  return next_flag_cycle();
}

uint64_t SysTick::ticks_counted() const {
  if (!(ctrl_ & systick::ctrl::ENABLE)) return counted_before_;
  return counted_before_ + (tick_index(clock_.now()) - start_tick_);
}

std::optional<uint32_t> SysTick::peek(uint32_t offset) const {
  switch (offset) {
    case CTRL:
    case VAL: {
      // Without side effects: what a read would return, from a private copy brought up to date.
      SysTick copy(clock_);
      copy.ctrl_ = ctrl_;
      copy.load_ = load_;
      copy.val_ = val_;
      copy.countflag_ = countflag_;
      copy.ref_tick_ = ref_tick_;
      copy.sync();
      return offset == CTRL ? copy.ctrl_ | (copy.countflag_ ? systick::ctrl::COUNTFLAG : 0u) : copy.val_;
    }
    case LOAD: return load_;
    case CALIB: return kCalib;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> SysTick::read(uint32_t offset) {
  if (offset == CTRL) {
    sync();
    const uint32_t v = ctrl_ | (countflag_ ? systick::ctrl::COUNTFLAG : 0u);
    countflag_ = false;
    return v;
  }
  if (offset == VAL) sync();
  return peek(offset);
}

bool SysTick::write(uint32_t offset, uint32_t v) {
  sync();
  switch (offset) {
    case CTRL: {
      const uint64_t now = clock_.now();
      const bool was_on = ctrl_ & systick::ctrl::ENABLE;
      const bool on = v & systick::ctrl::ENABLE;
      if (was_on) counted_before_ += tick_index(now) - start_tick_;  // close the old tick domain
      if (was_on && !on && !waits_.empty() && !waits_.back().finished) {
        waits_.back().enabled_ticks = counted_before_ - wait_base_;
        waits_.back().finished = true;
      }
      ctrl_ = v & (systick::ctrl::ENABLE | systick::ctrl::TICKINT | systick::ctrl::CLKSOURCE);
      ref_tick_ = start_tick_ = tick_index(now);
      if (on && !was_on) {
        SysTickWait w;
        w.start_cycle = now;
        w.load = load_;
        w.cycles_per_tick = cycles_per_tick();
        w.expected_ticks = val_ != 0 ? val_ : (load_ != 0 ? uint64_t{load_} + 1 : 0);
        waits_.push_back(w);
        wait_base_ = counted_before_;
        if (on_start) on_start(waits_.back());
      }
      break;
    }
    case LOAD: load_ = v & systick::load::RELOAD; break;
    case VAL:
      val_ = 0;
      countflag_ = false;
      break;
    case CALIB: break;  // read-only
    default: return false;
  }
  if (on_change) on_change();
  return true;
}

}  // namespace vkit
