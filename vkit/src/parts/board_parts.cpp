#include "parts/board_parts.hpp"

#include <array>
#include <functional>

namespace vkit {

namespace {
// A panel module as a part of the board, found by its id.
class ModulePart final : public PanelPart {
 public:
  ModulePart(PartSpec spec, PanelModule& module) : PanelPart(std::move(spec)), module_(module) {}
  const Ili9341& panel() const override { return module_.panel; }

 private:
  PanelModule& module_;
};

size_t port_index(PinName p) {
  return static_cast<size_t>(p.port - 'A');
}
}  // namespace

BoardParts::BoardParts(Chip& chip, TimingChecker& checker, BoardDescription description)
    : chip_(chip), description_(std::move(description)) {
  for (const PartSpec& s : description_.parts) {
    switch (s.type) {
      case PartType::Ili9341: {
        // The first module is the board's panel, its rules watched; the others are not.
        auto& m =
            modules_.emplace_back(std::make_unique<PanelModule>(chip_, modules_.empty() ? &checker : nullptr, &s));
        panels_on_[s.spi].push_back(m.get());
        module_specs_.push_back(&s);
        parts_.push_back(std::make_unique<ModulePart>(s, *m));
        break;
      }
      case PartType::Xpt2046: {
        auto t = std::make_unique<Xpt2046>(chip_, s);
        touches_.push_back(t.get());
        touches_on_[s.spi].push_back(t.get());
        parts_.push_back(std::move(t));
        break;
      }
      case PartType::Button: {
        auto b = std::make_unique<PushButton>(chip_, s);
        buttons_.push_back(b.get());
        parts_.push_back(std::move(b));
        break;
      }
      case PartType::Led: {
        auto l = std::make_unique<PinLed>(chip_, s);
        leds_.push_back(l.get());
        parts_.push_back(std::move(l));
        break;
      }
    }
  }
  if (modules_.empty()) modules_.push_back(std::make_unique<PanelModule>(chip_, &checker, nullptr));
  wire_ports();
  wire_buses();
}

void BoardParts::wire_ports() {
  std::array<std::vector<std::function<void()>>, 7> listeners;
  for (size_t i = 0; i < module_specs_.size(); ++i) {
    const PartSpec* s = module_specs_[i];
    PanelModule* m = modules_[i].get();
    std::array<bool, 7> on{};
    for (const auto& [role, pin] : s->connections())
      if (role != "miso") on[port_index(pin)] = true;
    PanelWiring* w = &m->wiring;
    for (size_t p = 0; p < 7; ++p)
      if (on[p]) listeners[p].push_back([w] { w->pins_changed(); });
  }
  for (Xpt2046* t : touches_) {
    const unsigned spi = t->spec().spi;
    listeners[port_index(t->spec().cs)].push_back([this, t, spi] {
      const bool was = t->selected();
      if (t->cs_changed() != was) bus_selection_changed(spi);
    });
  }
  for (PinLed* l : leds_) listeners[port_index(l->spec().pin)].push_back([l] { l->pins_changed(); });
  for (size_t p = 0; p < 7; ++p) {
    auto& list = listeners[p];
    GpioPort& port = chip_.gpio(static_cast<char>('A' + p));
    if (list.empty()) {
      port.on_change = nullptr;
    } else if (list.size() == 1) {
      port.on_change = std::move(list.front());
    } else {
      port.on_change = [list = std::move(list)] {
        for (const auto& f : list) f();
      };
    }
  }
  if (leds_.empty()) return;
  // An LED on a timer's channel follows its edges (PWM dimming).
  chip_.on_pin_edge = [this](char port, unsigned pin, bool, uint64_t) {
    for (PinLed* l : leds_)
      if (l->spec().pin == PinName{port, static_cast<uint8_t>(pin)}) l->pins_changed();
  };
}

void BoardParts::wire_buses() {
  for (unsigned n = 1; n <= 3; ++n) {
    Spi& spi = spi_block(chip_, n);
    auto& panels = panels_on_[n];
    if (panels.size() == 1) {
      PanelModule* m = panels.front();
      spi.on_frame = [m](uint16_t v, unsigned bits, uint64_t end) { m->frame_shifted(v, bits, end); };
      spi.on_frames = [m](const Spi::Frame* f, size_t n, unsigned bits) { m->frames_shifted(f, n, bits); };
    } else if (!panels.empty()) {
      spi.on_frame = [&panels](uint16_t v, unsigned bits, uint64_t end) {
        for (PanelModule* m : panels) m->frame_shifted(v, bits, end);
      };
    }
  }
}

void BoardParts::bus_selection_changed(unsigned n) {
  auto& selected = selected_[n];
  selected.clear();
  for (Xpt2046* t : touches_on_[n])
    if (t->selected()) selected.push_back(t);
  Spi& spi = spi_block(chip_, n);
  if (selected.empty()) {
    spi.exchange = nullptr;  // MISO idles high on the module's pull-up, as without a device
    return;
  }
  // Devices driving MISO at once: a low wins (as the wire would read it).
  spi.exchange = [&selected, &spi](uint16_t sent, unsigned bits) {
    uint16_t v = spi.miso_value;
    for (Xpt2046* t : selected) v &= t->exchange(sent, bits);
    return v;
  };
}

void BoardParts::reset_checks() {
  for (auto& m : modules_) m->reset_checks();
}

void BoardParts::power_on(const Options& options) {
  for (auto& m : modules_) {
    m->power_on(options);
    m->wiring.pins_changed();  // a module with its backlight or reset unconnected
  }
  for (Xpt2046* t : touches_) t->power_on();
  for (unsigned n = 1; n <= 3; ++n)
    if (!touches_on_[n].empty()) bus_selection_changed(n);
  for (PushButton* b : buttons_) b->power_on();
  for (PinLed* l : leds_) l->power_on();
}

void BoardParts::system_reset() {
  for (auto& m : modules_) m->wiring.pins_changed();  // the pins float again
  for (Xpt2046* t : touches_) t->cs_changed();
  for (unsigned n = 1; n <= 3; ++n)
    if (!touches_on_[n].empty()) bus_selection_changed(n);
  for (PushButton* b : buttons_) b->power_on();  // the chip's timed models were reset: bounces settle
  for (PinLed* l : leds_) l->pins_changed();
}

void BoardParts::clock_changed() {
  for (auto& m : modules_) m->clock_changed();
}

Part* BoardParts::find(std::string_view id) const {
  for (const auto& p : parts_)
    if (p->id() == id) return p.get();
  return nullptr;
}

std::vector<PinLed*> BoardParts::leds() const {
  return leds_;
}

}  // namespace vkit
