#include "cli/serial_console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vkit/error.hpp"

namespace vkit {

namespace {
constexpr size_t kHoldBytes = 4096;  // standard output is written at least this often

std::string system_error(int error) {
  return std::strerror(error);
}
}  // namespace

SerialConsole::SerialConsole(std::string name, const std::string& output, const std::string& input)
    : name_(std::move(name)) {
  if (output == "pty") {
    pty_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (pty_ < 0 || ::grantpt(pty_) != 0 || ::unlockpt(pty_) != 0) {
      const int error = errno;
      if (pty_ >= 0) ::close(pty_);
      pty_ = -1;
      throw OutputError(name_ + ": cannot open a pseudo-terminal (" + system_error(error) +
                        "); give its --uart option a file or - instead");
    }
    const char* slave = ::ptsname(pty_);
    pty_name_ = slave ? slave : "";
    // Our own hold on the other side: reads see no hang-up while no terminal program has it
    // open, and the line is raw (no echo, no line editing, no CR/LF changes).
    pty_peer_ = ::open(pty_name_.c_str(), O_RDWR | O_NOCTTY);
    if (pty_peer_ >= 0) {
      termios t{};
      if (::tcgetattr(pty_peer_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(pty_peer_, TCSANOW, &t);
      }
    }
    input_fd_ = pty_;
  } else if (output == "-") {
    to_stdout_ = true;
    if (input.empty()) {
      input_fd_ = STDIN_FILENO;
      input_tty_ = ::isatty(STDIN_FILENO) != 0;
    }
  } else if (!output.empty()) {
    file_.emplace(output, name_ + "'s output");
  }  // no output: what the firmware sends goes nowhere
  if (!input.empty()) {
    if (input == "-") {
      input_fd_ = STDIN_FILENO;
      input_tty_ = ::isatty(STDIN_FILENO) != 0;
    } else {
      // A plain file, or a FIFO or character device someone writes to: never a folder.
      struct stat st {};
      if (::stat(input.c_str(), &st) != 0)
        throw LoadError(input + ": cannot read " + name_ + "'s input (" + system_error(errno) + ")");
      if (S_ISDIR(st.st_mode)) throw LoadError(input + ": " + name_ + "'s input is a folder; give it a file");
      input_fd_ = ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (input_fd_ < 0) throw LoadError(input + ": cannot read " + name_ + "'s input (" + system_error(errno) + ")");
      own_input_ = true;
    }
  }
}

SerialConsole::~SerialConsole() {
  if (own_input_ && input_fd_ >= 0) ::close(input_fd_);
  if (pty_peer_ >= 0) ::close(pty_peer_);
  if (pty_ >= 0) ::close(pty_);
}

bool SerialConsole::interactive() const {
  return pty_ >= 0 || input_tty_;
}

void SerialConsole::sent(uint16_t data, uint64_t) {
  const char c = static_cast<char>(data & 0xFFu);
  ++sent_;
  if (to_stdout_) {
    held_ += c;
    at_line_start_ = c == '\n';
    if (c == '\n' || held_.size() >= kHoldBytes) flush();
  } else if (file_) {
    file_->write(&c, 1);
  } else if (pty_ >= 0) {
    if (::write(pty_, &c, 1) != 1) ++dropped_;  // nobody reads it: a full buffer loses the byte
  }
}

void SerialConsole::flush() {
  if (held_.empty()) return;
  errno = 0;
  const size_t n = std::fwrite(held_.data(), 1, held_.size(), stdout);
  if (n != held_.size() || std::fflush(stdout) != 0) {
    const int error = errno ? errno : EIO;
    held_.clear();
    throw OutputError("cannot write " + name_ + "'s output to standard output: " + system_error(error));
  }
  held_.clear();
}

size_t SerialConsole::take(uint8_t* out, size_t max) {
  if (input_fd_ < 0 || input_ended_) return 0;
  flush();  // the firmware waits for input: what it printed before is seen first
  pollfd p{input_fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  const ssize_t n = ::read(input_fd_, out, max);
  if (n > 0) return static_cast<size_t>(n);
  if (n == 0) {
    if (pty_ < 0) input_ended_ = true;  // end of the file or stream (a pty just has nothing)
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  if (errno == EIO && pty_ >= 0) return 0;  // a terminal program closed the other side
  throw OutputError("cannot read " + name_ + "'s input: " + system_error(errno));
}

void SerialConsole::finish() {
  if (to_stdout_) flush();
  if (file_) file_->commit();
}

std::optional<std::string> SerialConsole::summary() const {
  if (dropped_ == 0) return std::nullopt;
  return name_ + ": " + std::to_string(dropped_) + " of " + std::to_string(sent_) + " bytes sent to " + pty_name_ +
         " were dropped: no terminal program read them";
}

}  // namespace vkit
