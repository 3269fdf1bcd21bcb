// The pins between the models: the timers' channels on their pins (AFIO's remaps applied), the
// EXTI lines on the pins EXTICR selects, and the GPIO ports telling both of the level changes
// they watch.
#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace {
constexpr Chip::PinRef P(char port, uint8_t pin) {
  return {static_cast<int8_t>(port - 'A'), pin};
}
constexpr Chip::PinRef kNone{};
}  // namespace

std::array<Chip::PinRef, 4> Chip::channel_pins(unsigned n, uint32_t mapr) {
  switch (n) {
    case 1:
      if (((mapr >> 6) & 3u) == 3) return {P('E', 9), P('E', 11), P('E', 13), P('E', 14)};
      return {P('A', 8), P('A', 9), P('A', 10), P('A', 11)};
    case 2: {
      const unsigned r = (mapr >> 8) & 3u;
      const bool low = r & 1u, high = r & 2u;
      return {low ? P('A', 15) : P('A', 0), low ? P('B', 3) : P('A', 1), high ? P('B', 10) : P('A', 2),
              high ? P('B', 11) : P('A', 3)};
    }
    case 3:
      switch ((mapr >> 10) & 3u) {
        case 2: return {P('B', 4), P('B', 5), P('B', 0), P('B', 1)};
        case 3: return {P('C', 6), P('C', 7), P('C', 8), P('C', 9)};
        default: return {P('A', 6), P('A', 7), P('B', 0), P('B', 1)};
      }
    case 4:
      if (mapr & (1u << 12)) return {P('D', 12), P('D', 13), P('D', 14), P('D', 15)};
      return {P('B', 6), P('B', 7), P('B', 8), P('B', 9)};
    case 5:  // channel 4 on LSI with TIM5CH4_IREMAP: no pin
      return {P('A', 0), P('A', 1), P('A', 2), (mapr & (1u << 16)) ? kNone : P('A', 3)};
    case 8: return {P('C', 6), P('C', 7), P('C', 8), P('C', 9)};
    default: return {kNone, kNone, kNone, kNone};  // TIM6/7 have no pins
  }
}

void Chip::wire_pins() {
  namespace mm = memory_map;
  auto apb1 = [this] { return std::max(1u, rcc.apb1_divider() / 2); };
  auto apb2 = [this] { return std::max(1u, rcc.apb2_divider() / 2); };
  struct Made {
    TimerKind kind;
    Timer::Lines lines;
    bool on_apb2;
  };
  // TIM1-TIM8 in order: their kinds and NVIC lines (update, compare).
  static constexpr Made made[8] = {
      {TimerKind::Advanced, {25, 27}, true}, {TimerKind::General, {28, 28}, false},
      {TimerKind::General, {29, 29}, false}, {TimerKind::General, {30, 30}, false},
      {TimerKind::General, {50, 50}, false}, {TimerKind::Basic, {54, 54}, false},
      {TimerKind::Basic, {55, 55}, false},   {TimerKind::Advanced, {44, 46}, true},
  };
  for (unsigned i = 0; i < 8; ++i) {
    const uint32_t base = i == 0 ? mm::kTim1 : i == 7 ? mm::kTim8 : mm::kTim2 + (i - 1) * 0x400u;
    auto cpt = made[i].on_apb2 ? std::function<uint32_t()>(apb2) : std::function<uint32_t()>(apb1);
    timers_[i] =
        std::make_unique<Timer>("TIM" + std::to_string(i + 1), base, made[i].kind, made[i].lines, clock, timed, cpt);
    Timer& t = *timers_[i];
    t.raise = [this](unsigned irq) { nvic.raise(irq); };
    nvic.level_source(made[i].lines.update, [&t, irq = made[i].lines.update] { return t.line_high(irq); });
    if (made[i].lines.compare != made[i].lines.update)
      nvic.level_source(made[i].lines.compare, [&t, irq = made[i].lines.compare] { return t.line_high(irq); });
    t.on_pins_change = [this] { update_pins(); };
    t.on_output = [this, i](unsigned ch, bool level, uint64_t at) {
      for (const auto& listener : on_timer_output) listener(i + 1, ch, level, at);
      const PinRef p = channel_pins(i + 1, afio.mapr())[ch];
      if (p.port < 0) return;
      gpio_[static_cast<size_t>(p.port)]->set_alternate(p.pin, level);
      if (on_pin_edge) on_pin_edge(static_cast<char>('A' + p.port), p.pin, level, at);
    };
  }
  exti.raise = [this](unsigned irq) { nvic.raise(irq); };
  for (unsigned irq : {6u, 7u, 8u, 9u, 10u, 23u, 40u, 1u, 41u, 42u})
    nvic.level_source(irq, [this, irq] { return exti.line_high(irq); });
  exti.on_listen_change = [this] { update_pins(); };
  afio.on_change = [this] {
    update_pins();
    update_tx_pins();
  };
  for (unsigned p = 0; p < gpio_.size(); ++p)
    gpio_[p]->on_levels = [this, p](uint16_t changed, uint16_t levels) { pins_changed(p, changed, levels); };
}

void Chip::update_pins() {
  const uint32_t mapr = afio.mapr();
  std::array<uint16_t, 7> alternate{}, watched{};
  for (unsigned i = 0; i < 8; ++i) {
    const Timer& t = *timers_[i];
    const unsigned driven = t.driven_channels(), inputs = t.watched_inputs();
    if (!driven && !inputs) continue;
    const auto pins = channel_pins(i + 1, mapr);
    for (unsigned ch = 0; ch < 4; ++ch) {
      const PinRef p = pins[ch];
      if (p.port < 0) continue;
      if ((driven >> ch) & 1u) {
        alternate[static_cast<size_t>(p.port)] |= static_cast<uint16_t>(1u << p.pin);
        gpio_[static_cast<size_t>(p.port)]->set_alternate(p.pin, t.output_level(ch));
      }
      if ((inputs >> ch) & 1u) watched[static_cast<size_t>(p.port)] |= static_cast<uint16_t>(1u << p.pin);
    }
  }
  const uint32_t lines = exti.listening();
  for (unsigned line = 0; line < 16; ++line) {
    const unsigned port = afio.exti_port(line);
    if ((lines >> line) & 1u && port < 7) watched[port] |= static_cast<uint16_t>(1u << line);
  }
  for (unsigned p = 0; p < 7; ++p) {
    GpioPort& g = *gpio_[p];
    for (unsigned pin = 0; pin < 16; ++pin)
      if ((alt_pins_[p] >> pin) & 1u && !((alternate[p] >> pin) & 1u)) g.clear_alternate(pin);
    alt_pins_[p] = alternate[p];
    g.watch(watched[p]);
  }
}

void Chip::pins_changed(unsigned port, uint16_t changed, uint16_t levels) {
  const uint32_t lines = exti.listening();
  for (unsigned line = 0; line < 16; ++line)
    if ((changed >> line) & 1u && (lines >> line) & 1u && afio.exti_port(line) == port)
      exti.edge(line, (levels >> line) & 1u);
  const uint32_t mapr = afio.mapr();
  for (unsigned i = 0; i < 8; ++i) {
    Timer& t = *timers_[i];
    const unsigned inputs = t.watched_inputs();
    if (!inputs) continue;
    const auto pins = channel_pins(i + 1, mapr);
    for (unsigned ti = 0; ti < 4; ++ti)
      if ((inputs >> ti) & 1u && pins[ti].port == static_cast<int8_t>(port) && (changed >> pins[ti].pin) & 1u)
        t.input_edge(ti, (levels >> pins[ti].pin) & 1u);
  }
}

}  // namespace vkit
