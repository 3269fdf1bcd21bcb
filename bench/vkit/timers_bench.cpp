// Speed of the virtual kit on a firmware with a 1 kHz timer (fixtures/tick.c): virtual seconds
// per wall second while the core waits for each of TIM2's ticks and does a tick's work
// (virtual_x, target: at least 20), and the ticks it counted per virtual second (1000); and on a
// firmware that sleeps in WFI between SysTick's ticks (fixtures/sleep.c).
#include <benchmark/benchmark.h>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

void TimerTick(benchmark::State& state) {
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  double virtual_s = 0;
  uint32_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vkit::Harness h(KIT_TICK_ELF, o);
    state.ResumeTiming();
    h.run_for(2.0);
    virtual_s += h.seconds();
    ticks = h.read32(h.address_of("ticks"));
  }
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
  state.counters["ticks_per_s"] = ticks / 2.0;
}
BENCHMARK(TimerTick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// fixtures/sleep.c: WFI between 1 ms SysTick interrupts at 72 MHz (virtual_x, target: at least
// 200), one wake-up a tick.
void SysTickSleep(benchmark::State& state) {
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  double virtual_s = 0;
  uint32_t ticks = 0, woken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vkit::Harness h(KIT_SLEEP_ELF, o);
    state.ResumeTiming();
    h.run_for(10.0);
    virtual_s += h.seconds();
    ticks = h.read32(h.address_of("ticks"));
    woken = h.read32(h.address_of("woken"));
  }
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
  state.counters["ticks_per_s"] = ticks / 10.0;
  state.counters["wakes_per_tick"] = ticks ? static_cast<double>(woken) / ticks : 0.0;
}
BENCHMARK(SysTickSleep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
