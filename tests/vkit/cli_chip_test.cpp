// The vkit program's options for the chip: the trace port's text (--itm).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command.hpp"

namespace fs = std::filesystem;

namespace {

class CliChip : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_CHIP_ACCESS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    dir_ = fs::path(testing::TempDir()) / ("vkit_cli_chip_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static testkit::CommandResult vkit(const std::string& args) {
    return testkit::run_command(std::string(VKIT_PROGRAM) + " run " + VKIT_CHIP_ACCESS_ELF + " " + args + " 2>&1");
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(CliChip, ItmTextGoesToTheFileOrToStandardOutput) {
  const fs::path file = dir_ / "itm.txt";
  const auto r = vkit("--seconds 0.01 --itm " + file.string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(slurp(file), "hello from the trace port\n");
  EXPECT_EQ(r.output.find("hello from"), std::string::npos) << r.output;
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path(), file) << "a temporary left behind";

  const auto out = vkit("--seconds 0.01 --itm -");
  EXPECT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(out.output.rfind("hello from the trace port\nvkit: ", 0), 0u) << out.output;
  // Without --itm nobody captures the port: the firmware's check finds it off.
  EXPECT_EQ(vkit("--seconds 0.01").output.find("hello"), std::string::npos);
}

TEST_F(CliChip, ABadItmOutputIsRefusedBeforeTheRun) {
  for (const std::string& bad : {std::string("''"), dir_.string()}) {
    const auto r = vkit("--seconds 0.01 --itm " + bad);
    EXPECT_EQ(r.status, 2) << bad << ": " << r.output;
    EXPECT_NE(r.output.find("--itm"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("vkit: why"), std::string::npos) << r.output;
  }
}

// A 12 MHz crystal under firmware written for 8 MHz: the PLL's times 9 runs the chip at 108 MHz,
// and the run says so.
TEST_F(CliChip, TheCrystalsFrequencyIsTheBoards) {
  if (std::string(KIT_FIRMWARE_ELF).empty()) GTEST_SKIP() << "no firmware image";
  const auto r =
      testkit::run_command(std::string(VKIT_PROGRAM) + " run " + KIT_FIRMWARE_ELF + " --seconds 0.2 --hse-mhz 12 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(
      r.output.find("clock above the chip's 72 MHz maximum (SYSCLK 108.00 MHz, HCLK 108.00 MHz, APB2 108.00 MHz)"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("APB1 clock above the chip's 36 MHz maximum (54.00 MHz)"), std::string::npos) << r.output;
  for (const char* bad : {"3.9", "16.5", "x", "8 --no-crystal"}) {
    const auto b = vkit(std::string("--seconds 0.01 --hse-mhz ") + bad);
    EXPECT_EQ(b.status, 2) << bad << ": " << b.output;
    EXPECT_NE(b.output.find("hse-mhz"), std::string::npos) << bad << ": " << b.output;
  }
}

}  // namespace
