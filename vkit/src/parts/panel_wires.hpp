// Turns what the board does into edges on the panel's wires for the waveform: an SPI frame
// becomes its SCK and MOSI edges at the times the SPI model shifted it, a control line its one
// change. MISO stays high: the panel never drives it and the pull-up holds it.
#pragma once

#include <cstdint>

#include "run/clock.hpp"
#include "record/vcd_writer.hpp"

namespace vkit {

class PanelWires {
 public:
  PanelWires(VcdWriter& vcd, const VirtualClock& clock) : vcd_(vcd), clock_(clock) {}

  // A frame that the SPI model shifted from start_cycle to end_cycle, its bits in wire order
  // (first bit on the wire in the top bit), clock polarity and phase from CR1.
  void frame(uint16_t value, unsigned bits, uint64_t start_cycle, uint64_t end_cycle, bool cpol, bool cpha);
  void line(VcdWriter::Wire wire, bool level, uint64_t cycle) { vcd_.set(wire, level, clock_.ns_at(cycle)); }

 private:
  VcdWriter& vcd_;
  const VirtualClock& clock_;
};

}  // namespace vkit
