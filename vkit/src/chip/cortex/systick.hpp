// The Cortex-M3 system timer (0xE000E010): CTRL, LOAD (24 bits), VAL (24 bits), CALIB.
//
// Counting: on each tick the counter reloads from LOAD when it is 0, otherwise counts down;
// the step from 1 to 0 sets COUNTFLAG. From VAL = 0 a count therefore lasts LOAD + 1 ticks.
// The tick is the core clock (CLKSOURCE = 1) or the external reference HCLK / 8 (CLKSOURCE = 0),
// the latter from a free-running divider: tick k falls on core cycle 8k.
// COUNTFLAG is cleared by the CTRL read that returns it; any VAL write clears VAL and COUNTFLAG.
// With TICKINT set, each step from 1 to 0 also pends the SysTick exception; reading CTRL clears
// only the flag, never that request (take_interrupt() hands it to the core).
// The model is lazy: it brings itself up to date when read or written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "run/clock.hpp"
#include "vkit/options.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

// Bits as the core's documentation names them.
namespace systick {
namespace ctrl {
inline constexpr uint32_t ENABLE = 1u << 0, TICKINT = 1u << 1, CLKSOURCE = 1u << 2, COUNTFLAG = 1u << 16;
}  // namespace ctrl
namespace load {
inline constexpr uint32_t RELOAD = 0x00FFFFFFu;
}  // namespace load
}  // namespace systick

class SysTick : public Peripheral {
 public:
  enum : uint32_t { CTRL = 0x0, LOAD = 0x4, VAL = 0x8, CALIB = 0xC };
  static constexpr uint32_t kCalib = 9000;  // 1 ms at the 9 MHz reference (no NOREF, no SKEW)

  explicit SysTick(VirtualClock& clock) : Peripheral(0xE000E010u, 0x10), clock_(clock) { reset(); }

  std::string name() const override { return "SysTick"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // CTRL is polled for COUNTFLAG: it changes from the cycle a read sees the flag (0 when it
  // already would, kNever when the counter is off or cannot flag).
  bool pollable(uint32_t offset) const override { return offset == CTRL; }
  uint64_t next_change(uint32_t offset) const override;

  // Core cycle of the next step from 1 to 0 (COUNTFLAG), kNever when the counter is off.
  uint64_t next_flag_cycle() const;
  bool enabled() const { return ctrl_ & systick::ctrl::ENABLE; }
  bool interrupt_enabled() const { return ctrl_ & systick::ctrl::TICKINT; }
  uint32_t cycles_per_tick() const { return (ctrl_ & systick::ctrl::CLKSOURCE) ? 1u : 8u; }
  uint64_t ticks_counted() const;  // ticks while enabled since power-on
  // True once for every count to 0 with TICKINT set since the last call (brought up to now).
  bool take_interrupt() {
    sync();
    const bool due = interrupt_due_;
    interrupt_due_ = false;
    return due;
  }
  const std::vector<SysTickWait>& waits() const { return waits_; }
  void clear_waits() { waits_.clear(); }

  // A count started (CTRL write that enabled it); the record is the last element of waits().
  std::function<void(const SysTickWait&)> on_start;
  // Something changed that moves next_flag_cycle() or the interrupt enable.
  std::function<void()> on_change;

 private:
  uint64_t tick_index(uint64_t cycle) const { return (ctrl_ & systick::ctrl::CLKSOURCE) ? cycle : cycle / 8; }
  uint64_t tick_cycle(uint64_t tick) const { return (ctrl_ & systick::ctrl::CLKSOURCE) ? tick : tick * 8; }
  void sync();  // count the ticks up to now
  void flag(uint64_t at_tick);
  VirtualClock& clock_;
  uint32_t ctrl_ = 0, load_ = 0, val_ = 0;
  bool countflag_ = false;
  bool interrupt_due_ = false;  // a count to 0 with TICKINT set, not yet handed to the core
  uint64_t ref_tick_ = 0;       // tick index up to which val_ is current (while enabled)
  uint64_t start_tick_ = 0;     // tick index of the enable, for the wait record
  uint64_t counted_before_ = 0;
  uint64_t wait_base_ = 0;  // counted_before_ when the current wait started
  std::vector<SysTickWait> waits_;
};

}  // namespace vkit
