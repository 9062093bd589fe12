#!/usr/bin/env bash
# While drawing, a restack lifts the overlay back above a panel that came over it;
# in click-through the same restack leaves the panel on top.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"

start_driver
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(printf '0x%x' "$(window_by_title Quillora)")

xdotool mousemove 900 500
[ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start"
wait_for '[ "$(map_state_of $overlay)" = IsViewable ]' 5 || fail "overlay not mapped"

# A panel comes up over the overlay; a second one serves to see that the window
# manager has handled every earlier request.
dock_window=$(dirname "$DRIVER")/quillora_dock_window
"$dock_window" >"$E2E_TMP/panel" &
PANEL_PID=$!
"$dock_window" >"$E2E_TMP/probe" &
PROBE_PID=$!
trap 'kill $PANEL_PID $PROBE_PID 2>/dev/null || true; e2e_cleanup' EXIT
wait_for '[ -s "$E2E_TMP/panel" ] && [ -s "$E2E_TMP/probe" ]' 5 || fail "no panels"
panel=$(cat "$E2E_TMP/panel")
probe=$(cat "$E2E_TMP/probe")

stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n'; }
# Place (1-based) of a window in the stacking order, bottom first.
place() { stacking | grep -n "^$1\$" | cut -d: -f1; }
on_top() { [ "$(stacking | tail -1)" = "$1" ]; }
wait_for '[ -n "$(place $panel)" ] && [ "$(place $panel)" -gt "$(place $overlay)" ]' 5 ||
  fail "the panel did not come up above the overlay"

# Click-through: the restack leaves the overlay below the panel.
drive penetration >/dev/null
drive restack >/dev/null
xdotool windowraise "$probe"
wait_for "on_top $probe" 5 || fail "the probe panel did not rise"
[ "$(place $panel)" -gt "$(place $overlay)" ] || fail "click-through lifted the overlay over the panel"

# Drawing: the panel rises again, and the restack puts the overlay above it.
drive leave-penetration >/dev/null
xdotool windowraise "$panel"
wait_for "on_top $panel" 5 || fail "the panel did not rise"
drive restack >/dev/null
wait_for '[ "$(place $overlay)" -gt "$(place $panel)" ]' 5 ||
  fail "the overlay stays below the panel while drawing"

quit_driver
echo "overlay_stacking: ok"
