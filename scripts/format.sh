#!/usr/bin/env bash
# Formats the repository's hand-written C and C++ sources with its .clang-format, or checks them.
#   scripts/format.sh          format in place
#   scripts/format.sh --check  list the files that differ from the style and fail if any do
# The generated glyph tables and picture (firmware/user/font.cpp, Picture.cpp) are left as the
# asset generator writes them.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format > /dev/null; then
  echo "format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp' |
  grep -vE '^firmware/user/(font|Picture)\.cpp$')

if [ "${1:-}" = "--check" ]; then
  # Checked on every core, a batch of files to a process: one after another, a loaded machine
  # spent minutes starting 500 processes in turn.
  mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" sh -c '
    for f; do
      [ -f "$f" ] || continue
      clang-format --dry-run -Werror "$f" > /dev/null 2>&1 || printf "%s\n" "$f"
    done' sh | sort)
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: these files differ from .clang-format; run scripts/format.sh and commit:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files follow .clang-format"
else
  clang-format -i "${files[@]}"
fi
