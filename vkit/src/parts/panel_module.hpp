// A panel module on the board: the ILI9341 with its glass, its wiring to the chip's pins and an
// SPI block, the bytes it was sent, and the data-sheet rules its lines are watched for (the
// reset line, the serial clock against the controller's write rating).
#pragma once

#include <cstdint>

#include "chip/chip.hpp"
#include "parts/panel_wiring.hpp"
#include "vkit/board_description.hpp"
#include "vkit/bus_trace.hpp"
#include "vkit/options.hpp"
#include "vkit/panel.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

class PanelModule {
 public:
  // The module `spec` describes, its rules watched by `checker` (null: not watched). Without a
  // spec the module is on no pins and takes nothing (a board without a panel).
  PanelModule(Chip& chip, TimingChecker* checker, const PartSpec* spec);
  PanelModule(const PanelModule&) = delete;
  PanelModule& operator=(const PanelModule&) = delete;

  // Power-on, in two steps the chip's reset goes between: what the rules last saw, then the
  // module itself.
  void reset_checks();
  void power_on(const Options& options);
  // The core clock changed: the serial clock is worked out again at the next frame.
  void clock_changed() { sck_frame_cycles_ = 0; }
  // The block shifted a frame (its on_frame).
  void frame_shifted(uint16_t value, unsigned bits, uint64_t end);
  // The block shifted a run of frames (its on_frames): the same as each in turn.
  void frames_shifted(const Spi::Frame* frames, size_t count, unsigned bits);
  // The SPI block the module is on (null: none).
  Spi* spi() const { return spi_; }

  Ili9341 panel;
  BusTrace trace;
  PanelWiring wiring;

 private:
  Chip& chip_;
  Spi* spi_;
  TimingChecker* checker_;
  // The serial clock of a frame of `frame` cycles and `bits`, worked out again when they change.
  uint64_t serial_clock_hz(uint64_t frame, unsigned bits);
  bool checker_rst_high_ = true;   // the reset line as the checker last saw it
  uint32_t sck_frame_cycles_ = 0;  // frame length the serial clock below was worked out for
  uint64_t sck_hz_ = 0;
};

// The block of SPI n (1..3).
Spi& spi_block(Chip& chip, unsigned n);
// The chip's port and pin for a pin name (no port for none).
PinLine pin_line(Chip& chip, PinName pin);

}  // namespace vkit
