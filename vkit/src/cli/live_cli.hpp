// The run command's debugging bench: the GDB server, the live window and pacing, around one
// LiveRun. Part of the vkit program (it loads the window's plug-in), not of vkit_core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "run/live_run.hpp"

namespace vkit {

class Board;
class GdbServer;

struct LiveOptions {
  bool window = false;
  int zoom = 2;
  double speed = 0;   // times real time; 0: as fast as it goes
  int gdb_port = -1;  // -1: no debugger
};

// Checks the options and opens what must exist before any output is written (the debugger's
// socket, the display); throws LoadError with a message that says what to do.
std::unique_ptr<GdbServer> prepare_live(const LiveOptions& o);

LiveRun::End run_live(Board& board, uint64_t run_ns, const LiveOptions& o, GdbServer* server);

}  // namespace vkit
