#include "chip/system/wwdg.hpp"

#include <cstdio>

#include "chip/bits.hpp"
#include "chip/timed_models.hpp"

namespace vkit {

Wwdg::Wwdg(uint32_t base, const VirtualClock& clock, TimedModels& timed, std::function<uint32_t()> pclk1_divider,
           std::function<bool()> clocked)
    : Peripheral(base),
      clock_(clock),
      timed_(timed),
      pclk1_divider_(std::move(pclk1_divider)),
      clocked_(std::move(clocked)) {
  reset();
}

void Wwdg::reset() {
  live_ = fired_ = wdga_ = false;
  count_ = 0x7F;
  cfr_ = 0x7F;
  sr_ = 0;
  anchor_ = held_ = 0;
  period_ = 4096;
}

uint64_t Wwdg::step_cycles() const {
  return (uint64_t{4096} << field(cfr_, wwdg::cfr::WDGTB)) * pclk1_divider_();
}

uint32_t Wwdg::counter_now() const {
  if (!live_ || !clocked_()) return count_;
  const uint64_t now = clock_.now() + held_;
  const uint64_t steps = now > anchor_ ? (now - anchor_) / period_ : 0;
  return static_cast<uint32_t>((count_ - steps) & 0x7Fu);
}

std::optional<uint32_t> Wwdg::peek(uint32_t offset) const {
  switch (offset) {
    case CR: return (wdga_ ? wwdg::cr::WDGA : 0u) | counter_now();
    case CFR: return cfr_;
    case SR: return sr_;
    default: return std::nullopt;
  }
}

void Wwdg::step(uint64_t n) {
  count_ = static_cast<uint32_t>((count_ - n) & 0x7Fu);
  anchor_ += n * period_;
}

void Wwdg::expire(const std::string& why) {
  fired_ = true;
  if (on_expiry) on_expiry(why);
}

void Wwdg::advance_to(uint64_t cycle) {
  if (!live_ || fired_) return;
  const uint64_t at = cycle + held_;
  if (!clocked_()) {
    if (at > anchor_) anchor_ = at;  // no clock, no steps
    period_ = step_cycles();
    return;
  }
  uint64_t steps = at > anchor_ ? (at - anchor_) / period_ : 0;
  while (steps > 0) {
    const unsigned to_40 = steps_to(0x40), to_3f = steps_to(0x3F);
    if (wdga_ && to_3f <= steps) {
      if (to_40 < to_3f) sr_ |= wwdg::sr::EWIF;
      step(to_3f);
      char why[96];
      std::snprintf(why, sizeof why, "its counter fell to 0x3F: not refreshed in time (window 0x%02X)",
                    cfr_ & wwdg::cfr::W);
      expire(why);
      return;
    }
    if (to_40 > steps) {
      step(steps);
      break;
    }
    step(to_40);
    steps -= to_40;
    sr_ |= wwdg::sr::EWIF;
    if ((cfr_ & wwdg::cfr::EWI) && raise) raise(kIrq);
    if (!(cfr_ & wwdg::cfr::EWI)) steps %= 128;  // nothing to tell on the way round: whole turns at once
  }
  period_ = step_cycles();
}

bool Wwdg::write(uint32_t offset, uint32_t value) {
  if (!live_) {  // the counter runs from the firmware's first touch
    live_ = true;
    anchor_ = clock_.now() + held_;
    period_ = step_cycles();
    timed_.start(*this);
  }
  switch (offset) {
    case CR: {
      if (fired_) return true;
      const uint32_t t = counter_now(), w = cfr_ & wwdg::cfr::W;
      if (wdga_ && t > w) {
        char why[96];
        std::snprintf(why, sizeof why,
                      "refreshed too early: CR written with the counter at 0x%02X, above the window 0x%02X", t, w);
        expire(why);
        return true;
      }
      wdga_ = wdga_ || (value & wwdg::cr::WDGA);
      count_ = value & wwdg::cr::T;
      if (wdga_ && !(count_ & wwdg::cr::T6)) {
        expire("the firmware cleared T6 in CR (a software-triggered watchdog reset)");
        return true;
      }
      break;
    }
    case CFR:
      cfr_ = (value & (wwdg::cfr::W | wwdg::cfr::WDGTB)) | ((cfr_ | value) & wwdg::cfr::EWI);
      period_ = step_cycles();
      break;
    case SR:
      if (!(value & wwdg::sr::EWIF)) sr_ = 0;
      return true;
    default: return false;
  }
  timed_.changed();
  return true;
}

uint64_t Wwdg::next_change(uint32_t offset) const {
  if (!live_ || fired_ || !clocked_()) return kNever;
  const uint64_t steps = offset == CR ? 1 : steps_to(0x40);
  const uint64_t at = anchor_ + steps * period_;
  return at > held_ ? at - held_ : 0;
}

uint64_t Wwdg::next_event() const {
  if (!live_ || fired_ || !clocked_()) return kNever;
  uint64_t steps = kNever;
  if (wdga_)
    steps = steps_to(0x3F);
  else if (cfr_ & wwdg::cfr::EWI)
    steps = steps_to(0x40);
  if (wdga_ && (cfr_ & wwdg::cfr::EWI) && steps_to(0x40) < steps) steps = steps_to(0x40);
  if (steps == kNever) return kNever;
  const uint64_t at = anchor_ + steps * period_;
  return at > held_ ? at - held_ : 0;
}

void Wwdg::hold(uint64_t ns) {
  if (!live_ || fired_ || (frozen && frozen())) return;
  held_ += clock_.cycles_for_ns(ns);
  timed_.changed();
}

}  // namespace vkit
