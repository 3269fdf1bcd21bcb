// The socket side of the GDB server: listens on 127.0.0.1 only for the whole run and takes one
// debugger at a time. A second one is turned away (its connection closed) while the first is
// attached; once that one detaches, is killed or drops, the next one is taken.
#pragma once

#include <cstdint>
#include <string_view>

namespace vkit {

class GdbSession;

class GdbServer {
 public:
  // Seconds a reply may wait for the debugger to take it before the connection is ended.
  static constexpr int kSendTimeoutS = 5;
  // Listens on 127.0.0.1:port; port 0 picks a free one. Throws LoadError when it cannot.
  explicit GdbServer(uint16_t port);
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  uint16_t port() const { return port_; }
  // Waits up to timeout_ms (-1: for ever) for a debugger; true once one is connected.
  bool accept(int timeout_ms);
  bool connected() const { return conn_ >= 0; }
  // Hands what arrives within timeout_ms to the session; false once the connection is gone
  // (closed by the debugger, or a reply could not be sent).
  bool pump(GdbSession& session, int timeout_ms);
  void send(std::string_view bytes);
  void hang_up();
  // Connections taken in all, and turned away while one was attached.
  unsigned connections() const { return connections_; }
  unsigned turned_away() const { return turned_away_; }

 private:
  int listen_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
  unsigned connections_ = 0, turned_away_ = 0;
  void turn_away_others();
};

}  // namespace vkit
