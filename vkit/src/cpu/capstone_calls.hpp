// The Capstone calls the kit makes, from the library loaded the first time a decoder opens: a
// program that decodes nothing (--version, --help, a refused command line) never pays for its
// start-up (the library relocates some 77 000 pointers of all its architectures' tables).
#pragma once

#include <capstone/capstone.h>

namespace vkit::capstone {

struct Calls {
  decltype(&::cs_open) open;
  decltype(&::cs_option) option;
  decltype(&::cs_malloc) malloc;
  decltype(&::cs_free) free;
  decltype(&::cs_close) close;
  decltype(&::cs_disasm_iter) disasm_iter;
};

// Loads the library once; throws RunError, naming it and the package to install, when it cannot.
// Waits for a load that load_ahead() (capstone_ahead.hpp) started.
const Calls& calls();

}  // namespace vkit::capstone
