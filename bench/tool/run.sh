#!/usr/bin/env bash
# Generator tool figures. Usage: bench/tool/run.sh BUILD_DIR
#  1. encode cores and glyph lines (Google Benchmark): time per picture, linear in pixels;
#  2. glyphs F1: the 6763 GB2312 hanzi and ASCII 0x20-0x7E from Unifont at 16 px with
#     `font glyphs`, against the npm converter lv_font_conv in the same run (installed here into
#     a scratch folder), time (hyperfine) and peak memory (/usr/bin/time).
set -euo pipefail
build=$(realpath "${1:-build}")
font=$build/bin/font
bench=$build/bin/tool_bench
scratch=$build/bench-tool
mkdir -p "$scratch"
export QT_QPA_PLATFORM=offscreen

[ -x "$font" ] || { echo "bench/tool: $font is missing; build first" >&2; exit 1; }

if [ -x "$bench" ]; then
  echo "-- encode cores and glyph lines"
  "$bench" --benchmark_counters_tabular=true 2>/dev/null
else
  echo "bench/tool: $bench not built" >&2
fi

echo "-- glyphs F1: 6763 GB2312 hanzi + ASCII 0x20-0x7E, Unifont 16 px"
chars=$scratch/f1-chars.txt
python3 - "$chars" <<'PY'
import sys
hanzi = []
for lead in range(0xB0, 0xF8):
    for trail in range(0xA1, 0xFF):
        try:
            hanzi.append(bytes([lead, trail]).decode("gb2312"))
        except UnicodeDecodeError:
            pass
assert len(hanzi) == 6763, len(hanzi)
open(sys.argv[1], "w", encoding="utf-8").write("".join(hanzi) + "".join(map(chr, range(0x20, 0x7F))))
PY

peer_dir=$scratch/npm
peer=$peer_dir/node_modules/.bin/lv_font_conv
if [ ! -x "$peer" ]; then
  npm install --silent --no-audit --no-fund --prefix "$peer_dir" lv_font_conv@1.5.2 >/dev/null
fi
unifont=/usr/share/fonts/opentype/unifont/unifont.otf

ours="$font glyphs --font Unifont --points 12 --cell 16x16 --chars-file $chars --out $scratch/f1-font.txt"
theirs="$peer --font $unifont --symbols \"\$(cat $chars)\" --bpp 1 --size 16 --no-compress --format bin -o $scratch/f1-peer.bin"

hyperfine --style basic --warmup 1 --runs 5 --export-json "$scratch/f1.json" \
  -n "font glyphs" "$ours" -n "lv_font_conv" "$theirs"

peak() { # largest resident set of three runs, in KB
  local max=0 kb
  for _ in 1 2 3; do
    /usr/bin/time -o "$scratch/peak.txt" -f "%M" bash -c "$1" >/dev/null 2>&1
    kb=$(tail -1 "$scratch/peak.txt")
    [ "$kb" -gt "$max" ] && max=$kb
  done
  echo "$max"
}
ours_kb=$(peak "$ours")
theirs_kb=$(peak "$theirs")

python3 - "$scratch/f1.json" "$ours_kb" "$theirs_kb" "$scratch/f1-font.txt" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = runs["font glyphs"]["median"], runs["lv_font_conv"]["median"]
ours_kb, theirs_kb = int(sys.argv[2]), int(sys.argv[3])
lines = open(sys.argv[4], encoding="utf-8", newline="").read().count("\r\n")
print(f"font glyphs:  {ours*1000:8.1f} ms median, peak {ours_kb/1024:6.1f} MB, {lines} lines")
print(f"lv_font_conv: {theirs*1000:8.1f} ms median, peak {theirs_kb/1024:6.1f} MB")
print(f"ratio: {theirs/ours:.1f}x faster (target >= 30x), {ours_kb/theirs_kb:.2f} of the peer's peak memory (target <= 0.25)")
PY
