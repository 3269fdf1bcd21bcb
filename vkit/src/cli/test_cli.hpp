// `vkit test IMAGE SCENARIO.yaml [--board FILE] [--junit FILE]`: runs a firmware image through a
// scenario's steps on the virtual board (the kit's own, or the one a board file describes). Exit status 0 when every
// step passed, 1 when one failed (its file:line and what was seen on standard error), 2 for a scenario that cannot be
// run as written (refused with its line before the run), bad input or an output that cannot be written.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vkit {

struct TestArgs {
  std::string image, scenario, board, junit;
  bool junit_given = false;
};

void add_test_options(CLI::App& test, TestArgs& args);
int test_command(const TestArgs& args);

}  // namespace vkit
