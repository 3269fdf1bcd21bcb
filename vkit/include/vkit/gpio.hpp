// A general-purpose I/O port (CRL, CRH, IDR, ODR, BSRR, BRR, LCKR): mode and level per pin.
#pragma once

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
  bool level;          // the level on the pin: the output latch for outputs, pull or IDR for inputs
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
    const bool latch = (odr_ >> n) & 1u;
    if (mode == 0) {
      switch (cnf) {
        case 0: return {PinMode::Analog, 0, false};
        case 1: return {PinMode::InputFloating, 0, false};
        default: return latch ? PinState{PinMode::InputPullUp, 0, true} : PinState{PinMode::InputPullDown, 0, false};
      }
    }
    static constexpr unsigned speed[4] = {0, 10, 2, 50};
    static constexpr PinMode modes[4] = {PinMode::OutputPushPull, PinMode::OutputOpenDrain, PinMode::AltPushPull,
                                         PinMode::AltOpenDrain};
    return {modes[cnf], speed[mode], latch};
  }
  uint16_t odr() const { return odr_; }
  // CNF and MODE bits of pin n.
  uint32_t config(unsigned n) const { return ((n < 8 ? crl_ >> (4 * n) : crh_ >> (4 * (n - 8)))) & 0xFu; }
  // Called after every write of CRL, CRH, ODR, BSRR or BRR.
  std::function<void()> on_change;

 private:
  uint32_t idr() const;
  char letter_;
  uint32_t crl_ = 0, crh_ = 0;
  uint16_t odr_ = 0;
  uint32_t lckr_ = 0;
};

}  // namespace vkit
