// The vkit program: bad input gives one line and leaves nothing behind; a run writes its
// screens, timeline and trace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>
#include <iterator>
#include <vector>

#include "vkit/elf_image.hpp"
#include "support/command.hpp"

namespace fs = std::filesystem;

namespace {

using Result = testkit::CommandResult;

// vkit with `args`, stdout and stderr together.
Result run(const std::string& args) {
  return testkit::run_command(std::string(VKIT_PROGRAM) + " " + args + " 2>&1");
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vkit_cli_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

struct BadInput {
  const char* name;
  const char* content;  // nullptr: the file does not exist
  const char* problem;
};

class CliBadInputTest : public CliTest, public testing::WithParamInterface<BadInput> {};

TEST_P(CliBadInputTest, OneLineNonZeroExitAndNoOutput) {
  const auto& c = GetParam();
  const fs::path image = dir_ / "fw.elf";
  if (c.content) std::ofstream(image, std::ios::binary) << c.content;
  const fs::path screens = dir_ / "screens";
  const fs::path trace = dir_ / "trace.txt";
  const Result r = run("run " + image.string() + " --screens " + screens.string() + " --trace " + trace.string());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find(image.string()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(c.problem), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(screens));
  EXPECT_FALSE(fs::exists(trace));
}

INSTANTIATE_TEST_SUITE_P(Files, CliBadInputTest,
                         testing::Values(BadInput{"missing", nullptr, "cannot open"},
                                         BadInput{"empty", "", "empty file"},
                                         BadInput{"not_elf", "#!/bin/sh\necho hi\n", "not an ELF file"},
                                         BadInput{"truncated",
                                                  "\x7f"
                                                  "ELF\x01\x01\x01",
                                                  "truncated"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The table of what a user can get wrong, on the command line, in the image or with the outputs:
// each case exits with its status (2 bad input or output) and one message saying what to do, and
// no case ever aborts or leaves a temporary (.part) behind.
struct TableCase {
  const char* name;
  // Shell command line; {vkit} {dir} {tiny} {fw} are replaced ({fw}: the firmware image, whose
  // outputs are large enough to fill a small file-size limit in the middle of a run).
  const char* command;
  int status;
  const char* says;
};

class CliTableTest : public CliTest, public testing::WithParamInterface<TableCase> {
 protected:
  // A folder no file can be created in, also for root (who ignores permissions).
  static std::string unwritable(const fs::path& dir) {
    if (::geteuid() == 0) return "/sys/kernel";
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    return (dir / "locked").string();
  }
};

TEST_P(CliTableTest, ExitsWithItsStatusAndMessageAndLeavesNoPartialFile) {
  const auto& c = GetParam();
  std::string cmd = c.command;
  if (cmd.find("{tiny}") != std::string::npos && std::string(VKIT_TINY_ELF).empty())
    GTEST_SKIP() << "no cross compiler for the test image";
  if (cmd.find("{fw}") != std::string::npos && !fs::exists(KIT_FIRMWARE_ELF))
    GTEST_SKIP() << "no firmware image at " KIT_FIRMWARE_ELF;
  std::ofstream(dir_ / "empty.elf");
  std::ofstream(dir_ / "a_file") << "x";
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  if (!std::string(VKIT_TINY_ELF).empty()) {
    // The tiny image inside 500 MB of file (sparse): only what the headers point to is read.
    fs::copy_file(VKIT_TINY_ELF, dir_ / "big.elf");
    fs::resize_file(dir_ / "big.elf", 500u << 20);
  }
  const std::pair<const char*, std::string> names[] = {
      {"{vkit}", VKIT_PROGRAM},
      {"{dir}", dir_.string()},
      {"{tiny}", VKIT_TINY_ELF},
      {"{fw}", KIT_FIRMWARE_ELF},
      {"{locked}", cmd.find("{locked}") != std::string::npos ? unwritable(dir_) : std::string()}};
  auto fill = [&](std::string text) {
    for (const auto& [from, to] : names)
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::string(from).size(), to);
    return text;
  };
  cmd = fill(cmd);
  const std::string says = fill(c.says);

  const auto [status, signal, out] = testkit::run_command("sh -c '" + cmd + "' 2>&1");
  ASSERT_EQ(signal, 0) << "ended by signal " << signal << "\n" << out;
  EXPECT_EQ(status, c.status) << cmd << "\n" << out;
  EXPECT_NE(out.find(says), std::string::npos) << cmd << "\n" << out;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  if (fs::exists(dir_ / "locked")) fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliTableTest,
    testing::Values(
        // The command line.
        TableCase{"no_command", "{vkit}", 2, "A subcommand is required"},
        TableCase{"misspelt_command", "{vkit} rnu {tiny}", 2, "unknown command \x27rnu\x27"},
        TableCase{"no_image", "{vkit} run", 2, "image is required"},
        TableCase{"unknown_option", "{vkit} run {tiny} --screen {dir}/s", 2, "--screen"},
        TableCase{"zero_seconds", "{vkit} run {tiny} --seconds 0", 2, "--seconds must be more than 0"},
        TableCase{"seconds_not_a_number", "{vkit} run {tiny} --seconds soon", 2, "--seconds"},
        TableCase{"screens_named_empty", "{vkit} run {tiny} --screens \"\"", 2, "--screens needs the name of a folder"},
        TableCase{"trace_named_empty", "{vkit} run {tiny} --trace \"\"", 2, "--trace needs the name of a file"},
        // The image.
        TableCase{"image_is_a_folder", "{vkit} run {dir}/folder", 2, "is a folder"},
        TableCase{"image_is_a_device", "{vkit} run /dev/zero", 2, "/dev/zero: is not a plain file"},
        TableCase{"image_is_a_fifo", "{vkit} run {dir}/fifo", 2, "fifo: is not a plain file"},
        TableCase{"image_is_empty", "{vkit} run {dir}/empty.elf", 2, "empty file"},
        TableCase{"image_of_500_mb", "{vkit} run {dir}/big.elf --seconds 0.2", 0, "ran to its time limit"},
        // The outputs, checked before the run.
        TableCase{"trace_is_a_folder", "{vkit} run {tiny} --trace {dir}/folder", 2,
                  "folder: is a folder; give --trace the name of a file"},
        TableCase{"trace_is_a_device", "{vkit} run {tiny} --trace /dev/null", 2, "/dev/null: is not a plain file"},
        TableCase{"trace_in_no_folder", "{vkit} run {tiny} --trace {dir}/none/t.txt", 2,
                  "cannot write the trace {dir}/none/t.txt: No such file or directory"},
        TableCase{"screens_is_a_file", "{vkit} run {tiny} --screens {dir}/a_file", 2,
                  "cannot create the screens folder"},
        TableCase{"screens_unwritable", "{vkit} run {tiny} --trace {dir}/t.txt --screens {locked}", 2,
                  "cannot write in the screens folder"},
        // Outputs that are not ours to replace, refused before the run; the image stays as it was.
        TableCase{"trace_is_the_image",
                  "cp {tiny} {dir}/fw.elf; {vkit} run {dir}/fw.elf --trace {dir}/fw.elf; s=$?; cmp -s {tiny} "
                  "{dir}/fw.elf && exit $s",
                  2, "cannot write the trace {dir}/fw.elf: it is also this run\x27s input {dir}/fw.elf"},
        TableCase{"waveform_links_to_the_image",
                  "cp {tiny} {dir}/fw.elf; ln -s fw.elf {dir}/w.vcd; {vkit} run {dir}/fw.elf --vcd {dir}/w.vcd; s=$?; "
                  "cmp -s {tiny} {dir}/fw.elf && exit $s",
                  2, "cannot write the waveform {dir}/w.vcd: it is the same file as this run\x27s input {dir}/fw.elf"},
        TableCase{"itm_text_is_the_image",
                  "cp {tiny} {dir}/fw.elf; {vkit} run {dir}/fw.elf --itm {dir}/fw.elf; s=$?; cmp -s {tiny} "
                  "{dir}/fw.elf && exit $s",
                  2, "cannot write the ITM text {dir}/fw.elf: it is also this run\x27s input"},
        TableCase{"waveform_is_a_fifo", "{vkit} run {tiny} --vcd {dir}/fifo; s=$?; test -p {dir}/fifo && exit $s", 2,
                  "cannot write the waveform {dir}/fifo: it is a FIFO (named pipe), not a file"},
        TableCase{"waveform_is_a_folder", "{vkit} run {tiny} --seconds 0.2 --vcd {dir}/folder", 2,
                  "cannot write the waveform {dir}/folder: it is a folder"},
        TableCase{"screen_is_a_fifo",
                  "mkdir {dir}/s; mkfifo {dir}/s/001.png; {vkit} run {tiny} --screens {dir}/s; s=$?; test -p "
                  "{dir}/s/001.png && exit $s",
                  2, "cannot write {dir}/s/001.png: it is a FIFO (named pipe), not a file"},
        TableCase{"timeline_is_a_fifo",
                  "mkdir {dir}/s; mkfifo {dir}/s/timeline.tsv; {vkit} run {tiny} --screens {dir}/s", 2,
                  "cannot write {dir}/s/timeline.tsv: it is a FIFO (named pipe), not a file"},
        TableCase{"trace_links_nowhere", "ln -s none/t.txt {dir}/t.txt; {vkit} run {tiny} --trace {dir}/t.txt", 2,
                  "cannot write the trace {dir}/t.txt: it is a symbolic link that cannot be followed (No such file or "
                  "directory)"},
        TableCase{"waveform_link_loops", "ln -s w.vcd {dir}/w.vcd; {vkit} run {tiny} --vcd {dir}/w.vcd", 2,
                  "(Too many levels of symbolic links)"},
        TableCase{"trace_is_read_only",
                  "touch {dir}/t.txt; chmod 444 {dir}/t.txt; {vkit} run {tiny} --trace {dir}/t.txt", 2,
                  "cannot write the trace {dir}/t.txt: Permission denied (the file is read-only)"},
        TableCase{"waveform_from_nan", "{vkit} run {tiny} --vcd {dir}/w.vcd --vcd-from nan", 2,
                  "--vcd-from must be a time of 0 to 3600000 ms"},
        TableCase{"waveform_from_before_the_run", "{vkit} run {tiny} --vcd {dir}/w.vcd --vcd-from -5", 2,
                  "--vcd-from must be a time of 0 to 3600000 ms of virtual time (the longest run)"},
        TableCase{"waveform_to_before_the_run", "{vkit} run {tiny} --vcd {dir}/w.vcd --vcd-to -1", 2,
                  "--vcd-to must be a time of 0 to 3600000 ms"},
        TableCase{"waveform_to_beyond_any_run", "{vkit} run {tiny} --vcd {dir}/w.vcd --vcd-to 1e300", 2,
                  "--vcd-to must be a time of 0 to 3600000 ms"},
        TableCase{"speed_nan", "{vkit} run {tiny} --speed nan", 2, "--speed"},
        TableCase{"waveform_in_no_folder", "{vkit} run {tiny} --trace {dir}/t.txt --vcd {dir}/none/w.vcd", 2,
                  "cannot write the waveform {dir}/none/w.vcd: No such file or directory"},
        // The debugging bench's options.
        TableCase{"waveform_window_backwards", "{vkit} run {tiny} --vcd {dir}/w.vcd --vcd-from 5 --vcd-to 5", 2,
                  "--vcd-to must be later than --vcd-from"},
        TableCase{"waveform_window_without_file", "{vkit} run {tiny} --vcd-to 5", 2, "--vcd-to requires --vcd"},
        TableCase{"zoom_without_window", "{vkit} run {tiny} --zoom 3", 2, "--zoom requires --window"},
        TableCase{"zoom_too_large", "{vkit} run {tiny} --window --zoom 5", 2, "--zoom"},
        TableCase{"speed_and_fast", "{vkit} run {tiny} --speed 2 --fast", 2, "--speed excludes --fast"},
        TableCase{"gdb_port_out_of_range", "{vkit} run {tiny} --gdb 70000", 2, "--gdb"},
        TableCase{
            "window_with_an_unreachable_display",
            // A display number no server on this machine holds (another test or a developer's own
            // X server may hold any fixed one, and the window would then open and wait).
            "n=197; while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n+1)); done; "
            "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$n {vkit} run {tiny} --window --trace {dir}/t.txt; "
            "s=$?; test ! -e {dir}/t.txt && exit $s",
            2, "--window cannot reach the display DISPLAY=:"},
        TableCase{"help_to_a_full_stdout", "{vkit} --help >/dev/full", 2,
                  "cannot write to standard output: No space left on device"},
        TableCase{"version_to_a_full_stdout", "{vkit} --version >/dev/full", 2,
                  "cannot write to standard output: No space left on device"},
        TableCase{"window_without_display",
                  "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM {vkit} run {tiny} --window --trace {dir}/t.txt",
                  2, "--window needs a display"},
        // The outputs failing during the run (a file-size limit stands in for a full disk): the run
        // stops there, and its report says why.
        TableCase{"report_to_a_full_stdout", "{vkit} run {tiny} --seconds 0.2 >/dev/full", 2,
                  "cannot write the report to standard output: No space left on device"},
        TableCase{"trace_fills_up", "ulimit -f 64; {vkit} run {fw} --seconds 1 --trace {dir}/t.txt", 2,
                  "why: cannot write the trace {dir}/t.txt: File too large"},
        TableCase{"waveform_fills_up", "ulimit -f 64; {vkit} run {fw} --seconds 1 --vcd {dir}/w.vcd", 2,
                  "why: cannot write the waveform {dir}/w.vcd: File too large"},
        TableCase{"waveform_fills_up_and_stops_the_run_at_once",
                  "ulimit -f 64; {vkit} run {fw} --seconds 1 --vcd {dir}/w.vcd", 2, "vkit: stopped after 0."},
        // A run killed outright leaves nothing either: its outputs are unnamed files until the end.
        TableCase{
            "killed_run",
            "{vkit} run {fw} --seconds 30 --trace {dir}/t.txt --vcd {dir}/w.vcd & p=$!; sleep 2; kill -9 $p; "
            "wait $p; echo \"left: [$(ls -A {dir} | grep -v -x -e empty.elf -e a_file -e folder -e fifo -e big.elf)]\"",
            0, "left: []"},
        TableCase{"screens_fill_up", "ulimit -f 2; {vkit} run {fw} --seconds 10 --screens {dir}/s", 2,
                  "why: cannot write {dir}/s/003.png: File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// The debugger's port is taken before anything is written: a port in use stops the run at once.
TEST_F(CliTest, AGdbPortInUseStopsBeforeTheRunAndLeavesNothing) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 1), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string port = std::to_string(ntohs(a.sin_port));
  const Result r =
      run(std::string("run ") + VKIT_TINY_ELF + " --gdb " + port + " --trace " + (dir_ / "t.txt").string());
  ::close(s);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Runs sharing their screens folder and trace file: each writes through temporaries of its own
// and renames them into place, so every run succeeds and the files are whole.
TEST_F(CliTest, TenRunsSharingTheirOutputsAllSucceed) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const std::string one = std::string(VKIT_PROGRAM) + " run " + VKIT_TINY_ELF + " --seconds 0.5 --screens " +
                          (dir_ / "s").string() + " --trace " + (dir_ / "t.txt").string() + " > /dev/null 2>&1";
  std::string script;
  for (int i = 0; i < 10; ++i)
    script += "(" + one + "; echo $? > " + (dir_ / ("rc" + std::to_string(i))).string() + ") & ";
  script += "wait";
  ASSERT_EQ(std::system(("sh -c '" + script + "'").c_str()), 0);
  for (int i = 0; i < 10; ++i) {
    std::ifstream rc(dir_ / ("rc" + std::to_string(i)));
    int status = -1;
    rc >> status;
    EXPECT_EQ(status, 0) << "run " << i;
  }
  std::ifstream tl(dir_ / "s" / "timeline.tsv");
  std::stringstream ss;
  ss << tl.rdbuf();
  EXPECT_EQ(ss.str(), "seq\tstart_ms\thold_ms\tfile\n1\t10\t120\t001.png\n2\t130\t370\t002.png\n3\t500\t0\t003.png\n");
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

// Names up to the longest a folder takes are written (the temporary name is cut, never the
// output's); a new file gets 0666 less the umask; a link is followed to the file it leads to,
// which is replaced while the link stays.
TEST_F(CliTest, LongNamesModesAndLinks) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const fs::path longest = dir_ / (std::string(251, 't') + ".txt");
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "w.vcd") << "earlier";
  fs::create_symlink("real/w.vcd", dir_ / "w.vcd");
  const Result r = run("run " + std::string(VKIT_TINY_ELF) + " --seconds 0.2 --trace " + longest.string() + " --vcd " +
                       (dir_ / "w.vcd").string() + " --screens " + (dir_ / "s").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_regular_file(longest));
  EXPECT_TRUE(fs::is_symlink(dir_ / "w.vcd"));
  std::ifstream vcd(dir_ / "real" / "w.vcd");
  const std::string head((std::istreambuf_iterator<char>(vcd)), std::istreambuf_iterator<char>());
  EXPECT_EQ(head.rfind("$version", 0), 0u) << head.substr(0, 40);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const fs::path& p : {longest, dir_ / "real" / "w.vcd", dir_ / "s" / "timeline.tsv"}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << p;
  }
}

TEST_F(CliTest, RunWritesScreensTimelineAndTrace) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const fs::path screens = dir_ / "screens";
  const fs::path trace = dir_ / "trace.txt";
  const Result r = run(std::string("run ") + VKIT_TINY_ELF + " --seconds 1 --screens " + screens.string() +
                       " --trace " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1.000 s of virtual time"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("bytes sent to the panel"), std::string::npos) << r.output;
  std::ifstream tl(screens / "timeline.tsv");
  std::stringstream ss;
  ss << tl.rdbuf();
  // 120 ms after Sleep Out; 200 + 200 ms merged; 50 + 60 ms merged; again; the end of the run.
  EXPECT_EQ(ss.str(),
            "seq\tstart_ms\thold_ms\tfile\n"
            "1\t10\t120\t001.png\n"
            "2\t130\t400\t002.png\n"
            "3\t530\t110\t003.png\n"
            "4\t640\t360\t004.png\n"
            "5\t1000\t0\t005.png\n");
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(fs::exists(screens / ("00" + std::to_string(i) + ".png")));
  std::ifstream tr(trace);
  std::string line;
  std::getline(tr, line);
  EXPECT_EQ(line.substr(line.find(' ')), " C 11");  // Sleep Out is the first byte
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), e.path() == screens ? "" : ".txt") << e.path();
}

TEST_F(CliTest, UnwritableOutputsStopBeforeTheRunAndLeaveNothing) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const fs::path trace = dir_ / "trace.txt";
  const fs::path file = dir_ / "a_file";
  std::ofstream(file) << "x";
  Result r = run(std::string("run ") + VKIT_TINY_ELF + " --trace " + trace.string() + " --screens " + file.string());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("cannot create the screens folder"), std::string::npos) << r.output;
  r = run(std::string("run ") + VKIT_TINY_ELF + " --trace " + (dir_ / "no" / "t.txt").string() + " --screens " +
          (dir_ / "screens").string());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("cannot write the trace"), std::string::npos) << r.output;
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"a_file"});
}

TEST_F(CliTest, FaultStopsWithAReportAndNonZeroExit) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  // The tiny image with its reset vector pointed at a function that reads unmapped memory.
  std::ifstream in(VKIT_TINY_ELF, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto img = vkit::ElfImage::load(VKIT_TINY_ELF);
  const uint32_t reset = img.reset_vector();
  const uint32_t target = img.symbol("read_unmapped")->value;
  bool patched = false;
  for (size_t i = 0; i + 4 <= bytes.size() && !patched; i += 4) {
    uint32_t w;
    std::memcpy(&w, &bytes[i], 4);
    if (w == reset && i >= 4) {  // word 1 of the vector table, right after the stack pointer
      uint32_t sp;
      std::memcpy(&sp, &bytes[i - 4], 4);
      if (sp == img.initial_sp()) {
        std::memcpy(&bytes[i], &target, 4);
        patched = true;
      }
    }
  }
  ASSERT_TRUE(patched);
  const fs::path image = dir_ / "faulty.elf";
  std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const Result r = run("run " + image.string() + " --seconds 1");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("4-byte read at 0x60000000, unmapped memory"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("HardFault_Handler"), std::string::npos) << r.output;
  // A board without a crystal runs the tiny image on as before: it never asks for HSE.
  EXPECT_EQ(run(std::string("run ") + VKIT_TINY_ELF + " --no-crystal --seconds 0.2").status, 0);
  EXPECT_EQ(run("run").status, 2);
}

}  // namespace
