// The waveform of a run: hooks a VcdWriter to the board's panel wiring, so every SPI frame
// becomes its SCK and MOSI edges (at the times the SPI model shifted it) and every change of
// RS, CS, RST and the backlight its edge. SCK and MOSI show frames only while the pins are
// in their alternate function, as on the board. The timers' channel outputs are wires of their
// own, changing at the core cycles the timer model gives, and so are the USARTs' TX lines, a
// frame's bits from its start bit to its stop bit.
#pragma once

#include <cstdint>
#include <string>

#include "parts/panel_wires.hpp"
#include "parts/panel_wiring.hpp"
#include "record/vcd_writer.hpp"

namespace vkit {

class Board;

class VcdRecorder {
 public:
  // Throws OutputError when the file cannot be created.
  VcdRecorder(Board& board, const std::string& path, uint64_t from_ns, uint64_t to_ns);
  void attach();
  // Writes the rest and puts the file in place (throws OutputError on a write failure).
  void finish();

 private:
  void lines(const PanelLines& now, uint64_t cycle);
  void frame(uint16_t value, unsigned bits, uint64_t end_cycle);
  void serial_frame(unsigned n, uint64_t begin_cycle);

  Board& board_;
  VcdWriter vcd_;
  PanelWires wires_;
  PanelLines last_;
};

}  // namespace vkit
