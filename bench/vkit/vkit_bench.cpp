// Simulation speed of the virtual kit on the firmware image.
//
//   DelaysAndClears  Lcd_Init, delay_ms(1000) and 20 full-panel clears through the harness:
//                    virtual_x = virtual seconds per wall second (target: at least 20).
//   LcdClear         one Lcd_Clear: its virtual time against the 18 MHz wire time of 153 600
//                    bytes, 68.27 ms (ratio_to_wire: 1.3 with one cycle per instruction, 1.9
//                    with the Cortex-M3 model, where the instructions and APB accesses between
//                    two bytes take about 28 core cycles; timing_model_bench compares them).
//   DemoCycle        the reset path for 20 virtual seconds, as `vkit run` does it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_runs.hpp"
#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

using vkit_bench::have_image;
using vkit_bench::quiet;

constexpr double kWireSeconds = 153'600.0 * 8 / 18e6;

// 72 MHz and the delay factors, as main sets them up.
void boot(vkit::Harness& h) {
  h.reset();
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {72});
}

void DelaysAndClears(benchmark::State& state) {
  if (!have_image(state)) return;
  vkit::Harness h(KIT_FIRMWARE_ELF, quiet());
  double virtual_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    boot(h);
    const double t0 = h.seconds();
    state.ResumeTiming();
    h.call("Lcd_Init");
    h.call("delay_ms", {1000});
    for (int i = 0; i < 20; ++i) h.call("Lcd_Clear", {static_cast<uint32_t>(i * 0x0841)});
    virtual_s += h.seconds() - t0;
  }
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(h.bytes_sent());
}
BENCHMARK(DelaysAndClears)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LcdClear(benchmark::State& state) {
  if (!have_image(state)) return;
  vkit::Harness h(KIT_FIRMWARE_ELF, quiet());
  boot(h);
  h.call("Lcd_Init");
  double virtual_s = 0;
  uint64_t clears = 0;
  const auto before = h.board().run_counts();
  const uint64_t bytes_before = h.bytes_sent();
  for (auto _ : state) {
    const double t0 = h.seconds();
    h.call("Lcd_Clear", {0xEF7D});
    virtual_s += h.seconds() - t0;
    ++clears;
  }
  const auto after = h.board().run_counts();
  const double bytes = static_cast<double>(h.bytes_sent() - bytes_before);
  state.counters["reads_per_byte"] = static_cast<double>(after.register_reads - before.register_reads) / bytes;
  state.counters["blocks_per_byte"] = static_cast<double>(after.block_starts - before.block_starts) / bytes;
  state.counters["virtual_ms"] = virtual_s / static_cast<double>(clears) * 1e3;
  state.counters["ratio_to_wire"] = virtual_s / static_cast<double>(clears) / kWireSeconds;
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
}
BENCHMARK(LcdClear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DemoCycle(benchmark::State& state) {
  if (!have_image(state)) return;
  const double virtual_s = vkit_bench::demo_seconds(state, quiet());
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
}
BENCHMARK(DemoCycle)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
