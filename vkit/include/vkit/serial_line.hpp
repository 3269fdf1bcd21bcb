// The other end of a USART's lines, as a test or the console attaches it
// (Harness::connect_serial, Board::connect_serial).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vkit {

// What is at the other end of a USART's TX and RX lines: a console, a file, a test.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // A frame the USART sent: its data bits (the parity bit taken off), ended at `end_cycle`.
  virtual void sent(uint16_t data, uint64_t end_cycle) = 0;
  // Up to `max` bytes waiting to be sent to the USART; 0 when none waits now.
  virtual size_t take(uint8_t* out, size_t max) = 0;
  // More bytes may still come (false once the input has ended).
  virtual bool more() const = 0;
  // It sends the next byte only once the last one has been read (as a sender held by flow
  // control, or a user typing): the receiver never overruns. Otherwise bytes come back to back
  // and a firmware that reads too late loses them (ORE), as on a line without flow control.
  virtual bool waits_for_reader() const { return false; }
};

}  // namespace vkit
