// What is on the board around the chip, as a board file describes it (YAML):
//
//   crystal-mhz: 8
//   parts:
//     - { id: lcd,   type: ili9341, spi: SPI1, cs: PA4, dc: PA3, rst: PA2, led: PA0 }
//     - { id: touch, type: xpt2046, spi: SPI2, cs: PB12, irq: PA8 }
//     - { id: s1,    type: button,  pin: PC13, active: low }
//     - { id: led1,  type: led,     pin: PB0 }
//
// read_board_file() checks everything before a run: a key a part does not take, an unknown part
// type, a missing required key, a pin used twice, a bus part given pins its SPI block cannot use.
// Each refusal is a LoadError naming the file and the line ("board.yaml:4: ...").
// The kit's own board (boards/kit.yaml, built into the program) is kit_board().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkit {

// A chip pin: port 'A'..'G', pin 0..15 ("PA4").
struct PinName {
  char port = 0;  // 0: none
  uint8_t pin = 0;
  bool valid() const { return port != 0; }
  std::string text() const;
  bool operator==(const PinName&) const = default;
};
// "PA4", "pc13" (any case); false for anything else.
bool parse_pin(std::string_view text, PinName& out);

enum class PartType { Ili9341, Xpt2046, Button, Led };
const char* to_string(PartType type);

// SCK, MISO and MOSI of SPI n (1..3), as the chip routes them (`remapped`: SPI1's AFIO remap).
struct SpiPins {
  PinName sck, miso, mosi;
};
SpiPins spi_pins(unsigned spi, bool remapped);

// How a pixel of the panel maps to the touch controller's raw 12-bit readings, and the
// resistances its pressure readings follow. Column 0 reads x_min and column 239 x_max (the
// same for rows 0..319 and y); swap_xy: the X channel measures rows. A minimum above the
// maximum mirrors the axis.
struct TouchCalibration {
  int x_min = 200, x_max = 3900;
  int y_min = 200, y_max = 3900;
  bool swap_xy = false;
  double x_plate_ohms = 400, y_plate_ohms = 400;
  double touch_ohms = 500;  // the pen's contact resistance
};

struct PartSpec {
  std::string id;
  PartType type = PartType::Led;
  int line = 0;  // where the part starts in its file

  // ili9341 and xpt2046: the SPI block (1..3), its pins and the part's own lines.
  unsigned spi = 0;
  bool spi_remapped = false;
  bool spi_pins_given = false;  // sck, miso or mosi named (else those of the bus's other parts)
  PinName cs, dc, rst, led;     // rst and led: not connected when invalid
  PinName irq;                  // xpt2046: PENIRQ, optional
  TouchCalibration calibration;

  // button and led
  PinName pin;
  bool active_low = false;  // button: low (the default) or high; led: high (the default) or low
  int pull = 0;             // button: the board's resistor on the pin, 1 up, -1 down, 0 none
  double bounce_ms = 0;     // button: the contact bounces for this long after each change
  unsigned bounce_edges = 5;
  std::string label;  // as the window shows it (the id upper-cased by default)
  std::string key;    // button: the window's keyboard shortcut ("1", "F1", ...)

  // The part's connections by name ("cs", "pin", "sck" ...), for a scenario's pin checks.
  std::vector<std::pair<std::string, PinName>> connections() const;
};

struct BoardDescription {
  std::string file;         // where it was read from ("" for a text)
  uint32_t crystal_hz = 0;  // 0: not given
  std::vector<PartSpec> parts;

  const PartSpec* find(std::string_view id) const;
  const PartSpec* first(PartType type) const;
  // "lcd, touch, s1" for messages.
  std::string ids() const;
};

// Throws LoadError ("FILE:LINE: what is wrong; what to do") for a file that cannot be read or a
// description the kit refuses.
BoardDescription read_board_file(const std::string& path);
BoardDescription parse_board(const std::string& text, const std::string& name);

// The kit's own board: the panel on SPI2 and PB9-PB12, its touch controller, keys S1 and S2 and
// LED D1 (boards/kit.yaml).
const BoardDescription& kit_board();
// The text of boards/kit.yaml as built in.
std::string_view kit_board_text();

}  // namespace vkit
