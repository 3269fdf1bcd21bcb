#include "parts/panel_module.hpp"

namespace vkit {

Spi& spi_block(Chip& chip, unsigned n) {
  return n == 1 ? chip.spi1 : n == 3 ? chip.spi3 : chip.spi2;
}

PinLine pin_line(Chip& chip, PinName pin) {
  if (!pin.valid()) return {};
  return {&chip.gpio(pin.port), pin.pin};
}

namespace {
PanelPins pins_of(Chip& chip, const PartSpec* spec) {
  if (!spec) return {};
  const SpiPins bus = spi_pins(spec->spi, spec->spi_remapped);
  PanelPins p;
  p.cs = pin_line(chip, spec->cs);
  p.rs = pin_line(chip, spec->dc);
  p.rst = pin_line(chip, spec->rst);
  p.led = pin_line(chip, spec->led);
  p.sck = pin_line(chip, bus.sck);
  p.mosi = pin_line(chip, bus.mosi);
  if (spec->spi == 1) {
    p.afio = &chip.afio;
    p.remapped = spec->spi_remapped;
  }
  return p;
}
}  // namespace

PanelModule::PanelModule(Chip& chip, TimingChecker* checker, const PartSpec* spec)
    : wiring(pins_of(chip, spec), panel, chip.clock, trace),
      chip_(chip),
      spi_(spec ? &spi_block(chip, spec->spi) : nullptr),
      checker_(checker) {
  if (!checker_) return;
  wiring.checker = checker_;
  wiring.on_lines.push_back([this](const PanelLines& l, uint64_t cycle) {
    if (l.rst_high == checker_rst_high_) return;
    checker_rst_high_ = l.rst_high;
    checker_->reset_line(l.rst_high, chip_.clock.ns_at(cycle));
  });
}

uint64_t PanelModule::serial_clock_hz(uint64_t frame, unsigned bits) {
  if (frame != sck_frame_cycles_) {
    sck_frame_cycles_ = static_cast<uint32_t>(frame);
    sck_hz_ = frame ? uint64_t{chip_.rcc.hclk_hz()} * bits / frame : 0;
  }
  return sck_hz_;
}

void PanelModule::frame_shifted(uint16_t v, unsigned bits, uint64_t end) {
  const uint64_t frame = spi_->frame_cycles();
  wiring.frame_shifted(v, bits, end, frame);
  const PanelLines& l = wiring.lines();
  if (!l.cs_low || !l.wired || !checker_) return;
  // The serial clock the panel sees, worked out again only when the frame length changes.
  const uint64_t hz = serial_clock_hz(frame, bits);
  if (hz > TimingChecker::kPanelWriteRatingHz)
    checker_->serial_clock(hz, checker_->noted(TimingRule::SerialClockAboveWriteRating) ? 0 : chip_.clock.ns_at(end));
}

void PanelModule::frames_shifted(const Spi::Frame* frames, size_t count, unsigned bits) {
  const uint64_t frame = spi_->frame_cycles();
  const PanelLines& l = wiring.lines();
  const bool checked = l.cs_low && l.wired && checker_;
  if (!checked || serial_clock_hz(frame, bits) <= TimingChecker::kPanelWriteRatingHz) {
    wiring.frames_shifted(frames, count, bits, frame);
    return;
  }
  // Each frame's bytes, then its serial clock, as frame_shifted() takes them; data bytes leave
  // the checker's notes alone, so theirs can go first.
  auto clock_of = [&](size_t i) {
    checker_->serial_clock(
        sck_hz_, checker_->noted(TimingRule::SerialClockAboveWriteRating) ? 0 : chip_.clock.ns_at(frames[i].end));
  };
  if (l.rs_high) {
    wiring.frames_shifted(frames, count, bits, frame);
    for (size_t i = 0; i < count; ++i) clock_of(i);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    wiring.frames_shifted(frames + i, 1, bits, frame);
    clock_of(i);
  }
}

void PanelModule::reset_checks() {
  checker_rst_high_ = true;
  sck_frame_cycles_ = 0;
}

void PanelModule::power_on(const Options& options) {
  panel.power_on();
  panel.record_commands = options.record_commands;
  trace.reset();
  trace.enabled = options.record_trace;
  wiring.reset();
}

}  // namespace vkit
