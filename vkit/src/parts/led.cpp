#include "parts/led.hpp"

#include "parts/panel_module.hpp"

namespace vkit {

PinLed::PinLed(Chip& chip, PartSpec spec) : Led(std::move(spec)), chip_(chip), pin_(pin_line(chip, this->spec().pin)) {}

void PinLed::power_on() {
  lit_ = false;
  changes_.clear();
  pins_changed();
}

void PinLed::pins_changed() {
  const PinState p = pin_.port->pin(pin_.pin);
  const bool now = p.is_output() && p.level != spec().active_low;
  if (now == lit_) return;
  lit_ = now;
  const uint64_t ns = chip_.clock.now_ns();
  changes_.push_back({ns, now});
  for (auto& observer : on_change) observer(*this, now, ns);
}

}  // namespace vkit
