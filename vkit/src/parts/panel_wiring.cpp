#include "parts/panel_wiring.hpp"

#include <algorithm>
#include <array>

namespace vkit {

void PanelWiring::pins_changed() {
  // A line on an input pin floats to the module's pull-up.
  auto high_or_pulled_up = [&](const PinLine& l) {
    if (!l.port) return true;
    const PinState p = l.port->pin(l.pin);
    return p.is_output() ? p.level : true;
  };
  PanelLines now;
  now.rs_high = high_or_pulled_up(pins_.rs);
  if (pins_.cs.port) {
    const PinState cs = pins_.cs.port->pin(pins_.cs.pin);
    now.cs_low = cs.is_output() && !cs.level;
  }
  now.rst_high = high_or_pulled_up(pins_.rst);
  if (pins_.led.port) {
    const PinState led = pins_.led.port->pin(pins_.led.pin);
    now.led_on = led.is_general_output() && led.level;
  } else {
    now.led_on = true;
  }
  now.wired = pins_.sck.port && pins_.mosi.port && pins_.sck.port->pin(pins_.sck.pin).is_alternate() &&
              pins_.mosi.port->pin(pins_.mosi.pin).is_alternate() &&
              (!pins_.afio || ((pins_.afio->mapr() & 1u) != 0) == pins_.remapped);
  if (now == lines_) return;
  if (now.rst_high != lines_.rst_high) panel_.set_reset_line(now.rst_high, clock_.now_ns());
  if (now.led_on != lines_.led_on) panel_.set_backlight(now.led_on);
  lines_ = now;
  for (auto& observer : on_lines) observer(lines_, clock_.now());
}

void PanelWiring::frame_shifted(uint16_t value, unsigned bits, uint64_t frame_end, uint64_t frame_cycles) {
  for (auto& observer : on_frame) observer(value, bits, frame_end);
  const bool is_data = lines_.rs_high;
  const bool selected = lines_.cs_low && lines_.wired;
  uint64_t end_cycle = bits == 16 ? frame_end - frame_cycles / 2 : frame_end;
  auto one = [&](uint8_t byte) {
    TraceEntry e{end_cycle, is_data, byte, selected};
    trace_.add(e);
    if (on_byte) on_byte(e);
    // Only commands need the time (the controller's busy periods).
    if (!selected) return;
    const uint64_t ns = is_data ? 0 : clock_.ns_at(end_cycle);
    panel_.byte(is_data, byte, end_cycle, ns);
    if (checker) checker->panel_byte(is_data, byte, ns);
  };
  if (bits == 16) {
    one(static_cast<uint8_t>(value >> 8));
    end_cycle = frame_end;
  }
  one(static_cast<uint8_t>(value));
}

void PanelWiring::frames_shifted(const Spi::Frame* frames, size_t count, unsigned bits, uint64_t frame_cycles) {
  // Commands need their times, and observers see each frame and byte: one frame at a time.
  if (!on_frame.empty() || on_byte || !lines_.rs_high) {
    for (size_t i = 0; i < count; ++i) frame_shifted(frames[i].wire, bits, frames[i].end, frame_cycles);
    return;
  }
  const bool selected = lines_.cs_low && lines_.wired;
  // Data bytes: traced one by one, then taken by the panel and the checker as a run.
  std::array<uint8_t, 512> bytes;
  while (count != 0) {
    const size_t frames_now = std::min(count, bytes.size() / 2);
    size_t n = 0;
    for (size_t i = 0; i < frames_now; ++i) {
      const Spi::Frame& f = frames[i];
      if (bits == 16) {
        bytes[n] = static_cast<uint8_t>(f.wire >> 8);
        trace_.add(TraceEntry{f.end - frame_cycles / 2, true, bytes[n++], selected});
      }
      bytes[n] = static_cast<uint8_t>(f.wire);
      trace_.add(TraceEntry{f.end, true, bytes[n++], selected});
    }
    if (selected) {
      panel_.data(bytes.data(), n);
      if (checker) checker->panel_data(bytes.data(), n);
    }
    frames += frames_now;
    count -= frames_now;
  }
}

}  // namespace vkit
