// A scenario of 20 steps over about 10 s of virtual time on the touch_paint example and the kit's
// board (fixtures/scenario_20_steps.yaml: taps, keys, a pen held down, waits and pictures): the CPU time of reading it,
// building the board and running every step, as `vkit test` does (target: under 2 s), and the virtual time it covers.
#include <benchmark/benchmark.h>

#include "board/board.hpp"
#include "scenario/board_controls.hpp"
#include "scenario/scenario_reader.hpp"
#include "scenario/scenario_runner.hpp"

namespace {

void TwentySteps(benchmark::State& state) {
  const vkit::scenario::PartIndex parts = vkit::scenario::parts_of(vkit::kit_board());
  double virtual_s = 0;
  size_t steps = 0;
  for (auto _ : state) {
    const auto sc = vkit::scenario::read_scenario(KIT_SCENARIO_YAML, parts);
    vkit::Options o;
    o.record_trace = false;
    o.record_commands = false;
    vkit::Board board(vkit::ElfImage::load(KIT_TOUCH_PAINT_ELF), o);
    vkit::scenario::BoardControls controls(board);
    vkit::scenario::ScenarioRunner runner(board, sc, &controls);
    const auto result = runner.run();
    if (!result.passed()) {
      state.SkipWithError("a step failed");
      return;
    }
    virtual_s = static_cast<double>(board.clock().now_ns()) * 1e-9;
    steps = sc.steps.size();
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["virtual_s"] = virtual_s;
}
BENCHMARK(TwentySteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
