// What the vkit program loads: a run or --version without --window maps no Qt, GL or X library
// (the window is a plug-in loaded on demand); --window loads it, and a program whose plug-in is
// missing says so and what to do, with exit status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/command.hpp"

namespace fs = std::filesystem;

namespace {

// The shared objects the dynamic loader initialised, one per line of its report.
bool loaded_a_window_library(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("calling init: ") == std::string::npos) continue;
    for (const char* name : {"libQt6", "libGL", "libEGL", "libxcb", "vkit-window.so"})
      if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

struct LoadCase {
  const char* name;
  const char* args;  // after the program; {tiny} is the test image
  int status;
  bool window_libraries;
  const char* says;  // "" for nothing in particular
};

class CliLibrariesTest : public testing::TestWithParam<LoadCase> {};

TEST_P(CliLibrariesTest, LoadsTheWindowOnlyForWindowRuns) {
  const LoadCase& c = GetParam();
  std::string args = c.args;
  if (const auto at = args.find("{tiny}"); at != std::string::npos) {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    args.replace(at, 6, VKIT_TINY_ELF);
  }
  const testkit::CommandResult r =
      testkit::run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=libs " +
                           std::string(VKIT_PROGRAM) + " " + args + " 2>&1");
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_EQ(loaded_a_window_library(r.output), c.window_libraries) << r.output;
  EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Runs, CliLibrariesTest,
                         testing::Values(LoadCase{"version", "--version", 0, false, "vkit " KIT_VERSION},
                                         LoadCase{"one_millisecond", "run {tiny} --seconds 0.001", 0, false, ""},
                                         LoadCase{"help", "run --help", 0, false, "--window"},
                                         // Only the plug-in can tell there is no display: it was loaded.
                                         LoadCase{"window", "run {tiny} --window", 2, true,
                                                  "--window needs a display"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliLibrariesTest, AProgramWithoutItsPluginSaysWhatToDo) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const fs::path dir = fs::temp_directory_path() / ("vkit_noplugin_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  fs::copy_file(VKIT_PROGRAM, dir / "bin" / "vkit");
  const testkit::CommandResult window = testkit::run_command(
      "env QT_QPA_PLATFORM=offscreen " + (dir / "bin" / "vkit").string() + " run " VKIT_TINY_ELF " --window 2>&1");
  const testkit::CommandResult plain =
      testkit::run_command((dir / "bin" / "vkit").string() + " run " VKIT_TINY_ELF " --seconds 0.001 2>&1");
  fs::remove_all(dir);
  EXPECT_EQ(window.status, 2) << window.output;
  EXPECT_NE(window.output.find("--window cannot load the window's plug-in"), std::string::npos) << window.output;
  EXPECT_NE(window.output.find("vkit-window.so"), std::string::npos) << window.output;
  EXPECT_NE(window.output.find("reinstall or rebuild the kit, or run without --window"), std::string::npos)
      << window.output;
  // Everything else works without it.
  EXPECT_EQ(plain.status, 0) << plain.output;
}

}  // namespace
