#include "run/live_run.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/board.hpp"
#include "debug/gdb_server.hpp"
#include "debug/gdb_session.hpp"
#include "record/screen_recorder.hpp"

namespace vkit {

namespace {
uint64_t wall_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
constexpr uint64_t kPublishEveryNs = 15'000'000;  // about 60 pictures a second at most

// A function's name as its source spells it: demangled, without its parameters.
std::string readable(const std::string& symbol) {
  int status = 0;
  char* plain = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : symbol;
  std::free(plain);
  const size_t paren = name.find('(');
  return paren == std::string::npos || paren == 0 ? name : name.substr(0, paren);
}
}  // namespace

LiveRun::LiveRun(Board& board, uint64_t run_ns) : board_(board), end_ns_(board.clock().now_ns() + run_ns) {}

void LiveRun::toggle_pause() {
  {
    std::lock_guard lock(mutex_);
    paused_ = !paused_;
    if (paused_) interrupt_debugger_ = true;
  }
  wake_.notify_all();
}

void LiveRun::step_screen() {
  {
    std::lock_guard lock(mutex_);
    step_screen_ = true;
    paused_ = false;
  }
  wake_.notify_all();
}

void LiveRun::quit() {
  quit_ = true;
  wake_.notify_all();
}

LiveRun::Snapshot LiveRun::snapshot() const {
  std::lock_guard lock(mutex_);
  return snap_;
}

void LiveRun::publish(const std::string& state, bool paused) {
  last_publish_wall_ns_ = wall_ns();
  const bool new_picture = board_.panel().generation() != shown_generation_;
  Image image;
  if (new_picture) {
    image = board_.panel().visible();
    shown_generation_ = board_.panel().generation();
  }
  std::lock_guard lock(mutex_);
  if (new_picture) snap_.image = std::move(image);
  snap_.ns = board_.clock().now_ns();
  snap_.bytes = board_.trace().count();
  snap_.function = readable(board_.image().function_at(board_.reg(15)));
  snap_.state = state;
  snap_.paused = paused;
  ++snap_.generation;
}

void LiveRun::restart_pacing() {
  pace_wall0_ns_ = wall_ns();
  pace_virtual0_ns_ = board_.clock().now_ns();
}

void LiveRun::pace() {
  if (speed_ <= 0) return;
  const double virtual_ns = static_cast<double>(board_.clock().now_ns() - pace_virtual0_ns_);
  const uint64_t due = pace_wall0_ns_ + static_cast<uint64_t>(virtual_ns / speed_);
  const uint64_t now = wall_ns();
  if (due <= now) {
    // Far behind (a slow machine, a long pause in the host): catch up from here, not in a rush.
    if (now - due > 200'000'000) restart_pacing();
    return;
  }
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::nanoseconds(due - now), [this] { return quit_.load() || paused_; });
}

void LiveRun::wait_while_paused() {
  publish("paused", true);
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return quit_.load() || !paused_; });
  lock.unlock();
  restart_pacing();
}

void LiveRun::debugger_gone(const std::string& why) {
  std::printf("vkit: %s; the run goes on without it (another debugger may connect to 127.0.0.1:%u)\n", why.c_str(),
              server_->port());
  std::fflush(stdout);
  session_->release();
  server_->hang_up();
  attached_ = false;
  restart_pacing();
}

bool LiveRun::look_for_debugger() {
  if (attached_) return true;
  if (!ever_attached_) publish("waiting for a debugger on 127.0.0.1:" + std::to_string(server_->port()), true);
  // Before the first debugger the run waits for it; after one has left, a look between slices.
  if (!server_->accept(ever_attached_ ? 0 : 100)) return false;
  session_->restart();
  attached_ = ever_attached_ = true;
  interrupt_debugger_ = false;
  std::printf("vkit: debugger connected\n");
  std::fflush(stdout);
  return true;
}

bool LiveRun::serve_debugger(End& end) {
  if (session_->running()) {
    {
      // Under a debugger the window's pause is its interrupt: once the debugger lets the target
      // run again, the run is paced again (a pause left set made the pacing wait for nothing).
      std::lock_guard lock(mutex_);
      if (!interrupt_debugger_) paused_ = false;
    }
    if (interrupt_debugger_.exchange(false)) session_->interrupt();
    if (!server_->pump(*session_, 0)) {
      debugger_gone("the debugger went away");
      return true;
    }
    inputs.run_pending();
    session_->advance();
    if (!server_->connected()) {  // the stop reply could not be sent
      debugger_gone("the debugger went away");
      return true;
    }
    pace();
    if (wall_ns() - last_publish_wall_ns_ > kPublishEveryNs) publish("running under the debugger", false);
  } else {
    publish("held by the debugger", true);
    const uint64_t held_from = wall_ns();
    const bool still_there = server_->pump(*session_, 50);
    // Virtual time stood still while the debugger held the target; a watchdog left running
    // in DBGMCU_CR did not.
    board_.debugger_held(wall_ns() - held_from);
    if (!still_there) {
      debugger_gone("the debugger went away");
      return true;
    }
    restart_pacing();
  }
  switch (session_->state()) {
    case GdbSession::State::Detached: debugger_gone("the debugger detached"); break;
    case GdbSession::State::Closed:
      debugger_gone("closed the debugger's connection: " + session_->close_reason());
      break;
    case GdbSession::State::Killed:
      end.report = board_.last_stop();
      end.why = "the debugger killed the run";
      end.clean = false;
      return false;
    default: break;
  }
  return true;
}

LiveRun::End LiveRun::run() {
  End end{board_.last_stop(), "", true};
  // Chained before the screens' own observer, and given back however the run ends.
  struct Chain {
    Board& board;
    std::function<void(const SysTickWait&, uint64_t)> previous;
    ~Chain() { board.on_wait = previous; }
  } chain{board_, board_.on_wait};
  board_.on_wait = [this, previous = chain.previous](const SysTickWait& w, uint64_t hold_ns) {
    if (previous) previous(w, hold_ns);
    if (hold_ns >= ScreenRecorder::kMinHoldNs && step_screen_) screen_reached_ = true;
  };
  restart_pacing();
  publish("running", false);
  while (true) {
    if (quit_) {
      end.report = board_.last_stop();
      end.why = kWindowClosed;
      end.clean = true;
      break;
    }
    if (session_ && look_for_debugger()) {
      if (!serve_debugger(end)) break;
      continue;
    }
    if (session_ && !ever_attached_) continue;  // still waiting for the first debugger
    bool paused;
    {
      std::lock_guard lock(mutex_);
      paused = paused_;
    }
    if (paused) {
      wait_while_paused();
      continue;
    }
    const uint64_t now = board_.clock().now_ns();
    if (board_.halted()) {
      end.report = board_.last_stop();
      end.why = end.report.message;
      end.clean = false;
      break;
    }
    if (now >= end_ns_) {
      end.report = board_.last_stop();
      end.report.reason = StopReason::TimeLimit;
      end.why = "time limit reached";
      end.clean = true;
      end.full_time = true;
      break;
    }
    inputs.run_pending();
    const StopReport r = board_.run_for_ns(std::min(kSliceNs, end_ns_ - now));
    if (!r.ok()) continue;  // halted: reported above
    if (screen_reached_.exchange(false)) {
      step_screen_ = false;
      std::lock_guard lock(mutex_);
      paused_ = true;
    }
    pace();
    if (wall_ns() - last_publish_wall_ns_ > kPublishEveryNs) publish("running", false);
  }
  publish(end.why, false);
  {
    std::lock_guard lock(mutex_);
    snap_.finished = true;
  }
  return end;
}

}  // namespace vkit
