// The instruction decoder's library loaded ahead, without its headers: for the command line,
// which starts a run's load before building its board.
#pragma once

namespace vkit::capstone {

// Starts loading the library on a thread of its own, for a caller that has other start-up work
// to do first (a run building its board: the load takes about 2 ms, as long as the emulator's
// own start-up); nothing when a load has begun already. A failure is told by calls().
void load_ahead();

}  // namespace vkit::capstone
