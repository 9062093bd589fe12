#!/usr/bin/env bash
# From the screenshot shortcut to a frozen, dimmed frame on screen, beside Flameshot's
# `flameshot gui` started in the same session, at 1920x1080 and 3840x2160, the runs of the
# two taking turns. Each run is timed by bench_capture_wait (a marker that flips colour
# until the screen stops showing it live). Prints the medians and the ratio, and the parts
# of our course from the log's
# step lines: the shortcut to the end of the grab, the grab's end to the frozen frame
# painted beneath the page and to the page's acknowledgement (the overlay shown, the
# selection session begun), and from there to the dimmed selection on screen (the page
# waits for a steady viewport, then paints); then the grab, the picture for beneath the
# page, the bake and the preview encode alone, each beside its floor.
# Flameshot is installed here for the comparison only; it is no dependency of Quillora.
# Usage: bench/capture.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-7}

if [ -z "${BENCH_CAPTURE_INSIDE:-}" ]; then
  if ! command -v flameshot >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends flameshot >/dev/null
  fi
  for size in 1920x1080 3840x2160; do
    BENCH_CAPTURE_INSIDE=$size "$here/scripts/x-session" --size "$size" "$0" "$build" "$runs"
  done
  exit 0
fi

size=$BENCH_CAPTURE_INSIDE
# The program as it ships: WebKit's DMA-BUF renderer, which lets the frozen frame painted
# beneath the page show through it (the session picks the shared-memory one for tests).
unset WEBKIT_DISABLE_DMABUF_RENDERER
width=${size%x*}
height=${size#*x}
tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
marker_run=0
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR + 1) / 2)]; else print "nan"}'; }
wait_until() {
  local i
  for i in $(seq 1 200); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# A desktop worth compressing: a photo-like picture over the whole screen, an xterm on it.
convert -size "${width}x${height}" plasma:fractal -blur 0x1 -depth 8 "$tmp/desktop.ppm"
"$build/bench/bench_desktop_picture" "$tmp/desktop.ppm" &
pids+=($!)
sleep 1
xterm -geometry 100x30+200+200 -e bash -c 'while :; do date; sleep 0.5; done' &
pids+=($!)
sleep 1

# Quillora, with a home of its own.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state XDG_DATA_HOME=$tmp/data \
  XDG_RUNTIME_DIR=$tmp/runtime NO_COLOR=1 QUILLORA_LOG="quillora=debug"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
"$build/quillora" >"$tmp/quillora.log" 2>&1 &
qpid=$!
pids+=($qpid)
wait_until 'grep -q "Registered screenshot shortcut" "$tmp/quillora.log"' || {
  echo "quillora did not register its shortcuts" >&2
  exit 1
}
sleep 1

# Flameshot's daemon runs beside Quillora and the runs take turns, so that a change in the
# machine's load falls on both alike.
flameshot >"$tmp/flameshot.log" 2>&1 &
pids+=($!)
sleep 2

# The selection starts on the window under the pointer, shading the rest (the marker's
# corner too); over no window it starts as the whole screen, shading nothing. Each timed
# capture follows one over the bare desktop, so that nothing but the timed capture's own
# dimmed selection can end the wait, whatever showed before it.
timed() {
  marker_run=$((marker_run + 1))  # a colour pair other than the run before
  BENCH_MARKER_RUN=$marker_run "$build/bench/bench_capture_wait" "$@"
}
bare_capture() {
  xdotool mousemove $((width * 3 / 4)) 40
  xdotool key alt+s
  sleep 0.8
  xdotool key Escape
  sleep 1
  xdotool mousemove 400 350
}
: >"$tmp/ours"
: >"$tmp/theirs"
for _ in $(seq 1 "$runs"); do
  bare_capture
  timed xdotool key alt+s >>"$tmp/ours"
  sleep 0.3
  xdotool key Escape
  sleep 1
  timed flameshot gui >>"$tmp/theirs"
  sleep 0.3
  xdotool key Escape
  sleep 1
done
kill "$qpid" 2>/dev/null || true

# The parts, from the UTC times of the log lines and of the trigger.
utc_of() { date -d "$1" +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }
line_utc() { utc_of "$(grep "capture gen=$generation $1" "$tmp/quillora.log" | head -1 | cut -d' ' -f1)"; }
# The capture a trigger started is the first grab logged after it (a lost key would put
# counted generations off by one for every run after it).
grabs=$(grep -E 'capture gen=[0-9]+ grabbed' "$tmp/quillora.log" |
  while read -r stamp _ _ _ gen _; do echo "$(utc_of "$stamp") ${gen#gen=}"; done)
: >"$tmp/parts"
while read -r trigger frozen _; do
  generation=$(echo "$grabs" | awk -v t="$trigger" '$1 >= t {print $2; exit}')
  if [ -n "$generation" ] &&
    grep -q "capture gen=$generation frame beneath the page" "$tmp/quillora.log" &&
    grep -q "capture gen=$generation acknowledged" "$tmp/quillora.log"; then
    grab_end=$(line_utc grabbed)
    beneath=$(line_utc "frame beneath the page")
    acknowledged=$(line_utc acknowledged)
    echo "$(awk "BEGIN {print $grab_end - $trigger}") $(awk "BEGIN {print $beneath - $grab_end}") \
$(awk "BEGIN {print $acknowledged - $grab_end}") $(awk "BEGIN {print $frozen - $acknowledged}")" >>"$tmp/parts"
  fi
done <"$tmp/ours"

ours=$(awk '{print $3}' "$tmp/ours" | median)
theirs=$(awk '{print $3}' "$tmp/theirs" | median)
col() { awk -v c="$1" '{print $c}' "$tmp/parts" | median; }
echo "== $size, medians of $runs"
printf '%-52s %8.1f ms\n' "Quillora: shortcut to the frozen selection UI" "$ours"
printf '%-52s %8.1f ms\n' "Flameshot: flameshot gui to its frozen UI" "$theirs"
printf '%-52s %8.2f\n' "ratio" "$(awk "BEGIN {print $ours / $theirs}")"
echo "parts of ours:"
printf '  %-50s %8.1f ms\n' "shortcut to the end of the grab" "$(col 1)"
printf '  %-50s %8.1f ms\n' "grab end to the frame beneath the page" "$(col 2)"
printf '  %-50s %8.1f ms\n' "grab end to the page's acknowledgement" "$(col 3)"
printf '  %-50s %8.1f ms\n' "acknowledgement to the frozen selection on screen" "$(col 4)"
echo "  the native steps alone, at this screen's size:"
"$build/bench/bench_capture_parts" 5 | sed 's/^/  /'
