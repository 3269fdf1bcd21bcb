// The kit's speed figures, each a ratio of virtual time to real (wall) time in one run of the
// same machine: virtual_x, with the figure it should reach beside it (goal_x).
//
//   Demo            the reset path for 20 virtual seconds, as `vkit run` does it (goal 25)
//   Clears          Lcd_Init, then 40 full-panel clears through the byte writers: four register
//                   accesses a byte, the bus-bound load (goal 20)
//   StreamedClears  Lcd_Init, then 40 streamed clears (16-bit frames through DMA1) (goal 20)
//
// The two clear loads run once more with the hot register loops left to the CPU emulator
// (Options::native_loops off; no goal), so one run shows what running them natively gains.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_runs.hpp"
#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

using vkit_bench::have_image;
using vkit_bench::quiet;

void report(benchmark::State& state, double virtual_s, double goal) {
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
  state.counters["goal_x"] = goal;
}

void Demo(benchmark::State& state) {
  if (!have_image(state)) return;
  const double virtual_s = vkit_bench::demo_seconds(state, quiet());
  report(state, virtual_s, 25);
}
BENCHMARK(Demo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void ClearLoad(benchmark::State& state, const char* clear, bool native = true) {
  if (!have_image(state)) return;
  vkit::Options o = quiet();
  o.native_loops = native;
  vkit::Harness h(KIT_FIRMWARE_ELF, o);
  double virtual_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    h.reset();
    h.prepare_memory();
    h.call("SystemInit");
    h.call("delay_init", {72});
    h.call("Lcd_Init");
    const double t0 = h.seconds();
    state.ResumeTiming();
    for (uint32_t i = 0; i < 40; ++i) h.call(clear, {i * 0x0841u});
    virtual_s += h.seconds() - t0;
  }
  if (native)
    report(state, virtual_s, 20);
  else
    state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(ClearLoad, Clears, "Lcd_Clear")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(ClearLoad, StreamedClears, "Lcd_Clear_Fast")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(ClearLoad, ClearsEmulated, "Lcd_Clear", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(ClearLoad, StreamedClearsEmulated, "Lcd_Clear_Fast", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
