// vkit run --board: a board file refused before the run (status 2, the file and line named,
// nothing written), the kit's own board without it, and an LED's changes in the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/command.hpp"

namespace {

namespace fs = std::filesystem;

class CliBoard : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vkit_cli_board_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  static testkit::CommandResult vkit(const std::string& args) {
    return testkit::run_command(std::string(VKIT_PROGRAM) + " " + args + " 2>&1");
  }
  fs::path dir;
};

TEST_F(CliBoard, ARefusedBoardStopsBeforeTheRun) {
  const std::string board = file("b.yaml", "crystal-mhz: 8\nparts:\n  - { id: x, type: lcd, pin: PA1 }\n");
  const std::string trace = (dir / "bus.txt").string();
  const auto r = vkit("run " + std::string(KIT_FIRMWARE_ELF) + " --board " + board + " --trace " + trace);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "vkit: " + board + ":3: unknown part type 'lcd' (the kit has ili9341, xpt2046, button, led)\n");
  EXPECT_FALSE(fs::exists(trace));
}

TEST_F(CliBoard, LedChangesInTheTrace) {
  if (std::string(VKIT_BOARD_PARTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  // The fixture's reset path blinks PB0 every 1000 passes of a loop; a board of only an LED runs
  // (no panel at all), and the trace has the LED's changes.
  const std::string board = file("b.yaml", "parts:\n  - { id: d1, type: led, pin: PB0 }\n");
  const std::string trace = (dir / "bus.txt").string();
  const auto r =
      vkit("run " + std::string(VKIT_BOARD_PARTS_ELF) + " --seconds 0.01 --board " + board + " --trace " + trace);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 bytes sent to the panel"), std::string::npos) << r.output;
  std::ifstream in(trace);
  std::string line;
  int on = 0, off = 0;
  while (std::getline(in, line)) {
    const size_t l = line.find(" L d1 ");
    ASSERT_NE(l, std::string::npos) << line;
    (line.substr(l + 6) == "1" ? on : off)++;
  }
  EXPECT_GE(on, 3);
  EXPECT_GE(off, 3);
  EXPECT_LE(on - off, 1);
}

TEST_F(CliBoard, TheBoardsCrystal) {
  if (std::string(KIT_FIRMWARE_ELF).empty()) GTEST_SKIP();
  // The demo written for 8 MHz on a 12 MHz board runs its core above 72 MHz: a timing note.
  const std::string board = file("b.yaml", "crystal-mhz: 12\nparts: []\n");
  const auto fast = vkit("run " + std::string(KIT_FIRMWARE_ELF) + " --seconds 0.01 --board " + board);
  EXPECT_NE(fast.output.find("above"), std::string::npos) << fast.output;
  // --hse-mhz given says otherwise.
  const auto told = vkit("run " + std::string(KIT_FIRMWARE_ELF) + " --seconds 0.01 --hse-mhz 8 --board " + board);
  EXPECT_EQ(told.output.find("above"), std::string::npos) << told.output;
}

}  // namespace
