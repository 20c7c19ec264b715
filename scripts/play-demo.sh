#!/usr/bin/env bash
# Plays the demo movie with the player once it exists.
set -euo pipefail
build=${1:-build}
if [[ ! -x "$build/zuvoplay" ]]; then
  echo "The player is not built yet: the libraries are in $build (libolmutil.so, libzuvomake.so)."
  exit 0
fi
exec "$build/zuvoplay" "$build/demo.zuv"
