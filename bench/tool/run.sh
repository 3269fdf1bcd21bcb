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

echo "-- glyphs F1 at 4 bits a pixel: the same 6858 characters, anti-aliased"
ours4="$font glyphs --font Unifont --points 12 --cell 16x16 --bpp 4 --chars-file $chars --out $scratch/f1-font4.txt"
theirs4="$peer --font $unifont --symbols \"\$(cat $chars)\" --bpp 4 --size 16 --no-compress --format bin -o $scratch/f1-peer4.bin"
hyperfine --style basic --warmup 1 --runs 5 --export-json "$scratch/f1-4.json" \
  -n "font glyphs --bpp 4" "$ours4" -n "lv_font_conv --bpp 4" "$theirs4"
python3 - "$scratch/f1-4.json" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = runs["font glyphs --bpp 4"], runs["lv_font_conv --bpp 4"]
print(f"4-bit glyphs: font glyphs {ours*1000:.1f} ms, lv_font_conv {theirs*1000:.1f} ms median; "
      f"ratio {theirs/ours:.1f}x faster (target >= 30x)")
PY

echo "-- a dithered 240 x 320 photograph at 254 colours or fewer: PSNR against the original"
# The photograph: scikit-image's astronaut (public domain), from its Debian package, unpacked
# here without installing it; cut to 240 x 320 around its centre.
photo_dir=$scratch/photo
mkdir -p "$photo_dir"
if [ ! -f "$photo_dir/astronaut.png" ]; then
  (cd "$photo_dir" && apt-get download python3-skimage >/dev/null 2>&1 &&
    dpkg-deb --fsys-tarfile python3-skimage_*.deb | tar -x --wildcards -O '*/skimage/data/astronaut.png' \
      >astronaut.png) || rm -f "$photo_dir/astronaut.png"
fi
if [ -f "$photo_dir/astronaut.png" ]; then
  convert "$photo_dir/astronaut.png" -resize 240x320^ -gravity center -extent 240x320 "$photo_dir/photo.png"
  convert "$photo_dir/photo.png" "$photo_dir/photo.ppm"
  "$font" picture "$photo_dir/photo.png" --name ours_dithered --compress --dither --format bin --out-dir "$photo_dir" >/dev/null
  # Undithered, as the compressed output always was (depth 3).
  "$font" picture "$photo_dir/photo.png" --name ours_undithered --compress --format bin --out-dir "$photo_dir" \
    >/dev/null 2>&1
  # The peer image converter (npm lv_img_conv) needs its canvas module built (the Debian packages
  # of install-deps.sh) and a TypeScript runner; when it cannot be installed, only ours is shown.
  img_dir=$scratch/npm-img
  img_peer=$img_dir/node_modules/lv_img_conv
  if [ ! -f "$img_peer/lib/cli.ts" ] || [ ! -f "$img_dir/node_modules/canvas/build/Release/canvas.node" ]; then
    npm install --silent --no-audit --no-fund --prefix "$img_dir" lv_img_conv@0.4.0 typescript@4.9.5 @swc/core \
      >/dev/null 2>&1 || echo "bench/tool: lv_img_conv could not be installed (its canvas module needs the cairo packages)"
  fi
  peer_arg=()
  if [ -f "$img_dir/node_modules/canvas/build/Release/canvas.node" ]; then
    (cd "$img_peer" && "$img_dir/node_modules/.bin/ts-node" -s lib/cli.ts "$photo_dir/photo.png" -c CF_INDEXED_8_BIT \
      -t bin --binary-format ARGB8888 -d -f -o "$photo_dir/peer.bin" >/dev/null 2>&1) && peer_arg=("peer-i8:$photo_dir/peer.bin")
  fi
  python3 "$(dirname "$0")/psnr.py" "$photo_dir/photo.ppm" "ours-rle:$photo_dir/ours_dithered.bin" \
    "ours-rle:$photo_dir/ours_undithered.bin" "${peer_arg[@]}"
  [ ${#peer_arg[@]} -gt 0 ] || echo "(no peer output: the dithered PSNR is shown against the undithered one)"
else
  echo "bench/tool: the photograph could not be fetched (apt-get download python3-skimage)"
fi
