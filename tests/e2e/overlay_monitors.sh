#!/usr/bin/env bash
# With two monitors the overlay covers the one under the pointer; while drawing the
# pointer cannot leave that monitor, and once drawing ends (or the program quits) it can.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/monitors.sh"

start_two_monitors
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || fail "no second monitor"

start_driver
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(window_by_title Quillora)

pointer_x() { xdotool getmouselocation | sed -E 's/x:([0-9-]+) .*/\1/'; }
move_by() {
  xdotool mousemove_relative -- "$1" 0
  xdotool getmouselocation >/dev/null  # a round trip: the motion has been handled
}

# Drawing on the right monitor: the overlay is there, and the pointer stays there.
xdotool mousemove 2500 500
[ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start"
wait_for '[ "$(map_state_of $overlay)" = IsViewable ]' 5 || fail "overlay not mapped"
[ "$(geometry_of "$overlay")" = "1920 0 1920 1079" ] || fail "overlay at $(geometry_of "$overlay")"
[ "$(drive bounds)" = 'bounds {"height":1080.0,"left":1920.0,"top":0.0,"width":1920.0}' ] ||
  fail "logical bounds: $(drive bounds)"
move_by -1500
[ "$(pointer_x)" -ge 1920 ] || fail "the pointer left the confined monitor: x $(pointer_x)"

# Click-through frees the pointer; the return fences it again.
drive penetration >/dev/null
move_by -100
[ "$(pointer_x)" -lt 1920 ] || fail "the pointer is still fenced in click-through: x $(pointer_x)"
xdotool mousemove 2500 500
drive leave-penetration >/dev/null
move_by -1500
[ "$(pointer_x)" -ge 1920 ] || fail "the pointer is not fenced again: x $(pointer_x)"

# Ending drawing frees it.
[ "$(drive leave)" = "leave hidden" ] || fail "drawing did not end"
move_by -1500
[ "$(pointer_x)" -lt 1920 ] || fail "the pointer is still fenced after drawing: x $(pointer_x)"

# On the left monitor the overlay follows the pointer.
xdotool mousemove 500 500
drive drawing >/dev/null
wait_for '[ "$(geometry_of "$overlay")" = "0 0 1920 1079" ]' 5 ||
  fail "overlay did not follow the pointer: $(geometry_of "$overlay")"
move_by 3000
[ "$(pointer_x)" -le 1919 ] || fail "the pointer left the left monitor: x $(pointer_x)"

# A page that dies while drawing leaves the pointer free. (The fence stops
# synthetic absolute moves too: drawing ends before the pointer changes monitor.)
drive leave >/dev/null
xdotool mousemove 2500 500
drive drawing >/dev/null
move_by -1500
[ "$(pointer_x)" -ge 1920 ] || fail "the pointer is not fenced: x $(pointer_x)"
kill -KILL $(pgrep -P "$QUILLORA_PID" -f WebKitWebProcess)
wait_for 'grep -q "Overlay page ended" "$E2E_TMP/quillora.out"' 10 || fail "the page's end went unnoticed"
move_by -1500
[ "$(pointer_x)" -lt 1920 ] || fail "the pointer is still fenced after the page died: x $(pointer_x)"

# Quitting while drawing never leaves the pointer trapped.
xdotool mousemove 500 500
drive drawing >/dev/null
move_by 3000
[ "$(pointer_x)" -le 1919 ] || fail "the pointer left the left monitor: x $(pointer_x)"
quit_driver
move_by 1000
[ "$(pointer_x)" -ge 1920 ] || fail "the pointer is still fenced after quit: x $(pointer_x)"
echo "overlay_monitors: ok"
