#include "parts/panel_wires.hpp"

namespace vkit {

void PanelWires::frame(uint16_t value, unsigned bits, uint64_t start, uint64_t end, bool cpol, bool cpha) {
  if (bits == 0 || end <= start) return;
  // Bit i occupies [start + i*T, start + (i+1)*T). With CPHA = 1 the first (leading) edge of
  // each bit period drives the data and the second samples it; with CPHA = 0 the data is set
  // half a period before the leading edge, which samples it.
  const uint64_t span = end - start;
  auto at = [&](uint64_t num) { return clock_.ns_at(start + span * num / (2 * bits)); };
  // Outside the waveform's window a frame's edges are never written: before it, only the
  // levels it leaves matter (SCK idle, MOSI at the last bit); after it, nothing.
  if (at(2 * bits) < vcd_.from()) {
    vcd_.set(VcdWriter::Sck, cpol, at(2 * bits));
    vcd_.set(VcdWriter::Mosi, value & 1u, at(2 * bits));
    return;
  }
  if (at(0) >= vcd_.to()) return;
  for (unsigned i = 0; i < bits; ++i) {
    const bool bit = (value >> (bits - 1 - i)) & 1u;
    if (cpha) {
      vcd_.set(VcdWriter::Sck, !cpol, at(2 * i));
      vcd_.set(VcdWriter::Mosi, bit, at(2 * i));
      vcd_.set(VcdWriter::Sck, cpol, at(2 * i + 1));
    } else {
      vcd_.set(VcdWriter::Mosi, bit, at(2 * i));
      vcd_.set(VcdWriter::Sck, !cpol, at(2 * i + 1));
      vcd_.set(VcdWriter::Sck, cpol, at(2 * i + 2));
    }
  }
}

}  // namespace vkit
