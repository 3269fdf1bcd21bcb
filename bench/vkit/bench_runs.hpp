// What the vkit benchmarks share: a run that records nothing, and the firmware image's check.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>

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

}  // namespace vkit_bench
