#include "cli/cli.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "board/board.hpp"
#include "cpu/capstone_ahead.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"
#include "debug/gdb_server.hpp"
#include "record/output_file.hpp"
#include "record/screen_recorder.hpp"
#include "record/trace_file.hpp"
#include "record/vcd_recorder.hpp"
#include "cli/analog_cli.hpp"
#include "cli/live_cli.hpp"
#include "cli/serial_cli.hpp"
#include "cli/test_cli.hpp"

namespace vkit {

namespace {

// Exit statuses.
constexpr int kRanItsTime = 0, kStoppedEarly = 1, kBadInputOrOutput = 2, kBrokeTimingRules = 3;

struct RunArgs {
  SerialArgs serial;  // --uartN, --uartN-input, --uartN-baud
  AnalogArgs analog;  // --adc, --chip-temperature
  std::string image;
  std::string board;  // the board file ("": the kit's own)
  double seconds = 20.0;
  std::string screens;
  std::string trace;
  bool trace_names = false;
  bool no_crystal = false;
  double hse_startup_ms = 2.0;
  double hse_mhz = 8.0;
  bool strict_timing = false;
  std::string core_timing = "cortex-m3";
  std::string vcd;
  std::string itm;                         // "-": standard output
  double vcd_from_ms = 0, vcd_to_ms = -1;  // -1: to the end of the run
  bool window = false, fast = false;
  int zoom = 2;
  double speed = 0;  // 0: not given
  int gdb = -1;
  bool hse_mhz_given = false, vcd_to_ms_given = false;
  bool screens_given = false, trace_given = false, vcd_given = false,
       itm_given = false;  // an empty name is a mistake, not "none"
};

// How a run ended, for the report and the exit status.
struct RunEnd {
  StopReport report;
  std::string why;
  bool clean;      // ran its time, or the user ended it (window closed, debugger detached)
  bool full_time;  // ran to the end of its virtual time (the last slice of a live run stops on its own limit)
};

// An interrupted run removes its unfinished files and then ends as the signal asks.
void on_interrupt(int sig) {
  remove_partial_files();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void remove_partial_files_on_interrupt() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_interrupt);
  // A closed pipe on standard output, or a file grown past the user's size limit, is reported
  // as a failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// The files a run writes into the screens folder (NNN.png, timeline.tsv) replace what is there
// under those names: each must be a file that can be replaced, checked before the run.
void check_screen_files(const std::string& dir, const std::string& image) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const bool screen = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 &&
                        name.find_first_not_of("0123456789") == name.size() - 4;
    if (screen || name == "timeline.tsv") check_output(entry.path().string(), "", {image});
  }
}

std::unique_ptr<ScreenRecorder> open_screens(Board& board, const std::string& dir, const std::string& image) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    throw OutputError(dir + ": cannot create the screens folder (" + (ec ? ec.message() : "not a folder") +
                      "); give --screens a folder you can write to");
  }
  check_writable_folder(dir, "screens");
  check_screen_files(dir, image);
  auto screens = std::make_unique<ScreenRecorder>(board, dir);
  screens->attach();
  return screens;
}

void print_report(const Board& board, const RunEnd& end, const ScreenRecorder* screens, const RunArgs& a) {
  const double t = static_cast<double>(board.clock().now_ns()) * 1e-9;
  std::printf("vkit: %s after %.3f s of virtual time (%llu core cycles)\n",
              end.full_time ? "ran to its time limit" : "stopped", t,
              static_cast<unsigned long long>(board.clock().now()));
  std::printf("vkit: %llu bytes sent to the panel", static_cast<unsigned long long>(board.trace().count()));
  if (screens) std::printf(", %zu screens in %s", screens->screens(), a.screens.c_str());
  std::printf("\n");
  const auto& resets = board.watchdog_resets();
  for (size_t i = 0; i < resets.size() && i < 5; ++i) std::printf("vkit: watchdog: %s\n", describe(resets[i]).c_str());
  if (resets.size() > 5) std::printf("vkit: watchdog: %zu more watchdog resets\n", resets.size() - 5);
  for (const std::string& n : board.notes()) std::printf("vkit: note: %s\n", n.c_str());
  for (const TimingNote& n : board.timing_notes()) std::printf("vkit: timing: %s\n", describe(n).c_str());
  const auto& commands = board.panel().command_notes();
  for (size_t i = 0; i < commands.size() && i < 5; ++i) std::printf("vkit: panel: %s\n", commands[i].c_str());
  if (commands.size() > 5) std::printf("vkit: panel: %zu more command notes\n", commands.size() - 5);
  std::printf("vkit: why: %s\n", end.why.c_str());
}

int run_command(const RunArgs& a) {
  // Everything that can be wrong with the input or the outputs is checked before the run.
  if (!(a.seconds > 0) || a.seconds > 3600) throw LoadError("--seconds must be more than 0 and at most 3600");
  if (a.screens_given && a.screens.empty()) throw LoadError("--screens needs the name of a folder to write");
  if (a.trace_given && a.trace.empty()) throw LoadError("--trace needs the name of a file to write");
  if (a.vcd_given && a.vcd.empty()) throw LoadError("--vcd needs the name of a file to write");
  if (a.itm_given && a.itm.empty())
    throw LoadError("--itm needs the name of a file to write, or - for standard output");
  if (!a.itm.empty() && a.itm != "-" && std::filesystem::exists(a.itm) && !std::filesystem::is_regular_file(a.itm))
    throw LoadError(a.itm +
                    ": is not a plain file (a folder, device or FIFO); give --itm the name of a file to write " +
                    "(or - for standard output)");
  // Times within the longest run; a value that is not a number (nan) is refused, never cast.
  const auto check_time = [](double ms, const char* option) {
    if (!(ms >= 0 && ms <= 3600e3))
      throw LoadError(std::string(option) + " must be a time of 0 to 3600000 ms of virtual time (the longest run)");
  };
  check_time(a.vcd_from_ms, "--vcd-from");
  if (a.vcd_to_ms_given) check_time(a.vcd_to_ms, "--vcd-to");
  if (std::isnan(a.speed)) throw LoadError("--speed must be a number from 0.001 to 1000");
  if (!(a.hse_startup_ms >= 0) || a.hse_startup_ms > 1000)
    throw LoadError("--hse-startup must be 0 to 1000 ms (the data sheet's typical crystal start-up is 2 ms)");
  if (!(a.hse_mhz >= 4 && a.hse_mhz <= 16))
    throw LoadError("--hse-mhz must be 4 to 16 (the crystals the chip takes; boards ship 8, 12 and 16 MHz)");
  // The decoder's library loads while the board is read and built.
  capstone::load_ahead();
  const BoardDescription description = a.board.empty() ? kit_board() : read_board_file(a.board);
  ElfImage image = ElfImage::load(a.image);
  if (a.vcd_to_ms_given && a.vcd_to_ms <= a.vcd_from_ms)
    throw LoadError("--vcd-to must be later than --vcd-from (both in ms of virtual time)");
  SerialConsoles consoles(a.serial, a.image);
  AnalogInputs analog = read_analog_args(a.analog);
  // Someone typing into a console: the run keeps to real time unless told otherwise.
  const bool paced_console = consoles.interactive() && !a.fast && !(a.speed > 0);
  LiveOptions live;
  live.window = a.window;
  live.zoom = a.zoom;
  live.speed = a.fast ? 0 : a.speed > 0 ? a.speed : (a.window || paced_console) ? 1.0 : 0;
  live.gdb_port = a.gdb;
  const bool use_live = a.window || a.gdb >= 0 || a.speed > 0 || paced_console;
  // The display and the debugger's port before any output: a port in use stops the run with
  // nothing written.
  std::unique_ptr<GdbServer> gdb = prepare_live(live);
  Options opt;
  opt.no_crystal = a.no_crystal;
  opt.hse_hz = static_cast<uint32_t>(a.hse_mhz * 1e6 + 0.5);
  if (!a.hse_mhz_given && description.crystal_hz) opt.hse_hz = description.crystal_hz;
  opt.hse_startup_ns = static_cast<uint64_t>(a.hse_startup_ms * 1e6 + 0.5);
  opt.core_timing = a.core_timing == "one-cycle" ? CoreTiming::OneCyclePerInstruction : CoreTiming::CortexM3;
  opt.itm_capture = !a.itm.empty();
  opt.record_trace = false;     // streamed to the file instead
  opt.record_commands = false;  // counted, not kept
  Board board(std::move(image), opt, description);
  board.chip().analog = analog;
  consoles.connect(board);
  // Each watchdog reset as it happens, beside the firmware's own output.
  board.on_watchdog_reset = [](const WatchdogReset& r) {
    std::fprintf(stderr, "vkit: watchdog: %s\n", describe(r).c_str());
  };

  // The trace's temporary file first: if the screens folder then fails, it goes away again.
  std::optional<TraceFile> trace;
  if (!a.trace.empty()) {
    trace.emplace(a.trace, a.trace_names);
    check_output(a.trace, "the trace", {a.image});  // never the image it reads
    board.on_byte = [&](const TraceEntry& e) { trace->add(board.clock().ns_at(e.cycle), e); };
    for (PinLed* led : board.parts().leds())
      led->on_change.push_back([&](const PinLed& l, bool lit, uint64_t ns) { trace->add_led(ns, l.id(), lit); });
  }
  // Stimulus port 0's text, as it comes.
  std::optional<OutputFile> itm;
  if (a.itm == "-") {
    board.itm().on_text = [](std::string_view t) {
      if (std::fwrite(t.data(), 1, t.size(), stdout) != t.size())
        throw OutputError(std::string("cannot write the ITM text to standard output: ") + std::strerror(errno));
    };
  } else if (!a.itm.empty()) {
    itm.emplace(a.itm, "the ITM text");
    check_output(a.itm, "the ITM text", {a.image});
    board.itm().on_text = [&](std::string_view t) { itm->write(t.data(), t.size()); };
  }
  std::unique_ptr<ScreenRecorder> screens;
  if (!a.screens.empty()) screens = open_screens(board, a.screens, a.image);

  std::unique_ptr<VcdRecorder> vcd;
  if (!a.vcd.empty()) {
    const uint64_t from = static_cast<uint64_t>(a.vcd_from_ms * 1e6 + 0.5);
    const uint64_t to = a.vcd_to_ms < 0 ? VcdWriter::kForever : static_cast<uint64_t>(a.vcd_to_ms * 1e6 + 0.5);
    vcd = std::make_unique<VcdRecorder>(board, a.vcd, from, to);
    check_output(a.vcd, "the waveform", {a.image});
    vcd->attach();
  }

  // An output failing during the run stops it at once; the report follows, and then the error.
  const uint64_t run_ns = static_cast<uint64_t>(a.seconds * 1e9 + 0.5);
  RunEnd end;
  std::exception_ptr output_error;
  try {
    if (use_live) {
      const LiveRun::End e = run_live(board, run_ns, live, gdb.get());
      end = {e.report, e.why, e.clean, e.full_time};
    } else {
      const StopReport rep = board.run_for_ns(run_ns);
      end = {rep, rep.message, rep.reason == StopReason::TimeLimit, rep.reason == StopReason::TimeLimit};
    }
  } catch (const OutputError&) {
    output_error = std::current_exception();
    end = {board.last_stop(), board.last_stop().message, false, false};
  }
  // The other outputs are completed all the same: what was written stays usable.
  auto complete = [&](auto&& work) {
    try {
      work();
    } catch (const OutputError&) {
      if (!output_error) output_error = std::current_exception();
    }
  };
  if (screens) complete([&] { screens->finish(); });
  if (trace) complete([&] { trace->commit(); });
  if (vcd) complete([&] { vcd->finish(); });
  if (itm) complete([&] { itm->commit(); });
  complete([&] { consoles.finish(); });
  consoles.report();
  print_report(board, end, screens.get(), a);
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno ? errno : EIO;
    if (!output_error)
      output_error = std::make_exception_ptr(
          OutputError(std::string("cannot write the report to standard output: ") + std::strerror(error)));
  }
  if (output_error) std::rethrow_exception(output_error);
  if (!end.clean) return kStoppedEarly;
  return a.strict_timing && !board.timing_notes().empty() ? kBrokeTimingRules : kRanItsTime;
}

// CLI11 says "A subcommand is required" for a misspelt one: name it instead.
std::optional<std::string> unknown_command(int argc, char** argv, const CLI::App& app) {
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  const std::string word = argv[1];
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->get_name() == word) return std::nullopt;
  return word;
}

}  // namespace

int cli_main(int argc, char** argv) {
  CLI::App app{"vkit: the virtual kit. Runs a firmware image on an emulated STM32F103 board with its ILI9341 panel."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "vkit " KIT_VERSION);
  RunArgs a;
  CLI::App* run = app.add_subcommand("run", "Run IMAGE.elf from reset");
  run->add_option("image", a.image, "Firmware image (ELF)")->required();
  run->add_option("--board", a.board,
                  "Board file (YAML) with the parts around the chip (default: the kit's own, boards/kit.yaml)");
  run->add_option("--seconds", a.seconds, "Virtual seconds to run (default 20: one demo cycle)");
  run->add_option("--screens", a.screens, "Folder for NNN.png screens and timeline.tsv");
  run->add_option("--trace", a.trace, "File for the bus trace (time us, C/D, hex byte)");
  run->add_flag("--trace-names", a.trace_names, "Follow each command byte in the trace with the command's name");
  CLI::Option* no_crystal = run->add_flag("--no-crystal", a.no_crystal, "Board without a working crystal");
  run->add_option("--hse-mhz", a.hse_mhz, "The board's crystal in MHz, 4 to 16 (default 8)")->excludes(no_crystal);
  run->add_option("--hse-startup", a.hse_startup_ms,
                  "Crystal start-up time in ms (default 2, the data sheet's typical)")
      ->excludes(no_crystal);
  run->add_flag("--strict-timing", a.strict_timing,
                "Exit with status 3 when the firmware broke a data-sheet timing rule");
  run->add_option("--core-timing", a.core_timing,
                  "cortex-m3 (default: instruction timings, flash wait states, APB accesses) or one-cycle")
      ->check(CLI::IsMember({"cortex-m3", "one-cycle"}));
  CLI::Option* vcd = run->add_option("--vcd", a.vcd, "File for the panel wires as a Value Change Dump (VCD)");
  // Their range is checked with the run's other times, in words (a validator's would print DBL_MAX).
  run->add_option("--vcd-from", a.vcd_from_ms, "Start of the waveform in ms of virtual time (default 0)")->needs(vcd);
  run->add_option("--vcd-to", a.vcd_to_ms, "End of the waveform in ms of virtual time (default: the run's end)")
      ->needs(vcd);
  run->add_option("--itm", a.itm,
                  "File for the text the firmware writes to ITM stimulus port 0 (- for standard output)");
  CLI::Option* window = run->add_flag("--window", a.window, "Show the panel live in a window");
  run->add_option("--zoom", a.zoom, "Window zoom: 1, 2 (default), 3 or 4")->check(CLI::Range(1, 4))->needs(window);
  CLI::Option* speed =
      run->add_option("--speed", a.speed, "Pace the run at N times real time (the window's default is 1)")
          ->check(CLI::Range(0.001, 1000.0));
  run->add_flag("--fast", a.fast, "Run as fast as it goes (the default without a window)")->excludes(speed);
  run->add_option("--gdb", a.gdb, "Wait for a debugger on 127.0.0.1:PORT (0: any free port) before running")
      ->check(CLI::Range(0, 65535));
  add_serial_options(*run, a.serial);
  add_analog_options(*run, a.analog);
  TestArgs t;
  CLI::App* test = app.add_subcommand("test", "Run IMAGE.elf through the steps of SCENARIO.yaml and check them");
  add_test_options(*test, t);
  if (const auto word = unknown_command(argc, argv, app)) {
    std::fprintf(stderr,
                 "vkit: unknown command '%s'; the commands are 'run' (vkit run IMAGE.elf) and 'test' (vkit test "
                 "IMAGE.elf SCENARIO.yaml), or see vkit --help\n",
                 word->c_str());
    return kBadInputOrOutput;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    errno = 0;
    const int code = app.exit(e);
    if (code != 0) return kBadInputOrOutput;
    // Help and version are output like any other: a full standard output is a failure.
    std::cout.flush();
    if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "vkit: cannot write to standard output: %s\n", std::strerror(errno ? errno : EIO));
      return kBadInputOrOutput;
    }
    return 0;
  }
  remove_partial_files_on_interrupt();
  if (test->parsed()) {
    t.junit_given = test->count("--junit") > 0;
    try {
      return test_command(t);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vkit: %s\n", e.what());
      return kBadInputOrOutput;
    }
  }
  a.screens_given = run->count("--screens") > 0;
  a.hse_mhz_given = run->count("--hse-mhz") > 0;
  a.trace_given = run->count("--trace") > 0;
  a.vcd_given = run->count("--vcd") > 0;
  a.vcd_to_ms_given = run->count("--vcd-to") > 0;
  a.itm_given = run->count("--itm") > 0;
  remove_partial_files_on_interrupt();
  try {
    return run_command(a);
  } catch (const std::exception& e) {
    // Bad input, an output that could not be written, or the kit itself failing: never the
    // firmware's doing, which the report and status 1 describe.
    std::fprintf(stderr, "vkit: %s\n", e.what());
    return kBadInputOrOutput;
  }
}

}  // namespace vkit
