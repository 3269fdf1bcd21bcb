// One debugger's conversation with the board over the GDB remote serial protocol, without the
// socket: bytes in through receive(), bytes out through the `send` callback. All-stop mode, one
// thread, the Cortex-M3 as an M-profile target description.
//
// While the target runs (after 'c'), the owner calls advance() in a loop: each call runs one
// slice and sends the stop reply when something stopped the target; a 0x03 byte stops it with
// SIGINT. Breakpoints and watchpoints are bounded as the chip's debug unit bounds them: six
// hardware breakpoints and four watchpoints, plus up to 64 software breakpoints.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "debug/debug_target.hpp"
#include "debug/rsp_packet.hpp"

namespace vkit {

class GdbSession {
 public:
  static constexpr size_t kMaxSoftwareBreakpoints = 64, kMaxHardwareBreakpoints = 6, kMaxWatchpoints = 4;
  // Consecutive packets with a bad checksum before the session gives up on the line.
  static constexpr int kMaxBadChecksums = 16;

  enum class State { Stopped, Running, Detached, Killed, Closed };

  GdbSession(DebugTarget& target, std::function<void(std::string_view)> send);

  void receive(std::string_view bytes);
  // While Running: one slice of the target; sends the stop reply when it stops.
  void advance();
  // Stops a running target as a 0x03 from the debugger would (the window's pause, ...).
  void interrupt();
  // The debugger is gone (detached, or the connection dropped): its breakpoints and
  // watchpoints are taken out and the target runs on its own.
  void release();
  // A new debugger connects: the conversation starts afresh with the target stopped.
  void restart();

  State state() const { return state_; }
  bool running() const { return state_ == State::Running; }
  bool finished() const { return state_ == State::Detached || state_ == State::Killed || state_ == State::Closed; }
  // Why the session closed the connection itself (hostile input), for the user.
  const std::string& close_reason() const { return close_reason_; }

  static const std::string& target_xml();

 private:
  void on_packet(const std::string& p);
  void reply(std::string_view payload);
  void console(std::string_view text);  // an 'O' packet the debugger prints
  void stopped(const TargetStop& s);
  void close(std::string why);
  std::string stop_reply(const TargetStop& s) const;
  std::string read_registers();
  std::string write_registers(std::string_view hex);
  std::string read_memory(std::string_view args);
  std::string write_memory(std::string_view args, bool binary);
  std::string breakpoint(std::string_view p, bool insert);
  std::string xfer(std::string_view args, std::string_view annex, const std::string& xml);
  std::string flash(std::string_view p);
  std::string monitor(std::string_view hex);
  void resume(std::string_view addr, bool step);
  void vcont(std::string_view actions);

  DebugTarget& target_;
  std::function<void(std::string_view)> send_;
  rsp::Decoder decoder_;
  State state_ = State::Stopped;
  bool ack_ = true;
  int bad_checksums_ = 0;
  std::string last_sent_;
  std::string last_stop_ = "S05";
  std::string close_reason_;
  struct Kinds {
    bool software = false, hardware = false;
  };
  std::map<uint32_t, Kinds> breakpoints_;
  struct Watch {
    WatchKind kind;
    uint32_t address, length;
  };
  std::vector<Watch> watches_;
};

}  // namespace vkit
