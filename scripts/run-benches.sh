#!/usr/bin/env bash
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
for b in "$build"/bench_*; do
  [[ -x "$b" && -f "$b" ]] && "$b" --benchmark_min_time=0.2
done
