#include "chip/timers/timer.hpp"

#include <algorithm>

#include "chip/timed_models.hpp"

namespace vkit {

using namespace tim;

namespace {
constexpr uint32_t kCcxIe(unsigned ch) {
  return 1u << (1 + ch);
}
constexpr uint64_t kMod = 0x10000;  // the counter's 16 bits
constexpr uint32_t kUde = 1u << 8, kCcDe = 0xFu << 9, kCcds = 1u << 3;
constexpr uint32_t kCcxDe(unsigned ch) {
  return 1u << (9 + ch);
}
}  // namespace

Timer::Timer(std::string name, uint32_t base, TimerKind kind, Lines lines, const VirtualClock& clock,
             TimedModels& timed, std::function<uint32_t()> cycles_per_tick)
    : Peripheral(base),
      name_(std::move(name)),
      kind_(kind),
      lines_(lines),
      clock_(clock),
      timed_(timed),
      cycles_per_tick_(std::move(cycles_per_tick)) {
  reset();
}

void Timer::reset() {
  cr1_ = cr2_ = smcr_ = dier_ = sr_ = ccer_ = bdtr_ = dcr_ = 0;
  ccmr_[0] = ccmr_[1] = 0;
  cnt_ = psc_ = psc_active_ = rcr_ = rep_ = 0;
  arr_ = arr_active_ = 0xFFFF;
  ccr_.fill(0);
  ref_.fill(false);
  ic_count_.fill(0);
  ti_.fill(false);
  centre_down_ = false;
  psc_count_ = 0;
  anchor_ = 0;
  cpt_ = 1;
  last_outputs_ = 0;
  updates_ = 0;
  now_ = 0;
  running_ = false;
  dma_due_ = 0;
}

bool Timer::unmodelled(uint32_t offset) const {
  return kind_ != TimerKind::Basic && offset == DMAR;
}

unsigned Timer::oc_mode(unsigned ch) const {
  return (ccmr_[ch / 2] >> (8 * (ch % 2) + 4)) & 7u;
}

bool Timer::down() const {
  return (cr1_ & cr1::CMS) ? centre_down_ : (cr1_ & cr1::DIR) != 0;
}

bool Timer::counting() const {
  const unsigned sms = smcr_ & 7u;
  return (cr1_ & cr1::CEN) && arr_active_ != 0 && !(sms >= 1 && sms <= 3);
}

unsigned Timer::driven_channels() const {
  if (kind_ == TimerKind::Basic) return 0;
  if (kind_ == TimerKind::Advanced && !(bdtr_ & 0x8000u)) return 0;  // MOE
  unsigned bits = 0;
  for (unsigned ch = 0; ch < 4; ++ch)
    if ((ccer_ >> (4 * ch)) & 1u && ((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u) == 0) bits |= 1u << ch;
  return bits;
}

unsigned Timer::watched_inputs() const {
  if (kind_ == TimerKind::Basic) return 0;
  unsigned bits = 0;
  const unsigned sms = smcr_ & 7u;
  if (sms >= 1 && sms <= 3) bits |= 3u;
  for (unsigned ch = 0; ch < 4; ++ch) {
    const unsigned ccs = (ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u;
    if (!((ccer_ >> (4 * ch)) & 1u) || (ccs != 1 && ccs != 2)) continue;
    bits |= 1u << (ccs == 1 ? ch : ch ^ 1u);  // 10: the neighbour's input
  }
  return bits;
}

bool Timer::ocref(unsigned ch) const {
  const uint32_t c = ccr_[ch];
  switch (oc_mode(ch)) {
    case 4: return false;
    case 5: return true;
    case 6: return down() ? cnt_ <= c : cnt_ < c;
    case 7: return !(down() ? cnt_ <= c : cnt_ < c);
    default: return ref_[ch];  // frozen, or set by the matches
  }
}

bool Timer::output_level(unsigned ch) const {
  return ocref(ch) != (((ccer_ >> (4 * ch + 1)) & 1u) != 0);
}

void Timer::outputs_changed(uint64_t at) {
  const unsigned driven = driven_channels();
  unsigned levels = 0;
  for (unsigned ch = 0; ch < 4; ++ch)
    if ((driven >> ch) & 1u && output_level(ch)) levels |= 1u << ch;
  const unsigned changed = (levels ^ last_outputs_) & driven;
  last_outputs_ = levels;
  if (!changed || !on_output) return;
  for (unsigned ch = 0; ch < 4; ++ch)
    if ((changed >> ch) & 1u) on_output(ch, (levels >> ch) & 1u, at);
}

uint64_t Timer::steps_to_update() const {
  if (cr1_ & cr1::CMS) {
    if (centre_down_) return cnt_ == 0 ? kMod : cnt_;
    const uint64_t d = (arr_active_ - cnt_) & 0xFFFFu;
    return d == 0 ? kMod : d;
  }
  if (cr1_ & cr1::DIR) return uint64_t{cnt_} + 1;
  return ((arr_active_ - cnt_) & 0xFFFFu) + 1;
}

uint64_t Timer::steps_to_match(unsigned ch) const {
  if ((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u) return kNever;  // an input
  const uint64_t d = (down() ? cnt_ - ccr_[ch] : ccr_[ch] - cnt_) & 0xFFFFu;
  if (d == 0) return kNever;
  const uint64_t limit = steps_to_update();
  // Centre-aligned, the step that turns the counter round may match too; edge-aligned, the
  // reloaded value is looked at by overflow().
  return ((cr1_ & cr1::CMS) ? d <= limit : d < limit) ? d : kNever;
}

uint64_t Timer::next_stop_ticks() const {
  uint64_t steps = steps_to_update();
  const unsigned driven = driven_channels();
  for (unsigned ch = 0; ch < 4; ++ch)
    if ((driven >> ch) & 1u || (dier_ & kCcxDe(ch))) steps = std::min(steps, steps_to_match(ch));
  return steps * (uint64_t{psc_active_} + 1) - psc_count_;
}

uint64_t Timer::cycle_after_ticks(uint64_t ticks) const {
  return anchor_ + ticks * cpt_;
}

void Timer::compare_match(unsigned ch) {
  const uint32_t cms = (cr1_ & cr1::CMS) >> 5;
  if (cms == 0 || cms == 3 || (cms == 1) == centre_down_) set_flags(1u << (1 + ch));
  switch (oc_mode(ch)) {
    case 1: ref_[ch] = true; break;
    case 2: ref_[ch] = false; break;
    case 3: ref_[ch] = !ref_[ch]; break;
    default: break;
  }
}

void Timer::move(uint64_t steps) {
  if (steps == 0) return;
  const uint32_t old = cnt_;
  const bool dn = down();
  cnt_ = static_cast<uint32_t>((dn ? old - steps : old + steps) & 0xFFFFu);
  for (unsigned ch = 0; ch < 4; ++ch) {
    if ((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u) continue;
    const uint64_t d = (dn ? old - 1 - ccr_[ch] : ccr_[ch] - old - 1) & 0xFFFFu;
    if (d < steps) compare_match(ch);
  }
}

void Timer::overflow() {
  const bool centre = cr1_ & cr1::CMS;
  bool event = false;
  if (rep_ > 0)
    --rep_;
  else
    event = !(cr1_ & cr1::UDIS);
  if (event) update_event(false);
  if (centre) {
    centre_down_ = cnt_ != 0;  // turned at the top: down from here
  } else {
    cnt_ = (cr1_ & cr1::DIR) ? arr_active_ : 0;
    for (unsigned ch = 0; ch < 4; ++ch)
      if (!((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u) && ccr_[ch] == cnt_) compare_match(ch);
  }
  if (event && (cr1_ & cr1::OPM)) cr1_ &= ~cr1::CEN;
}

void Timer::update_event(bool by_software) {
  psc_active_ = psc_;
  arr_active_ = arr_;
  rep_ = rcr_;
  ++updates_;
  if (!(by_software && (cr1_ & cr1::URS))) set_flags(sr::UIF);
}

void Timer::set_flags(uint32_t flags) {
  const uint32_t fresh = flags & ~sr_ & dier_;
  sr_ |= flags;
  if (dier_ & (kUde | kCcDe)) {
    // Each event asks again, whether or not its flag was already set.
    const bool ccds = (cr2_ & kCcds) != 0;
    if (flags & sr::UIF) {
      if (dier_ & kUde) dma_due_ |= 1u;
      if (ccds) dma_due_ |= (dier_ & kCcDe) >> 8;
    }
    if (!ccds) dma_due_ |= ((flags & 0x1Eu) << 8 & dier_ & kCcDe) >> 8;
  }
  if (!fresh || !raise) return;
  if (fresh & sr::UIF) raise(lines_.update);
  if (fresh & 0x1Eu) raise(lines_.compare);
}

void Timer::make_requests() {
  const unsigned due = dma_due_;
  dma_due_ = 0;
  if (!on_dma_request) return;
  for (unsigned source = 0; source < 5; ++source)
    if ((due >> source) & 1u) on_dma_request(source, now_);
}

bool Timer::line_high(unsigned irq) const {
  const uint32_t due = sr_ & dier_;
  bool high = false;
  if (irq == lines_.update) high = (due & sr::UIF) != 0;
  if (irq == lines_.compare) high = high || (due & 0x1Eu) != 0;
  return high;
}

void Timer::run_ticks(uint64_t ticks) {
  while (ticks > 0 && counting()) {
    const uint64_t stop = next_stop_ticks();
    const uint64_t div = uint64_t{psc_active_} + 1;
    if (ticks < stop) {
      const uint64_t total = psc_count_ + ticks;
      psc_count_ = static_cast<uint32_t>(total % div);
      move(total / div);
      anchor_ += ticks * cpt_;
      if (dma_due_) make_requests();  // matches on the way (their requests are not timed)
      return;
    }
    const uint64_t steps = (psc_count_ + stop) / div;
    const bool at_update = steps == steps_to_update();
    psc_count_ = 0;
    anchor_ += stop * cpt_;
    now_ = anchor_;
    ticks -= stop;
    if (at_update) {
      move((cr1_ & cr1::CMS) ? steps : steps - 1);
      overflow();
    } else {
      move(steps);
    }
    if (dma_due_) make_requests();
    outputs_changed(anchor_);
    // Whole periods with nothing to tell on the way (no pin driven, no buffered change):
    // counted at once. Every value was seen in the period just run, so the flags are set.
    if (at_update && !driven_channels() && !(dier_ & (kUde | kCcDe)) && psc_active_ == psc_ && arr_active_ == arr_ &&
        rcr_ == 0 && !(cr1_ & cr1::OPM) && counting()) {
      const bool centre = cr1_ & cr1::CMS;
      const uint64_t period = (centre ? 2 * uint64_t{arr_active_} : uint64_t{arr_active_} + 1) * div;
      if (!centre || !centre_down_) {
        const uint64_t whole = ticks / period;
        if (whole > 1) {
          ticks -= (whole - 1) * period;
          anchor_ += (whole - 1) * period * cpt_;
          updates_ += (whole - 1) * (centre ? 2 : 1);
        }
      }
    }
  }
}

void Timer::advance_to(uint64_t cycle) {
  if (cycle <= anchor_) return;
  if (!counting()) {
    anchor_ = cycle;
    cpt_ = cycles_per_tick_();
    return;
  }
  const uint64_t ticks = (cycle - anchor_) / cpt_;
  running_ = true;
  run_ticks(ticks);
  running_ = false;
  if (!counting()) anchor_ = cycle;
  cpt_ = cycles_per_tick_();
}

uint64_t Timer::next_event() const {
  if (!counting()) return kNever;
  const unsigned driven = driven_channels();
  uint64_t steps = kNever;
  if ((dier_ & (0x1Fu | kUde | kCcDe)) || driven) steps = steps_to_update();  // a match comes after it too
  for (unsigned ch = 0; ch < 4; ++ch)
    if ((dier_ & (kCcxIe(ch) | kCcxDe(ch))) || ((driven >> ch) & 1u)) steps = std::min(steps, steps_to_match(ch));
  if (steps == kNever) return kNever;
  return cycle_after_ticks(steps * (uint64_t{psc_active_} + 1) - psc_count_);
}

uint64_t Timer::next_change(uint32_t offset) const {
  if (!counting()) return kNever;
  if (offset == CNT) return cycle_after_ticks(uint64_t{psc_active_} + 1 - psc_count_);
  uint64_t steps = steps_to_update();
  for (unsigned ch = 0; ch < 4; ++ch) steps = std::min(steps, steps_to_match(ch));
  return cycle_after_ticks(steps * (uint64_t{psc_active_} + 1) - psc_count_);
}

}  // namespace vkit
