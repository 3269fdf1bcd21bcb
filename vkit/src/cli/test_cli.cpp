#include "cli/test_cli.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "board/board.hpp"
#include "cpu/capstone_ahead.hpp"
#include "record/output_file.hpp"
#include "scenario/board_controls.hpp"
#include "scenario/junit_report.hpp"
#include "scenario/scenario_reader.hpp"
#include "scenario/scenario_runner.hpp"
#include "vkit/board_description.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"

namespace vkit {

namespace {

constexpr int kPassed = 0, kFailed = 1, kBadInput = 2;

void write_report(const std::string& path, const std::string& xml) {
  OutputFile out(path, "the JUnit report");
  out.write(xml.data(), xml.size());
  out.commit();
}

std::string seconds(uint64_t ns) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f", static_cast<double>(ns) * 1e-9);
  return t;
}

}  // namespace

void add_test_options(CLI::App& test, TestArgs& a) {
  test.add_option("image", a.image, "Firmware image (ELF)")->required();
  test.add_option("scenario", a.scenario, "Scenario file (YAML): the steps to run and check")->required();
  test.add_option("--board", a.board,
                  "Board file (YAML) with the parts around the chip (default: the kit's own, boards/kit.yaml)");
  test.add_option("--junit", a.junit, "File for a JUnit XML report (one testcase per step)");
}

int test_command(const TestArgs& a) {
  if (a.junit_given && a.junit.empty()) throw LoadError("--junit needs the name of a file to write");
  // The decoder's library loads while the board is read and built.
  capstone::load_ahead();
  const BoardDescription description = a.board.empty() ? kit_board() : read_board_file(a.board);
  ElfImage image = ElfImage::load(a.image);
  if (!a.junit.empty()) check_output(a.junit, "the JUnit report", {a.image, a.scenario});
  const scenario::PartIndex parts = scenario::parts_of(description);
  std::optional<scenario::Scenario> sc;
  try {
    sc = scenario::read_scenario(a.scenario, parts);
  } catch (const scenario::ScenarioError& e) {
    std::fprintf(stderr, "vkit: %s\n", e.what());
    if (!a.junit.empty()) write_report(a.junit, scenario::junit_refusal(a.scenario, e.what()));
    return kBadInput;
  }
  for (const auto& s : sc->steps)
    if (const auto* shot = std::get_if<scenario::TakeScreenshot>(&s.action); shot && !shot->save_to.empty())
      check_output(shot->save_to, "the screenshot", {a.image, a.scenario});

  Options opt;
  opt.record_trace = false;
  opt.record_commands = false;
  if (description.crystal_hz) opt.hse_hz = description.crystal_hz;
  Board board(std::move(image), opt, description);
  scenario::BoardControls controls(board);
  scenario::ScenarioRunner runner(board, *sc, &controls);
  const scenario::ScenarioResult result = runner.run();

  std::printf("vkit: scenario \"%s\" (%s), %zu step%s\n", sc->name.c_str(), a.scenario.c_str(), sc->steps.size(),
              sc->steps.size() == 1 ? "" : "s");
  size_t passed = 0;
  for (size_t i = 0; i < sc->steps.size(); ++i) {
    const auto& s = sc->steps[i];
    const auto& r = result.steps[i];
    const char* verdict = r.outcome == scenario::StepResult::Outcome::Passed   ? "pass"
                          : r.outcome == scenario::StepResult::Outcome::Failed ? "FAIL"
                                                                               : "skip";
    passed += r.outcome == scenario::StepResult::Outcome::Passed;
    if (r.outcome == scenario::StepResult::Outcome::NotRun)
      std::printf("vkit: %s %s:%d %s (not run)\n", verdict, a.scenario.c_str(), s.line, s.describe().c_str());
    else
      std::printf("vkit: %s %s:%d %s (%s to %s s)\n", verdict, a.scenario.c_str(), s.line, s.describe().c_str(),
                  seconds(r.start_ns).c_str(), seconds(r.end_ns).c_str());
  }
  std::printf("vkit: %zu of %zu step%s passed in %s s of virtual time\n", passed, sc->steps.size(),
              sc->steps.size() == 1 ? "" : "s", seconds(board.clock().now_ns()).c_str());
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw OutputError(std::string("cannot write the report to standard output: ") + std::strerror(errno ? errno : EIO));
  if (!a.junit.empty()) write_report(a.junit, scenario::junit_report(*sc, result));
  const int failed = result.failed_step();
  if (failed < 0) return kPassed;
  const auto& s = sc->steps[static_cast<size_t>(failed)];
  std::fprintf(stderr, "vkit: %s:%d: %s failed: %s\n", a.scenario.c_str(), s.line, s.describe().c_str(),
               result.steps[static_cast<size_t>(failed)].message.c_str());
  return kFailed;
}

}  // namespace vkit
