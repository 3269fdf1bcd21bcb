// The nested vectored interrupt controller (0xE000E100): set/clear enable and pending, active
// bits and priorities for the 60 interrupt lines of the high-density line, and the software
// trigger register STIR (0xE000EF00, a model of its own). Both are views on the core's
// exception state (exceptions.hpp). A model raises a line with raise() (DMA1's channels, when
// the firmware enables their interrupts): pending from then on, taken by the core when its
// priority allows. A model whose output stays high while its flag is set says so through a
// level source: the line is pending again when its handler returns or its pending bit is
// cleared while the output is still high, as a level-sensitive line is on the chip.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "chip/cortex/exceptions.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

class Nvic : public Peripheral {
 public:
  static constexpr unsigned kLines = ExceptionState::kIrqs;

  explicit Nvic(ExceptionState& state) : Peripheral(0xE000E100u, 0x400), state_(state) {}
  std::string name() const override { return "NVIC"; }
  void reset() override {}  // the state is reset with the core
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    if (offset >= 0x300 && offset < 0x3F0) {
      for (unsigned i = 0; i < 4; ++i) {
        const unsigned line = (offset - 0x300) + i;
        if (line < kLines) state_.set_priority(ExceptionState::kFirstIrq + line, static_cast<uint8_t>(v >> (8 * i)));
      }
      return true;
    }
    const unsigned w = (offset & 0x7Fu) / 4;  // word within a bank of 8
    if (offset >= 0x280 || w >= 8) return false;
    const unsigned bank = offset / 0x80;  // ISER, ICER, ISPR, ICPR, IABR
    if (bank == 4) return true;           // IABR is read-only
    for (unsigned b = 0; b < 32; ++b) {
      const unsigned line = w * 32 + b;
      if (line >= kLines || !(v & (1u << b))) continue;
      const unsigned n = ExceptionState::kFirstIrq + line;
      if (bank < 2)
        state_.set_enabled(n, bank == 0);
      else
        state_.set_pending(n, bank == 2 || asserted(line));
    }
    return true;
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    if (offset >= 0x300 && offset < 0x3F0) {
      uint32_t v = 0;
      for (unsigned i = 0; i < 4; ++i) {
        const unsigned line = (offset - 0x300) + i;
        if (line < kLines) v |= uint32_t{state_.priority_byte(ExceptionState::kFirstIrq + line)} << (8 * i);
      }
      return v;
    }
    const unsigned w = (offset & 0x7Fu) / 4;
    if (offset >= 0x280 || w >= 8) return std::nullopt;
    const unsigned bank = offset / 0x80;
    uint32_t v = 0;
    for (unsigned b = 0; b < 32; ++b) {
      const unsigned line = w * 32 + b;
      if (line >= kLines) break;
      const unsigned n = ExceptionState::kFirstIrq + line;
      const bool on = bank < 2 ? state_.enabled(n) : bank < 4 ? state_.pending(n) : state_.active(n);
      if (on) v |= 1u << b;
    }
    return v;
  }
  // A peripheral's interrupt line: pending from now on.
  void raise(unsigned irq) {
    if (irq < kLines) state_.set_pending(ExceptionState::kFirstIrq + irq, true);
  }
  // `high` tells whether a model's output on line `irq` is high now (several models may share
  // a line: it is high while any of them is).
  void level_source(unsigned irq, std::function<bool()> high) {
    if (irq < kLines) levels_[irq].push_back(std::move(high));
  }
  bool asserted(unsigned irq) const {
    if (irq >= kLines) return false;
    for (const auto& high : levels_[irq])
      if (high()) return true;
    return false;
  }

 private:
  ExceptionState& state_;
  std::array<std::vector<std::function<bool()>>, kLines> levels_;
};

// STIR: a write of n pends interrupt line n (privileged writes; USERSETMPEND is not modelled).
class NvicStir : public Peripheral {
 public:
  explicit NvicStir(ExceptionState& state) : Peripheral(0xE000EF00u, 0x10), state_(state) {}
  std::string name() const override { return "NVIC STIR"; }
  void reset() override {}
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    if (offset != 0) return false;
    if ((v & 0x1FFu) < Nvic::kLines) state_.set_pending(ExceptionState::kFirstIrq + (v & 0x1FFu), true);
    return true;
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    if (offset != 0) return std::nullopt;
    return 0u;  // write-only
  }

 private:
  ExceptionState& state_;
};

}  // namespace vkit
