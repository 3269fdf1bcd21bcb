#include "vkit/cli.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "vkit/board.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"
#include "vkit/screen_recorder.hpp"
#include "vkit/trace_file.hpp"

namespace vkit {

namespace {

struct RunArgs {
  std::string image;
  double seconds = 20.0;
  std::string screens;
  std::string trace;
  bool no_crystal = false;
};

int run_command(const RunArgs& a) {
  // Everything that can be wrong with the input is checked before any output exists.
  ElfImage image = ElfImage::load(a.image);
  if (!(a.seconds > 0) || a.seconds > 3600) throw LoadError("--seconds must be more than 0 and at most 3600");
  Options opt;
  opt.no_crystal = a.no_crystal;
  opt.record_trace = false;     // streamed to the file instead
  opt.record_commands = false;  // counted, not kept
  Board board(std::move(image), opt);

  // The trace's temporary file first: if the screens folder then fails, it goes away again.
  std::unique_ptr<TraceFile> trace;
  if (!a.trace.empty()) {
    try {
      trace = std::make_unique<TraceFile>(a.trace);
    } catch (const RunError& e) {
      throw LoadError(e.what());
    }
    board.on_byte = [&](const TraceEntry& e) { trace->add(board.clock().ns_at(e.cycle), e); };
  }
  std::unique_ptr<ScreenRecorder> screens;
  if (!a.screens.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(a.screens, ec);
    if (ec || !std::filesystem::is_directory(a.screens))
      throw LoadError(a.screens + ": cannot create the screens folder (" + (ec ? ec.message() : "not a folder") + ")");
    screens = std::make_unique<ScreenRecorder>(board, a.screens);
    screens->attach();
  }

  const StopReport rep = board.run_for_ns(static_cast<uint64_t>(a.seconds * 1e9 + 0.5));
  if (screens) screens->finish();
  if (trace) trace->commit();

  const double t = static_cast<double>(board.clock().now_ns()) * 1e-9;
  std::printf("vkit: %s after %.3f s of virtual time (%llu core cycles)\n",
              rep.reason == StopReason::TimeLimit ? "ran to its time limit" : "stopped", t,
              static_cast<unsigned long long>(board.clock().now()));
  std::printf("vkit: %llu bytes sent to the panel", static_cast<unsigned long long>(board.trace().count()));
  if (screens) std::printf(", %zu screens in %s", screens->screens(), a.screens.c_str());
  std::printf("\n");
  for (const std::string& n : board.notes()) std::printf("vkit: note: %s\n", n.c_str());
  const auto& timing = board.panel().timing_notes();
  for (size_t i = 0; i < timing.size() && i < 5; ++i) std::printf("vkit: panel: %s\n", timing[i].c_str());
  if (timing.size() > 5) std::printf("vkit: panel: %zu more timing notes\n", timing.size() - 5);
  std::printf("vkit: why: %s\n", rep.message.c_str());
  return rep.reason == StopReason::TimeLimit ? 0 : 1;
}

}  // namespace

int cli_main(int argc, char** argv) {
  CLI::App app{"vkit: the virtual kit. Runs a firmware image on an emulated STM32F103 board with its ILI9341 panel."};
  app.require_subcommand(1);
  RunArgs a;
  CLI::App* run = app.add_subcommand("run", "Run IMAGE.elf from reset");
  run->add_option("image", a.image, "Firmware image (ELF)")->required();
  run->add_option("--seconds", a.seconds, "Virtual seconds to run (default 20: one demo cycle)");
  run->add_option("--screens", a.screens, "Folder for NNN.png screens and timeline.tsv");
  run->add_option("--trace", a.trace, "File for the bus trace (time us, C/D, hex byte)");
  run->add_flag("--no-crystal", a.no_crystal, "Board without a working 8 MHz crystal");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  try {
    return run_command(a);
  } catch (const LoadError& e) {
    std::fprintf(stderr, "vkit: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vkit: %s\n", e.what());
    return 1;
  }
}

}  // namespace vkit
