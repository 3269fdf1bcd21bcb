#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a user and a desktop find there: both
# programs, their version, the menu entry and the program it runs, the icon, the firmware image.
#   check_install.sh BUILD_DIR VERSION [FIRMWARE_DIR]
set -euo pipefail
build=$1
version=$2
firmware=${3:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "check_install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" > /dev/null
[ ! -e "$prefix/bin/font" ] || fail "bin/font is installed; the command is tarnwick-font (libxgks-dev ships /usr/bin/font)"

for program in tarnwick-font vkit; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  shown=$("$prefix/bin/$program" --version)
  [ "$shown" = "$program $version" ] || fail "$program --version prints \"$shown\", not \"$program $version\""
done

entry=$prefix/share/applications/tarnwick-font.desktop
[ -f "$entry" ] || fail "no menu entry share/applications/tarnwick-font.desktop"
desktop-file-validate "$entry" || fail "the menu entry is not a valid desktop entry"
command=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$prefix/bin/${command%% *}" ] || fail "the menu entry runs \"$command\", which is not installed in bin/"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 24 32 48 64 128; do
  file=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$file" ] || fail "no ${size}x${size} icon $icon.png"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r -a header <<< "$(od -An -tu1 -v -N24 "$file" | tr "\n" " ")"
  [ "${header[1]}${header[2]}${header[3]}" = 807871 ] || fail "$file is not a PNG"
  width=$(((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19]))
  height=$(((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23]))
  [ "$width x $height" = "$size x $size" ] || fail "$file is $width x $height, not $size x $size"
done

if [ -n "$firmware" ] && [ -f "$firmware/tarnwick.elf" ]; then
  for image in tarnwick.elf tarnwick.bin tarnwick.hex; do
    cmp -s "$firmware/$image" "$prefix/lib/tarnwick/$image" || fail "lib/tarnwick/$image is not the built $image"
  done
  # The installed vkit finds its window's plug-in: only the plug-in can say the display is missing.
  [ -f "$prefix/lib/tarnwick/plugins/vkit-window.so" ] || fail "no lib/tarnwick/plugins/vkit-window.so (vkit's window)"
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/vkit" run "$prefix/lib/tarnwick/tarnwick.elf" \
    --window 2>&1 || true)
  case "$said" in
    *"--window needs a display"*) ;;
    *) fail "the installed vkit --window printed: $said" ;;
  esac
fi

# The manual pages, where help2man made them.
if command -v help2man > /dev/null; then
  for page in tarnwick-font vkit; do
    file=$prefix/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no manual page share/man/man1/$page.1.gz"
    zcat "$file" | grep -q "^\.SH \"\?SYNOPSIS\|^\.SH DESCRIPTION\|Usage" || fail "$file holds no usage"
    zcat "$file" | grep -q "$page" || fail "$file does not name $page"
  done
fi
[ -f "$prefix/share/doc/tarnwick-kit/copyright" ] || fail "no share/doc/tarnwick-kit/copyright"

# The installed tool works from its new place, headless.
lines=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tarnwick-font" glyphs --chars "我")
case "$lines" in
  '"我",0x'*) ;;
  *) fail "the installed tarnwick-font glyphs printed: $lines" ;;
esac
echo "check_install: $prefix holds font and vkit $version, the menu entry, its icons and the firmware"
