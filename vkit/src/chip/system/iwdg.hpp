// The independent watchdog (IWDG, 0x40003000): a 12-bit down-counter clocked by the LSI
// (40 kHz here, exactly) through a prescaler of 4 to 256, which resets the chip when it runs
// out. Registers: KR (write-only keys), PR (reset 0), RLR (reset 0xFFF) and SR (PVU, RVU).
//
// Keys: 0xCCCC starts the watchdog (the LSI is forced on) from the counter's value: 0xFFF
// after a reset, RLR when a reload came first; 0xAAAA reloads it from RLR; 0x5555 opens PR and
// RLR to writes, which any other key (a reload too) closes again. A write to PR or RLR sets
// PVU or RVU for the 5 LSI periods the value takes to reach the LSI's domain (the reference
// manual's "up to 5"; counted from the start when written before it), and the counter uses it
// at once. Once started, only a reset stops it.
//
// Time: the counter steps every 4 x 2^PR LSI periods from its start or its last reload, and
// when a step would take it below 0 the chip resets, (RLR + 1) x 4 x 2^PR / 40 kHz after the
// reload (409.6 ms at PR 0 and RLR 0xFFF, the reference manual's table). With DBGMCU_CR's
// DBG_IWDG_STOP the counter stands still while a debugger holds the core; without it the time
// the core was held counts (hold()).
//
// Not modelled: the hardware watchdog option (WDG_SW in the option bytes), the LSI's
// tolerance (30 to 60 kHz on real parts) and its start-up time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels;

namespace iwdg {
inline constexpr uint32_t KEY_START = 0xCCCC, KEY_RELOAD = 0xAAAA, KEY_ACCESS = 0x5555;
namespace sr {
inline constexpr uint32_t PVU = 1u << 0, RVU = 1u << 1;
}  // namespace sr
}  // namespace iwdg

class Iwdg final : public Peripheral {
 public:
  enum : uint32_t { KR = 0x00, PR = 0x04, RLR = 0x08, SR = 0x0C };
  static constexpr uint64_t kLsiPeriodNs = 25'000;  // 40 kHz
  static constexpr unsigned kUpdatePeriods = 5;     // a PR or RLR write reaching the LSI's domain

  Iwdg(uint32_t base, const VirtualClock& clock, TimedModels& timed);

  std::string name() const override { return "IWDG"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // SR's update flags clear on their own.
  bool pollable(uint32_t offset) const override { return offset == SR; }
  uint64_t next_change(uint32_t offset) const override;
  uint64_t next_event() const override;
  void advance_to(uint64_t cycle) override;

  bool running() const { return running_; }
  // The counter as it stands now (0xFFF before the start).
  uint32_t counter() const;
  // The time from the last start or reload to the reset, in ns, as PR and RLR are now.
  uint64_t timeout_ns() const;
  // A debugger held the core for `ns` of real time: unless frozen, the counter ran on.
  void hold(uint64_t ns);

  // DBGMCU_CR's DBG_IWDG_STOP.
  std::function<bool()> frozen;
  // The counter ran out: the chip resets (with IWDGRSTF). `why` says what happened.
  std::function<void(const std::string& why)> on_expiry;
  // The LSI is forced on when the watchdog starts.
  std::function<void()> on_start;

 private:
  // Time as the LSI counts it: virtual time plus the debugger's holds that counted.
  uint64_t lsi_now() const { return clock_.now_ns() + held_ns_; }
  uint64_t lsi_at(uint64_t cycle) const { return clock_.ns_at(cycle) + held_ns_; }
  uint64_t tick_ns() const { return kLsiPeriodNs * (4ull << (pr_ > 6 ? 6 : pr_)); }
  uint64_t expiry_lsi_ns() const { return anchor_ns_ + (uint64_t{count_} + 1) * tick_ns(); }
  uint32_t counter_at(uint64_t lsi) const;
  uint32_t status_at(uint64_t lsi) const;
  // The flag's clearing time for a write now: 5 periods on, from the start if not yet running.
  uint64_t update_done(uint64_t lsi) const { return running_ ? lsi + kUpdatePeriods * kLsiPeriodNs : kNever; }

  const VirtualClock& clock_;
  TimedModels& timed_;
  bool running_ = false, access_ = false, fired_ = false;
  uint32_t pr_ = 0, rlr_ = 0xFFF;
  uint64_t pvu_until_ = 0, rvu_until_ = 0;  // LSI ns at which PVU and RVU clear (kNever: at start + 5)
  uint32_t count_ = 0xFFF;                  // the counter at anchor_ns_
  uint64_t anchor_ns_ = 0;                  // LSI ns of the last start, reload or prescaler change
  uint64_t last_reload_ns_ = 0;             // virtual ns of the last start or reload
  uint64_t held_ns_ = 0;                    // debugger holds that counted
};

}  // namespace vkit
