#include "record/vcd_recorder.hpp"

#include "board/board.hpp"

namespace vkit {

VcdRecorder::VcdRecorder(Board& board, const std::string& path, uint64_t from_ns, uint64_t to_ns)
    : board_(board), vcd_(path, from_ns, to_ns), wires_(vcd_, board.clock()), last_(board.wiring().lines()) {}

void VcdRecorder::attach() {
  board_.wiring().on_lines.push_back([this](const PanelLines& l, uint64_t cycle) { lines(l, cycle); });
  board_.wiring().on_frame.push_back([this](uint16_t v, unsigned bits, uint64_t end) { frame(v, bits, end); });
  board_.chip().on_timer_output.push_back([this](unsigned n, unsigned ch, bool level, uint64_t at) {
    vcd_.set(VcdWriter::timer_wire(n, ch), level, board_.clock().ns_at(at));
  });
  board_.chip().on_usart_frame.push_back([this](unsigned n, uint64_t begin) { serial_frame(n, begin); });
}

void VcdRecorder::serial_frame(unsigned n, uint64_t begin) {
  // Every bit of the frame is known as it starts: its edges are told ahead.
  const Usart& u = board_.chip().usart(n);
  const uint64_t bit = u.bit_cycles();
  const VirtualClock& clock = board_.clock();
  const uint64_t told = clock.ns_at(begin);
  for (unsigned k = 0; k < u.frame_bits(); ++k)
    vcd_.set(VcdWriter::usart_wire(n), u.frame_bit(k), clock.ns_at(begin + k * bit), told);
}

void VcdRecorder::lines(const PanelLines& now, uint64_t cycle) {
  if (now.rs_high != last_.rs_high) wires_.line(VcdWriter::Rs, now.rs_high, cycle);
  if (now.cs_low != last_.cs_low) wires_.line(VcdWriter::Cs, !now.cs_low, cycle);
  if (now.rst_high != last_.rst_high) wires_.line(VcdWriter::Rst, now.rst_high, cycle);
  if (now.led_on != last_.led_on) wires_.line(VcdWriter::Led, now.led_on, cycle);
  last_ = now;
}

void VcdRecorder::frame(uint16_t value, unsigned bits, uint64_t end_cycle) {
  if (!last_.wired) return;
  const Spi& spi = board_.panel_spi();
  const uint32_t cr1 = spi.peek(Spi::CR1).value_or(0);
  const uint64_t cycles = spi.frame_cycles();
  wires_.frame(value, bits, end_cycle >= cycles ? end_cycle - cycles : 0, end_cycle, (cr1 & 2u) != 0, (cr1 & 1u) != 0);
}

void VcdRecorder::finish() {
  vcd_.commit(board_.clock().now_ns());
}

}  // namespace vkit
