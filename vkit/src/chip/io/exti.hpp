// The external interrupt/event controller (EXTI, 0x40010400): 19 lines on the high-density
// line, lines 0-15 from the pin of that number on the port AFIO's EXTICR selects, 16 PVD,
// 17 the RTC alarm, 18 USB wake-up. An edge the line's RTSR/FTSR bit selects, or a write of 1
// to its SWIER bit, sets its pending bit (PR) when IMR lets it through, which raises the line's
// NVIC interrupt, and makes an event for the core when EMR does. PR bits are cleared by writing
// 1, which clears SWIER too.
//
// Line 17's source is the RTC's alarm. Not modelled: the PVD and USB wake-up sources of lines 16
// and 18 (only SWIER reaches them), and the wake-up of the low-power modes.
#pragma once

#include <cstdint>
#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

class Exti : public Peripheral {
 public:
  enum : uint32_t { IMR = 0x00, EMR = 0x04, RTSR = 0x08, FTSR = 0x0C, SWIER = 0x10, PR = 0x14 };
  static constexpr unsigned kLines = 19;
  static constexpr uint32_t kLineMask = (1u << kLines) - 1;

  Exti() : Peripheral(0x40010400u) { reset(); }
  std::string name() const override { return "EXTI"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  // The NVIC interrupt of a line: EXTI0-4 are 6-10, 5-9 share 23, 10-15 share 40.
  static unsigned irq_of(unsigned line);
  // The level of a line's source changed: an edge.
  void edge(unsigned line, bool rising);
  // The lines whose edges are looked for (a trigger selected and a mask open), for the pins.
  uint32_t listening() const { return (rtsr_ | ftsr_) & (imr_ | emr_) & 0xFFFFu; }
  uint64_t events() const { return events_; }  // events sent to the core since reset
  // NVIC line `irq` is held high: a line of it is pending (PR stays set until written 1).
  bool line_high(unsigned irq) const {
    for (unsigned n = 0; n < kLines; ++n)
      if ((pr_ >> n) & 1u && irq_of(n) == irq) return true;
    return false;
  }

  std::function<void(unsigned irq)> raise;  // a line's interrupt is pending at the NVIC
  std::function<void()> on_event;           // an event for the core (it wakes a WFE)
  std::function<void()> on_listen_change;   // listening() may have changed

 private:
  void trigger(uint32_t lines);
  uint32_t imr_ = 0, emr_ = 0, rtsr_ = 0, ftsr_ = 0, swier_ = 0, pr_ = 0;
  uint64_t events_ = 0;
};

}  // namespace vkit
