// The panel module's wiring to GPIOB and SPI2:
//   PB9 LCD_LED backlight, PB10 LCD_RS (low = command), PB11 LCD_CS (active low),
//   PB12 LCD_RST (active low), PB13 SCK, PB14 MISO, PB15 MOSI.
// Only frames shifted by SPI2 with LCD_CS low and SCK/MOSI in alternate-function mode reach the
// panel; LCD_RS and LCD_CS are sampled when the frame's last bit is shifted. Panel lines on an
// input pin read high (the module's pull-ups), except the backlight, which stays off.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

class PanelWiring {
 public:
  // Panel pins on GPIOB, named as the firmware names the lines (LCD_LED, LCD_RS, ...).
  static constexpr unsigned kLcdLed = 9, kLcdRs = 10, kLcdCs = 11, kLcdRst = 12, kLcdScl = 13, kLcdSdo = 14,
                            kLcdSda = 15;

  PanelWiring(const GpioPort& port, Ili9341& panel, const VirtualClock& clock, BusTrace& trace)
      : port_(port), panel_(panel), clock_(clock), trace_(trace) {}

  void reset() { lines_ = {}; }
  // After every write of the port's configuration or output registers.
  void pins_changed();
  // SPI2 shifted a frame out (8 or 16 bits, MSB first on the wire) ending at `end_cycle`.
  // A 16-bit frame is two bytes, high byte first; its high byte's last bit went out half the
  // frame's `frame_cycles` before the end.
  void frame_shifted(uint16_t value, unsigned bits, uint64_t end_cycle, uint64_t frame_cycles = 0);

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
  const GpioPort& port_;
  Ili9341& panel_;
  const VirtualClock& clock_;
  BusTrace& trace_;
  PanelLines lines_;
};

}  // namespace vkit
