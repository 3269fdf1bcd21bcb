// vkit run's serial consoles: what the firmware prints reaches standard output or a file, what
// standard input or a file holds reaches its receiver, a pseudo-terminal a terminal program can
// open, and the mistakes a user can make.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/command.hpp"

namespace {

namespace fs = std::filesystem;

class CliSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_SERIAL_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    dir_ = fs::temp_directory_path() / ("vkit_cli_serial_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string vkit(const std::string& args) {
    return std::string(VKIT_PROGRAM) + " run " + VKIT_SERIAL_ELF + " " + args;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(CliSerialTest, StandardInputIsEchoedToStandardOutputBeforeTheReport) {
  const auto r = testkit::run_command("printf 'abc' | " + vkit("--uart1 - --seconds 0.05"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.rfind("ready\r\nabc\nvkit: ran to its time limit", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("USART1 is polled"), std::string::npos) << "the echo waits for more: " << r.output;
  EXPECT_EQ(r.output.find("vkit: timing:"), std::string::npos) << r.output;
}

TEST_F(CliSerialTest, AFileFeedsTheReceiverAndAnotherTakesWhatIsSent) {
  std::ofstream(path("in.txt")) << "from a file\n";
  const auto r =
      testkit::run_command(vkit("--uart1 " + path("out.txt") + " --uart1-input " + path("in.txt") + " --seconds 0.05"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read(path("out.txt")), "ready\r\nfrom a file\n");
  EXPECT_EQ(r.output.find("ready"), std::string::npos) << "nothing of it on standard output";
}

TEST_F(CliSerialTest, ABaudRateTheConsoleDoesNotListenAtIsATimingNote) {
  const auto r = testkit::run_command(vkit("--uart1 - --uart1-baud 9600 --seconds 0.02 < /dev/null"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("vkit: timing: at "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("USART1 at 115200 baud (BRR 0x0271, PCLK2 72.000 MHz), +1100.0% from the other end's "
                          "9600 baud"),
            std::string::npos)
      << r.output;
  const auto strict =
      testkit::run_command(vkit("--uart1 - --uart1-baud 9600 --seconds 0.02 --strict-timing < /dev/null"));
  EXPECT_EQ(strict.status, 3) << strict.output;
}

TEST_F(CliSerialTest, MistakesAreRefusedBeforeTheRun) {
  std::ofstream(path("in.txt")) << "x";
  const struct {
    std::string args, says;
  } cases[] = {
      {"--uart1 ''", "--uart1: needs -, pty or the name of a file"},
      {"--uart2-input " + path("missing.txt"), "missing.txt: cannot read USART2's input (No such file or directory)"},
      {"--uart1-input " + dir_.string(), "USART1's input is a folder"},
      {"--uart1 - --uart3 " + path("o.txt") + " --uart3-input -", "standard input already feeds another USART"},
      {"--uart1 - --uart1-baud 10", "--uart1-baud"},
      {"--uart1-baud 9600", "--uart1-baud requires --uart1"},
      {"--uart1 " + std::string(VKIT_SERIAL_ELF), "this run's input"},
  };
  for (const auto& c : cases) {
    const auto r = testkit::run_command(vkit(c.args + " --seconds 0.01 < /dev/null") + " 2>&1");
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
  }
  EXPECT_TRUE(fs::exists(VKIT_SERIAL_ELF)) << "the image is kept";
}

// A terminal program's side: the name printed, a greeting read, keys typed and echoed.
TEST_F(CliSerialTest, APseudoTerminalIsRawAndPacedAtRealTime) {
  FILE* p = popen((vkit("--uart1 pty --seconds 3") + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  std::smatch m;
  const std::string first = line;
  ASSERT_TRUE(std::regex_search(first, m, std::regex("vkit: USART1 on (/dev/pts/[0-9]+) "))) << first;
  const int fd = ::open(m[1].str().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << m[1];
  std::string got;
  auto read_until = [&](const std::string& want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 100) <= 0) continue;
      char buf[64];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got.find(want) != std::string::npos;
  };
  EXPECT_TRUE(read_until("ready\r\n")) << got;
  ASSERT_EQ(::write(fd, "hi", 2), 2);
  EXPECT_TRUE(read_until("ready\r\nhi")) << got;
  ::close(fd);
  std::string rest;
  while (std::fgets(line, sizeof line, p)) rest += line;
  EXPECT_EQ(pclose(p), 0) << rest;
  EXPECT_NE(rest.find("vkit: ran to its time limit after 3.000 s"), std::string::npos) << rest;
}

}  // namespace
