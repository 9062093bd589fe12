#!/usr/bin/env bash
# The zoom as a user meets it: the zoom shortcut freezes the screen and magnifies it around
# the pointer, the wheel changes the level, a click fixes the view to draw on, Esc goes back
# to panning and once more back to the desktop as it was. Then Ctrl+C with nothing
# selected puts the whole monitor on the clipboard, and in the whiteboard the board.
source "$(dirname "$0")/lib.sh"

# A blue picture with a 20 px red square in its middle.
convert -size 400x400 xc:'#2050c0' -fill '#ff0000' -draw 'rectangle 190,190 209,209' \
  "$E2E_TMP/pattern.png"
display -geometry +500+300 -title e2e-pattern "$E2E_TMP/pattern.png" &
PATTERN_PID=$!
trap 'kill $PATTERN_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --onlyvisible --name e2e-pattern >/dev/null 2>&1 && break; sleep 0.05; done
pattern=$(xdotool search --onlyvisible --name e2e-pattern | head -1)
[ -n "$pattern" ] || fail "the pattern window did not show"
left=$(xwininfo -id "$pattern" | awk '/Absolute upper-left X/ {print $4}')
top=$(xwininfo -id "$pattern" | awk '/Absolute upper-left Y/ {print $4}')
cx=$((left + 200))
cy=$((top + 200))

is_red() { read -r r g b <<<"$1"; [ "$r" -gt 150 ] && [ $((r - g)) -gt 80 ] && [ $((r - b)) -gt 80 ]; }
# The longest run of red pixels on row $1 of the screen.
red_run() {
  import -window root -crop "1920x1+0+$1" -depth 8 rgb:- 2>/dev/null | od -An -tu1 -v |
    xargs -n3 | awk '{ if ($1 > 150 && $1 - $2 > 80 && $1 - $3 > 80) { n++; if (n > m) m = n } else n = 0 } END { print m + 0 }'
}
run_at_least() { [ "$(red_run "$cy")" -ge "$1" ]; }
run_between() { local n; n=$(red_run "$cy"); [ "$n" -ge "$1" ] && [ "$n" -le "$2" ]; }
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
red_at() { is_red "$(screen_pixel "$1" "$2")"; }

start_quillora
wait_for_log "Registered zoom shortcut: Alt+Shift+Z" 20 || fail "the zoom shortcut was not registered"

# The zoom shortcut pressed as soon as it is registered: the page may still be loading,
# and is told of the zoom once it follows it. Esc while panning puts it away.
xdotool mousemove "$cx" "$cy"
xdotool key alt+shift+z
wait_for 'run_between 36 44' 15 || fail "the zoom asked for at start did not magnify: run $(red_run "$cy")"
xdotool key Escape
wait_for 'run_between 18 22' 10 || fail "Esc did not end the first zoom: run $(red_run "$cy")"
wait_for 'grep -q "\"to\":\"hidden\"" "$DIAGNOSTICS"' 10 || fail "the first zoom did not give back the hidden overlay"

entries() { grep -c '"overlay mode changed","detail":{"from":"hidden","to":"drawing"}' "$DIAGNOSTICS" 2>/dev/null || true; }
before=$(entries)
page_drawing() { [ "$(entries)" -gt "$before" ]; }
for _ in 1 2 3 4 5; do
  xdotool key ctrl+shift+d >/dev/null
  wait_for page_drawing 3 && break
  xdotool key ctrl+shift+d
done
page_drawing || fail "the overlay page did not enter drawing mode"
run_between 18 22 || fail "the square is not on screen as drawn: run $(red_run "$cy")"

# Magnified twice around the pointer: the square twice as wide, still under the pointer.
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool key alt+shift+z
wait_for 'run_between 36 44' 10 || fail "the zoom did not magnify the square: run $(red_run "$cy")"
red_at "$cx" "$cy" || fail "the square left the pointer"
red_at $((cx + 17)) "$cy" || fail "the square is not twice as wide around the pointer"
import -window root "$E2E_TMP/zoomed.png"

# The wheel zooms in further.
for _ in 1 2 3 4 5 6; do xdotool click 4; sleep 0.05; done
wait_for 'run_at_least 48' 5 || fail "the wheel did not zoom in: run $(red_run "$cy")"
level=$(red_run "$cy")

# A click fixes the view; a pen stroke over the blue shows, the view stands still.
xdotool click 1
sleep 0.3
ink_y=$((cy + 100))
for _ in 1 2 3; do
  xdotool mousemove $((cx - 150)) "$ink_y" mousedown 1
  for x in $(seq $((cx - 150)) 20 $((cx + 150))); do xdotool mousemove "$x" "$ink_y"; sleep 0.02; done
  xdotool mouseup 1
  wait_for 'red_at "$cx" "$ink_y"' 2 && break
done
red_at "$cx" "$ink_y" || fail "no ink drawn on the zoomed view"
run_between $((level - 2)) $((level + 2)) || fail "the fixed view moved while drawing"
import -window root "$E2E_TMP/drawn.png"

# Esc merges the drawing and pans again; Esc once more is the desktop as before, the
# drawing made while zoomed gone.
xdotool key Escape
sleep 0.3
xdotool key Escape
wait_for 'run_between 18 22' 10 || fail "Esc did not bring the desktop back: run $(red_run "$cy")"
wait_for '! red_at "$cx" "$ink_y"' 5 || fail "the drawing made while zoomed stayed"
grep -q '"zoom exited"' "$DIAGNOSTICS" || fail "no zoom exit recorded"

# Ctrl+C with nothing selected: the monitor, as other programs paste it.
xdotool key ctrl+c
wait_for 'xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png' 10 ||
  fail "no image on the clipboard"
xclip -selection clipboard -t image/png -o >"$E2E_TMP/screen.png" 2>/dev/null
[ "$(identify -format '%m %wx%h' "$E2E_TMP/screen.png")" = "PNG 1920x1080" ] ||
  fail "the clipboard image is not a PNG of the monitor: $(identify "$E2E_TMP/screen.png" 2>&1)"
red_near=$(convert "$E2E_TMP/screen.png" -crop "1x1+$cx+$cy" -depth 8 rgb:- | od -An -tu1 | xargs)
is_red "$red_near" || fail "the copied screen does not hold the desktop"
# In the whiteboard the copy is the board, drawn by the page.
xdotool key w
wait_for 'grep -q "\"whiteboard entered\"" "$DIAGNOSTICS"' 10 || fail "the whiteboard did not open"
sleep 0.3
for _ in 1 2 3; do
  xdotool mousemove $((cx - 150)) "$ink_y" mousedown 1
  for x in $(seq $((cx - 150)) 20 $((cx + 150))); do xdotool mousemove "$x" "$ink_y"; sleep 0.02; done
  xdotool mouseup 1
  wait_for 'red_at "$cx" "$ink_y"' 2 && break
done
red_at "$cx" "$ink_y" || fail "no ink drawn on the whiteboard"
xdotool key ctrl+c
last_events() { tail -3 "$DIAGNOSTICS"; }
wait_for 'grep -q "\"copyWhiteboard invoked\"" "$DIAGNOSTICS"' 10 ||
  fail "the board was not copied: $(last_events)"
wait_for 'xclip -selection clipboard -t image/png -o 2>/dev/null | cmp -s - "$E2E_TMP/screen.png"; [ $? -eq 1 ]' 10 ||
  fail "the clipboard still holds the screen"
xclip -selection clipboard -t image/png -o >"$E2E_TMP/board.png" 2>/dev/null
# The board is the overlay's canvas: the size of the overlay window.
overlay_size=""
for id in $(xdotool search --pid "$QUILLORA_PID" --name '^Quillora$' 2>/dev/null); do
  size=$(xwininfo -id "$id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  [ "${size%x*}" -ge 1000 ] 2>/dev/null && overlay_size=$size
done
[ "$(identify -format '%m %wx%h' "$E2E_TMP/board.png")" = "PNG $overlay_size" ] ||
  fail "the board on the clipboard is not a PNG of the overlay ($overlay_size): $(identify "$E2E_TMP/board.png" 2>&1)"
board=$(convert "$E2E_TMP/board.png" -crop "1x1+$cx+$cy" -depth 8 rgb:- | od -An -tu1 | xargs)
[ "$board" = "255 255 255" ] || fail "the copied board is not the white board: $board"
is_red "$(convert "$E2E_TMP/board.png" -crop "1x1+$cx+$ink_y" -depth 8 rgb:- | od -An -tu1 | xargs)" ||
  fail "the copied board does not hold its drawing"
[ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP"/*.png "$DIAGNOSTICS" "$E2E_TMP/quillora.out" "$E2E_KEEP"/
echo "zoom: ok"
