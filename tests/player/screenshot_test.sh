#!/usr/bin/env bash
# Plays a movie in a real window on a virtual X server and checks that a screenshot taken
# during playback shows it.  Arguments: the player and the logo movie.
set -euo pipefail
player=$1
movie=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset SDL_VIDEODRIVER
# Screenshots every half second until one shows the movie (a loaded machine may take a while
# to show the window), for at most 15 seconds.
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  "$1" /L0 "$2" & pid=$!
  status=1
  for i in $(seq 1 30); do
    sleep 0.5
    import -window root "$3/shot.png" 2>/dev/null || continue
    if /usr/bin/python3 "$4/screenshot_check.py" "$3/shot.png"; then status=0; break; fi
  done
  kill $pid; wait $pid || true
  exit $status' _ "$player" "$movie" "$out" "$here"
