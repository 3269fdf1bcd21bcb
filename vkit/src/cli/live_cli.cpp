#include "cli/live_cli.hpp"

#include <cstdio>

#include "board/board.hpp"
#include "cli/window_plugin.hpp"
#include "debug/board_debug_target.hpp"
#include "vkit/error.hpp"
#include "debug/gdb_server.hpp"
#include "debug/gdb_session.hpp"

namespace vkit {

std::unique_ptr<GdbServer> prepare_live(const LiveOptions& o) {
  if (o.window) {
    const std::string why = load_window_plugin().why_no_display();
    if (!why.empty()) throw LoadError(why);
  }
  if (o.gdb_port < 0) return nullptr;
  auto server = std::make_unique<GdbServer>(static_cast<uint16_t>(o.gdb_port));
  return server;
}

LiveRun::End run_live(Board& board, uint64_t run_ns, const LiveOptions& o, GdbServer* server) {
  LiveRun loop(board, run_ns);
  loop.set_speed(o.speed);
  BoardDebugTarget target(board, board.clock().now_ns() + run_ns);
  std::unique_ptr<GdbSession> session;
  if (server) {
    session = std::make_unique<GdbSession>(target, [server](std::string_view bytes) { server->send(bytes); });
    loop.attach_debugger(*server, *session);
    std::printf("vkit: waiting for a debugger on 127.0.0.1:%u (gdb-multiarch %s -ex 'target remote :%u')\n",
                server->port(), board.image().path().c_str(), server->port());
    std::fflush(stdout);
  }
  if (o.window) return load_window_plugin().run_in_window(loop, o.zoom, "vkit: " + board.image().path());
  return loop.run();
}

}  // namespace vkit
