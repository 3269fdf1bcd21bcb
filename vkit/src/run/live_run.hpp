// A run of the board in short slices of virtual time, so that something else can happen in
// between: pacing to real time (or N times it), a pause, a step to the next screen, a debugger
// holding the target, a window showing the panel. The board belongs to the thread that calls
// run(); every other method is safe from any thread.
//
// Screens: "step one screen" runs until the firmware starts a wait of 100 ms or more (where the
// screens of --screens are taken) and pauses there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "run/live_inputs.hpp"
#include "vkit/image.hpp"
#include "vkit/stop.hpp"

namespace vkit {

class Board;
class GdbServer;
class GdbSession;

class LiveRun {
 public:
  // Virtual time a slice runs before the loop looks around.
  static constexpr uint64_t kSliceNs = 2'000'000;

  LiveRun(Board& board, uint64_t run_ns);

  // Times real time (1: as on the desk); 0 runs as fast as it goes.
  void set_speed(double speed) { speed_ = speed; }
  // A debugger session on an accepted (or to be accepted) connection; the run waits for it.
  void attach_debugger(GdbServer& server, GdbSession& session) {
    server_ = &server;
    session_ = &session;
  }
  void start_paused() { paused_ = true; }

  struct End {
    StopReport report;       // the board's last stop (TimeLimit when it ran its full time)
    std::string why;         // one line for the summary
    bool clean;              // full time, closed by the user, detached debugger at the time limit
    bool full_time = false;  // it ran to the end of its virtual time
  };
  // Runs to the end: time limit, the board stopping, quit(), or the debugger's kill.
  End run();
  // End::why of a run ended by quit(): the window was closed.
  static constexpr const char* kWindowClosed = "the window was closed";

  // ---- from any thread ----
  void toggle_pause();
  void step_screen();
  void quit();

  struct Snapshot {
    Image image;              // what the panel shows
    uint64_t ns = 0;          // virtual time
    uint64_t bytes = 0;       // sent to the panel
    std::string function;     // the firmware function the PC is in
    std::string state;        // "running", "paused", "held by the debugger", ...
    bool paused = false;      // paused by the user or the debugger
    bool finished = false;    // run() has returned
    uint64_t generation = 0;  // bumped on every publish
  };
  Snapshot snapshot() const;

  // The board, for what is set up before run() starts (its parts, its serial lines); once it
  // runs, only through `inputs`.
  Board& board() { return board_; }
  // Actions on the board's parts from any thread, carried out before the next slice.
  LiveInputs inputs;

 private:
  void publish(const std::string& state, bool paused);
  void pace();
  void restart_pacing();
  bool serve_debugger(End& end);  // false: the debugger ended the run
  bool look_for_debugger();       // true: a debugger (now) holds the target
  void wait_while_paused();
  void debugger_gone(const std::string& why);

  Board& board_;
  uint64_t end_ns_;
  double speed_ = 0;
  GdbServer* server_ = nullptr;
  GdbSession* session_ = nullptr;
  bool attached_ = false;       // a debugger holds the connection now
  bool ever_attached_ = false;  // the run waits for the first one; later ones come as they like

  std::atomic<bool> quit_{false};
  std::atomic<bool> step_screen_{false};
  std::atomic<bool> screen_reached_{false};
  bool paused_ = false;  // under mutex_
  std::atomic<bool> interrupt_debugger_{false};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Snapshot snap_;
  uint64_t shown_generation_ = ~uint64_t{0};

  uint64_t pace_wall0_ns_ = 0, pace_virtual0_ns_ = 0;
  uint64_t last_publish_wall_ns_ = 0;
};

}  // namespace vkit
