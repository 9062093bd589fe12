#!/usr/bin/env bash
# Drawing by hand: the drawing shortcut brings up the overlay, strokes leave ink of the
# current colour where the pointer went, Ctrl-drag draws a rectangle with the guide lines
# following the pointer, the right button erases while held and gives the pen back, and
# the overlay's own cursor shows in each of its kinds.
source "$(dirname "$0")/lib.sh"

# The program as it ships draws through WebKit's DMA-BUF renderer; the shared-memory one
# that the session picks for the other tests leaves stale pixels on transparent windows.
unset WEBKIT_DISABLE_DMABUF_RENDERER
SHOTS=${QUILLORA_SNAPSHOTS:-$E2E_TMP/shots}
mkdir -p "$SHOTS"
xsetroot -solid '#808080'

config_dir=$XDG_CONFIG_HOME/com.quillora.app
mkdir -p "$config_dir"
# The shipped defaults, with the given general keys changed.
write_config() {
  python3 - "$(dirname "$0")/../data/config_default.json" "$config_dir/config.json" "$@" <<'PY'
import json, sys
config = json.load(open(sys.argv[1]))
for pair in sys.argv[3:]:
    key, value = pair.split('=', 1)
    config['general'][key] = json.loads(value)
json.dump(config, open(sys.argv[2], 'w'), indent=2)
PY
}

shot() { import -window root "$E2E_TMP/root.png"; }
# "r g b" of each pixel that ImageMagick's text form lists.
channels() { sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'; }
# A failure keeps the last screenshot beside the cursor pictures, and beside the build,
# to be looked at after the test's own folder is gone.
FAILED_SHOTS=$(cd "$(dirname "$QUILLORA")" && pwd)/e2e-failed
miss() {
  cp "$E2E_TMP/root.png" "$SHOTS/failed.png" 2>/dev/null || true
  mkdir -p "$FAILED_SHOTS"
  cp "$E2E_TMP/root.png" "$FAILED_SHOTS/overlay_page-failed.png" 2>/dev/null || true
  fail "$@"
}
# Pixels of the last screenshot in a box around (x, y) whose colour is the pen's red.
red_near() {
  local x=$1 y=$2 r=${3:-3}
  convert "$E2E_TMP/root.png" -crop "$((2 * r + 1))x$((2 * r + 1))+$((x - r))+$((y - r))" \
    -depth 8 txt:- | channels | awk '$1 > 200 && $2 < 70 && $3 < 70 { n++ } END { print n + 0 }'
}
white_near() {
  local x=$1 y=$2 r=${3:-3}
  convert "$E2E_TMP/root.png" -crop "$((2 * r + 1))x$((2 * r + 1))+$((x - r))+$((y - r))" \
    -depth 8 txt:- | channels | awk '$1 > 230 && $2 > 230 && $3 > 230 { n++ } END { print n + 0 }'
}
ink_at() { shot; [ "$(red_near "$1" "$2")" -gt 0 ]; }
no_ink_at() { shot; [ "$(red_near "$1" "$2")" -eq 0 ]; }
# A square of the screen around the pointer, kept to be looked at.
keep_cursor() { convert "$E2E_TMP/root.png" -crop "96x96+$(($2 - 48))+$(($3 - 48))" "$SHOTS/cursor-$1.png"; }
# Light and dark dashes of a guide line along row y (or column x), over the grey.
guide_row() {
  convert "$E2E_TMP/root.png" -crop "40x1+$1+$2" -depth 8 txt:- |
    channels | awk '{ if ($1 < 90) d++; if ($1 > 170) l++ } END { print (d > 3 && l > 3) ? "yes" : "no" }'
}
guide_column() {
  convert "$E2E_TMP/root.png" -crop "1x40+$1+$2" -depth 8 txt:- |
    channels | awk '{ if ($1 < 90) d++; if ($1 > 170) l++ } END { print (d > 3 && l > 3) ? "yes" : "no" }'
}

# Moves every 10 px from ($1, $2) to ($3, $4).
drag_on() {
  local x0=$1 y0=$2 x1=$3 y1=$4 steps i
  steps=$(( ( (x1 > x0 ? x1 - x0 : x0 - x1) + (y1 > y0 ? y1 - y0 : y0 - y1) ) / 10 ))
  for i in $(seq 1 "$steps"); do
    xdotool mousemove $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
  done
}
# A press of button $1 at ($2, $3) and moves to ($4, $5), not released.
drag() {
  xdotool mousemove "$2" "$3" mousedown "$1"
  drag_on "$2" "$3" "$4" "$5"
}

# The overlay covering the screen (one row short of it, to stay off full-screen rules).
overlay_shown() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$QUILLORA_PID" --name '^Quillora$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Width: 1920' && return 0
  done
  return 1
}

# How many times the page has applied drawing mode, from its own diagnostic events.
drawing_entries() {
  [ -f "$DIAGNOSTICS" ] || { echo 0; return 0; }
  grep -F '"message":"overlay mode changed"' "$DIAGNOSTICS" | grep -cF '"to":"drawing"' || true
}

start_drawing() {
  # The overlay is see-through only over a running compositor, which on a busy machine
  # can still be starting (its window shows when it has the screen).
  wait_for "xwininfo -root -children | grep -qF '\"picom\"'" 15 || fail "no compositor came up"
  QUILLORA_LOG=quillora=info,shell::window=debug start_quillora
  wait_for_log "Registered toggle_drawing shortcut" || fail "the drawing shortcut was not registered"
  wait_for_log "Page loaded in window overlay" || fail "the overlay page did not load"
  xdotool mousemove 960 540
  # On a busy machine a press of the shortcut can go by unseen by the core: only then is
  # it pressed again, once more to take the overlay down if it came up, and once to bring
  # it up. Pressed again while the page's change is still on its way, it would take
  # drawing away under the first stroke.
  local before attempt
  for attempt in 1 2 3; do
    before=$(drawing_entries)
    xdotool key ctrl+shift+d
    if wait_for "[ \$(drawing_entries) -gt $before ]" 8; then
      wait_for overlay_shown 10 || fail "the drawing shortcut did not bring up the overlay"
      return 0
    fi
    if overlay_shown; then
      xdotool key ctrl+shift+d
      wait_for '! overlay_shown' 10 || fail "the drawing shortcut did not take the overlay down"
    fi
  done
  fail "the page never entered drawing mode"
}

write_config guideLines=true
start_drawing

# A stroke leaves red ink along its path, and none beside it. Its press is held until
# its first stretch shows: a press let go while the page still settles its layout after
# entering drawing mode is dropped.
drag 1 300 300 320 300
wait_for 'ink_at 310 300' 10 || miss "the first press drew nothing"
drag_on 320 300 700 300
xdotool mouseup 1
wait_for 'ink_at 500 300' 10 || miss "no ink where the pointer went"
for x in 320 420 620 680; do ink_at $x 300 || miss "no ink at $x,300"; done
no_ink_at 500 330 || miss "ink where the pointer did not go"

# The pen cursor in the current colour, where the pointer is.
xdotool mousemove 900 300
wait_for 'shot; [ "$(red_near 906 292 6)" -gt 0 ]' 10 || miss "no pen cursor at the pointer"
keep_cursor pen 900 300

# Ctrl-drag draws a rectangle; while dragging it is a crosshair and the guides follow it.
xdotool keydown ctrl
drag 1 300 500 700 800
wait_for 'shot; [ "$(guide_row 100 800)" = yes ] && [ "$(guide_column 700 100)" = yes ]' 10 ||
  miss "no guide lines through the pointer while drawing a rectangle"
keep_cursor crosshair 700 800
[ "$(guide_row 100 650)" = no ] || miss "a guide line away from the pointer"
xdotool mouseup 1
xdotool keyup ctrl
wait_for 'ink_at 500 500' 10 || miss "no top edge"
for point in "300 650" "700 650" "500 800"; do
  # shellcheck disable=SC2086
  ink_at $point || miss "no rectangle edge at $point"
done
no_ink_at 500 650 || miss "the rectangle is filled"
# Back to the pen after the stroke: no guides for it.
xdotool mousemove 1000 600
sleep 0.5
shot
[ "$(guide_row 1100 600)" = no ] || miss "guide lines with the pen"

# The right button erases what it crosses while held, with the eraser cursor.
drag 3 300 280 700 320
wait_for 'no_ink_at 500 300' 10 || miss "the right button did not erase"
wait_for 'shot; [ "$(white_near 700 320 12)" -gt 10 ]' 10 || miss "no eraser cursor at the pointer"
keep_cursor eraser 700 320
xdotool mouseup 3
# ...and gives the pen back: the next stroke is ink.
drag 1 300 400 700 400
xdotool mouseup 1
wait_for 'ink_at 500 400' 10 || miss "the pen did not come back after the right-button erase"

# Leaving drawing mode takes the drawing away (it is not kept by default).
xdotool key ctrl+shift+d
wait_for 'no_ink_at 500 400' 10 || miss "the drawing stayed on screen after drawing mode ended"
stop_quillora

# The dot cursor, as the settings choose it.
write_config penCursorStyle='"dot"'
start_drawing
xdotool mousemove 900 300
wait_for 'shot; [ "$(red_near 900 300 3)" -gt 0 ]' 10 || miss "no dot cursor at the pointer"
keep_cursor dot 900 300
stop_quillora
echo "overlay page: ok"
