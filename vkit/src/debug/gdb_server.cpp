#include "debug/gdb_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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
  ::close(listen_);  // one debugger at a time: the next one is refused
  listen_ = -1;
  return true;
}

bool GdbServer::pump(GdbSession& session, int timeout_ms) {
  if (conn_ < 0) return false;
  pollfd p{conn_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[4096];
  const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
  if (n <= 0) {
    hang_up();
    return false;
  }
  session.receive(std::string_view(buf, static_cast<size_t>(n)));
  return true;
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
