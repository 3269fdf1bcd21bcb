// vkit run's timing settings: the crystal's start-up, the strict timing status and the notes it
// prints, on the firmware image.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/command.hpp"

namespace {

using Result = testkit::CommandResult;

// vkit run with `args`, stdout and stderr together.
Result vkit(const std::string& args) {
  return testkit::run_command(std::string(VKIT_PROGRAM) + " run " + args + " 2>&1");
}

class CliTiming : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " KIT_FIRMWARE_ELF;
  }
  const std::string image = KIT_FIRMWARE_ELF;
};

TEST_F(CliTiming, StrictTimingTurnsTheNotesIntoStatusThree) {
  const Result plain = vkit(image + " --seconds 0.5");
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("vkit: timing: at "), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find("panel serial clock above the controller's 10 MHz write rating (18.00 MHz)"),
            std::string::npos)
      << plain.output;
  const Result strict = vkit(image + " --seconds 0.5 --strict-timing");
  EXPECT_EQ(strict.status, 3) << strict.output;
}

TEST_F(CliTiming, ACrystalSlowerThanTheFirmwareWaitsForStopsTheBoot) {
  const Result slow = vkit(image + " --seconds 1 --hse-startup 20");
  EXPECT_EQ(slow.status, 0) << slow.output;
  const Result dead = vkit(image + " --seconds 1 --hse-startup 60");
  EXPECT_EQ(dead.status, 1) << dead.output;
  EXPECT_NE(dead.output.find("gave up after 50.0 ms; the crystal starts at 60.0 ms (after HSEON), firmware stopped in "
                             "SystemInit"),
            std::string::npos)
      << dead.output;
}

TEST_F(CliTiming, BadStartUpTimesAreRefusedInOneLine) {
  for (const char* args : {" --hse-startup -1", " --hse-startup 5000", " --hse-startup 2 --no-crystal"}) {
    const Result r = vkit(image + args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    EXPECT_NE(r.output.find("hse-startup"), std::string::npos) << args << ": " << r.output;
  }
}

}  // namespace
