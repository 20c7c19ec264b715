#!/usr/bin/env bash
# Plays the demo movie that the build made.
set -euo pipefail
build=${1:-build}
exec "$build/zuvoplay" "$build/demo.zuv"
