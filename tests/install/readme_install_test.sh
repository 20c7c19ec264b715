#!/usr/bin/env bash
# The README's install lines configure a build of the deliverables alone: its configure line,
# run on the sources into a temporary folder, makes no test and no test program.
# Argument: the source folder.
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lines=$(awk '/^## Installing/ { f = 1; next } /^## / { f = 0 } f && /^    / { sub(/^    /, ""); print }' \
  "$source_dir/README.md")
configure=$(head -n 1 <<< "$lines" | sed 's/ && .*//')
[[ "$configure" == "cmake -S . -B build"* ]] || { echo "unexpected install lines: $lines"; exit 1; }
(cd "$source_dir" && eval "${configure/-B build/-B $tmp/build} --log-level=WARNING" > "$tmp/log" 2>&1) ||
  { cat "$tmp/log"; exit 1; }
targets=$(cmake --build "$tmp/build" --target help | grep -ci test || true)
tests=$(cd "$tmp/build" && ctest -N | sed -n 's/^Total Tests: //p')
[[ "$targets" == 0 && "${tests:-0}" == 0 ]] ||
  { echo "the install build makes $targets test targets and $tests tests"; exit 1; }
