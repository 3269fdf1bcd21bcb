// What both firmware benchmarks share: a board with the panel set up and cleared, and the
// virtual cost of a drawing per item. Counters set by measure(), per drawn item:
//   virtual_us  virtual time of the drawing
//   bus_bytes   bytes on the panel bus
//   wire_ratio  virtual time / wire time of those bytes at 18 MHz (8 serial clocks a byte)
// and the bytes against a reference count per item when one is given (ByteRatio).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include <vkit/harness.hpp>

namespace bench {

constexpr double kByteWireNs = 8.0 / 18e6 * 1e9;  // 444.4 ns per byte at 18 MHz
constexpr uint32_t kScratch = 0x20001000;         // SRAM the benchmarks put their inputs in

// The image loaded without trace or command recording, clocked to 72 MHz, the panel set up
// and cleared to white.
inline vkit::Harness ready_board(const char* elf = KIT_FIRMWARE_ELF) {
  vkit::Options options;
  options.record_trace = false;
  options.record_commands = false;
  vkit::Harness h(elf, options);
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {72});
  h.call("Lcd_Init");
  h.call("Lcd_Clear", {0xFFFF});
  return h;
}

// A counter of bus bytes per item against `per_item` bytes (none when `name` is null).
struct ByteRatio {
  const char* name = nullptr;
  double per_item = 0;
};

// Runs `draw` once per iteration and reports its virtual cost per item.
template <typename Draw>
void measure(benchmark::State& state, vkit::Harness& h, Draw draw, double items, ByteRatio ratio = {}) {
  uint64_t ns = 0, bytes = 0, runs = 0;
  for (auto _ : state) {
    const uint64_t t0 = h.time_ns(), b0 = h.bytes_sent();
    draw();
    ns += h.time_ns() - t0;
    bytes += h.bytes_sent() - b0;
    ++runs;
  }
  const double per_item_ns = double(ns) / double(runs) / items;
  const double per_item_bytes = double(bytes) / double(runs) / items;
  state.counters["virtual_us"] = per_item_ns / 1e3;
  state.counters["bus_bytes"] = per_item_bytes;
  state.counters["wire_ratio"] = per_item_ns / (per_item_bytes * kByteWireNs);
  if (ratio.name && ratio.per_item > 0) state.counters[ratio.name] = per_item_bytes / ratio.per_item;
}

}  // namespace bench
