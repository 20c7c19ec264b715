#!/usr/bin/env bash
# Plays a movie in a real window on a virtual X server and checks that a screenshot taken
# during playback shows it.  Arguments: the player and the logo movie.
set -euo pipefail
player=$1
movie=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset SDL_VIDEODRIVER
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  "$1" /L0 "$2" & pid=$!
  sleep 2
  import -window root "$3/shot.png"
  kill $pid; wait $pid || true' _ "$player" "$movie" "$out"
/usr/bin/python3 - "$out/shot.png" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
# The logo's Z is orange on a dark blue disc with a white ring, centred on a black screen.
orange = sum(1 for y in range(h) for x in range(w)
             if px[x, y][0] > 200 and 110 < px[x, y][1] < 230 and px[x, y][2] < 90)
ring = sum(1 for y in range(h) for x in range(w) if min(px[x, y]) > 210)
print(f"orange {orange} ring {ring}")
assert orange > 3000, "the movie is not on the screen"
assert ring > 1500, "the movie is not on the screen"
PY
