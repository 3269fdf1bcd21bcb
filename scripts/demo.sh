#!/usr/bin/env bash
# Runs one demo cycle of the firmware on the virtual kit and writes into out/demo/:
#   NNN.png        every screen of the cycle, as the panel showed it when its hold began
#   timeline.tsv   one line per screen: seq, virtual start in ms, hold in ms, file
#   cycle.gif      the cycle animated, holds shortened tenfold (at least 50 ms), labelled
#   contact-sheet.png  every screen held a second or more, labelled; also docs/demo-screens.png
# Usage: scripts/demo.sh [BUILD_DIR]   (default: build; `make demo` builds it first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=out/demo
vkit=$build/bin/vkit
elf=$build/firmware/tarnwick.elf

for f in "$vkit" "$elf"; do
  [ -e "$f" ] || { echo "demo: $f is missing; run 'make demo' (it builds everything first)" >&2; exit 1; }
done
for tool in convert montage; do
  command -v "$tool" >/dev/null || { echo "demo: $tool (ImageMagick) is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT

# A little more than one cycle (16.3 s) and four screens of the next: where the second cycle's
# screens begin, the first one ends.
"$vkit" run "$elf" --seconds 22 --screens "$raw"
[ -s "$raw/timeline.tsv" ] || { echo "demo: the virtual kit wrote no timeline" >&2; exit 1; }

# The cycle is the shortest prefix of the timeline that the following screens repeat (same
# holds, same spacing to the millisecond, at least three screens compared).
cycle=$(awk -F'\t' '
  NR > 1 && $3 > 0 { n++; start[n] = $2; hold[n] = $3 }
  END {
    for (k = 1; k < n; k++) {
      m = 0; ok = 1
      for (j = 1; k + j <= n && j <= 4; j++) {
        d = (start[k + j] - start[k + 1]) - (start[j] - start[1])
        if (hold[k + j] != hold[j] || d > 1 || d < -1) { ok = 0; break }
        m++
      }
      if (ok && m >= 3) { print k; exit }
    }
  }' "$raw/timeline.tsv")
[ -n "$cycle" ] || { echo "demo: no repeating cycle in 22 s of virtual time ($raw/timeline.tsv)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
awk -F'\t' -v last="$cycle" 'NR == 1 || $1 <= last' "$raw/timeline.tsv" > "$out/timeline.tsv"
while IFS=$'\t' read -r seq start hold file; do
  [ "$seq" = "seq" ] && continue
  cp "$raw/$file" "$out/$file"
done < "$out/timeline.tsv"

# Names of the demo's screens, in the order one cycle shows them.
# The ten colour fills follow the colour-test title without a wait, so they have no screen.
names=("panel reset" "panel start-up" "menu" "colour test" "number test"
       "digit 1" "digit 2" "digit 3" "digit 4" "digit 5" "digit 6" "digit 7" "digit 8" "digit 9"
       "digit grid" "text test" "text screen" "picture" "closing message")
name_of() {
  if [ "$cycle" -eq "${#names[@]}" ]; then echo "${names[$(($1 - 1))]}"; else echo "screen $1"; fi
}
seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }
label_args=(-background '#202020' -fill white -font DejaVu-Sans -pointsize 12)

# Animated GIF: a tenth of each hold, at least 5 hundredths of a second, with a caption.
frames=()
while IFS=$'\t' read -r seq start hold file; do
  [ "$seq" = "seq" ] && continue
  delay=$(awk -v h="$hold" 'BEGIN { d = int(h / 100 + 0.5); if (d < 5) d = 5; print d }')
  caption="$seq/$cycle $(name_of "$seq")
t $(seconds "$start") s, hold $hold ms"
  frames+=( \( "$out/$file" \( "${label_args[@]}" -size 240x36 -gravity center caption:"$caption" \)
               -append -set delay "$delay" \) )
done < "$out/timeline.tsv"
convert "${frames[@]}" -loop 0 "$out/cycle.gif"

# Contact sheet: the screens held a second or more (the finished digit grid among them).
sheet=()
while IFS=$'\t' read -r seq start hold file; do
  [ "$seq" = "seq" ] && continue
  [ "$hold" -ge 1000 ] || continue
  sheet+=( -label "$(name_of "$seq") - $(seconds "$start") s, $hold ms" "$out/$file" )
done < "$out/timeline.tsv"
montage "${sheet[@]}" -font DejaVu-Sans -pointsize 13 -tile 4x -geometry +8+8 \
        -background '#d8d8d8' -define png:exclude-chunks=date,time "$out/contact-sheet.png"
mkdir -p docs
cp "$out/contact-sheet.png" docs/demo-screens.png

length=$(awk -F'\t' -v k="$cycle" 'NR == 2 { first = $2 } NR > 1 && $1 == k + 1 { print $2 - first }' \
         "$raw/timeline.tsv")
echo "demo: one cycle of $(seconds "$length") s, $cycle screens in $out (timeline.tsv, cycle.gif, contact-sheet.png); docs/demo-screens.png"
