#!/usr/bin/env bash
# Global shortcuts reach the program while another window has the focus, with
# NumLock on too: the drawing toggle shows and hides the overlay; a combination
# another X client holds is reported unavailable; on SIGTERM the program exits 0 and
# lets go of every key.
source "$(dirname "$0")/lib.sh"
grabber=$KEY_GRABBER

# Another program holds Alt+S before we start.
start_extra "$grabber" hold s alt >"$E2E_TMP/grabber.out"
wait_for 'grep -q holding "$E2E_TMP/grabber.out"' 5 || fail "the grabber did not take Alt+S"

start_quillora
wait_for_log "Registered zoom shortcut: Alt+Shift+Z" || fail "the shortcuts were not registered"
grep -qF "WARN quillora_lib::shortcuts: Failed to register screenshot shortcut: Shortcut error: Alt+S is already held by another program" \
  "$E2E_TMP/quillora.out" || fail "the held Alt+S was not reported"
grep -qF "Registered toggle_drawing shortcut: Ctrl+Shift+D" "$E2E_TMP/quillora.out" || fail "no toggle_drawing"

# Someone else has the focus.
start_extra xterm -title e2e-focus
wait_for '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = e2e-focus ]' 10 \
  || fail "the xterm never got the focus"

overlay=$(window_by_title Quillora)
[ -n "$overlay" ] || fail "no overlay window"
viewable() { xwininfo -id "$overlay" | grep -q 'Map State: IsViewable'; }
viewable && fail "the overlay shows before any shortcut"

xdotool key ctrl+shift+d
wait_for '[ "$(diag_count "toggle drawing requested" global-shortcut)" = 1 ]' 5 \
  || fail "Ctrl+Shift+D did not reach the program"
wait_for viewable 5 || fail "the drawing toggle did not show the overlay"

xdotool key Num_Lock
wait_for 'xset q | grep -q "Num Lock: *on"' 5 || fail "NumLock did not turn on"
xdotool key ctrl+shift+x
wait_for '[ "$(diag_count "toggle penetration requested" global-shortcut)" = 1 ]' 5 \
  || fail "Ctrl+Shift+X did not reach the program with NumLock on"
xdotool key Num_Lock

# From click-through back to drawing, then drawing ends and the overlay goes.
xdotool key ctrl+shift+d
wait_for '[ "$(diag_count "toggle drawing requested" global-shortcut)" = 2 ]' 5 \
  || fail "the second Ctrl+Shift+D was lost"
viewable || fail "the overlay went on its way back from click-through"
xdotool key ctrl+shift+d
wait_for '[ "$(diag_count "toggle drawing requested" global-shortcut)" = 3 ]' 5 \
  || fail "the third Ctrl+Shift+D was lost"
wait_for '! viewable' 5 || fail "the drawing toggle did not hide the overlay"

# A key held down repeats on the X server; the action runs once.
xdotool keydown ctrl+shift+c
sleep 0.8
xdotool keyup ctrl+shift+c
wait_for '[ "$(diag_count "canvas cleared" global-shortcut)" -ge 1 ]' 5 || fail "Ctrl+Shift+C was lost"
sleep 0.3
[ "$(diag_count "canvas cleared" global-shortcut)" = 1 ] || fail "a held key acted more than once"

[ "$("$grabber" probe d ctrl shift)" = held ] || fail "Ctrl+Shift+D is not held while running"
kill -TERM "$QUILLORA_PID"
wait_exit "$QUILLORA_PID" 5 || fail "quillora did not end within 5 s of SIGTERM"
[ "$EXITED_WITH" = 0 ] || fail "SIGTERM ended quillora with status $EXITED_WITH"
QUILLORA_PID=""
[ "$(diag_count "quit requested" console)" = 1 ] || fail "the console quit was not recorded"
for combo in "d ctrl shift" "c ctrl shift" "x ctrl shift" "d alt" "z alt shift"; do
  # shellcheck disable=SC2086
  [ "$("$grabber" probe $combo)" = free ] || fail "$combo is still held after the exit"
done
echo "shortcuts: ok"
