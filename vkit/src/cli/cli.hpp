// The command line of the `vkit` program.
#pragma once

namespace vkit {

// Parses the arguments and runs; returns the process exit status:
// 0 the run lasted its full time, 1 the firmware stopped early (fault, unmodelled access,
// endless loop, no crystal, ...), 2 bad input or usage.
int cli_main(int argc, char** argv);

}  // namespace vkit
