// Running a command line as the tests do: its exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testkit {

struct CommandResult {
  int status;          // the exit status, or -1 when a signal ended the command
  int signal;          // the signal that ended it, or 0
  std::string output;  // its standard output (add 2>&1 to the command for both streams)
};

// Runs `command` through the shell and collects what it writes to its standard output.
inline CommandResult run_command(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, 0, "cannot start: " + command};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int rc = pclose(p);
  if (WIFEXITED(rc)) return {WEXITSTATUS(rc), 0, out};
  return {-1, WIFSIGNALED(rc) ? WTERMSIG(rc) : 0, out};
}

}  // namespace testkit
