#include "cli/serial_cli.hpp"

#include <cstdio>
#include <optional>

#include "board/board.hpp"
#include "record/output_file.hpp"
#include "vkit/error.hpp"

namespace vkit {

namespace {
constexpr uint32_t kDefaultBaud = 115200;
// An empty name is a mistake, not "none".
std::string not_empty(const std::string& value) {
  return value.empty() ? "needs -, pty or the name of a file" : "";
}
const char* const kNames[5] = {"USART1", "USART2", "USART3", "UART4", "UART5"};
}  // namespace

void add_serial_options(CLI::App& run, SerialArgs& a) {
  for (unsigned i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1), flag = "--uart" + n;
    CLI::Option* out = run.add_option(flag, a.output[i],
                                      std::string(kNames[i]) +
                                          "'s console: - (standard output, and standard input as its input), pty (a "
                                          "pseudo-terminal; its name is printed) or a file for what the firmware sends")
                           ->check(CLI::Validator(not_empty, "OUTPUT"));
    run.add_option(flag + "-input", a.input[i],
                   std::string("What ") + kNames[i] + " receives: - (standard input) or a file, at the baud rate")
        ->check(CLI::Validator(not_empty, "INPUT"));
    run.add_option(flag + "-baud", a.baud[i],
                   std::string("The baud rate ") + kNames[i] + "'s other end listens at (default 115200)")
        ->check(CLI::Range(300u, 10'000'000u))
        ->needs(out);
  }
}

SerialConsoles::SerialConsoles(const SerialArgs& a, const std::string& image) {
  bool stdin_taken = false;
  for (unsigned i = 0; i < 5; ++i) {
    const std::string flag = "--uart" + std::to_string(i + 1);
    const std::string& out = a.output[i];
    const std::string& in = a.input[i];
    if (out.empty() && in.empty()) continue;
    const bool reads_stdin = in == "-" || (in.empty() && out == "-");
    if (reads_stdin && stdin_taken)
      throw LoadError(flag + ": standard input already feeds another USART; give " + flag + "-input a file");
    stdin_taken = stdin_taken || reads_stdin;
    if (!out.empty() && out != "-" && out != "pty")
      check_output(out, std::string(kNames[i]) + "'s output", {image, in.empty() || in == "-" ? image : in});
    consoles_[i] = std::make_unique<SerialConsole>(kNames[i], out, in);
    baud_[i] = a.baud[i] ? a.baud[i] : kDefaultBaud;
  }
}

bool SerialConsoles::interactive() const {
  for (const auto& c : consoles_)
    if (c && c->interactive()) return true;
  return false;
}

void SerialConsoles::connect(Board& board) {
  for (unsigned i = 0; i < 5; ++i) {
    if (!consoles_[i]) continue;
    board.connect_serial(i + 1, consoles_[i].get(), baud_[i]);
    if (!consoles_[i]->pty_name().empty()) {
      const std::string& pts = consoles_[i]->pty_name();
      std::printf("vkit: %s on %s (a terminal program opens it: picocom -b %u %s)\n", kNames[i], pts.c_str(), baud_[i],
                  pts.c_str());
      std::fflush(stdout);
    }
  }
}

void SerialConsoles::finish() {
  std::optional<OutputError> error;  // the first; the others are completed all the same
  for (auto& c : consoles_) {
    if (!c) continue;
    try {
      c->finish();
    } catch (const OutputError& e) {
      if (!error) error.emplace(e);
    }
  }
  if (error) throw *error;
}

void SerialConsoles::report() const {
  bool open_line = false;
  for (const auto& c : consoles_) open_line = open_line || (c && c->mid_line());
  if (open_line) std::printf("\n");
  for (const auto& c : consoles_)
    if (c)
      if (auto s = c->summary()) std::printf("vkit: note: %s\n", s->c_str());
}

}  // namespace vkit
