#!/usr/bin/env bash
# Shows a status window on a virtual X server: a screenshot must show its two lines and its
# button; a click on Cancel must ask (a box over the window) and Yes must call the cancel
# callback.  Argument: the status window program.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unset SDL_VIDEODRIVER
# Under LeakSanitizer: what the desktop libraries keep is not ours to report.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/status_screen_lsan.supp"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  program=$1 here=$2 out=$3
  "$program" > "$out/stdout" 2> "$out/stderr" & pid=$!
  fail() { echo "$1"; cat "$out/stderr"; kill $pid 2>/dev/null; exit 1; }
  geometry() {  # window id: X Y W H
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
  }
  window=$(timeout 40 xdotool search --sync --onlyvisible --name "^Compressing\$" | head -1)
  [ -n "$window" ] || fail "no status window"
  read -r x y w h < <(geometry "$window")
  shown=1
  for i in $(seq 1 60); do
    sleep 0.5
    import -window root "$out/shot.png" 2>/dev/null || continue
    if /usr/bin/python3 "$here/status_screen_check.py" window "$out/shot.png" $x $y $w $h > "$out/check"; then
      shown=0; break
    fi
  done
  cat "$out/check"
  [ $shown = 0 ] || fail "the status window does not show its lines and button"
  read -r _ _ cx cy < <(tail -1 "$out/check")
  # The box: a second top-level window of that title (xdotool cannot find it by name).  A
  # loaded machine may take long to show it; the click is repeated every 10 seconds (a click
  # after the answer Yes asks nothing more).
  box=""
  for i in $(seq 1 240); do
    [ $((i % 40)) = 1 ] && xdotool mousemove $cx $cy click 1
    sleep 0.25
    box=$(xwininfo -root -children | grep " \"Compressing\": " | grep -v "^ *$(printf 0x%x "$window") " |
          head -1)
    [ -n "$box" ] && break
  done
  [ -n "$box" ] || fail "Cancel asked nothing"
  read -r bw bh bx by < <(sed -E "s/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/" <<< "$box")
  echo "box at $bx,$by ${bw}x$bh"
  centres=()
  for i in $(seq 1 60); do
    sleep 0.5
    import -window root "$out/box.png" 2>/dev/null || continue
    mapfile -t centres < <(/usr/bin/python3 "$here/status_screen_check.py" buttons "$out/box.png" $bx $by $bw $bh)
    [ ${#centres[@]} = 2 ] && break
  done
  echo "box buttons: ${centres[*]}"
  [ ${#centres[@]} = 2 ] || fail "the question does not show Yes and No"
  read -r yx yy <<< "${centres[0]}"
  xdotool mousemove $yx $yy click 1
  for i in $(seq 1 120); do
    grep -qx cancelled "$out/stdout" && break
    sleep 0.25
  done
  grep -qx cancelled "$out/stdout" || fail "Yes did not call the cancel callback"
  wait $pid || fail "the program did not end well"
' _ "$program" "$here" "$out"
