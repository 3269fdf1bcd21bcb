// The panel module's wiring to the chip's pins and an SPI block. On the kit (boards/kit.yaml):
//   PB9 LCD_LED backlight, PB10 LCD_RS (low = command), PB11 LCD_CS (active low),
//   PB12 LCD_RST (active low), PB13 SCK, PB14 MISO, PB15 MOSI (SPI2).
// Only frames shifted by the block with LCD_CS low and SCK/MOSI in alternate-function mode (and,
// for SPI1, AFIO's remap choosing those pins) reach the panel; LCD_RS and LCD_CS are sampled when
// the frame's last bit is shifted. Panel lines on an input pin read high (the module's
// pull-ups), except the backlight, which stays off. A module whose reset line is not connected
// is never held in reset; one whose backlight is not connected is always lit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chip/io/afio.hpp"
#include "chip/io/spi.hpp"
#include "vkit/bus_trace.hpp"
#include "run/clock.hpp"
#include "vkit/gpio.hpp"
#include "vkit/panel.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

// The module's lines as the panel sees them.
struct PanelLines {
  bool rs_high = true;   // LCD_RS: data (high) or command (low)
  bool cs_low = false;   // LCD_CS: the panel is selected
  bool rst_high = true;  // LCD_RST released
  bool led_on = false;   // the backlight
  bool wired = false;    // SCK and MOSI are driven by SPI2 (alternate function)
  bool operator==(const PanelLines&) const = default;
};

// One line of the module on a chip pin (no port: not connected).
struct PinLine {
  GpioPort* port = nullptr;
  unsigned pin = 0;
};

struct PanelPins {
  PinLine cs, rs, rst, led, sck, mosi;
  // SPI1's pins depend on AFIO's remap: the frames reach the module only while SPI1_REMAP
  // (when `afio` is set) reads `remapped`.
  const Afio* afio = nullptr;
  bool remapped = false;
};

class PanelWiring {
 public:
  // The kit's panel pins on GPIOB, named as the firmware names the lines (LCD_LED, LCD_RS, ...).
  static constexpr unsigned kLcdLed = 9, kLcdRs = 10, kLcdCs = 11, kLcdRst = 12, kLcdScl = 13, kLcdSdo = 14,
                            kLcdSda = 15;

  PanelWiring(PanelPins pins, Ili9341& panel, const VirtualClock& clock, BusTrace& trace)
      : pins_(pins), panel_(panel), clock_(clock), trace_(trace) {}

  void reset() { lines_ = {}; }
  // After every write of the configuration or output registers of a port the module is on.
  void pins_changed();
  // SPI2 shifted a frame out (8 or 16 bits, MSB first on the wire) ending at `end_cycle`.
  // A 16-bit frame is two bytes, high byte first; its high byte's last bit went out half the
  // frame's `frame_cycles` before the end.
  void frame_shifted(uint16_t value, unsigned bits, uint64_t end_cycle, uint64_t frame_cycles = 0);
  // A run of frames, the lines unchanged between them: the same as each in turn.
  void frames_shifted(const Spi::Frame* frames, size_t count, unsigned bits, uint64_t frame_cycles);

  const PanelLines& lines() const { return lines_; }

  // Observers: every byte as it is shifted (taken by the panel or not), and every change of the
  // lines with the core cycle it happened on.
  std::function<void(const TraceEntry&)> on_byte;
  std::vector<std::function<void(const PanelLines&, uint64_t cycle)>> on_lines;
  // Every frame SPI2 shifted, as frame_shifted() got it (the waveform draws its edges).
  std::vector<std::function<void(uint16_t value, unsigned bits, uint64_t end_cycle)>> on_frame;
  // Watches the data-sheet rules on the bytes the panel takes, when set.
  TimingChecker* checker = nullptr;

 private:
  PanelPins pins_;
  Ili9341& panel_;
  const VirtualClock& clock_;
  BusTrace& trace_;
  PanelLines lines_;
};

}  // namespace vkit
