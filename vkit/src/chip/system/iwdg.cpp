#include "chip/system/iwdg.hpp"

#include <algorithm>
#include <cstdio>

#include "chip/timed_models.hpp"

namespace vkit {

Iwdg::Iwdg(uint32_t base, const VirtualClock& clock, TimedModels& timed)
    : Peripheral(base), clock_(clock), timed_(timed) {
  reset();
}

void Iwdg::reset() {
  running_ = access_ = fired_ = false;
  pr_ = 0;
  rlr_ = 0xFFF;
  pvu_until_ = rvu_until_ = 0;
  count_ = 0xFFF;
  anchor_ns_ = last_reload_ns_ = held_ns_ = 0;
}

uint32_t Iwdg::counter_at(uint64_t lsi) const {
  if (!running_) return count_;
  const uint64_t ticks = lsi > anchor_ns_ ? (lsi - anchor_ns_) / tick_ns() : 0;
  return ticks >= count_ ? 0 : static_cast<uint32_t>(count_ - ticks);
}

uint32_t Iwdg::counter() const {
  return counter_at(lsi_now());
}

uint64_t Iwdg::timeout_ns() const {
  return (uint64_t{rlr_} + 1) * tick_ns();
}

uint32_t Iwdg::status_at(uint64_t lsi) const {
  return (lsi < pvu_until_ ? iwdg::sr::PVU : 0u) | (lsi < rvu_until_ ? iwdg::sr::RVU : 0u);
}

std::optional<uint32_t> Iwdg::peek(uint32_t offset) const {
  switch (offset) {
    case KR: return 0u;  // write-only
    case PR: return pr_;
    case RLR: return rlr_;
    case SR: return status_at(lsi_now());
    default: return std::nullopt;
  }
}

bool Iwdg::write(uint32_t offset, uint32_t value) {
  const uint64_t now = lsi_now();
  switch (offset) {
    case KR: {
      const uint32_t key = value & 0xFFFFu;
      access_ = key == iwdg::KEY_ACCESS;
      if (key == iwdg::KEY_RELOAD) {
        count_ = rlr_;
        anchor_ns_ = now;
        last_reload_ns_ = clock_.now_ns();
        if (running_) timed_.changed();
      } else if (key == iwdg::KEY_START && !running_) {
        running_ = true;
        anchor_ns_ = now;
        last_reload_ns_ = clock_.now_ns();
        const uint64_t done = now + kUpdatePeriods * kLsiPeriodNs;
        if (pvu_until_ == kNever) pvu_until_ = done;
        if (rvu_until_ == kNever) rvu_until_ = done;
        if (on_start) on_start();
        timed_.start(*this);
      }
      return true;
    }
    case PR:
      if (!access_) return true;  // write-protected: ignored
      if (running_) {             // the counter steps at the new rate from here
        count_ = counter_at(now);
        anchor_ns_ = now;
      }
      pr_ = value & 7u;
      pvu_until_ = update_done(now);
      if (running_) timed_.changed();
      return true;
    case RLR:
      if (!access_) return true;
      rlr_ = value & 0xFFFu;
      rvu_until_ = update_done(now);
      return true;
    case SR: return true;  // read-only
    default: return false;
  }
}

uint64_t Iwdg::next_change(uint32_t offset) const {
  if (offset != SR) return kNever;
  const uint64_t now = lsi_now();
  uint64_t next = kNever;
  for (uint64_t t : {pvu_until_, rvu_until_})
    if (t > now && t != kNever) next = std::min(next, t);
  if (next == kNever) return kNever;
  return clock_.cycle_at_ns(next - held_ns_);
}

uint64_t Iwdg::next_event() const {
  if (!running_ || fired_) return kNever;
  const uint64_t at = expiry_lsi_ns();
  return clock_.cycle_at_ns(at > held_ns_ ? at - held_ns_ : 0);
}

void Iwdg::advance_to(uint64_t cycle) {
  if (!running_ || fired_ || lsi_at(cycle) < expiry_lsi_ns()) return;
  fired_ = true;
  if (!on_expiry) return;
  char why[160];
  std::snprintf(why, sizeof why,
                "not refreshed within its time-out of %.1f ms (PR %u, RLR 0x%03X; last refresh at %.6f s)",
                static_cast<double>(timeout_ns()) * 1e-6, pr_, rlr_, static_cast<double>(last_reload_ns_) * 1e-9);
  on_expiry(why);
}

void Iwdg::hold(uint64_t ns) {
  if (!running_ || fired_ || (frozen && frozen())) return;
  held_ns_ += ns;
  timed_.changed();
}

}  // namespace vkit
