// Errors raised by the virtual kit. Every message is one line that names what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace vkit {

// A problem with the firmware image given to the kit (missing, empty, truncated, not ARM, ...).
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output (screens, timeline, trace, the report on standard output) that could not be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run or a harness call that could not complete (fault, unmodelled register, budget spent, ...).
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vkit
