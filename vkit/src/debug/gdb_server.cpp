#include "debug/gdb_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vkit/error.hpp"
#include "debug/gdb_session.hpp"

namespace vkit {

GdbServer::GdbServer(uint16_t port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw LoadError(std::string("--gdb: cannot open a socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another address
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0) {
    const int err = errno;
    ::close(listen_);
    listen_ = -1;
    throw LoadError("--gdb " + std::to_string(port) + ": cannot listen on 127.0.0.1:" + std::to_string(port) + " (" +
                    std::strerror(err) + "); pick another port");
  }
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

GdbServer::~GdbServer() {
  hang_up();
  if (listen_ >= 0) ::close(listen_);
}

bool GdbServer::accept(int timeout_ms) {
  if (conn_ >= 0) return true;
  if (listen_ < 0) return false;
  pollfd p{listen_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn_ < 0) return false;
  const int one = 1;
  ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A debugger that stops reading cannot hold the run for ever: a reply it does not take within
  // this time ends its connection.
  const timeval limit{kSendTimeoutS, 0};
  ::setsockopt(conn_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ++connections_;
  return true;
}

void GdbServer::turn_away_others() {
  // One debugger at a time: another one's connection is closed at once, so it is told so instead
  // of waiting in the backlog.
  pollfd p{listen_, POLLIN, 0};
  while (listen_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const int other = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (other < 0) return;
    ::close(other);
    ++turned_away_;
  }
}

bool GdbServer::pump(GdbSession& session, int timeout_ms) {
  if (conn_ < 0) return false;
  turn_away_others();
  pollfd p{conn_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[4096];
  const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    hang_up();
    return false;
  }
  session.receive(std::string_view(buf, static_cast<size_t>(n)));
  return conn_ >= 0;  // a reply that could not be sent hung up
}

void GdbServer::send(std::string_view bytes) {
  while (conn_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      hang_up();
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void GdbServer::hang_up() {
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
}

}  // namespace vkit
