#include "vkit/rcc.hpp"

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
  switch (offset) {
    case CR: {
      // Writable: HSION, HSITRIM, HSEON, HSEBYP (only while HSE is off), CSSON, PLLON.
      uint32_t keep_rdy = cr_ & (kHsiRdy | kHseRdy | kPllRdy | 0xFF00u);
      uint32_t w = v & (kHsiOn | 0xF8u | kHseOn | (1u << 19) | kPllOn);
      if (!(cr_ & kHseOn))
        w |= v & kHseByp;
      else
        w |= cr_ & kHseByp;
      cr_ = w | keep_rdy;
      break;
    }
    case CFGR: cfgr_ = (cfgr_ & 0x0000000Cu) | (v & 0x07FFFFF3u); break;  // SWS is read-only
    case CIR: cir_ = v & 0x00001F00u; break;                              // enables; flag-clear bits read as 0
    case APB2RSTR: apb2rstr_ = v & 0x0038FFFDu; break;
    case APB1RSTR: apb1rstr_ = v & 0x3AFEC9FFu; break;
    case AHBENR: ahbenr_ = v & 0x00000557u; break;
    case APB2ENR: apb2enr_ = v & 0x0038FFFDu; break;
    case APB1ENR: apb1enr_ = v & 0x3AFEC9FFu; break;
    case BDCR: bdcr_ = v & 0x00018305u; break;
    case CSR:
      csr_ = (csr_ & ~1u) | (v & 1u);
      if (v & (1u << 24)) csr_ &= 0x00000003u;
      break;
    default: return false;
  }
  update();
  return true;
}

void Rcc::update() {
  // Oscillators and PLL become ready at once when they can run at all.
  if (cr_ & kHsiOn)
    cr_ |= kHsiRdy;
  else
    cr_ &= ~kHsiRdy;
  if ((cr_ & kHseOn) && crystal_)
    cr_ |= kHseRdy;
  else
    cr_ &= ~kHseRdy;
  const bool pll_from_hse = cfgr_ & (1u << 16);
  const bool pll_source_ready = pll_from_hse ? (cr_ & kHseRdy) : (cr_ & kHsiRdy);
  if ((cr_ & kPllOn) && pll_source_ready)
    cr_ |= kPllRdy;
  else
    cr_ &= ~kPllRdy;
  // The switch follows SW once the requested source is ready; otherwise it stays.
  const uint32_t sw = cfgr_ & 3u;
  bool ready = (sw == 0 && (cr_ & kHsiRdy)) || (sw == 1 && (cr_ & kHseRdy)) || (sw == 2 && (cr_ & kPllRdy));
  if (ready) cfgr_ = (cfgr_ & ~0xCu) | (sw << 2);
  // A source that stopped under the switch: the hardware falls back to HSI.
  uint32_t sws = (cfgr_ >> 2) & 3u;
  if ((sws == 1 && !(cr_ & kHseRdy)) || (sws == 2 && !(cr_ & kPllRdy))) cfgr_ &= ~0xCu;
  const uint32_t now = hclk_hz();
  if (now != last_hclk_) {
    last_hclk_ = now;
    if (on_clock_change) on_clock_change();
  }
}

uint32_t Rcc::sysclk_hz() const {
  switch ((cfgr_ >> 2) & 3u) {
    case 1: return kHseHz;
    case 2: {
      uint32_t mul = ((cfgr_ >> 18) & 0xFu) + 2;
      if (mul > 16) mul = 16;
      uint32_t in = (cfgr_ & (1u << 16)) ? ((cfgr_ & (1u << 17)) ? kHseHz / 2 : kHseHz) : kHsiHz / 2;
      return in * mul;
    }
    default: return kHsiHz;
  }
}

uint32_t Rcc::ahb_divider() const {
  uint32_t hpre = (cfgr_ >> 4) & 0xFu;
  static constexpr uint32_t div[8] = {2, 4, 8, 16, 64, 128, 256, 512};
  return (hpre & 8u) ? div[hpre & 7u] : 1;
}

uint32_t Rcc::apb1_divider() const {
  uint32_t p = (cfgr_ >> 8) & 7u;
  return (p & 4u) ? (2u << (p & 3u)) : 1;
}

uint32_t Rcc::apb2_divider() const {
  uint32_t p = (cfgr_ >> 11) & 7u;
  return (p & 4u) ? (2u << (p & 3u)) : 1;
}

}  // namespace vkit
