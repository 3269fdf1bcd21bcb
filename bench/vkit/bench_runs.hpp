// What the vkit benchmarks share: a run that records nothing, the firmware image's check, and
// the demo's first 20 virtual seconds.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>

#include "board/board.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/options.hpp"

namespace vkit_bench {

// No trace and no command log: the benchmarks time the run, not its records.
inline vkit::Options quiet() {
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  return o;
}

// The firmware image is there; otherwise the benchmark is skipped, saying what to build.
inline bool have_image(benchmark::State& state) {
  if (std::filesystem::exists(KIT_FIRMWARE_ELF)) return true;
  state.SkipWithError("firmware image " KIT_FIRMWARE_ELF " missing: build the firmware first");
  return false;
}

// The reset path for 20 virtual seconds, as `vkit run` does it, once an iteration, the board's
// set-up left out of the time; gives the virtual seconds run in all.
inline double demo_seconds(benchmark::State& state, const vkit::Options& options) {
  double virtual_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), options);
    state.ResumeTiming();
    board.run_for_ns(20'000'000'000ull);
    virtual_s += static_cast<double>(board.clock().now_ns()) * 1e-9;
  }
  return virtual_s;
}

}  // namespace vkit_bench
