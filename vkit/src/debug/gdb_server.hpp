// The socket side of the GDB server: listens on 127.0.0.1 only, takes one debugger and stops
// listening, so a second one is refused while the first is attached.
#pragma once

#include <cstdint>
#include <string_view>

namespace vkit {

class GdbSession;

class GdbServer {
 public:
  // Listens on 127.0.0.1:port; port 0 picks a free one. Throws LoadError when it cannot.
  explicit GdbServer(uint16_t port);
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  uint16_t port() const { return port_; }
  // Waits up to timeout_ms (-1: for ever) for the debugger; true once it is connected.
  bool accept(int timeout_ms);
  bool connected() const { return conn_ >= 0; }
  // Hands what arrives within timeout_ms to the session; false once the connection is gone.
  bool pump(GdbSession& session, int timeout_ms);
  void send(std::string_view bytes);
  void hang_up();

 private:
  int listen_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vkit
