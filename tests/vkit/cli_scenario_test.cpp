// vkit test: the exit status of a passing, failing and badly written scenario, what it says of
// the failing step, and the JUnit report a CI server reads.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.hpp"

namespace {

namespace fs = std::filesystem;

class CliScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_SCENARIO_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    dir_ = fs::temp_directory_path() / ("vkit_cli_scenario_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string scenario(const std::string& name, const std::string& text) const {
    std::ofstream(path(name)) << text;
    return path(name);
  }
  static std::string vkit(const std::string& args) {
    return std::string(VKIT_PROGRAM) + " test " + VKIT_SCENARIO_ELF + " " + args;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The report parsed by Python's XML reader, as a CI server would read it: "suites tests
  // failures skipped errors | one letter a testcase (p passed, f failed, s skipped, e error)".
  static std::string junit_shape(const std::string& file) {
    const auto r = testkit::run_command(
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "s = r.findall('testsuite'); "
        "print(len(s), r.get('tests'), r.get('failures'), r.get('skipped'), r.get('errors'), '|', "
        "''.join('f' if c.find('failure') is not None else 's' if c.find('skipped') is not None else "
        "'e' if c.find('error') is not None else 'p' for c in r.iter('testcase')))\" " +
        file + " 2>&1");
    return r.output;
  }
  fs::path dir_;
};

TEST_F(CliScenarioTest, APassingScenarioExitsWithZeroAndReportsEveryStep) {
  const std::string sc = scenario("pass.yaml",
                                  "name: boots & answers\n"
                                  "steps:\n"
                                  "  - wait-serial: led on\n"
                                  "  - write-serial: \"<\"\n"
                                  "  - wait-serial: got <\n"
                                  "  - expect-pin: {pin: PB0, value: 1}\n");
  const auto r = testkit::run_command(vkit(sc + " --junit " + path("report.xml") + " 2>&1"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("vkit: pass " + sc + ":5 wait-serial 'got <' on USART1 within 10 s"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("vkit: 4 of 4 steps passed"), std::string::npos) << r.output;
  EXPECT_EQ(junit_shape(path("report.xml")), "1 4 0 0 0 | pppp\n");
  const std::string xml = read(path("report.xml"));
  EXPECT_NE(xml.find("<testsuite name=\"boots &amp; answers\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("name=\"3. line 5: wait-serial &apos;got &lt;&apos; on USART1 within 10 s\""), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("line=\"5\""), std::string::npos) << xml;
}

TEST_F(CliScenarioTest, AFailingStepExitsWithOneNamingItsLineAndWhatWasSeen) {
  const std::string sc = scenario("fail.yaml",
                                  "steps:\n"
                                  "  - wait-serial: boot\n"
                                  "  - expect-pin: {pin: PB0, value: 1}\n"
                                  "  - delay: 1s\n");
  const auto r = testkit::run_command(vkit(sc + " --junit " + path("report.xml") + " 2>&1 >/dev/null"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(r.output, "vkit: " + sc + ":3: expect-pin PB0 = 1 failed: PB0 is 0 (output push-pull), expected 1\n");
  EXPECT_EQ(junit_shape(path("report.xml")), "1 3 1 1 0 | pfs\n");
  EXPECT_NE(read(path("report.xml")).find("<failure message=\"" + sc + ":3: PB0 is 0 (output push-pull), expected 1\""),
            std::string::npos);
}

TEST_F(CliScenarioTest, ABadScenarioExitsWithTwoBeforeTheRun) {
  const std::string sc = scenario("bad.yaml", "steps:\n  - delay: 1s\n  - press: s1\n");
  const auto r = testkit::run_command(vkit(sc + " --junit " + path("report.xml") + " 2>&1"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(r.output.rfind("vkit: " + sc + ":3: unknown step 'press'; the steps are delay, set-control", 0), 0u)
      << r.output;
  EXPECT_EQ(r.output.find("vkit: pass"), std::string::npos) << "nothing ran: " << r.output;
  EXPECT_EQ(junit_shape(path("report.xml")), "1 1 0 0 1 | e\n");
}

TEST_F(CliScenarioTest, MistakesOnTheCommandLineAreRefused) {
  const std::string sc = scenario("ok.yaml", "steps:\n  - delay: 1ms\n");
  fs::create_directories(path("folder"));
  std::ofstream(path("bad-board.yaml")) << "crystal-mhz: 8\nparts:\n  - { id: x, type: lamp, pin: PB0 }\n";
  const struct {
    std::string args, says;
  } cases[] = {
      {sc + " --junit " + path("folder"), "cannot write the JUnit report"},
      {sc + " --junit ''", "--junit needs the name of a file to write"},
      {path("none.yaml"), "cannot read the scenario"},
      {sc + " --board " + path("none-board.yaml"), "none-board.yaml"},
      {sc + " --board " + path("bad-board.yaml"), "bad-board.yaml:3: "},
      {"", "scenario is required"},
  };
  for (const auto& c : cases) {
    const auto r = testkit::run_command(vkit(c.args + " 2>&1"));
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
  }
  const auto image = testkit::run_command(std::string(VKIT_PROGRAM) + " test " + sc + " " + sc + " 2>&1");
  EXPECT_EQ(image.status, 2) << image.output;
  const auto word = testkit::run_command(std::string(VKIT_PROGRAM) + " tset x y 2>&1");
  EXPECT_EQ(word.status, 2);
  EXPECT_NE(word.output.find("unknown command 'tset'; the commands are 'run'"), std::string::npos) << word.output;
}

TEST_F(CliScenarioTest, SerialBytesThatAreNoTextStayWellFormedInTheReport) {
  const std::string sc = scenario("bytes.yaml",
                                  "steps:\n"
                                  "  - wait-serial: led on\n"
                                  "  - write-serial: {bytes: [0, 255, 27]}\n"
                                  "  - wait-serial: {text: never, timeout: 2ms}\n");
  const auto r = testkit::run_command(vkit(sc + " --junit " + path("report.xml") + " 2>&1"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(junit_shape(path("report.xml")), "1 3 1 0 0 | ppf\n");
  EXPECT_NE(read(path("report.xml")).find("got \\x00\\r\\ngot \\xFF"), std::string::npos) << read(path("report.xml"));
}

}  // namespace
