// The STM32F103's timers from one model: the advanced TIM1/TIM8, the general-purpose TIM2-5 and
// the basic TIM6/7, each with the registers of its kind (the others are "no register here").
// The counter is computed from virtual time, never ticked: the timer's clock is a whole number
// of core cycles (PCLKx, times 2 when that APB prescaler divides), so the state at any cycle
// follows from the state at the last one with a few divisions, and the model says when its next
// interrupt, DMA request or pin edge falls (next_event()).
//
// Modelled: CEN, UDIS, URS, OPM, DIR, CMS (centre-aligned 1-3), ARPE; PSC buffered up to the
// update event; the repetition counter (TIM1/TIM8); UG and CCxG; UIF, CCxIF and CCxOF with their
// interrupts (DIER) on the timer's NVIC lines; the output-compare modes (frozen, active,
// inactive and toggle on match, forced, PWM 1 and 2) with CCxP and CCxE (and BDTR.MOE on
// TIM1/TIM8) as edges on the channel pins (AFIO remaps applied by the chip); input capture on
// TI1-TI4 from pin edges (CCxS 01 and 10, CCxP for the edge, ICxPSC); the encoder modes
// (SMS 1-3) counting TIx edges; DMA requests (UDE at each update event that sets UIF, CCxDE at
// each CCxIF, or with CR2.CCDS at the update event instead), at the event's core cycle.
// Not modelled (kept, not applied): CKD and the input filters, the slave modes other than the
// encoder ones (reset, gated, trigger, external clock) and the trigger output (MMS), the
// complementary outputs, dead time and break (BDTR's other fields), COM events and their
// requests (COMDE, TDE), OCxPE/OCxFE (CCR writes take effect at once), and the DMA burst
// registers (DCR kept, DMAR "not modelled").
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels;

namespace tim {
enum : uint32_t {
  CR1 = 0x00,
  CR2 = 0x04,
  SMCR = 0x08,
  DIER = 0x0C,
  SR = 0x10,
  EGR = 0x14,
  CCMR1 = 0x18,
  CCMR2 = 0x1C,
  CCER = 0x20,
  CNT = 0x24,
  PSC = 0x28,
  ARR = 0x2C,
  RCR = 0x30,
  CCR1 = 0x34,
  CCR2 = 0x38,
  CCR3 = 0x3C,
  CCR4 = 0x40,
  BDTR = 0x44,
  DCR = 0x48,
  DMAR = 0x4C
};
namespace cr1 {
enum : uint32_t {
  CEN = 1u << 0,
  UDIS = 1u << 1,
  URS = 1u << 2,
  OPM = 1u << 3,
  DIR = 1u << 4,
  CMS = 3u << 5,
  ARPE = 1u << 7
};
}
namespace sr {
enum : uint32_t { UIF = 1u << 0, CC1IF = 1u << 1, CC1OF = 1u << 9 };
}
namespace egr {
enum : uint32_t { UG = 1u << 0, CC1G = 1u << 1 };
}
}  // namespace tim

enum class TimerKind { Advanced, General, Basic };

class Timer : public Peripheral {
 public:
  struct Lines {
    unsigned update, compare;  // NVIC lines (the same one on a general-purpose or basic timer)
  };
  // `cycles_per_tick`: core cycles of one timer-clock tick, from the clock tree, asked at every
  // sync (the chip brings the timer up to date before a prescaler changes).
  Timer(std::string name, uint32_t base, TimerKind kind, Lines lines, const VirtualClock& clock, TimedModels& timed,
        std::function<uint32_t()> cycles_per_tick);

  std::string name() const override { return name_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // The DMA's accesses: while the timer is running its own events (a request it made being
  // served), they act at the event's cycle without bringing the timer up to date again.
  std::optional<uint32_t> read_for_dma(uint32_t offset) override;
  bool write_for_dma(uint32_t offset, uint32_t value, uint64_t at) override;
  bool unmodelled(uint32_t offset) const override;
  bool pollable(uint32_t offset) const override { return offset == tim::SR || offset == tim::CNT; }
  uint64_t next_change(uint32_t offset) const override;
  uint64_t next_event() const override;
  void advance_to(uint64_t cycle) override;

  TimerKind kind() const { return kind_; }
  // An edge on input TIx (0-3) at the current cycle (the timer is up to date): capture, encoder.
  void input_edge(unsigned ti, bool level);
  // The channels the pins carry: bit c when channel c drives its pin (output enabled), and the
  // inputs looked at (capture or encoder).
  unsigned driven_channels() const;
  unsigned watched_inputs() const;
  bool output_level(unsigned ch) const;                // the level on channel ch's pin (polarity applied)
  uint64_t update_events() const { return updates_; }  // since reset, for tests and benchmarks
  // The timer's interrupt output on NVIC line `irq` is high: a flag set whose DIER bit is.
  bool line_high(unsigned irq) const;

  std::function<void(unsigned irq)> raise;
  // A DMA request at core cycle `at`: source 0 the update, 1-4 the capture/compare channels.
  std::function<void(unsigned source, uint64_t at)> on_dma_request;
  // The request of `source` is enabled (DIER's UDE, CCxDE).
  bool dma_enabled(unsigned source) const { return (dier_ >> (8 + source)) & 1u; }
  // A channel's pin changes level at core cycle `at` (only while driven_channels() has it).
  std::function<void(unsigned ch, bool level, uint64_t at)> on_output;
  // driven_channels() or watched_inputs() may have changed.
  std::function<void()> on_pins_change;

 private:
  uint64_t steps_to_update() const;  // counter steps to the next overflow/underflow
  uint64_t steps_to_match(unsigned ch) const;
  uint64_t next_stop_ticks() const;  // timer ticks to the next point an event or edge falls on
  uint64_t cycle_after_ticks(uint64_t ticks) const;
  bool counting() const;
  void run_ticks(uint64_t ticks);
  void move(uint64_t steps);  // within a monotonic run, no overflow on the way
  void overflow();            // the counter steps past its end: update unless repeated
  void update_event(bool by_software);
  void set_flags(uint32_t flags);
  void compare_match(unsigned ch);
  bool ocref(unsigned ch) const;
  unsigned oc_mode(unsigned ch) const;
  bool down() const;
  void outputs_changed(uint64_t at);
  void started_or_changed();
  bool write_counter(uint32_t offset, uint32_t v);  // CR1, CNT, PSC, ARR, RCR, EGR
  bool apply(uint32_t offset, uint32_t v, uint64_t at);
  std::optional<uint32_t> take(uint32_t offset);  // a read's value and side effects
  void capture(unsigned ch);

  std::string name_;
  TimerKind kind_;
  Lines lines_;
  const VirtualClock& clock_;
  TimedModels& timed_;
  std::function<uint32_t()> cycles_per_tick_;
  uint32_t cr1_ = 0, cr2_ = 0, smcr_ = 0, dier_ = 0, sr_ = 0, ccmr_[2] = {0, 0}, ccer_ = 0, bdtr_ = 0, dcr_ = 0;
  uint32_t cnt_ = 0, psc_ = 0, psc_active_ = 0, arr_ = 0xFFFF, arr_active_ = 0xFFFF, rcr_ = 0, rep_ = 0;
  std::array<uint32_t, 4> ccr_{};
  std::array<bool, 4> ref_{};          // OCxREF for the match-driven modes
  std::array<uint8_t, 4> ic_count_{};  // capture prescaler's events
  std::array<bool, 4> ti_{};           // the inputs' levels
  bool centre_down_ = false;           // centre-aligned: counting down now
  uint32_t psc_count_ = 0;             // prescaler counter
  uint64_t anchor_ = 0;                // the core cycle the prescaler count refers to
  uint32_t cpt_ = 1;                   // core cycles a tick, from the last sync
  unsigned last_outputs_ = 0;          // the pins' levels last told, bit per channel
  uint64_t updates_ = 0;
  uint64_t now_ = 0;      // the core cycle of the event being worked out, for DMA requests
  bool running_ = false;  // inside run_ticks()
  unsigned dma_due_ = 0;  // requests of the event being worked out, made once its state is complete
  void make_requests();
};

}  // namespace vkit
