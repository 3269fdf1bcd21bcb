#include "chip/io/exti.hpp"

namespace vkit {

void Exti::reset() {
  imr_ = emr_ = rtsr_ = ftsr_ = swier_ = pr_ = 0;
  events_ = 0;
}

unsigned Exti::irq_of(unsigned line) {
  if (line <= 4) return 6 + line;
  if (line <= 9) return 23;
  if (line <= 15) return 40;
  static constexpr unsigned others[] = {1, 41, 42};  // PVD, RTC alarm, USB wake-up
  return others[line - 16];
}

std::optional<uint32_t> Exti::peek(uint32_t offset) const {
  switch (offset) {
    case IMR: return imr_;
    case EMR: return emr_;
    case RTSR: return rtsr_;
    case FTSR: return ftsr_;
    case SWIER: return swier_;
    case PR: return pr_;
    default: return std::nullopt;
  }
}

bool Exti::write(uint32_t offset, uint32_t value) {
  const uint32_t v = value & kLineMask;
  switch (offset) {
    case IMR: imr_ = v; break;
    case EMR: emr_ = v; break;
    case RTSR: rtsr_ = v; break;
    case FTSR: ftsr_ = v; break;
    case SWIER: {
      const uint32_t rising = v & ~swier_;  // a 1 written where the bit was 0
      swier_ |= v;
      trigger(rising);
      return true;
    }
    case PR:
      pr_ &= ~v;
      swier_ &= ~v;
      return true;
    default: return false;
  }
  if (on_listen_change) on_listen_change();
  return true;
}

void Exti::edge(unsigned line, bool rising) {
  if (line >= kLines) return;
  const uint32_t bit = 1u << line;
  if ((rising ? rtsr_ : ftsr_) & bit) trigger(bit);
}

void Exti::trigger(uint32_t lines) {
  if (lines & emr_) {
    ++events_;
    if (on_event) on_event();
  }
  const uint32_t fresh = lines & imr_ & ~pr_;
  pr_ |= lines & imr_;
  for (unsigned n = 0; n < kLines; ++n)
    if ((fresh & (1u << n)) && raise) raise(irq_of(n));
}

}  // namespace vkit
