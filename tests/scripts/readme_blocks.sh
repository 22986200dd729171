#!/usr/bin/env bash
# Runs the shell blocks of README.md as a reader would paste them into a second terminal
# while scripts/run runs, so the README cannot drift from what the programs do.
#
# The rule for README.md: the line right above every ``` fence that opens a block is one
# of these HTML comments (invisible on the rendered page):
#   <!-- runnable -->                  run with bash in the clone's folder, beside the run
#                                      copy that scripts/run makes (build/run/, COM1 the
#                                      simulator's line); it must exit 0
#   <!-- runnable: OPTIONS -->         the same, the simulator started with OPTIONS, as by
#                                      scripts/run OPTIONS (e.g. --spi flash)
#   <!-- not runnable: REASON -->      shown only (it installs, or is scripts/run itself)
# A block without one fails this test. Placeholders a block may use are defined here:
# flash-board (succeeds, flashing nothing).
#
#   tests/scripts/readme_blocks.sh README.md SOURCE_DIR BUILD_DIR
set -uo pipefail
readme=$1 source=$2 build=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "README.md:$1: $2" >&2; failures=$((failures + 1)); }

# Splits README.md into blocks: work/blocks/N.sh, work/blocks/N.mark, work/blocks/N.line.
mkdir -p "$work/blocks"
awk -v out="$work/blocks" '
  /^```/ {
    if (!inside) {
      n++; inside = 1
      print previous > (out "/" n ".mark"); close(out "/" n ".mark")
      print NR > (out "/" n ".line"); close(out "/" n ".line")
      printf "" > (out "/" n ".sh")
    } else {
      inside = 0; close(out "/" n ".sh")
    }
    previous = $0; next
  }
  inside { print >> (out "/" n ".sh") }
  { previous = $0 }
' "$readme"

mkdir -p "$work/bin"
printf '#!/bin/sh\necho "flash-board: board $1 (nothing flashed)"\n' > "$work/bin/flash-board"
chmod +x "$work/bin/flash-board"

runnable=0
for mark in "$work"/blocks/*.mark; do
  n=$(basename "$mark" .mark)
  line=$(cat "$work/blocks/$n.line")
  marker=$(cat "$mark")
  case "$marker" in
    "<!-- not runnable: "*" -->") continue ;;
    "<!-- runnable -->") options="" ;;
    "<!-- runnable: "*" -->") options=${marker#"<!-- runnable: "}; options=${options%" -->"} ;;
    *) fail "$line" "a shell block without a mark on the line above (<!-- runnable --> or <!-- not runnable: why -->)"; continue ;;
  esac
  runnable=$((runnable + 1))

  # A clone's folder while scripts/run runs: the run copy and its simulator.
  clone="$work/clone-$n"
  mkdir -p "$clone/build/run"
  # shellcheck disable=SC2086  # the options are words
  "$build/tools/devsim/wavebrook-devsim" --link "$clone/build/run/devsim-line" $options > "$clone/devsim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -e "$clone/build/run/devsim-line" ] && break; sleep 0.1; done
  if [ ! -e "$clone/build/run/devsim-line" ]; then
    fail "$line" "the simulator did not start with '$options': $(cat "$clone/devsim.out")"
    continue
  fi
  "$source/scripts/run-copy" "$build" "$clone/build/run" "$clone/build/run/devsim-line"

  (cd "$clone" && PATH="$work/bin:$PATH" timeout 120 bash "$work/blocks/$n.sh") > "$clone/out" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$line" "the block exited $rc:"
    sed 's/^/    /' "$work/blocks/$n.sh" "$clone/out" >&2
  else
    echo "README.md:$line: ran ($(wc -l < "$work/blocks/$n.sh") lines${options:+, simulator $options})"
  fi
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
done

[ "$runnable" -gt 0 ] || fail 1 "no runnable block found"
[ "$failures" -eq 0 ] || exit 1
