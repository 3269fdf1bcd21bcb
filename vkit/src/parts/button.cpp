#include "parts/button.hpp"

#include <cmath>

#include "parts/panel_module.hpp"

namespace vkit {

PushButton::PushButton(Chip& chip, PartSpec spec)
    : Button(std::move(spec)), chip_(chip), pin_(pin_line(chip, this->spec().pin)), bounce_(*this) {
  power_on();
}

void PushButton::power_on() {
  edges_ns_.clear();
  set_contact(pressed_);
}

void PushButton::set_contact(bool closed) {
  closed_ = closed;
  const PartSpec& s = spec();
  if (closed)
    pin_.port->drive(pin_.pin, !s.active_low);
  else if (s.pull != 0)
    pin_.port->drive(pin_.pin, s.pull > 0);
  else
    pin_.port->release(pin_.pin);
}

void PushButton::set_pressed(bool pressed) {
  if (pressed == pressed_ && edges_ns_.empty()) return;
  pressed_ = pressed;
  edges_ns_.clear();
  const PartSpec& s = spec();
  const uint64_t now = chip_.clock.now_ns();
  if (s.bounce_ms > 0 && s.bounce_edges > 1) {
    // Edge i of n at now + i * span / (n - 1): the contact alternates, ending at the new state.
    const double span_ns = s.bounce_ms * 1e6;
    for (unsigned i = s.bounce_edges - 1; i >= 1; --i)
      edges_ns_.push_back(now + static_cast<uint64_t>(std::llround(span_ns * i / (s.bounce_edges - 1))));
    chip_.timed.start(bounce_);
  }
  set_contact(pressed);
  chip_.timed.changed();
}

uint64_t PushButton::Bounce::next_event() const {
  if (button_.edges_ns_.empty()) return kNever;
  return button_.chip_.clock.cycle_at_ns(button_.edges_ns_.back());
}

void PushButton::Bounce::advance_to(uint64_t cycle) {
  auto& edges = button_.edges_ns_;
  while (!edges.empty() && button_.chip_.clock.cycle_at_ns(edges.back()) <= cycle) {
    edges.pop_back();
    // The last edge (none left) is the state the button was put in.
    button_.set_contact(edges.empty() ? button_.pressed_ : !button_.closed_);
  }
}

}  // namespace vkit
