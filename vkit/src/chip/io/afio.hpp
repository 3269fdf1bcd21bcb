// Alternate-function I/O (AFIO, 0x40010000): event control, remap and EXTI source selection.
// EXTICR selects the port of each EXTI line 0-15, and MAPR's timer remaps move the timers'
// channels to their other pins; the other remaps are kept but not applied (not modelled).
#pragma once

#include <array>
#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

class Afio : public Peripheral {
 public:
  enum : uint32_t {
    EVCR = 0x00,
    MAPR = 0x04,
    EXTICR1 = 0x08,
    EXTICR2 = 0x0C,
    EXTICR3 = 0x10,
    EXTICR4 = 0x14,
    MAPR2 = 0x1C
  };

  Afio() : Peripheral(0x40010000u) { reset(); }
  std::string name() const override { return "AFIO"; }
  void reset() override { regs_.fill(0); }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override {
    switch (offset) {
      case EVCR: regs_[0] = value & 0xFFu; return true;
      case MAPR: regs_[1] = value & 0x071FFFFFu & ~0x07000000u; break;  // SWJ_CFG is write-only
      case EXTICR1:
      case EXTICR2:
      case EXTICR3:
      case EXTICR4: regs_[offset / 4] = value & 0xFFFFu; break;
      case MAPR2: regs_[7] = value & 0x000007E0u; return true;
      default: return false;
    }
    if (on_change) on_change();
    return true;
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case EVCR:
      case MAPR:
      case EXTICR1:
      case EXTICR2:
      case EXTICR3:
      case EXTICR4:
      case MAPR2: return regs_[offset / 4];
      default: return std::nullopt;
    }
  }

  // The port EXTI line 0-15 takes its pin from: 0 for A ... 6 for G (other values select none).
  unsigned exti_port(unsigned line) const { return (regs_[2 + line / 4] >> (4 * (line % 4))) & 0xFu; }
  uint32_t mapr() const { return regs_[1]; }
  // EXTICR or MAPR was written: the pins the EXTI lines and timers use may have moved.
  std::function<void()> on_change;

 private:
  std::array<uint32_t, 8> regs_{};
};

}  // namespace vkit
