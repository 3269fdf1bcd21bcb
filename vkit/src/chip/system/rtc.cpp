#include "chip/system/rtc.hpp"

#include <algorithm>

#include "chip/timed_models.hpp"

namespace vkit {

using namespace rtc;

namespace {
constexpr uint32_t kFlags = crl::SECF | crl::ALRF | crl::OWF;
constexpr uint64_t kWrap = uint64_t{1} << 32;
}  // namespace

Rtc::Rtc(uint32_t base, const VirtualClock& clock, TimedModels& timed)
    : Peripheral(base), clock_(clock), timed_(timed) {
  power_on();
}

void Rtc::reset() {
  crh_ = 0;
  crl_ = crl::RTOFF;
  staged_ = 0;
  rtoff_at_ = 0;
  rsf_wait_ = true;  // RSF rises at the first update after the reset
  rsf_at_ = consumed_ + 1;
  listed_ = false;
}

void Rtc::power_on() {
  src_ = {};
  epoch_ns_ = consumed_ = synced_ns_ = 0;
  prl_ = div_ = prl_new_ = 0x8000;
  cnt_ = cnt_new_ = 0;
  alr_ = alr_new_ = 0xFFFFFFFFu;
  noted_ = 0;
  reset();
}

uint64_t Rtc::clocks_at(uint64_t ns) const {
  if (src_.hz == 0 || ns <= epoch_ns_) return 0;
  const uint64_t d = ns - epoch_ns_;
  return (d / 1'000'000'000ull) * src_.hz + (d % 1'000'000'000ull) * src_.hz / 1'000'000'000ull;
}

uint64_t Rtc::ns_of_clock(uint64_t clocks) const {
  if (src_.hz == 0) return kNever;
  const uint64_t whole = clocks / src_.hz, part = clocks % src_.hz;
  return epoch_ns_ + whole * 1'000'000'000ull + (part * 1'000'000'000ull + src_.hz - 1) / src_.hz;
}

uint64_t Rtc::tick_ns_after(uint64_t ticks) const {
  return ns_of_clock(consumed_ + div_ + 1 + (ticks - 1) * (uint64_t{prl_} + 1));
}

uint64_t Rtc::next_tick_ns() const {
  return tick_ns_after(1);
}

void Rtc::bring_up(uint64_t ns) {
  const Source s = source ? source() : Source{};
  if (!(s == src_)) {  // the clock started, stopped or changed: counted afresh from here
    src_ = s;
    epoch_ns_ = std::max(s.from_ns, synced_ns_);
    consumed_ = 0;
    if (rtoff_at_) rtoff_at_ = kWritePeriods;
    if (rsf_wait_) rsf_at_ = 1;
  }
  synced_ns_ = std::max(synced_ns_, ns);
  const uint64_t total = clocks_at(ns);
  if (total > consumed_) {
    uint64_t e = total - consumed_;
    consumed_ = total;
    if (e <= div_) {
      div_ -= static_cast<uint32_t>(e);
    } else {
      e -= uint64_t{div_} + 1;
      const uint64_t period = uint64_t{prl_} + 1;
      div_ = static_cast<uint32_t>(prl_ - e % period);
      tick(1 + e / period);
    }
  }
  if (rsf_wait_ && total >= rsf_at_) {
    rsf_wait_ = false;
    crl_ |= crl::RSF;
  }
  if (rtoff_at_ && total >= rtoff_at_) {
    rtoff_at_ = 0;
    crl_ |= crl::RTOFF;
  }
}

void Rtc::tick(uint64_t n) {
  const uint32_t old = cnt_;
  const bool alarm = n >= kWrap || ((uint64_t{alr_} - old - 1) & (kWrap - 1)) < n;
  const bool wrap = n > 0xFFFFFFFFull - old;
  cnt_ = static_cast<uint32_t>(old + n);
  set_flags(crl::SECF | (alarm ? crl::ALRF : 0u) | (wrap ? crl::OWF : 0u));
  if (alarm && on_alarm) on_alarm();
}

void Rtc::set_flags(uint32_t flags) {
  const uint32_t fresh = flags & ~crl_ & crh_;
  crl_ |= flags;
  if (fresh && raise) raise(kGlobalIrq);
}

void Rtc::note_once(unsigned which, const std::string& text) {
  if (noted_ & (1u << which)) return;
  noted_ |= 1u << which;
  if (on_note) on_note(text);
}

void Rtc::clock_sync() {
  bring_up(now_ns());
  if (listed_) timed_.changed();
}

void Rtc::relist() {
  const bool wanted = crh_ != 0 || (alarm_listened && alarm_listened());
  if (wanted && !listed_) {
    listed_ = true;
    timed_.start(*this);
  } else if (listed_) {
    timed_.changed();
  }
}

std::optional<uint32_t> Rtc::read(uint32_t offset) {
  bring_up(now_ns());
  return peek(offset);
}

std::optional<uint32_t> Rtc::peek(uint32_t offset) const {
  switch (offset) {
    case CRH: return crh_;
    case CRL: return crl_;
    case PRLH:
    case PRLL:
    case ALRH:
    case ALRL: return 0u;  // write-only
    case DIVH: return (div_ >> 16) & 0xFu;
    case DIVL: return div_ & 0xFFFFu;
    case CNTH: return cnt_ >> 16;
    case CNTL: return cnt_ & 0xFFFFu;
    default: return std::nullopt;
  }
}

bool Rtc::write(uint32_t offset, uint32_t v) {
  if (offset > ALRL || (offset & 3u)) return false;
  bring_up(now_ns());
  if (writable && !writable()) {
    note_once(0,
              "RTC written while PWR_CR.DBP is clear (the backup domain is write-protected): the write is lost, "
              "as on the chip; set DBP first");
    return true;
  }
  if (!(crl_ & crl::RTOFF)) {
    note_once(2,
              "RTC written while CRL.RTOFF is 0 (the last write to its registers is still on its way): the write "
              "is lost, as on the chip; wait for RTOFF first");
    return true;
  }
  const uint32_t lo = v & 0xFFFFu;
  switch (offset) {
    case CRH:
      crh_ = v & (crh::SECIE | crh::ALRIE | crh::OWIE);
      if ((crl_ & crh_ & kFlags) && raise) raise(kGlobalIrq);
      relist();
      return true;
    case CRL: {
      const uint32_t cleared = ~v & (kFlags | crl::RSF) & crl_;
      crl_ &= ~cleared;
      if (cleared & crl::RSF) {
        rsf_wait_ = true;
        rsf_at_ = clocks_at(now_ns()) + 1;
      }
      if ((v & crl::CNF) && !(crl_ & crl::CNF)) {  // configuration mode: the writes are staged
        crl_ |= crl::CNF;
        prl_new_ = prl_;
        cnt_new_ = cnt_;
        alr_new_ = alr_;
        staged_ = 0;
      } else if (!(v & crl::CNF) && (crl_ & crl::CNF)) {  // leaving it: the values go in
        crl_ &= ~crl::CNF;
        if (staged_ & 1u) prl_ = prl_new_;
        if (staged_ & 2u) cnt_ = cnt_new_;
        if (staged_ & 4u) alr_ = alr_new_;
        staged_ = 0;
        crl_ &= ~crl::RTOFF;
        rtoff_at_ = clocks_at(now_ns()) + kWritePeriods;
        if (src_.hz == 0)
          note_once(3,
                    "RTC configuration written with no RTCCLK running (RCC_BDCR: RTCSEL, RTCEN, the clock's ON "
                    "bit): RTOFF stays 0 until the clock runs, as on the chip");
        if (listed_) timed_.changed();
      }
      return true;
    }
    case DIVH:
    case DIVL: return true;  // read-only
    default: break;
  }
  if (!(crl_ & crl::CNF)) {
    note_once(1,
              "RTC_PRL, RTC_CNT or RTC_ALR written outside configuration mode (CRL.CNF clear): the write is "
              "ignored, as on the chip");
    return true;
  }
  switch (offset) {
    case PRLH: prl_new_ = (prl_new_ & 0xFFFFu) | ((v & 0xFu) << 16), staged_ |= 1u; break;
    case PRLL: prl_new_ = (prl_new_ & 0xF0000u) | lo, staged_ |= 1u; break;
    case CNTH: cnt_new_ = (cnt_new_ & 0xFFFFu) | (lo << 16), staged_ |= 2u; break;
    case CNTL: cnt_new_ = (cnt_new_ & 0xFFFF0000u) | lo, staged_ |= 2u; break;
    case ALRH: alr_new_ = (alr_new_ & 0xFFFFu) | (lo << 16), staged_ |= 4u; break;
    case ALRL: alr_new_ = (alr_new_ & 0xFFFF0000u) | lo, staged_ |= 4u; break;
    default: return false;
  }
  return true;
}

uint64_t Rtc::next_change(uint32_t offset) const {
  uint64_t ns = kNever;
  if (offset == DIVL || offset == DIVH) {
    ns = ns_of_clock(consumed_ + 1);
  } else {
    ns = next_tick_ns();
    if (offset == CRL) {
      if (rtoff_at_) ns = std::min(ns, ns_of_clock(rtoff_at_));
      if (rsf_wait_) ns = std::min(ns, ns_of_clock(rsf_at_));
    }
  }
  return ns == kNever ? kNever : clock_.cycle_at_ns(ns);
}

uint64_t Rtc::next_event() const {
  if (!listed_ || src_.hz == 0) return kNever;
  uint64_t ticks = kNever;
  if (crh_ & crh::SECIE) ticks = 1;
  if ((crh_ & crh::ALRIE) || (alarm_listened && alarm_listened())) {
    const uint64_t to_alarm = (uint64_t{alr_} - cnt_) & (kWrap - 1);
    ticks = std::min(ticks, to_alarm == 0 ? kWrap : to_alarm);
  }
  if (crh_ & crh::OWIE) ticks = std::min(ticks, kWrap - cnt_);
  if (ticks == kNever) return kNever;
  return clock_.cycle_at_ns(tick_ns_after(ticks));
}

void Rtc::advance_to(uint64_t cycle) {
  bring_up(clock_.ns_at(cycle));
}

}  // namespace vkit
