// Speed of the virtual kit on a firmware printing over USART1: 1 KiB a second at 115200 baud
// (16 lines of 64 bytes, each followed by a 62.5 ms SysTick wait), the fixture of the serial
// tests (tests/vkit/fixtures/serial.c built with SERIAL_PRINT).
//
//   Printing1KiBPerSecond  virtual_x = virtual seconds per wall second (target: at least 20),
//                          with every byte taken by a line at the other end.
//   PrintingWithATimerInterrupt  the same 1 KiB/s timed by TIM2's update interrupt at 1 kHz,
//                          the core asleep in WFI between ticks (tests/vkit/fixtures/console_tick.c):
//                          virtual_x (target: at least 20), bytes_per_s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "vkit/harness.hpp"
#include "vkit/serial_line.hpp"

namespace {

struct Counting : vkit::SerialLine {
  uint64_t bytes = 0;
  void sent(uint16_t, uint64_t) override { ++bytes; }
  size_t take(uint8_t*, size_t) override { return 0; }
  bool more() const override { return false; }
};

// Runs `elf` with USART1 counted at 115200 baud, two virtual seconds an iteration.
void run_printing(benchmark::State& state, const char* elf) {
  if (!std::filesystem::exists(elf)) {
    std::string why = "image ";
    why += elf;
    why += " missing: build the vkit tests first";
    state.SkipWithError(why.c_str());
    return;
  }
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  vkit::Harness h(elf, o);
  Counting line;
  h.connect_serial(1, &line, 115200);
  double virtual_s = 0;
  for (auto _ : state) {
    const double t0 = h.seconds();
    h.run_for(2.0);
    virtual_s += h.seconds() - t0;
  }
  state.counters["virtual_x"] = benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
  state.counters["bytes_per_s"] = static_cast<double>(line.bytes) / virtual_s;
  h.connect_serial(1, nullptr);
}

void Printing1KiBPerSecond(benchmark::State& state) {
  run_printing(state, VKIT_SERIAL_PRINT_ELF);
}
BENCHMARK(Printing1KiBPerSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void PrintingWithATimerInterrupt(benchmark::State& state) {
  run_printing(state, VKIT_CONSOLE_TICK_ELF);
}
BENCHMARK(PrintingWithATimerInterrupt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
