#!/usr/bin/env bash
# Every benchmark program under bench/ has its row in README.md's "Measure it" table, so a
# new one cannot go unlisted. A program named *_probe is a benchmark's helper, run by it.
#
#   tests/scripts/bench_rows.sh README.md SOURCE_DIR
set -uo pipefail
readme=$1 source=$2
table=$(awk '/^## Measure it/ { inside = 1; next } /^## / { inside = 0 } inside && /^\| `/' "$readme")
[ -n "$table" ] || { echo "README.md has no \"Measure it\" table" >&2; exit 1; }
programs=$(find "$source/bench" -name CMakeLists.txt -exec sed -n 's/^ *add_executable(\([A-Za-z0-9_]*\).*/\1/p' {} + | sort -u)
[ -n "$programs" ] || { echo "no programs found under $source/bench" >&2; exit 1; }
missing=0 listed=0
for program in $programs; do
  case "$program" in *_probe) continue ;; esac
  listed=$((listed + 1))
  if ! grep -q "build/bench/[a-z]*/${program}[\` ]" <<< "$table"; then
    echo "README.md's \"Measure it\" table has no row for $program" >&2
    missing=$((missing + 1))
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "$listed benchmark programs, each with its row"
