// The window watchdog (WWDG, 0x40002C00, on APB1): a 7-bit down-counter T[6:0] stepping every
// 4096 x 2^WDGTB PCLK1 cycles. Registers: CR (T, WDGA; reset 0x7F), CFR (W, WDGTB, EWI; reset
// 0x7F) and SR (EWIF).
//
// Once WDGA is set (only a reset clears it) the chip resets when the counter steps from 0x40
// to 0x3F (T6 clears), when the firmware writes CR while the counter is above the window W
// (a refresh too early), or when a write clears T6 itself. The counter reaching 0x40 sets
// EWIF (also without EWI) and, with EWI set (again only a reset clears it), raises the early
// wake-up interrupt, NVIC line 0. Writing 0 clears EWIF; 1 leaves it. The counter steps while
// the block's clock (RCC APB1ENR.WWDGEN) is on, from the firmware's first write to the block
// (a firmware that never touches it pays nothing); a refresh leaves the prescaler's phase
// alone, as on the chip. With DBGMCU_CR's DBG_WWDG_STOP the counter stands still while a
// debugger holds the core; without it the time held counts (hold()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels;

namespace wwdg {
namespace cr {
inline constexpr uint32_t T = 0x7Fu, T6 = 1u << 6, WDGA = 1u << 7;
}  // namespace cr
namespace cfr {
inline constexpr uint32_t W = 0x7Fu, WDGTB = 3u << 7, EWI = 1u << 9;
}  // namespace cfr
namespace sr {
inline constexpr uint32_t EWIF = 1u << 0;
}  // namespace sr
}  // namespace wwdg

class Wwdg final : public Peripheral {
 public:
  enum : uint32_t { CR = 0x00, CFR = 0x04, SR = 0x08 };
  static constexpr unsigned kIrq = 0;

  // `pclk1_divider`: core cycles of one PCLK1 cycle (HCLK / PCLK1); `clocked`: WWDGEN.
  Wwdg(uint32_t base, const VirtualClock& clock, TimedModels& timed, std::function<uint32_t()> pclk1_divider,
       std::function<bool()> clocked);

  std::string name() const override { return "WWDG"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  bool pollable(uint32_t offset) const override { return offset == CR || offset == SR; }
  uint64_t next_change(uint32_t offset) const override;
  uint64_t next_event() const override;
  void advance_to(uint64_t cycle) override;

  // Core cycles of one step of the counter, as the clock tree and WDGTB are now.
  uint64_t step_cycles() const;
  // The early wake-up interrupt's output: EWIF with EWI.
  bool interrupt_high() const { return (sr_ & wwdg::sr::EWIF) && (cfr_ & wwdg::cfr::EWI); }
  // A debugger held the core for `ns` of real time: unless frozen, the counter ran on.
  void hold(uint64_t ns);

  std::function<bool()> frozen;                           // DBGMCU_CR's DBG_WWDG_STOP
  std::function<void(unsigned irq)> raise;                // the early wake-up interrupt
  std::function<void(const std::string& why)> on_expiry;  // the chip resets (WWDGRSTF)

 private:
  uint32_t counter_now() const;
  // Steps from the counter's value now until it next becomes `value` (1 to 128).
  unsigned steps_to(uint32_t value) const { return ((count_ - value - 1) & 0x7Fu) + 1; }
  void step(uint64_t n);
  void expire(const std::string& why);

  const VirtualClock& clock_;
  TimedModels& timed_;
  std::function<uint32_t()> pclk1_divider_;
  std::function<bool()> clocked_;
  bool live_ = false, fired_ = false;
  bool wdga_ = false;
  uint32_t count_ = 0x7F;  // T[6:0] at anchor_
  uint32_t cfr_ = 0x7F, sr_ = 0;
  uint64_t anchor_ = 0;     // the cycle of the last step (in held time: cycles + held_)
  uint64_t period_ = 4096;  // the step's cycles as of the last sync
  uint64_t held_ = 0;       // core cycles of debugger holds that counted
};

}  // namespace vkit
