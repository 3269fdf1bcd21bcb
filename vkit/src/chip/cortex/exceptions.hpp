// The Cortex-M3's exception state, as the NVIC and the SCB keep it: for every exception number
// (1 Reset ... 15 SysTick, 16 + n for interrupt line n of the 60 the high-density line has) its
// enable, pending and active bits and its priority, and the priority grouping of AIRCR.
// The registers that show this state (NVIC's ISER/ISPR/IABR/IPR, ICSR, SHPR1-3, SHCSR) are
// views on one object; the board's exception engine (exception_entry.cpp) takes and returns
// exceptions with it.
//
// Priorities as the architecture numbers them: Reset -3, NMI -2, HardFault -1, the others
// 0..255 of which the part implements the top 4 bits. A lower number is more urgent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vkit {

class ExceptionState {
 public:
  static constexpr unsigned kIrqs = 60, kCount = 16 + kIrqs;
  enum : unsigned {
    kReset = 1,
    kNmi = 2,
    kHardFault = 3,
    kMemManage = 4,
    kBusFault = 5,
    kUsageFault = 6,
    kSvCall = 11,
    kDebugMonitor = 12,
    kPendSv = 14,
    kSysTick = 15,
    kFirstIrq = 16
  };
  static constexpr int kThreadPriority = 256;  // below every exception: Thread mode's
  static constexpr uint8_t kPriorityBits = 0xF0;

  ExceptionState() { reset(); }
  void reset();

  // A number the core has: 2-6, 11, 12, 14, 15 and 16-75.
  static bool exists(unsigned n);
  // The short name the vector has: "HardFault", "SysTick", "IRQ 35".
  static std::string name(unsigned n);

  bool pending(unsigned n) const { return n < kCount && pending_[n]; }
  bool active(unsigned n) const { return n < kCount && active_[n]; }
  // Interrupt lines: the NVIC enable; MemManage, BusFault, UsageFault: their SHCSR enable;
  // the others are always enabled.
  bool enabled(unsigned n) const { return n < kCount && enabled_[n]; }
  void set_pending(unsigned n, bool on);
  void set_active(unsigned n, bool on);
  void set_enabled(unsigned n, bool on);

  int priority(unsigned n) const;
  uint8_t priority_byte(unsigned n) const { return n < kCount ? priority_[n] : 0; }
  void set_priority(unsigned n, uint8_t value);
  unsigned prigroup() const { return prigroup_; }
  void set_prigroup(unsigned p);
  // The group priority (preemption level) of a priority.
  int group(int priority) const;

  // The priority the core runs at: the most urgent active exception's group priority, raised by
  // BASEPRI (when not 0), PRIMASK (to 0) and FAULTMASK (to -1).
  int execution_priority(bool primask, bool faultmask, uint8_t basepri) const;
  // The same from the active exceptions alone.
  int active_priority() const;
  // The enabled, pending exception taken next: the most urgent priority, then the lowest
  // number; 0 when none.
  unsigned highest_pending() const;
  // The number active, for ICSR.RETTOBASE.
  unsigned active_count() const;
  bool any_irq_pending() const;
  bool any_irq_enabled() const;
  // Every active bit cleared (AIRCR.VECTCLRACTIVE).
  void clear_active();

  // SCR.SEVONPEND: an exception becoming pending, enabled or not, is an event for WFE.
  void set_event_on_pend(bool on) { event_on_pend_ = on; }
  // True once after such an event (the event register WFE looks at, together with SEV's).
  bool take_pend_event() { return std::exchange(pend_event_, false); }

  // Something changed that can make an exception due: a pending, enable or priority write.
  std::function<void()> on_change;

 private:
  void changed() {
    if (on_change) on_change();
  }
  // Bit n of word n / 64: the scans below visit only the exceptions whose bits are set.
  using Bits = std::array<uint64_t, 2>;
  static void put(Bits& b, unsigned n, bool on) {
    if (on)
      b[n / 64] |= uint64_t{1} << (n % 64);
    else
      b[n / 64] &= ~(uint64_t{1} << (n % 64));
  }
  std::array<bool, kCount> pending_{}, active_{}, enabled_{};
  std::array<uint8_t, kCount> priority_{};
  unsigned prigroup_ = 0;
  unsigned pending_count_ = 0;       // pending and enabled
  unsigned irqs_enabled_ = 0;        // interrupt lines enabled
  Bits active_bits_{}, due_bits_{};  // active; pending and enabled
  bool event_on_pend_ = false, pend_event_ = false;
};

}  // namespace vkit
