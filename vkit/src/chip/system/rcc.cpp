#include "chip/system/rcc.hpp"

#include <algorithm>

#include "chip/bits.hpp"

namespace vkit {

void Rcc::reset() {
  cr_ = 0x00000083;  // HSION, HSIRDY, HSITRIM = 16
  cfgr_ = 0;
  cir_ = 0;
  apb2rstr_ = 0;
  apb1rstr_ = 0;
  ahbenr_ = 0x00000014;  // SRAM and FLITF clocks on
  apb2enr_ = 0;
  apb1enr_ = 0;
  bdcr_ = 0;
  csr_ = 0x0C000000;  // PINRSTF, PORRSTF
  hse_on_ns_ = pll_on_ns_ = lsi_on_ns_ = lse_on_ns_ = rtcen_ns_ = 0;
  bdcr_noted_ = false;
  lsi_forced_ = false;
  update();
}

std::optional<uint32_t> Rcc::peek(uint32_t offset) const {
  switch (offset) {
    case CR: return cr_;
    case CFGR: return cfgr_;
    case CIR: return cir_;
    case APB2RSTR: return apb2rstr_;
    case APB1RSTR: return apb1rstr_;
    case AHBENR: return ahbenr_;
    case APB2ENR: return apb2enr_;
    case APB1ENR: return apb1enr_;
    case BDCR: return bdcr_;
    case CSR: return csr_;
    default: return std::nullopt;
  }
}

bool Rcc::write(uint32_t offset, uint32_t v) {
  // CR (HSE), BDCR (LSE, RTCSEL, RTCEN, BDRST) and CSR (LSI) may change RTCCLK: the RTC counts
  // up to now with the clock it had, and from now with the new one.
  const bool rtc_clock = offset == CR || offset == BDCR || offset == CSR;
  if (rtc_clock && on_rtc_clock) on_rtc_clock();
  switch (offset) {
    case CR: {
      // Writable: HSION, HSITRIM, HSEON, HSEBYP (only while HSE is off), CSSON, PLLON.
      uint32_t keep_rdy = cr_ & (rcc::cr::HSIRDY | rcc::cr::HSERDY | rcc::cr::PLLRDY | rcc::cr::HSICAL);
      uint32_t w = v & (rcc::cr::HSION | rcc::cr::HSITRIM | rcc::cr::HSEON | rcc::cr::CSSON | rcc::cr::PLLON);
      if (!(cr_ & rcc::cr::HSEON))
        w |= v & rcc::cr::HSEBYP;
      else
        w |= cr_ & rcc::cr::HSEBYP;
      if ((w & rcc::cr::HSEON) && !(cr_ & rcc::cr::HSEON)) hse_on_ns_ = now_ns();
      if ((w & rcc::cr::PLLON) && !(cr_ & rcc::cr::PLLON)) pll_on_ns_ = now_ns();
      cr_ = w | keep_rdy;
      break;
    }
    case CFGR:
      cfgr_ = (cfgr_ & rcc::cfgr::SWS) | (v & 0x07FFFFF3u);  // SWS is read-only
      update();
      if (field(v, rcc::cfgr::SW) == rcc::cfgr::SW_PLL && !(cr_ & rcc::cr::PLLRDY) && on_early_pll_switch)
        on_early_pll_switch();
      break;
    case CIR: cir_ = v & 0x00001F00u; break;  // enables; flag-clear bits read as 0
    case APB2RSTR: apb2rstr_ = v & 0x0038FFFDu; break;
    case APB1RSTR: apb1rstr_ = v & 0x3AFEC9FFu; break;
    case AHBENR: ahbenr_ = v & 0x00000557u; break;
    case APB2ENR: apb2enr_ = v & 0x0038FFFDu; break;
    case APB1ENR: apb1enr_ = v & 0x3AFEC9FFu; break;
    case BDCR: write_bdcr(v); break;
    case CSR:
      if ((v & rcc::csr::LSION) && !(csr_ & rcc::csr::LSION) && !lsi_forced_) lsi_on_ns_ = now_ns();
      csr_ = (csr_ & ~rcc::csr::LSION) | (v & rcc::csr::LSION);
      if (v & rcc::csr::RMVF) csr_ &= 0x00000003u;  // the reset flags cleared
      break;
    default: return false;
  }
  update();
  if (rtc_clock && on_rtc_clock) on_rtc_clock();
  return true;
}

uint64_t Rcc::hse_ready_ns() const {
  if (!(cr_ & rcc::cr::HSEON) || !crystal_) return kNever;
  return hse_on_ns_ + (clock_ ? hse_startup_ns_ : 0);
}

uint64_t Rcc::pll_ready_ns() const {
  if (!(cr_ & rcc::cr::PLLON)) return kNever;
  // The PLL starts locking once it is on and its source runs (HSI runs from reset, its few
  // microseconds of start-up are not modelled).
  const bool from_hse = cfgr_ & rcc::cfgr::PLLSRC;
  const uint64_t source = from_hse ? hse_ready_ns() : ((cr_ & rcc::cr::HSION) ? 0 : kNever);
  if (source == kNever) return kNever;
  return std::max(pll_on_ns_, source) + (clock_ ? pll_lock_ns_ : 0);
}

void Rcc::write_bdcr(uint32_t v) {
  using namespace rcc::bdcr;
  // BDRST is outside the backup domain: it takes effect whatever DBP says, and resets the rest.
  if (v & BDRST) {
    if (!(bdcr_ & BDRST)) {
      lse_on_ns_ = rtcen_ns_ = 0;
      if (on_backup_reset) on_backup_reset();
    }
    bdcr_ = BDRST;
    return;
  }
  bdcr_ &= ~BDRST;
  uint32_t w = v & (LSEON | RTCEN);
  w |= (bdcr_ & LSEON) ? (bdcr_ & LSEBYP) : (v & LSEBYP);   // LSEBYP only while the LSE is off
  w |= (bdcr_ & RTCSEL) ? (bdcr_ & RTCSEL) : (v & RTCSEL);  // chosen once, until BDRST
  if (w == (bdcr_ & (LSEON | LSEBYP | RTCSEL | RTCEN))) return;
  if (backup_writable && !backup_writable()) {
    if (!bdcr_noted_ && on_note)
      on_note(
          "RCC_BDCR written while PWR_CR.DBP is clear (the backup domain is write-protected): the write is lost, "
          "as on the chip; set DBP first");
    bdcr_noted_ = true;
    return;
  }
  if ((w & LSEON) && !(bdcr_ & LSEON)) lse_on_ns_ = now_ns();
  if ((w & RTCEN) && !(bdcr_ & RTCEN)) rtcen_ns_ = now_ns();
  bdcr_ = w | (bdcr_ & LSERDY);
}

uint64_t Rcc::lse_ready_ns() const {
  if (!(bdcr_ & rcc::bdcr::LSEON)) return kNever;
  return lse_on_ns_ + (clock_ && !(bdcr_ & rcc::bdcr::LSEBYP) ? kLseStartupNs : 0);
}

std::pair<uint32_t, uint64_t> Rcc::rtc_clock() const {
  if (!(bdcr_ & rcc::bdcr::RTCEN)) return {0, 0};
  uint64_t ready = kNever;
  uint32_t hz = 0;
  switch (field(bdcr_, rcc::bdcr::RTCSEL)) {
    case 1: ready = lse_ready_ns(), hz = kLseHz; break;
    case 2: ready = lsi_ready_ns(), hz = kLsiHz; break;
    case 3: ready = hse_ready_ns(), hz = hse_hz_ / 128; break;
    default: break;
  }
  if (ready == kNever) return {0, 0};
  return {hz, std::max(ready, rtcen_ns_)};
}

uint64_t Rcc::lsi_ready_ns() const {
  if (!(csr_ & rcc::csr::LSION) && !lsi_forced_) return kNever;
  return lsi_on_ns_ + (clock_ ? kLsiStartupNs : 0);
}

uint64_t Rcc::next_event_ns() const {
  const uint64_t now = now_ns();
  uint64_t next = kNever;
  for (uint64_t t : {hse_ready_ns(), pll_ready_ns(), lsi_ready_ns(), lse_ready_ns()})
    if (t > now && t < next) next = t;
  return next;
}

uint64_t Rcc::next_change(uint32_t offset) const {
  if (!pollable(offset) || !clock_) return kNever;
  const uint64_t ns = next_event_ns();
  return ns == kNever ? kNever : clock_->cycle_at_ns(ns);
}

void Rcc::update() {
  const uint64_t now = now_ns();
  if (cr_ & rcc::cr::HSION)
    cr_ |= rcc::cr::HSIRDY;
  else
    cr_ &= ~rcc::cr::HSIRDY;
  if (hse_ready_ns() <= now)
    cr_ |= rcc::cr::HSERDY;
  else
    cr_ &= ~rcc::cr::HSERDY;
  if (pll_ready_ns() <= now)
    cr_ |= rcc::cr::PLLRDY;
  else
    cr_ &= ~rcc::cr::PLLRDY;
  if (lsi_ready_ns() <= now)
    csr_ |= rcc::csr::LSIRDY;
  else
    csr_ &= ~rcc::csr::LSIRDY;
  if (lse_ready_ns() <= now)
    bdcr_ |= rcc::bdcr::LSERDY;
  else
    bdcr_ &= ~rcc::bdcr::LSERDY;
  // The switch follows SW once the requested source is ready; otherwise it stays.
  const uint32_t sw = field(cfgr_, rcc::cfgr::SW);
  bool ready = (sw == rcc::cfgr::SW_HSI && (cr_ & rcc::cr::HSIRDY)) ||
               (sw == rcc::cfgr::SW_HSE && (cr_ & rcc::cr::HSERDY)) ||
               (sw == rcc::cfgr::SW_PLL && (cr_ & rcc::cr::PLLRDY));
  if (ready) cfgr_ = with_field(cfgr_, rcc::cfgr::SWS, sw);
  // A source that stopped under the switch: the hardware falls back to HSI.
  uint32_t sws = field(cfgr_, rcc::cfgr::SWS);
  if ((sws == rcc::cfgr::SW_HSE && !(cr_ & rcc::cr::HSERDY)) || (sws == rcc::cfgr::SW_PLL && !(cr_ & rcc::cr::PLLRDY)))
    cfgr_ &= ~rcc::cfgr::SWS;
  const uint64_t clocks =
      uint64_t{sysclk_hz()} << 32 | field(cfgr_, rcc::cfgr::HPRE | rcc::cfgr::PPRE1 | rcc::cfgr::PPRE2);
  if (clocks != last_clocks_) {
    last_clocks_ = clocks;
    if (on_clock_change) on_clock_change();
  }
}

uint32_t Rcc::sysclk_hz() const {
  switch (field(cfgr_, rcc::cfgr::SWS)) {
    case rcc::cfgr::SW_HSE: return hse_hz_;
    case rcc::cfgr::SW_PLL: {
      uint32_t mul = field(cfgr_, rcc::cfgr::PLLMUL) + 2;
      if (mul > 16) mul = 16;
      uint32_t in = (cfgr_ & rcc::cfgr::PLLSRC) ? ((cfgr_ & rcc::cfgr::PLLXTPRE) ? hse_hz_ / 2 : hse_hz_) : kHsiHz / 2;
      return in * mul;
    }
    default: return kHsiHz;
  }
}

uint32_t Rcc::ahb_divider() const {
  uint32_t hpre = field(cfgr_, rcc::cfgr::HPRE);
  static constexpr uint32_t div[8] = {2, 4, 8, 16, 64, 128, 256, 512};
  return (hpre & 8u) ? div[hpre & 7u] : 1;
}

}  // namespace vkit
