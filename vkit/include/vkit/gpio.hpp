// A general-purpose I/O port (CRL, CRH, IDR, ODR, BSRR, BRR, LCKR): mode and level per pin.
// An input's level is what drives it from outside (a part of the board, the user through the
// harness) or, with nothing driving it, its pull-up or pull-down (a floating input reads 0). An
// open-drain output that is released reads what drives it too. An alternate-function output
// shows the level its peripheral drives (a timer's channel, a USART's TX line), or its latch
// when none does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vkit/peripheral.hpp"

namespace vkit {

enum class PinMode {
  Analog,
  InputFloating,
  InputPullUp,
  InputPullDown,
  OutputPushPull,
  OutputOpenDrain,
  AltPushPull,
  AltOpenDrain,
};
const char* to_string(PinMode mode);

struct PinState {
  PinMode mode;
  unsigned speed_mhz;  // 2, 10 or 50 for outputs, 0 for inputs
  bool level;          // the level on the pin as IDR reads it
  bool is_output() const { return mode >= PinMode::OutputPushPull; }
  bool is_general_output() const { return mode == PinMode::OutputPushPull || mode == PinMode::OutputOpenDrain; }
  bool is_alternate() const { return mode == PinMode::AltPushPull || mode == PinMode::AltOpenDrain; }
};

class GpioPort : public Peripheral {
 public:
  GpioPort(char letter, uint32_t base);

  std::string name() const override { return std::string("GPIO") + letter_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  // The pin's mode and level from CRL/CRH and ODR (inline: the panel wiring reads it on every
  // write of GPIOB).
  PinState pin(unsigned n) const {
    const uint32_t cfg = config(n);
    const uint32_t mode = cfg & 3u, cnf = cfg >> 2;
    const uint32_t bit = 1u << n;
    const bool latch = odr_ & bit;
    const bool driven = driven_ & bit, outside = outside_ & bit;
    if (mode == 0) {
      switch (cnf) {
        case 0: return {PinMode::Analog, 0, false};
        case 1: return {PinMode::InputFloating, 0, driven && outside};
        default:
          return latch ? PinState{PinMode::InputPullUp, 0, driven ? outside : true}
                       : PinState{PinMode::InputPullDown, 0, driven && outside};
      }
    }
    static constexpr unsigned speed[4] = {0, 10, 2, 50};
    static constexpr PinMode modes[4] = {PinMode::OutputPushPull, PinMode::OutputOpenDrain, PinMode::AltPushPull,
                                         PinMode::AltOpenDrain};
    bool level = latch;
    if ((cnf & 2u) && (alternate_ & bit)) level = (live_ & bit) ? live_level_[n]() : (alt_level_ & bit) != 0;
    if ((cnf & 1u) && level && driven) level = outside;  // open drain released: what drives it
    return {modes[cnf], speed[mode], level};
  }
  uint16_t odr() const { return odr_; }
  // CNF and MODE bits of pin n.
  uint32_t config(unsigned n) const { return ((n < 8 ? crl_ >> (4 * n) : crh_ >> (4 * (n - 8)))) & 0xFu; }
  // Called after every write of CRL, CRH, ODR, BSRR or BRR.
  std::function<void()> on_change;

  // Something outside the chip drives pin n to `level` (a key, another part's output), until
  // released; with nothing driving it an input follows its pull.
  void drive(unsigned n, bool level);
  void release(unsigned n);
  bool driven(unsigned n) const { return (driven_ >> n) & 1u; }
  // A peripheral drives the alternate-function output of pin n (a timer's channel), or stops.
  void set_alternate(unsigned n, bool level);
  // A peripheral whose output moves on its own between accesses (a USART's TX line, computed
  // from virtual time) drives pin n: `level` is asked whenever the pin is read. Watchers are not
  // told of its changes.
  void set_alternate_source(unsigned n, std::function<bool()> level);
  void clear_alternate(unsigned n);
  // The pins whose level someone watches (EXTI lines, timer inputs): a change of theirs calls
  // on_levels with the pins that changed and the new IDR. Watching nothing costs nothing.
  void watch(uint16_t pins);
  std::function<void(uint16_t changed, uint16_t levels)> on_levels;
  uint32_t idr() const;

 private:
  void levels_may_change();
  char letter_;
  uint32_t crl_ = 0, crh_ = 0;
  uint16_t odr_ = 0;
  uint32_t lckr_ = 0;
  uint16_t driven_ = 0, outside_ = 0;       // pins driven from outside, and their levels
  uint16_t alternate_ = 0, alt_level_ = 0;  // pins a peripheral drives, and their levels
  uint16_t live_ = 0;                       // of those, the pins whose level is asked for
  std::array<std::function<bool()>, 16> live_level_;
  uint16_t watched_ = 0, seen_ = 0;  // pins watched, and their levels last told
};

}  // namespace vkit
