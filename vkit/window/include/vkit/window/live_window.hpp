// Runs a LiveRun behind the live window: the board on its own thread, the window on this one.
// Returns when the window is closed (the run is asked to end) and the run has ended.
#pragma once

#include <string>

#include "run/live_run.hpp"

namespace vkit::window {

// Why the window cannot open (no display), or "" when it can.
std::string why_no_display();

LiveRun::End run_in_window(LiveRun& loop, int zoom, const std::string& title);

}  // namespace vkit::window
