#!/usr/bin/env bash
# Runs every fuzz target of a KIT_FUZZ build for a set time and prints executions and coverage.
#   scripts/fuzz.sh [BUILD] [SECONDS] [JOBS]     (make fuzz: build-fuzz, FUZZ_SECONDS=60, FUZZ_JOBS=1)
# Targets come from BUILD/fuzz/targets.tsv (name, executable, seed corpus, dictionary, longest
# input or empty for libFuzzer's default). The
# committed seeds are only read; new inputs go to BUILD/fuzz/corpus/NAME, logs to
# BUILD/fuzz/logs/NAME.log and a crashing input to BUILD/fuzz/artifacts/. Fails when any target
# finds a crash, a leak, a time-out or runs out of memory.
set -uo pipefail
build="${1:-build-fuzz}"
seconds="${2:-60}"
jobs="${3:-1}"
list="$build/fuzz/targets.tsv"
if [ ! -s "$list" ]; then
  echo "fuzz: no targets listed in $list; build with make fuzz (KIT_FUZZ=ON, clang)" >&2
  exit 2
fi
mkdir -p "$build/fuzz/logs" "$build/fuzz/artifacts"

run_one() {
  local name="$1" exe="$2" seeds="$3" dict="$4" max_len="$5"
  local work="$build/fuzz/corpus/$name" log="$build/fuzz/logs/$name.log"
  mkdir -p "$work"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$build/fuzz/artifacts/$name-")
  [ -n "$dict" ] && args+=(-dict="$dict")
  [ -n "$max_len" ] && args+=(-max_len="$max_len")
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    "$exe" "${args[@]}" "${dirs[@]}" > "$log" 2>&1
  echo $? > "$log.rc"
}

names=()
while IFS= read -r line; do
  # Split at the tabs one by one: read would take two tabs around an empty field for one.
  IFS='|' read -r name exe seeds dict max_len <<< "${line//$'\t'/|}"
  [ -n "$name" ] || continue
  names+=("$name")
  echo "fuzz: $name for ${seconds} s"
  run_one "$name" "$exe" "$seeds" "$dict" "$max_len" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done < "$list"
wait

failed=0
printf '%-22s %14s %10s %8s %8s  %s\n' target executions exec/s cov ft result
for name in "${names[@]}"; do
  log="$build/fuzz/logs/$name.log"
  rc=$(cat "$log.rc" 2> /dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  result=clean
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc; see $log)"
    failed=1
  fi
  printf '%-22s %14s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" != 0 ]; then
  echo "fuzz: a target failed; the input is in $build/fuzz/artifacts/ (run the target on it to see the fault)" >&2
  exit 1
fi
