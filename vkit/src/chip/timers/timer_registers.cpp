// The timer's registers and inputs: one switch over the offsets, each kind's reserved bits
// masked, and what a write changes for the counter, the pins and the next event.
#include <algorithm>

#include "chip/timed_models.hpp"
#include "chip/timers/timer.hpp"

namespace vkit {

using namespace tim;

namespace {
struct Masks {
  uint32_t cr1, cr2, dier, sr, egr, ccer;
};
constexpr Masks kMasks[] = {
    {0x3FF, 0x7FFD, 0x7FFF, 0x1EFF, 0xFF, 0x3FFF},  // advanced
    {0x3FF, 0x00F8, 0x5F5F, 0x1E5F, 0x5F, 0x3333},  // general-purpose
    {0x08F, 0x0070, 0x0101, 0x0001, 0x01, 0x0000},  // basic
};
}  // namespace

std::optional<uint32_t> Timer::peek(uint32_t offset) const {
  const bool basic = kind_ == TimerKind::Basic, advanced = kind_ == TimerKind::Advanced;
  switch (offset) {
    case CR1: return (cr1_ & cr1::CMS) ? (cr1_ & ~cr1::DIR) | (centre_down_ ? cr1::DIR : 0u) : cr1_;
    case CR2: return cr2_;
    case DIER: return dier_;
    case SR: return sr_;
    case EGR: return 0u;  // write-only
    case CNT: return cnt_;
    case PSC: return psc_;
    case ARR: return arr_;
    default: break;
  }
  if (basic) return std::nullopt;
  switch (offset) {
    case SMCR: return smcr_;
    case CCMR1: return ccmr_[0];
    case CCMR2: return ccmr_[1];
    case CCER: return ccer_;
    case CCR1:
    case CCR2:
    case CCR3:
    case CCR4: return ccr_[(offset - CCR1) / 4];
    case DCR: return dcr_;
    case RCR: return advanced ? std::optional<uint32_t>(rcr_) : std::nullopt;
    case BDTR: return advanced ? std::optional<uint32_t>(bdtr_) : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> Timer::read(uint32_t offset) {
  advance_to(clock_.cycles);
  return take(offset);
}

std::optional<uint32_t> Timer::read_for_dma(uint32_t offset) {
  if (!running_) advance_to(clock_.cycles);
  return take(offset);
}

bool Timer::write_for_dma(uint32_t offset, uint32_t value, uint64_t at) {
  if (running_) return apply(offset, value, now_);
  advance_to(std::max(at, anchor_));
  return apply(offset, value, std::max(at, anchor_));
}

std::optional<uint32_t> Timer::take(uint32_t offset) {
  auto v = peek(offset);
  // A captured value read clears its flag.
  if (v && offset >= CCR1 && offset <= CCR4 && kind_ != TimerKind::Basic) {
    const unsigned ch = (offset - CCR1) / 4;
    if ((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u) sr_ &= ~(sr::CC1IF << ch);
  }
  return v;
}

bool Timer::write_counter(uint32_t offset, uint32_t v) {
  const Masks& m = kMasks[static_cast<unsigned>(kind_)];
  switch (offset) {
    case CR1: {
      uint32_t n = v & m.cr1;
      if (cr1_ & cr1::CMS) n = (n & ~cr1::DIR) | (cr1_ & cr1::DIR);  // DIR is read-only centre-aligned
      if ((n & cr1::CMS) && !(cr1_ & cr1::CMS)) centre_down_ = false;
      cr1_ = n;
      return true;
    }
    case CNT: cnt_ = v & 0xFFFFu; return true;
    case PSC: psc_ = v & 0xFFFFu; return true;  // from the next update event
    case ARR:
      arr_ = v & 0xFFFFu;
      if (!(cr1_ & cr1::ARPE)) arr_active_ = arr_;
      return true;
    case RCR:
      if (kind_ != TimerKind::Advanced) return false;
      rcr_ = v & 0xFFu;
      return true;
    case EGR:
      v &= m.egr;
      if (v & egr::UG) {
        psc_count_ = 0;
        centre_down_ = false;
        if (!(cr1_ & cr1::UDIS)) update_event(true);
        cnt_ = (!(cr1_ & cr1::CMS) && (cr1_ & cr1::DIR)) ? arr_active_ : 0;
      }
      for (unsigned ch = 0; ch < 4; ++ch) {
        if (!(v & (egr::CC1G << ch))) continue;
        if ((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u)
          capture(ch);
        else
          set_flags(sr::CC1IF << ch);
      }
      return true;
    default: return false;
  }
}

bool Timer::write(uint32_t offset, uint32_t v) {
  advance_to(clock_.cycles);
  return apply(offset, v, clock_.cycles);
}

bool Timer::apply(uint32_t offset, uint32_t v, uint64_t at) {
  now_ = at;
  const Masks& m = kMasks[static_cast<unsigned>(kind_)];
  const bool basic = kind_ == TimerKind::Basic;
  const unsigned driven = driven_channels(), inputs = watched_inputs();
  switch (offset) {
    case CR2: cr2_ = v & m.cr2; return true;  // the trigger output is not modelled
    case DIER: {
      const uint32_t was = dier_;
      dier_ = v & m.dier;
      const uint32_t now_due = sr_ & dier_ & ~was;  // a flag already set, its interrupt enabled
      if ((now_due & sr::UIF) && raise) raise(lines_.update);
      if ((now_due & 0x1Eu) && raise) raise(lines_.compare);
      break;
    }
    case SR: sr_ &= v | ~m.sr; break;  // written 0 clears, 1 keeps
    case CR1:
    case CNT:
    case PSC:
    case ARR:
    case RCR:
    case EGR:
      if (!write_counter(offset, v)) return false;
      break;
    default:
      if (basic) return false;
      switch (offset) {
        case SMCR: smcr_ = v & 0xFFF7u; break;
        case CCMR1: ccmr_[0] = v & 0xFFFFu; break;
        case CCMR2: ccmr_[1] = v & 0xFFFFu; break;
        case CCER: ccer_ = v & m.ccer; break;
        case CCR1:
        case CCR2:
        case CCR3:
        case CCR4: {
          const unsigned ch = (offset - CCR1) / 4;
          if (!((ccmr_[ch / 2] >> (8 * (ch % 2))) & 3u)) ccr_[ch] = v & 0xFFFFu;  // read-only as a capture
          break;
        }
        case DCR: dcr_ = v & 0x1F1Fu; break;
        case BDTR:
          if (kind_ != TimerKind::Advanced) return false;
          bdtr_ = v & 0xFFFFu;
          break;
        default: return false;
      }
  }
  if (dma_due_) make_requests();
  outputs_changed(at);
  if ((driven_channels() != driven || watched_inputs() != inputs) && on_pins_change) on_pins_change();
  started_or_changed();
  return true;
}

void Timer::started_or_changed() {
  if (cr1_ & cr1::CEN)
    timed_.start(*this);
  else
    timed_.changed();
}

void Timer::capture(unsigned ch) {
  if (sr_ & (sr::CC1IF << ch)) sr_ |= sr::CC1OF << ch;
  ccr_[ch] = cnt_;
  set_flags(sr::CC1IF << ch);
}

void Timer::input_edge(unsigned ti, bool level) {
  if (ti >= 4 || ti_[ti] == level) return;
  advance_to(clock_.cycles);
  now_ = clock_.cycles;
  ti_[ti] = level;
  const unsigned sms = smcr_ & 7u;
  if (ti < 2 && sms >= 1 && sms <= 3 && (cr1_ & cr1::CEN) && ((sms == 3) || (sms == ti + 1u))) {
    // Encoder: the edge of one input counts by the level of the other (polarity applied).
    auto fp = [&](unsigned i) { return ti_[i] != (((ccer_ >> (4 * i + 1)) & 1u) != 0); };
    const bool rising = fp(ti);
    const bool up = ti == 0 ? rising != fp(1) : rising == fp(0);
    cr1_ = up ? cr1_ & ~cr1::DIR : cr1_ | cr1::DIR;
    if (up) {
      if (cnt_ >= arr_active_) {
        cnt_ = 0;
        if (!(cr1_ & cr1::UDIS)) update_event(false);
      } else {
        ++cnt_;
      }
    } else if (cnt_ == 0) {
      cnt_ = arr_active_;
      if (!(cr1_ & cr1::UDIS)) update_event(false);
    } else {
      --cnt_;
    }
  }
  for (unsigned ch = 0; ch < 4; ++ch) {
    const uint32_t mode = ccmr_[ch / 2] >> (8 * (ch % 2));
    const unsigned ccs = mode & 3u;
    if (!((ccer_ >> (4 * ch)) & 1u) || (ccs != 1 && ccs != 2)) continue;
    if ((ccs == 1 ? ch : ch ^ 1u) != ti) continue;
    const bool falling_edge = (ccer_ >> (4 * ch + 1)) & 1u;
    if (level == falling_edge) continue;  // the other edge
    const unsigned every = 1u << ((mode >> 2) & 3u);
    if (++ic_count_[ch] < every) continue;
    ic_count_[ch] = 0;
    capture(ch);
  }
  if (dma_due_) make_requests();
  started_or_changed();
}

}  // namespace vkit
