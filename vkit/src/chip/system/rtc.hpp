// The real-time clock (RTC, 0x40002800): a 20-bit prescaler dividing RTCCLK (LSE 32.768 kHz,
// LSI 40 kHz or HSE / 128, as RCC_BDCR's RTCSEL chooses and RTCEN enables) into the second
// tick TR_CLK that steps the 32-bit counter. Registers: CRH (SECIE, ALRIE, OWIE), CRL (SECF,
// ALRF, OWF, RSF, CNF, RTOFF; reset 0x0020), PRLH/PRLL (write-only, reset 0x8000), DIVH/DIVL
// (read-only, the prescaler's count down, reloaded from PRL at each tick), CNTH/CNTL,
// ALRH/ALRL (write-only, reset 0xFFFFFFFF).
//
// Each tick sets SECF; the counter reaching ALR sets ALRF and sends the alarm to EXTI line 17
// (RTCAlarm, NVIC line 41, through EXTI's masks); its wrap past 0xFFFFFFFF sets OWF. A flag
// whose CRH enable is set raises the RTC global interrupt, NVIC line 3. The flags and RSF are
// cleared by writing 0; RSF rises again at the next RTCCLK edge (the registers synchronised),
// and is 0 after a system reset until that edge.
// Writing PRL, CNT and ALR takes the reference manual's sequence: RTOFF set, CNF set, the
// writes, CNF cleared; the values take effect there and RTOFF stays low for 3 RTCCLK periods
// (for ever without RTCCLK, as on the chip, with a note). A write while RTOFF is low, a write
// of PRL, CNT or ALR outside configuration mode and any write while PWR_CR.DBP is clear are
// ignored, as on the chip, and a note says so once.
//
// The prescaler, counter and alarm are in the backup domain: a system reset keeps them and the
// counting goes on through it; a power-on or BDRST resets them. The model is lazy: it brings
// itself up to date at every access and whenever RCC is about to change RTCCLK and has changed
// it (clock_sync()), and is on the list of timed models only while an interrupt of it is
// enabled or EXTI listens to the alarm, so a clock nobody reads costs nothing.
// Not modelled: the calibration (BKP_RTCCR.CAL) and the clock output, the APB1 interface's
// own clock (its reads are never stale), and the time a debugger holds the core (the RTC
// counts virtual time only).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels;

namespace rtc {
namespace crh {
inline constexpr uint32_t SECIE = 1u << 0, ALRIE = 1u << 1, OWIE = 1u << 2;
}  // namespace crh
namespace crl {
inline constexpr uint32_t SECF = 1u << 0, ALRF = 1u << 1, OWF = 1u << 2, RSF = 1u << 3, CNF = 1u << 4, RTOFF = 1u << 5;
}  // namespace crl
}  // namespace rtc

class Rtc final : public Peripheral {
 public:
  enum : uint32_t {
    CRH = 0x00,
    CRL = 0x04,
    PRLH = 0x08,
    PRLL = 0x0C,
    DIVH = 0x10,
    DIVL = 0x14,
    CNTH = 0x18,
    CNTL = 0x1C,
    ALRH = 0x20,
    ALRL = 0x24
  };
  static constexpr unsigned kGlobalIrq = 3, kAlarmExtiLine = 17;
  static constexpr unsigned kWritePeriods = 3;  // RTCCLK periods a configuration write takes

  // RTCCLK as RCC has it: its frequency (0: none) and since when it runs, in ns.
  struct Source {
    uint32_t hz = 0;
    uint64_t from_ns = 0;
    bool operator==(const Source&) const = default;
  };

  Rtc(uint32_t base, const VirtualClock& clock, TimedModels& timed);

  std::string name() const override { return "RTC"; }
  // A system reset: CRH and CRL's flags; the backup domain's prescaler and counter go on.
  void reset() override;
  // A power-on or a backup domain reset.
  void power_on();
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  bool pollable(uint32_t offset) const override {
    return offset == CRL || offset == CNTL || offset == CNTH || offset == DIVL || offset == DIVH;
  }
  uint64_t next_change(uint32_t offset) const override;
  uint64_t next_event() const override;
  void advance_to(uint64_t cycle) override;

  uint32_t counter() const { return cnt_; }
  // RCC is about to change RTCCLK, or has changed it: counted up to now with the clock that ran.
  void clock_sync();
  // What listens to the RTC changed (CRH, EXTI line 17's masks): listed as a timed model or not.
  void relist();
  // The RTC global interrupt's output: a flag with its enable.
  bool interrupt_high() const { return (crl_ & crh_ & 7u) != 0; }

  std::function<Source()> source;                   // RCC's RTCCLK
  std::function<bool()> writable;                   // PWR_CR.DBP
  std::function<bool()> alarm_listened;             // EXTI line 17 has a trigger and a mask open
  std::function<void(unsigned irq)> raise;          // NVIC line 3
  std::function<void()> on_alarm;                   // to EXTI line 17
  std::function<void(const std::string&)> on_note;  // a write the chip ignores

 private:
  uint64_t now_ns() const { return clock_.now_ns(); }
  uint64_t clocks_at(uint64_t ns) const;  // RTCCLK edges from the epoch to `ns`
  uint64_t ns_of_clock(uint64_t clocks) const;
  uint64_t next_tick_ns() const;
  uint64_t tick_ns_after(uint64_t ticks) const;  // the time of the n-th tick from now (n >= 1)
  void bring_up(uint64_t ns);
  void tick(uint64_t n);
  void set_flags(uint32_t flags);
  void note_once(unsigned which, const std::string& text);

  const VirtualClock& clock_;
  TimedModels& timed_;
  Source src_;              // as last seen
  uint64_t epoch_ns_ = 0;   // when src_ started counting here
  uint64_t consumed_ = 0;   // RTCCLK edges used since the epoch
  uint64_t synced_ns_ = 0;  // last bring_up
  uint32_t crh_ = 0, crl_ = rtc::crl::RTOFF;
  uint32_t prl_ = 0x8000, div_ = 0x8000, cnt_ = 0, alr_ = 0xFFFFFFFFu;
  uint32_t prl_new_ = 0x8000, cnt_new_ = 0, alr_new_ = 0xFFFFFFFFu, staged_ = 0;  // written in CNF
  uint64_t rtoff_at_ = 0;  // clock edge at which RTOFF rises again (0: it is up)
  uint64_t rsf_at_ = 0;    // clock edge at which RSF rises, while rsf_wait_
  bool rsf_wait_ = false;
  bool listed_ = false;
  unsigned noted_ = 0;
};

}  // namespace vkit
