// The command line's serial consoles: --uartN OUTPUT (- for standard output and input, pty for a
// pseudo-terminal, or a file to write), --uartN-input (- or a file to read) and --uartN-baud
// (what the other end listens at: 115200 unless given), for USART1-3 and UART4-5 (N = 1..5).
#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/serial_console.hpp"

namespace vkit {

class Board;

struct SerialArgs {
  std::array<std::string, 5> output, input;
  std::array<uint32_t, 5> baud{};
};

void add_serial_options(CLI::App& run, SerialArgs& args);

class SerialConsoles {
 public:
  // Checks and opens what the arguments name, before the run; throws LoadError or OutputError.
  SerialConsoles(const SerialArgs& args, const std::string& image);
  // Someone types into one of them: the run is paced at real time unless told otherwise.
  bool interactive() const;
  // Connects each to its USART and says where the pseudo-terminals are.
  void connect(Board& board);
  // Writes what is held back and puts files into place; throws OutputError.
  void finish();
  // The report's lines about them, after a line the firmware left open on standard output.
  void report() const;

 private:
  std::array<std::unique_ptr<SerialConsole>, 5> consoles_;
  std::array<uint32_t, 5> baud_{};
};

}  // namespace vkit
