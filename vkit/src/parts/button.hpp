// A push button on a pin (vkit/parts.hpp): pressed, it drives the pin to its active level;
// released, the pin follows the board's resistor, or with none the chip's own pull. A bouncing
// contact is a model that keeps time: its edges come at their virtual times, EXTI sees each.
#pragma once

#include <cstdint>
#include <vector>

#include "chip/chip.hpp"
#include "parts/panel_wiring.hpp"
#include "vkit/parts.hpp"

namespace vkit {

class PushButton final : public Button {
 public:
  PushButton(Chip& chip, PartSpec spec);

  void set_pressed(bool pressed) override;
  bool pressed() const override { return pressed_; }
  // The contact as it is now (closed or open), bounces included.
  bool closed() const { return closed_; }
  // Power-on: the contact settles where the button is.
  void power_on();

 private:
  class Bounce final : public Peripheral {
   public:
    explicit Bounce(PushButton& b) : Peripheral(0, 0), button_(b) {}
    std::string name() const override { return button_.id(); }
    void reset() override {}
    std::optional<uint32_t> read(uint32_t) override { return std::nullopt; }
    bool write(uint32_t, uint32_t) override { return false; }
    std::optional<uint32_t> peek(uint32_t) const override { return std::nullopt; }
    uint64_t next_event() const override;
    void advance_to(uint64_t cycle) override;

   private:
    PushButton& button_;
  };
  void set_contact(bool closed);

  Chip& chip_;
  PinLine pin_;
  bool pressed_ = false, closed_ = false;
  Bounce bounce_;
  std::vector<uint64_t> edges_ns_;  // the bounce's edges still to come, latest first
};

}  // namespace vkit
