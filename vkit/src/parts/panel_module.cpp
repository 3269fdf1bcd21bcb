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

void PanelModule::frame_shifted(uint16_t v, unsigned bits, uint64_t end) {
  const uint64_t frame = spi_->frame_cycles();
  wiring.frame_shifted(v, bits, end, frame);
  const PanelLines& l = wiring.lines();
  if (!l.cs_low || !l.wired || !checker_) return;
  // The serial clock the panel sees, worked out again only when the frame length changes.
  if (frame != sck_frame_cycles_) {
    sck_frame_cycles_ = static_cast<uint32_t>(frame);
    sck_hz_ = frame ? uint64_t{chip_.rcc.hclk_hz()} * bits / frame : 0;
  }
  if (sck_hz_ > TimingChecker::kPanelWriteRatingHz)
    checker_->serial_clock(sck_hz_,
                           checker_->noted(TimingRule::SerialClockAboveWriteRating) ? 0 : chip_.clock.ns_at(end));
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
