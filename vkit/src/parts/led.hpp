// An LED on a pin (vkit/parts.hpp), lit while the pin is an output at the LED's active level;
// each change is kept with its virtual time and told to the observers (the trace, the window).
#pragma once

#include <functional>
#include <vector>

#include "chip/chip.hpp"
#include "parts/panel_wiring.hpp"
#include "vkit/parts.hpp"

namespace vkit {

class PinLed final : public Led {
 public:
  PinLed(Chip& chip, PartSpec spec);

  bool lit() const override { return lit_; }
  const std::vector<Change>& changes() const override { return changes_; }
  // After a write of its port (or a timer's edge on its pin).
  void pins_changed();
  void power_on();

  std::vector<std::function<void(const PinLed&, bool lit, uint64_t ns)>> on_change;

 private:
  Chip& chip_;
  PinLine pin_;
  bool lit_ = false;
  std::vector<Change> changes_;
};

}  // namespace vkit
