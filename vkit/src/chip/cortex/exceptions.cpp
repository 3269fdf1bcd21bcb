#include "chip/cortex/exceptions.hpp"

#include <algorithm>
#include <bit>

namespace vkit {

void ExceptionState::reset() {
  pending_.fill(false);
  active_.fill(false);
  enabled_.fill(false);
  priority_.fill(0);
  prigroup_ = 0;
  pending_count_ = irqs_enabled_ = 0;
  event_on_pend_ = pend_event_ = false;
  active_bits_ = due_bits_ = Bits{};
  // Always enabled: NMI, HardFault, SVCall, DebugMonitor, PendSV, SysTick.
  for (unsigned n : {kNmi, kHardFault, kSvCall, kDebugMonitor, kPendSv, kSysTick}) enabled_[n] = true;
}

bool ExceptionState::exists(unsigned n) {
  return (n >= kNmi && n <= kUsageFault) || n == kSvCall || n == kDebugMonitor || n == kPendSv ||
         (n >= kSysTick && n < kCount);
}

std::string ExceptionState::name(unsigned n) {
  static const char* const kNames[16] = {"",           "Reset", "NMI",    "HardFault", "MemManage", "BusFault",
                                         "UsageFault", "",      "",       "",          "",          "SVCall",
                                         "DebugMon",   "",      "PendSV", "SysTick"};
  if (n < 16) return kNames[n];
  return "IRQ " + std::to_string(n - kFirstIrq);
}

void ExceptionState::set_pending(unsigned n, bool on) {
  if (!exists(n) || pending_[n] == on) return;
  pending_[n] = on;
  if (on && event_on_pend_) pend_event_ = true;
  if (enabled_[n]) {
    pending_count_ += on ? 1 : -1;
    put(due_bits_, n, on);
  }
  changed();
}

void ExceptionState::set_active(unsigned n, bool on) {
  if (n >= kCount) return;
  active_[n] = on;
  put(active_bits_, n, on);
}

void ExceptionState::set_enabled(unsigned n, bool on) {
  if (!exists(n) || enabled_[n] == on) return;
  enabled_[n] = on;
  if (n >= kFirstIrq) irqs_enabled_ += on ? 1 : -1;
  if (pending_[n]) {
    pending_count_ += on ? 1 : -1;
    put(due_bits_, n, on);
  }
  changed();
}

int ExceptionState::priority(unsigned n) const {
  if (n == kReset) return -3;
  if (n == kNmi) return -2;
  if (n == kHardFault) return -1;
  return n < kCount ? priority_[n] : kThreadPriority;
}

void ExceptionState::set_priority(unsigned n, uint8_t value) {
  if (!exists(n) || n <= kHardFault) return;
  priority_[n] = value & kPriorityBits;
  changed();
}

void ExceptionState::set_prigroup(unsigned p) {
  prigroup_ = p & 7u;
  changed();
}

int ExceptionState::group(int priority) const {
  if (priority < 0 || priority >= kThreadPriority) return priority;
  // PRIGROUP p: bits [7:p+1] are the group priority, bits [p:0] the subpriority.
  return priority & ~((2 << prigroup_) - 1);
}

int ExceptionState::active_priority() const {
  int p = kThreadPriority;
  for (unsigned w = 0; w < 2; ++w)
    for (uint64_t b = active_bits_[w]; b; b &= b - 1) {
      const unsigned n = 64 * w + static_cast<unsigned>(std::countr_zero(b));
      if (n >= kNmi) p = std::min(p, group(priority(n)));
    }
  return p;
}

int ExceptionState::execution_priority(bool primask, bool faultmask, uint8_t basepri) const {
  int p = active_priority();
  if (basepri & kPriorityBits) p = std::min(p, group(basepri & kPriorityBits));
  if (primask) p = std::min(p, 0);
  if (faultmask) p = std::min(p, -1);
  return p;
}

unsigned ExceptionState::highest_pending() const {
  if (pending_count_ == 0) return 0;
  unsigned best = 0;
  for (unsigned w = 0; w < 2; ++w)
    for (uint64_t b = due_bits_[w]; b; b &= b - 1) {
      const unsigned n = 64 * w + static_cast<unsigned>(std::countr_zero(b));
      if (n >= kNmi && (best == 0 || priority(n) < priority(best))) best = n;
    }
  return best;
}

unsigned ExceptionState::active_count() const {
  return static_cast<unsigned>(std::popcount(active_bits_[0]) + std::popcount(active_bits_[1]));
}

bool ExceptionState::any_irq_pending() const {
  return std::any_of(pending_.begin() + kFirstIrq, pending_.end(), [](bool b) { return b; });
}

bool ExceptionState::any_irq_enabled() const {
  return irqs_enabled_ != 0;
}

void ExceptionState::clear_active() {
  active_.fill(false);
  active_bits_ = Bits{};
}

}  // namespace vkit
