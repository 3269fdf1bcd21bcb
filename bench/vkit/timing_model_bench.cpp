// What the Cortex-M3 cycle model changes: the firmware's work in virtual time under the kit's
// first model (one cycle per instruction) and under the instruction-timing model, and what the
// model costs in wall time.
//
//   Virtual/<work>/<model>   virtual_ms of Lcd_Clear, one 16 x 16 glyph, the picture (show_pic)
//                            and one demo cycle (Lcd_Init to Lcd_Init); model 0 is one cycle per
//                            instruction, 1 the Cortex-M3 model, 2 the same with three peripheral
//                            clocks an APB access instead of two, 3 with one (how much the
//                            chosen bridge cost matters). vs_one_cycle: the ratio to model 0.
//   DemoCycleWall/<model>    wall time of the first 20 virtual seconds from reset, as `vkit run`.
//                            The ratio of the two is the model's own cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bench_runs.hpp"
#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

using vkit_bench::have_image;

constexpr uint32_t kScratch = 0x20001000;  // SRAM above the firmware's globals and stack

vkit::Options model(int64_t m) {
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  o.core_timing = m == 0 ? vkit::CoreTiming::OneCyclePerInstruction : vkit::CoreTiming::CortexM3;
  if (m == 2) o.apb_access_pclks = 3;
  if (m == 3) o.apb_access_pclks = 1;
  return o;
}

// 72 MHz, the delay factors and the panel, as main has them before the first screen.
void boot(vkit::Harness& h) {
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {72});
  h.call("Lcd_Init");
  h.call("Lcd_Clear", {0xFFFF});
}

using Work = std::function<void(vkit::Harness&)>;

// Virtual seconds `work` takes on a booted board under model m.
double virtual_seconds(const Work& work, int64_t m) {
  vkit::Harness h(KIT_FIRMWARE_ELF, model(m));
  boot(h);
  const double t0 = h.seconds();
  work(h);
  return h.seconds() - t0;
}

void run_work(benchmark::State& state, const Work& work) {
  if (!have_image(state)) return;
  const int64_t m = state.range(0);
  double v = 0;
  for (auto _ : state) v = virtual_seconds(work, m);
  state.counters["virtual_ms"] = v * 1e3;
  state.counters["vs_one_cycle"] = v / virtual_seconds(work, 0);
}

void LcdClear(benchmark::State& state) {
  run_work(state, [](vkit::Harness& h) { h.call("Lcd_Clear", {0xEF7D}); });
}

void Glyph16(benchmark::State& state) {
  run_work(state, [](vkit::Harness& h) {
    // The first character of the 16 x 16 table, as a one-character string.
    const auto code = h.read_bytes(h.address_of("hz16"), 2);
    h.write_bytes(kScratch, {code[0], code[1], 0});
    h.call("Gui_DrawFont_GBK16", {10, 50, 0x001F, 0xEF7D, kScratch});
  });
}

void Picture(benchmark::State& state) {
  run_work(state, [](vkit::Harness& h) { h.call("show_pic", {h.address_of("gImage_123")}); });
}

void DemoCycle(benchmark::State& state) {
  if (!have_image(state)) return;
  auto cycle = [](int64_t m) {
    vkit::Harness h(KIT_FIRMWARE_ELF, model(m));
    h.run_until("Lcd_Init", 5.0);
    const double t0 = h.seconds();
    h.run_until("Lcd_Clear", 5.0);
    h.run_until("Lcd_Init", 60.0);
    return h.seconds() - t0;
  };
  const int64_t m = state.range(0);
  double v = 0;
  for (auto _ : state) v = cycle(m);
  state.counters["virtual_ms"] = v * 1e3;
  state.counters["vs_one_cycle"] = v / cycle(0);
}

void DemoCycleWall(benchmark::State& state) {
  if (!have_image(state)) return;
  const double virtual_s = vkit_bench::demo_seconds(state, model(state.range(0)));
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
}

BENCHMARK(LcdClear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Glyph16)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Picture)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DemoCycle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DemoCycleWall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
