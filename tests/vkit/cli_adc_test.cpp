// The vkit program's analog inputs: --adc PIN=VOLTS, PIN=FILE (a CSV of time,volts) and
// default=VOLTS, and --chip-temperature, on the ADC test image, whose reset path writes a line
// "ms PA0 PA1" of the two pins' codes to the trace port whenever one changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.hpp"

namespace fs = std::filesystem;

namespace {

class CliAdc : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_ADC_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    dir_ = fs::path(testing::TempDir()) / ("vkit_cli_adc_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static testkit::CommandResult vkit(const std::string& args) {
    return testkit::run_command(std::string(VKIT_PROGRAM) + " run " + VKIT_ADC_ELF + " --seconds 0.01 " + args +
                                " 2>&1");
  }
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

// A constant on PA0, a list in time on PA1: each value from its time on (the conversions run
// every millisecond), the codes round(V / 3.3 x 4095).
TEST_F(CliAdc, ConstantsAndListsInTimeReachTheConverter) {
  const fs::path csv = write("pa1.csv", "time,volts\n0,0.5\n# a step\n0.0025,1.0\n\n0.005, 2.0\r\n");
  const auto r = vkit("--itm - --adc PA0=1.65 --adc pa1=" + csv.string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("0 2048 620\n3 2048 1241\n5 2048 2482\nvkit: ", 0), 0u) << r.output;
  const auto all = vkit("--itm - --adc default=3.3 --adc PA1=0");
  EXPECT_EQ(all.output.rfind("0 4095 0\nvkit: ", 0), 0u) << all.output;
}

TEST_F(CliAdc, BadInputsAreRefusedBeforeTheRunNamingTheArgument) {
  const fs::path falling = write("falling.csv", "0,1\n0.002,2\n0.001,3\n");
  const fs::path garbage = write("garbage.csv", "0,1\n0.001;2\n");
  struct Case {
    std::string args, said;
  };
  const Case cases[] = {
      {"--adc PA0", "expected PIN=VOLTS, PIN=FILE or default=VOLTS"},
      {"--adc PH1=1", "'PH1' is not a pin; pins are PA0 to PG15"},
      {"--adc PA16=1", "'PA16' is not a pin"},
      {"--adc default=high", "default takes a number of volts"},
      {"--adc PA1=", "needs a number of volts or a CSV file"},
      {"--adc PA1=" + (dir_ / "missing.csv").string(), "missing.csv: cannot read it"},
      {"--adc PA1=" + dir_.string(), "is not a plain file"},
      {"--adc PA1=" + falling.string(), "falling.csv:3: the times must rise from line to line"},
      {"--adc PA1=" + garbage.string(), "garbage.csv:2: expected \"time,volts\""},
      {"--chip-temperature -300", "--chip-temperature: the chip's temperature must be"},
  };
  for (const Case& c : cases) {
    const auto r = vkit(c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.args << ": " << r.output;
    EXPECT_EQ(r.output.find("vkit: why"), std::string::npos) << "it ran: " << r.output;
  }
}

// A scenario's set-adc steps change a pin's voltage from their moment on.
TEST_F(CliAdc, AScenarioSetsVoltagesAsItGoes) {
  const fs::path sc = write("adc.yaml",
                            "name: voltages\nsteps:\n"
                            "  - wait-serial: {text: \"0 0 0\", timeout: 5ms}\n"
                            "  - set-adc: {pin: PA0, volts: 1.65}\n"
                            "  - wait-serial: {text: \" 2048 0\\n\", timeout: 3ms}\n"
                            "  - set-adc: {pin: PA1, volts: 3.3}\n"
                            "  - name: both\n"
                            "    wait-serial: {text: \" 2048 4095\\n\", timeout: 3ms}\n");
  const std::string test = std::string(VKIT_PROGRAM) + " test " + VKIT_ADC_ELF + " ";
  const auto r = testkit::run_command(test + sc.string() + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  // Set too late for a wait that looks too early: the failure names the step and what was sent.
  const fs::path late = write("late.yaml",
                              "steps:\n  - set-adc: {pin: PA1, volts: 1.0}\n"
                              "  - wait-serial: {text: \" 0 4095\", timeout: 3ms}\n");
  const auto f = testkit::run_command(test + late.string() + " 2>&1");
  EXPECT_EQ(f.status, 1) << f.output;
  EXPECT_NE(f.output.find("late.yaml:3: wait-serial ' 0 4095' on USART1"), std::string::npos) << f.output;
  EXPECT_NE(f.output.find("0 0 1241"), std::string::npos) << f.output;
  const fs::path bad = write("bad.yaml", "steps:\n  - delay: 1ms\n  - set-adc: {pin: PA0, volts: high}\n");
  const auto b = testkit::run_command(test + bad.string() + " 2>&1");
  EXPECT_EQ(b.status, 2) << b.output;
  EXPECT_NE(b.output.find("bad.yaml:3"), std::string::npos) << b.output;
  EXPECT_NE(b.output.find("volts must be a number of volts"), std::string::npos) << b.output;
}

}  // namespace
