#include "parts/panel_module.hpp"

namespace vkit {

PanelModule::PanelModule(Chip& chip, TimingChecker& checker)
    : wiring(chip.gpio('B'), panel, chip.clock, trace), chip_(chip), checker_(checker) {
  chip_.gpio('B').on_change = [this] { wiring.pins_changed(); };
  chip_.spi2.on_frame = [this](uint16_t v, unsigned bits, uint64_t end) { frame_shifted(v, bits, end); };
  wiring.checker = &checker_;
  wiring.on_lines.push_back([this](const PanelLines& l, uint64_t cycle) {
    if (l.rst_high == checker_rst_high_) return;
    checker_rst_high_ = l.rst_high;
    checker_.reset_line(l.rst_high, chip_.clock.ns_at(cycle));
  });
}

void PanelModule::frame_shifted(uint16_t v, unsigned bits, uint64_t end) {
  wiring.frame_shifted(v, bits, end, chip_.spi2.frame_cycles());
  const PanelLines& l = wiring.lines();
  if (!l.cs_low || !l.wired) return;
  // The serial clock the panel sees, worked out again only when the frame length changes.
  const uint64_t frame = chip_.spi2.frame_cycles();
  if (frame != sck_frame_cycles_) {
    sck_frame_cycles_ = static_cast<uint32_t>(frame);
    sck_hz_ = frame ? uint64_t{chip_.rcc.hclk_hz()} * bits / frame : 0;
  }
  if (sck_hz_ > TimingChecker::kPanelWriteRatingHz)
    checker_.serial_clock(sck_hz_,
                          checker_.noted(TimingRule::SerialClockAboveWriteRating) ? 0 : chip_.clock.ns_at(end));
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
