// The nested vectored interrupt controller (0xE000E100): set/clear enable and pending, active
// bits and priorities for the 60 interrupt lines of the high-density line. A model raises a line
// with raise() (DMA1's channels, when the firmware enables their interrupts); an interrupt that
// is both enabled and pending is reported to the board, which stops the run naming the handler
// the chip would enter.
#pragma once

#include <array>
#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

class Nvic : public Peripheral {
 public:
  static constexpr unsigned kLines = 60;

  Nvic() : Peripheral(0xE000E100u, 0x400) { reset(); }
  std::string name() const override { return "NVIC"; }
  void reset() override {
    enabled_.fill(0);
    pending_.fill(0);
    priority_.fill(0);
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    const unsigned w = (offset & 0x7Fu) / 4;     // word within a bank of 8
    if (offset < 0x280 && w >= 8) return false;  // reserved gap after each bank
    const uint32_t mask = w == 0 ? 0xFFFFFFFFu : (w == 1 ? 0x0FFFFFFFu : 0u);
    if (offset < 0x080)
      enabled_[w] |= v & mask;
    else if (offset < 0x100)
      enabled_[w] &= ~(v & mask);
    else if (offset < 0x180)
      pending_[w] |= v & mask;
    else if (offset < 0x200)
      pending_[w] &= ~(v & mask);
    else if (offset < 0x280)
      return true;  // IABR is read-only
    else if (offset >= 0x300 && offset < 0x300 + 4 * 15) {
      priority_[(offset - 0x300) / 4] = v & 0xF0F0F0F0u;
      return true;
    } else if (offset >= 0x300 && offset < 0x3F0)
      return true;  // lines the part lacks
    else
      return false;
    check();
    return true;
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    const unsigned w = (offset & 0x7Fu) / 4;
    if (offset < 0x280 && w >= 8) return std::nullopt;
    if (offset < 0x100) return enabled_[w];
    if (offset < 0x200) return pending_[w];
    if (offset < 0x280) return 0u;
    if (offset >= 0x300 && offset < 0x300 + 4 * 15) return priority_[(offset - 0x300) / 4];
    if (offset >= 0x300 && offset < 0x3F0) return 0u;
    return std::nullopt;
  }
  bool any_enabled() const { return enabled_[0] || enabled_[1]; }
  // A peripheral's interrupt line: pending from now on.
  void raise(unsigned irq) {
    if (irq >= kLines) return;
    pending_[irq / 32] |= 1u << (irq % 32);
    check();
  }

  // An interrupt line is enabled and pending: the core would take it.
  std::function<void(unsigned irq)> on_take;

 private:
  void check() {
    for (unsigned w = 0; w < 8; ++w) {
      const uint32_t both = enabled_[w] & pending_[w];
      if (!both) continue;
      for (unsigned b = 0; b < 32; ++b)
        if (both & (1u << b)) {
          if (on_take) on_take(w * 32 + b);
          return;
        }
    }
  }
  std::array<uint32_t, 8> enabled_{}, pending_{};
  std::array<uint32_t, 15> priority_{};
};

}  // namespace vkit
