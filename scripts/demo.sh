#!/usr/bin/env bash
# Runs one demo cycle of the firmware on the virtual kit and writes every screen as PNG with
# the timeline into out/demo/, an animated GIF of the cycle (holds shortened tenfold and
# labelled) and a contact sheet of the screens (also copied to docs/demo-screens.png).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=out/demo
vkit=$build/bin/vkit
elf=$build/firmware/tarnwick.elf

for f in "$vkit" "$elf"; do
  [ -e "$f" ] || { echo "demo: $f is missing; run 'make demo' (it builds everything first)" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
"$vkit" run "$elf" --screens "$out"

timeline=$out/timeline.tsv
[ -s "$timeline" ] || { echo "demo: the virtual kit wrote no timeline" >&2; exit 1; }

# Animated GIF: each screen held for a tenth of its virtual hold (at least 0.3 s), with a caption.
frames=()
while IFS=$'\t' read -r seq start hold file; do
  [ "$seq" = "seq" ] && continue
  delay=$(awk -v h="$hold" 'BEGIN { d = h / 100; if (d < 30) d = 30; printf "%d", d / 10 }')
  label=$(printf '#%s  t=%.1f s  hold %d ms' "$seq" "$(awk -v s="$start" 'BEGIN{print s/1000}')" "$hold")
  frames+=( \( "$out/$file" -background '#202020' -fill white -font DejaVu-Sans -pointsize 12
               label:"$label" -gravity center -append -set delay "$delay" \) )
done < "$timeline"
convert "${frames[@]}" -loop 0 -layers Optimize "$out/cycle.gif"

# Contact sheet of every screen with its start time.
montage_args=()
while IFS=$'\t' read -r seq start hold file; do
  [ "$seq" = "seq" ] && continue
  montage_args+=( -label "$(printf '%.1f s' "$(awk -v s="$start" 'BEGIN{print s/1000}')")" "$out/$file" )
done < "$timeline"
montage "${montage_args[@]}" -font DejaVu-Sans -pointsize 11 -tile 8x -geometry 120x160+4+4 \
        -background '#f0f0f0' "$out/contact-sheet.png"
mkdir -p docs
cp "$out/contact-sheet.png" docs/demo-screens.png

echo "demo: $(($(wc -l < "$timeline") - 1)) screens in $out (timeline.tsv, cycle.gif, contact-sheet.png)"
