// The XPT2046 resistive touch controller, as its data sheet describes the serial interface:
//
// - With CS low, the first 1 on DIN is the start bit of an 8-bit control byte: S (7), A2-A0
//   (6:4: 001 Y, 011 Z1, 100 Z2, 101 X), MODE (3: 0 12-bit, 1 8-bit), SER/DFR (2), PD1-PD0
//   (1:0). The clock after the control byte's last bit is the busy clock (DOUT 0); the result
//   follows MSB first, 12 (or 8) bits, then zeros. A new control byte may come while the result
//   is still being shifted out (the data sheet's 16- and 15-clock conversions): its start bit is
//   looked for from the 8th clock after the last control byte on (the 15-clock conversion's, the
//   fastest there is), so ones on DIN while the busy clock and the result's first bits go out
//   are ignored. CS high ends everything.
// - The touch channels are ratiometric (VREF tied to the supply, as on the usual modules), in the
//   single-ended mode too; the temperature, battery and auxiliary inputs read 0.
// - X and Y follow the part's calibration from the pixel touched; Z1 and Z2 follow the plates'
//   and the pen's resistances, so that the data sheet's R_touch = R_x-plate * X/4096 *
//   (Z2/Z1 - 1) gives the pen's resistance back. Untouched: X, Y and Z1 read 0, Z2 4095.
// - PENIRQ (active low, on the module's pull-up) is low while the panel is touched and PD0 is 0,
//   and held high during a conversion: from the control byte's last bit until the result's last
//   bit has left. PD1-PD0 choose the state the converter enters when a conversion is finished:
//   they take effect with the result's last bit, and a conversion that CS cuts short leaves the
//   mode as it was (power-on: PD = 00).
#pragma once

#include <cstdint>

#include "chip/chip.hpp"
#include "parts/panel_wiring.hpp"
#include "vkit/parts.hpp"

namespace vkit {

class Xpt2046 final : public TouchScreen {
 public:
  Xpt2046(Chip& chip, PartSpec spec);

  void touch(int x, int y) override;
  void lift() override;
  bool touched() const override { return touched_; }
  bool penirq_high() const override { return irq_high_; }
  Readings readings() const override;

  // The bus shifted a frame while the controller was selected: what it sends back.
  uint16_t exchange(uint16_t sent, unsigned bits);
  // The chip select may have moved (a write to its port); true while selected.
  bool selected() const { return selected_; }
  bool cs_changed();
  void power_on();

 private:
  uint16_t conversion(uint8_t control) const;
  void update_irq();

  Chip& chip_;
  PinLine cs_, irq_;
  bool selected_ = false;
  unsigned in_bits_ = 0;  // bits of the control byte received so far (0: waiting for a start bit)
  uint8_t in_byte_ = 0;
  uint32_t out_ = 0;       // the result still to be shifted, its last bits ...
  unsigned out_left_ = 0;  // ... this many (the busy clock among them)
  uint8_t control_ = 0;    // the last control byte
  uint8_t pd_ = 0;         // the power-down bits of the last conversion finished (power-on: 00)
  unsigned quiet_ = 0;     // clocks still to come before a start bit is looked for
  bool touched_ = false;
  int x_ = 0, y_ = 0;
  bool irq_high_ = true;
};

}  // namespace vkit
