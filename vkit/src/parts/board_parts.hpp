// The parts a board description lists, made and wired to the chip: the panel modules (the first
// one is the board's panel: screens, trace, window, timing rules), touch controllers, buttons and
// LEDs. A port's writes reach the parts with a line on it; an SPI block's frames reach the
// modules on it, and its received frames come from the touch controllers selected on it (while
// none is, the block reads its idle MISO as before).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "chip/chip.hpp"
#include "parts/button.hpp"
#include "parts/led.hpp"
#include "parts/panel_module.hpp"
#include "parts/xpt2046.hpp"
#include "vkit/board_description.hpp"
#include "vkit/options.hpp"
#include "vkit/parts.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

class BoardParts {
 public:
  BoardParts(Chip& chip, TimingChecker& checker, BoardDescription description);
  BoardParts(const BoardParts&) = delete;
  BoardParts& operator=(const BoardParts&) = delete;

  // The board's panel (an unconnected one on a board without any).
  PanelModule& primary() { return *modules_.front(); }
  const PanelModule& primary() const { return *modules_.front(); }
  const std::vector<std::unique_ptr<PanelModule>>& modules() const { return modules_; }

  // Power-on in the board's two steps (panels.hpp), and the pins floating after a system reset.
  void reset_checks();
  void power_on(const Options& options);
  void system_reset();
  void clock_changed();

  const BoardDescription& description() const { return description_; }
  Part* find(std::string_view id) const;
  const std::vector<std::unique_ptr<Part>>& all() const { return parts_; }
  std::vector<PinLed*> leds() const;

 private:
  void wire_ports();
  void wire_buses();
  void bus_selection_changed(unsigned spi);

  Chip& chip_;
  BoardDescription description_;
  std::vector<std::unique_ptr<PanelModule>> modules_;
  std::vector<const PartSpec*> module_specs_;  // of the modules the description lists
  std::vector<std::unique_ptr<Part>> parts_;
  std::vector<Xpt2046*> touches_;
  std::vector<PushButton*> buttons_;
  std::vector<PinLed*> leds_;
  std::vector<PanelModule*> panels_on_[4];  // by SPI block
  std::vector<Xpt2046*> touches_on_[4];
  std::vector<Xpt2046*> selected_[4];
};

}  // namespace vkit
