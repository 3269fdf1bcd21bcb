// The other end of a USART for `vkit run`: what the firmware sends goes to standard output, a
// file or a pseudo-terminal; what comes from standard input, a file or the pseudo-terminal goes
// to its receiver, at the frame the firmware set (--uartN, --uartN-input, --uartN-baud).
//
// Standard output is written a line at a time (and whenever the firmware waits for input, and
// at the end); a file is written under a temporary name and renamed into place at the end, like
// every output of the kit. A pseudo-terminal is raw (no echo, no line editing); what nobody
// reads from it is dropped once its buffer is full, as on a serial line without flow control,
// and counted. Input is read without blocking, so the run never waits for it: a byte is
// received from the moment it was asked for, back to back with the bytes before it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record/output_file.hpp"
#include "vkit/serial_line.hpp"

namespace vkit {

class SerialConsole final : public SerialLine {
 public:
  // `output`: "-" (standard output, and standard input unless `input` says otherwise), "pty", or
  // a file to write. `input`: "" (see `output`), "-" or a file to read. `name`: "USART1" ...
  // Throws OutputError (cannot write, cannot open a pseudo-terminal) or LoadError (an input
  // that is missing or not a plain file or stream).
  SerialConsole(std::string name, const std::string& output, const std::string& input);
  ~SerialConsole() override;
  SerialConsole(const SerialConsole&) = delete;
  SerialConsole& operator=(const SerialConsole&) = delete;

  void sent(uint16_t data, uint64_t end_cycle) override;
  size_t take(uint8_t* out, size_t max) override;
  bool more() const override { return input_fd_ >= 0 && !input_ended_; }
  // A file or a stream is fed no faster than the firmware reads it: nothing of it is lost.
  bool waits_for_reader() const override { return true; }

  // The pseudo-terminal's name (/dev/pts/N), empty for the other kinds.
  const std::string& pty_name() const { return pty_name_; }
  // Someone typing: standard input is a terminal, or the pseudo-terminal.
  bool interactive() const;
  // Writes what is held back and puts a file into place; throws OutputError.
  void finish();
  // What the run report says about it ("USART1: 3 bytes dropped ..."), or nothing.
  std::optional<std::string> summary() const;
  // Standard output ends inside a line of the firmware's.
  bool mid_line() const { return to_stdout_ && !at_line_start_; }

 private:
  void flush();
  std::string name_;
  bool to_stdout_ = false;
  std::optional<OutputFile> file_;
  int pty_ = -1, pty_peer_ = -1;  // the master side we use, and the slave side kept open
  std::string pty_name_;
  int input_fd_ = -1;
  bool own_input_ = false, input_ended_ = false, input_tty_ = false;
  std::string held_;  // for standard output
  bool at_line_start_ = true;
  uint64_t dropped_ = 0, sent_ = 0;
};

}  // namespace vkit
