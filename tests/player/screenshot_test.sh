#!/usr/bin/env bash
# Plays a movie in a real window on a virtual X server and checks that a screenshot taken
# during playback shows it; then once more with the statistics line (/Q), which must show
# above the picture.  Arguments: the player and the logo movie.
set -euo pipefail
player=$1
movie=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset SDL_VIDEODRIVER
# Screenshots every half second until one shows the movie (a loaded machine may take a while
# to show the window), for at most 15 seconds.
shoot() {  # screen size, check argument, player switches
  xvfb-run -a -s "-screen 0 $1" bash -c '
    "$1" $6 "$2" & pid=$!
    status=1
    for i in $(seq 1 30); do
      sleep 0.5
      import -window root "$3/shot.png" 2>/dev/null || continue
      if /usr/bin/python3 "$4/screenshot_check.py" "$3/shot.png" $5; then status=0; break; fi
    done
    kill $pid; wait $pid || true
    exit $status' _ "$player" "$movie" "$out" "$here" "$2" "$3"
}
shoot 640x480x24 plain "/L0"
# The line is wider than the logo: the window grows to it.
shoot 1024x768x24 stats "/Q /L0"
