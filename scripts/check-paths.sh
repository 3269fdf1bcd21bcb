#!/usr/bin/env bash
# Fails when two tracked paths (files or the folders that hold them) differ only in the case of
# their letters: a clone on a file system that ignores case (the default on Windows and macOS)
# keeps only one of them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every tracked file and every folder above one, once each.
paths=$(git ls-files | awk -F/ '{ p = $1; print p; for (i = 2; i <= NF; i++) { p = p "/" $i; print p } }' |
  LC_ALL=C sort -u)
clashes=$(printf '%s\n' "$paths" | LC_ALL=C sort -f | LC_ALL=C uniq -Di)
if [ -n "$clashes" ]; then
  echo "paths: these tracked paths differ only by case; rename one of each group:" >&2
  printf '%s\n' "$clashes" | sed 's/^/  /' >&2
  exit 1
fi
echo "paths: $(git ls-files | wc -l) tracked files, no two paths differ only by case"
