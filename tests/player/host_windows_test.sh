#!/usr/bin/env bash
# The player beside other programs' windows on a virtual X server: as a screen-saver preview it
# plays inside the window it was given, at that window's size, and leaves the window where it
# is; a window given with /# owns the player's window (its transient-for hint); the weekly
# new-version question shows wholly on the screen.
# Arguments: the player, the logo movie, the host window program.
set -euo pipefail
player=$1
movie=$2
host=$3
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config"
mkdir -p "$XDG_CONFIG_HOME"
# A saver plays what its default command line names: a copy whose line names the movie.
cp "$player" "$out/zuvo.scr"
offset=$(readelf -S -W "$out/zuvo.scr" | awk '$2 == ".zuvo_cmdline" { print $5 }')
printf '"%s"' "$movie" | dd of="$out/zuvo.scr" bs=1 seek=$((16#$offset)) conv=notrunc status=none
# A player beside the family's front end, which asks the new-version question.
mkdir "$out/family"
cp "$player" "$out/family/zuvoplay"
touch "$out/family/olmvideo"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  out=$1 movie=$2 host=$3 here=$4 player=$5
  pids=()
  trap "kill \${pids[*]} 2>/dev/null" EXIT
  fail() { echo "$1"; cat "$out"/*.err 2>/dev/null; exit 1; }
  host_window() {  # name title x y w h: starts it, leaves its id in $out/name.id
    "$host" "$2" $3 $4 $5 $6 > "$out/$1.id" 2> "$out/$1.err" & pids+=($!)
    for i in $(seq 1 100); do [ -s "$out/$1.id" ] && return 0; sleep 0.1; done
    fail "no $1 window"
  }
  geometry() { xwininfo -id "$1" | awk "/Absolute upper-left X/ {x = \$4} /Absolute upper-left Y/ {y = \$4}
    /Width:/ {w = \$2} /Height:/ {h = \$2} END {print x, y, w, h}"; }

  # The preview, in a window of 200 x 150 at 300, 200.
  host_window preview "preview host" 300 200 200 150
  preview=$(cat "$out/preview.id")
  "$out/zuvo.scr" /p "$preview" 2> "$out/saver.err" & pids+=($!)
  shown=1
  for i in $(seq 1 40); do
    sleep 0.5
    import -window root "$out/shot.png" 2>/dev/null || continue
    if /usr/bin/python3 "$here/host_windows_check.py" "$out/shot.png" 300 200 200 150 > "$out/check"; then
      shown=0; break
    fi
  done
  cat "$out/check"
  where=$(geometry "$preview")
  [ "$where" = "300 200 200 150" ] || fail "the preview moved or resized its host window to $where"
  [ $shown = 0 ] || fail "the preview does not fill its host window with the movie"

  # The owner given with /#.
  host_window owner "owner" 20 20 100 100
  owner=$(cat "$out/owner.id")
  "$player" "/#$owner" /L0 "$movie" 2> "$out/owned.err" & pids+=($!)
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Zuvo Video Player\$" | head -1)
  [ -n "$window" ] || fail "no player window"
  hint=$(xprop -id "$window" WM_TRANSIENT_FOR)
  echo "$hint"
  [[ "$hint" == *"window id # $(printf 0x%x "$owner")" ]] || fail "the player window is not owned by the /# window"

  # The question of the player beside the front end: found by its title (a top-level window
  # that xdotool cannot find by name).
  "$out/family/zuvoplay" /L0 "$movie" 2> "$out/asked.err" & pids+=($!)
  box=""
  for i in $(seq 1 160); do
    box=$(xwininfo -root -children | grep " \"New version check...\": " | head -1)
    [ -n "$box" ] && break
    sleep 0.25
  done
  [ -n "$box" ] || fail "no new-version question"
  read -r bw bh bx by < <(sed -E "s/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/" <<< "$box")
  echo "question at $bx,$by ${bw}x$bh"
  (( bx >= 0 && by >= 0 && bx + bw <= 1024 && by + bh <= 768 )) || fail "the question lies partly off the screen"
' _ "$out" "$movie" "$host" "$here" "$player"
