#include "chip/cortex/dwt.hpp"

namespace vkit {

Dwt::Dwt(const VirtualClock& clock, std::function<bool()> trace_enabled)
    : Peripheral(0xE0001000u, 0x1000), clock_(clock), trace_enabled_(std::move(trace_enabled)) {
  reset();
}

void Dwt::reset() {
  ctrl_ = dwt::kNumComp;
  cyccnt_ = 0;
  since_cycle_ = 0;
  counting_ = false;
  comparators_.fill(0);
}

uint32_t Dwt::cyccnt() const {
  return counting_ ? cyccnt_ + static_cast<uint32_t>(clock_.now() - since_cycle_) : cyccnt_;
}

void Dwt::update_counting() {
  const bool on = (ctrl_ & dwt::CYCCNTENA) && trace_enabled_();
  if (on == counting_) return;
  cyccnt_ = cyccnt();
  since_cycle_ = clock_.now();
  counting_ = on;
}

bool Dwt::write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case CTRL:
      if (v & dwt::kUnmodelled) return false;
      ctrl_ = dwt::kNumComp | (v & (dwt::CYCCNTENA | dwt::kPacketFields));
      update_counting();
      return true;
    case CYCCNT:
      cyccnt_ = v;
      since_cycle_ = clock_.now();
      return true;
    case CPICNT:
    case EXCCNT:
    case SLEEPCNT:
    case LSUCNT:
    case FOLDCNT: return true;  // their events are never enabled: they stay 0
    case PCSR: return true;     // read-only
    default:
      if (offset >= COMP0 && offset < COMP0 + 64 && (offset & 0xF) != 0xC) {
        const uint32_t n = (offset - COMP0) / 16, reg = ((offset - COMP0) & 0xF) / 4;
        if (reg == 2 && (v & 0xFu)) return false;  // a comparator's function: watchpoints, trace
        comparators_[n * 3 + reg] = reg == 1 ? v & 0x1Fu : reg == 2 ? v & 0x000FFF20u : v;
        return true;
      }
      return false;
  }
}

std::optional<uint32_t> Dwt::peek(uint32_t offset) const {
  switch (offset) {
    case CTRL: return ctrl_;
    case CYCCNT: return cyccnt();
    case CPICNT:
    case EXCCNT:
    case SLEEPCNT:
    case LSUCNT:
    case FOLDCNT: return 0u;
    case PCSR: return pc ? pc() : 0u;
    default:
      if (offset >= COMP0 && offset < COMP0 + 64 && (offset & 0xF) != 0xC)
        return comparators_[(offset - COMP0) / 16 * 3 + ((offset - COMP0) & 0xF) / 4];
      return std::nullopt;
  }
}

}  // namespace vkit
