// The parts of a board around the chip, as a test or a scenario reaches them by their ids
// (Harness::part, Harness::button, ...). Every call happens at the board's present virtual time,
// between runs, on the thread that runs the board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vkit/board_description.hpp"

namespace vkit {

class Ili9341;

class Part {
 public:
  virtual ~Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  const std::string& id() const { return spec_.id; }
  PartType type() const { return spec_.type; }
  const PartSpec& spec() const { return spec_; }
  // The chip pin on the part's connection `role` ("cs", "irq", "pin", "sck", ...), if it has one.
  std::optional<PinName> pin(std::string_view role) const;

 protected:
  explicit Part(PartSpec spec) : spec_(std::move(spec)) {}

 private:
  PartSpec spec_;
};

// A push button between a pin and ground (active low) or the supply (active high). Pressed, it
// drives the pin; released, the pin follows the board's resistor (pull) or the chip's own pull.
// With bounce, each change makes the contact chatter: bounce_edges edges over bounce_ms, evenly
// spaced, the first at once, the last one the new state.
class Button : public Part {
 public:
  virtual void set_pressed(bool pressed) = 0;
  void press() { set_pressed(true); }
  void release() { set_pressed(false); }
  virtual bool pressed() const = 0;  // as last set (the contact may still be bouncing)

 protected:
  using Part::Part;
};

// An XPT2046 resistive touch controller behind the panel's glass, on an SPI bus with its own
// chip select. A touch at a pixel of the panel (x 0..239, y 0..319) reads as raw values through
// the part's calibration; PENIRQ (irq) is low while touched.
class TouchScreen : public Part {
 public:
  // The pen goes down at (or moves to) pixel x, y.
  virtual void touch(int x, int y) = 0;
  // The pen is lifted.
  virtual void lift() = 0;
  virtual bool touched() const = 0;
  // The level PENIRQ drives now (true: high, not signalling).
  virtual bool penirq_high() const = 0;
  // What 12-bit conversions of the four touch channels give now (0 when nothing touches).
  struct Readings {
    uint16_t x = 0, y = 0, z1 = 0, z2 = 0;
  };
  virtual Readings readings() const = 0;

 protected:
  using Part::Part;
};

// An LED on a pin: lit while the pin drives its active level (an output; an input is dark).
class Led : public Part {
 public:
  virtual bool lit() const = 0;
  struct Change {
    uint64_t ns;  // virtual time
    bool lit;
  };
  // Every change since power-on, oldest first.
  virtual const std::vector<Change>& changes() const = 0;

 protected:
  using Part::Part;
};

// An ILI9341 panel module on an SPI bus.
class PanelPart : public Part {
 public:
  virtual const Ili9341& panel() const = 0;

 protected:
  using Part::Part;
};

}  // namespace vkit
