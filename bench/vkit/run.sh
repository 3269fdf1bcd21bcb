#!/usr/bin/env bash
# Speed of the virtual kit: virtual seconds per wall second and Lcd_Clear against the wire time;
# what writing the waveform costs a run.
# Usage: bench/vkit/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bench=$build/bin/vkit_bench
elf=$build/firmware/tarnwick.elf

if [ ! -x "$bench" ]; then
  echo "bench/vkit: $bench is not built; skipped" >&2
  exit 0
fi
if [ ! -f "$elf" ]; then
  echo "bench/vkit: $elf is missing; skipped (build the firmware first)" >&2
  exit 0
fi
# The speed figures, in one run: virtual seconds per real second of the demo, the clears through
# the byte writers and the streamed clears, each beside its goal.
if [ -x "$build/bin/vkit_speed_bench" ]; then
  echo "-- speed against real time (virtual_x, goal_x)"
  "$build/bin/vkit_speed_bench" --benchmark_counters_tabular=true
fi
# Register reads and block starts per panel byte, counted against their limits (fails when one
# grows), and the same traces without fast-forwarding.
echo "-- what the core does per panel byte (counted)"
"$build/bin/vkit_count_bench" "$elf"
"$bench" --benchmark_counters_tabular=true
# A firmware printing 1 KiB/s at 115200 baud over USART1, polled and with a 1 kHz timer interrupt.
if [ -x "$build/bin/vkit_serial_bench" ]; then
  "$build/bin/vkit_serial_bench" --benchmark_counters_tabular=true
fi
# The cycle model against one cycle per instruction, in virtual time, and its wall-time cost.
if [ -x "$build/bin/vkit_timing_bench" ]; then
  "$build/bin/vkit_timing_bench" --benchmark_counters_tabular=true
fi
# A firmware of our own with a 1 kHz timer at 72 MHz, waiting for each tick.
if [ -x "$build/bin/vkit_timers_bench" ]; then
  "$build/bin/vkit_timers_bench" --benchmark_counters_tabular=true
fi
# A scenario of 20 steps over 10 s of virtual time (vkit test), in CPU time: under 2 s.
if [ -x "$build/bin/vkit_scenario_bench" ]; then
  "$build/bin/vkit_scenario_bench" --benchmark_counters_tabular=true
fi
if command -v hyperfine > /dev/null && [ -x "$build/bin/vkit" ]; then
  echo "-- vkit run, one demo cycle (20 virtual seconds)"
  hyperfine --warmup 1 --runs 5 "$build/bin/vkit run $elf"
  # The waveform's cost: the same cycle writing the wires of Lcd_Init and the first full-panel
  # clear (35 MB of VCD), and writing a 6.5 us window of them (every frame outside it skipped).
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  echo "-- the same cycle with --vcd: Lcd_Init and the first clear, then a 6.5 us window"
  hyperfine --warmup 1 --runs 5 "$build/bin/vkit run $elf" "$build/bin/vkit run $elf --vcd $tmp/a.vcd --vcd-to 360" \
    "$build/bin/vkit run $elf --vcd $tmp/b.vcd --vcd-from 150.0838 --vcd-to 150.0903"
  # Pacing: 2 virtual seconds at real time should take 2 s of wall time, at 4 times 0.5 s.
  echo "-- paced runs of 2 virtual seconds: --speed 1 (2 s is exact) and --speed 4 (0.5 s)"
  hyperfine --runs 3 "$build/bin/vkit run $elf --seconds 2 --speed 1" "$build/bin/vkit run $elf --seconds 2 --speed 4"
fi
