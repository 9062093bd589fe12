#!/usr/bin/env bash
# Drawing mode maps the overlay over the monitor under the pointer, above and off the
# taskbar, transparent where nothing is drawn; it takes the clicks, click-through
# passes them to the window beneath; the toolbar stands above the overlay.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"

# An xterm beneath the overlay, in a colour of its own, that writes every mouse
# report it gets to a file.
clicks=$E2E_TMP/clicks
: >"$clicks"
xterm -geometry 60x20+200+200 -bg '#3366cc' -e bash -c "stty raw -echo; printf '\e[?1000h'; exec cat >$clicks" &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 && break; sleep 0.05; done
xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 || fail "no xterm"

click_count() { { grep -o $'\e\[M' "$clicks" || true; } | wc -l; }
click_at() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.3
}
# Mouse reporting is on once a click shows up.
for _ in $(seq 1 20); do
  click_at 400 300
  [ "$(click_count)" -gt 0 ] && break
done
[ "$(click_count)" -gt 0 ] || fail "the xterm reports no clicks"

start_driver
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(window_by_title Quillora)

xdotool mousemove 900 500
[ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start"
wait_for '[ "$(map_state_of $overlay)" = IsViewable ]' 5 || fail "overlay not mapped"
geometry=$(geometry_of "$overlay")
[ "$geometry" = "0 0 1920 1079" ] || fail "overlay covers $geometry, not the monitor less one row"
state=$(xprop -id "$overlay" _NET_WM_STATE)
grep -q _NET_WM_STATE_ABOVE <<<"$state" || fail "overlay not kept above: $state"
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || fail "overlay on the taskbar: $state"

# Transparent where nothing is drawn: the xterm shows through.
import -window root "$E2E_TMP/drawing.png"
pixel=$(convert "$E2E_TMP/drawing.png" -format '%[hex:p{450,420}]' info:)
[ "${pixel:0:6}" = "3366CC" ] || fail "the xterm does not show through the overlay: #$pixel"

# Drawing takes the click; click-through passes the next one to the xterm. X keeps
# the order of events, so once the second click arrived the first would have too.
before=$(click_count)
xdotool mousemove 400 300 click 1
answer=$(drive penetration)
[ "$answer" = "penetration penetration" ] || fail "click-through did not start: $answer"
xdotool mousemove 401 300 click 1
wait_for "[ \$(click_count) -ge $((before + 2)) ]" 5 || fail "a click-through click did not reach the xterm"
[ "$(click_count)" -eq $((before + 2)) ] || fail "a click passed through the overlay in drawing mode"
[ "$(map_state_of $overlay)" = IsViewable ] || fail "the overlay left the screen in click-through"

# Back to drawing; the toolbar pops up above the overlay, kept inside the monitor.
[ "$(drive leave-penetration)" = "leave-penetration drawing" ] || fail "did not return to drawing"
drive popup 1800 100 >/dev/null
wait_for '[ -n "$(our_window_with "Width: 320")" ]' 5 || fail "no toolbar window"
toolbar=$(our_window_with "Width: 320")
wait_for '[ "$(map_state_of $toolbar)" = IsViewable ]' 5 || fail "toolbar not shown"
geometry=$(geometry_of "$toolbar")
# The toolbar's page sizes the window to its panel, so only the place and width are fixed.
[ "${geometry% *}" = "1592 100 320" ] || fail "toolbar popup at $geometry"
# Showing the toolbar never takes the focus from the overlay.
active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
[ "$((active))" = "$((overlay))" ] || fail "the toolbar took the focus: active $active"
stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
position() { tr ' ' '\n' <<<"$stack" | grep -n "^$(printf '0x%x' "$1")\$" | cut -d: -f1; }
[ -n "$(position "$toolbar")" ] && [ "$(position "$toolbar")" -gt "$(position "$overlay")" ] ||
  fail "toolbar not above the overlay: $stack"

# Leaving drawing hides both.
[ "$(drive leave)" = "leave hidden" ] || fail "drawing did not end"
wait_for '[ "$(map_state_of $overlay)" = IsUnMapped ]' 5 || fail "overlay still mapped"
wait_for '[ "$(map_state_of $toolbar)" = IsUnMapped ]' 5 || fail "toolbar still mapped"

quit_driver
echo "overlay_modes: ok"
