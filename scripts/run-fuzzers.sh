#!/usr/bin/env bash
# Runs every fuzz target for a short time, seeded from its corpus folder (and given its
# dictionary, fuzz/dicts/NAME.dict, when it has one). Each target runs on
# one core; FUZZ_JOBS of them run at once, by default half as many as the machine has cores:
# on the 8-core CI machine, whose cores share the host's, eight at once ran some targets a
# third to a half slower than four at once (fuzz_mix 8,575 -> 5,845 exec/s, fuzz_quicktime
# 13,676 -> 6,125), while four at once ran them as fast as one alone.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
shopt -s nullglob

fuzz_one() {
  local target=$1 name corpus seeds=() dict=()
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [[ -d "fuzz/seeds/$name" ]] && seeds+=("fuzz/seeds/$name")
  [[ -f "fuzz/dicts/$name.dict" ]] && dict+=("-dict=fuzz/dicts/$name.dict")
  # Findings go beside the log: a target may be inside a working folder of its own when one
  # comes.
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" \
    -artifact_prefix="$(realpath "$build")/$name-" "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1
}

targets=()
for target in "$build"/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] && targets+=("$target")
done

status=0
declare -A running=()  # pid -> target
finish_one() {         # waits for one running target; shows its log if it failed
  local pid rc=0
  wait -n -p pid "${!running[@]}" || rc=$?
  local name
  name=$(basename "${running[$pid]}")
  unset "running[$pid]"
  if (( rc != 0 )); then
    echo "$name failed:"
    tail -n 60 "$build/$name.log"
    status=1
  fi
}
for target in "${targets[@]}"; do
  (( ${#running[@]} < jobs )) || finish_one
  echo "fuzzing $(basename "$target") for ${seconds}s"
  fuzz_one "$target" &
  running[$!]=$target
done
while (( ${#running[@]} > 0 )); do finish_one; done
# The last statistics line of each run: executions, coverage, executions per second.
for target in "${targets[@]}"; do
  name=$(basename "$target")
  grep -E "^#[0-9]+[[:space:]]+DONE" "$build/$name.log" | sed "s/^/$name: /" || true
done
exit $status
