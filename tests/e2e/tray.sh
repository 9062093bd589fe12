#!/usr/bin/env bash
# The tray icon as a panel sees it: a StatusNotifierItem registered with the
# watcher this test hosts, its title, its menu with the shortcut hints; a middle
# click toggles drawing, and Quit ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"
# The Debian python3, which has the GObject bindings (python3-gi).
host="/usr/bin/python3 $(dirname "$0")/helpers/sni_host.py"

items=$E2E_TMP/items
start_extra $host watch "$items"
wait_for '[ -f "$items.ready" ]' 10 || fail "the watcher did not start"

start_quillora
wait_for '[ -s "$items" ]' 15 || fail "the tray icon never registered with the watcher"
item=$(head -n1 "$items")

props=$($host props "$item")
grep -qx 'Title=Quillora - Screen annotation' <<<"$props" || fail "tray title: $props"
grep -qx 'Status=Active' <<<"$props" || fail "tray status: $props"
grep -q '^IconName=.' <<<"$props" || fail "tray icon has no image: $props"

menu=$($host menu "$item" | cut -f2,3)
expected=$(printf '%s\n' "Annotate	Control+Shift+d" "Screenshot	Alt+s" "Zoom	Alt+Shift+z" "-" \
  "Settings	" "Help	" "About	" "-" "Quit	")
[ "$menu" = "$expected" ] || fail "tray menu:
$menu"

$host secondary "$item"
wait_for '[ "$(diag_count "toggle drawing requested" tray)" = 1 ]' 5 \
  || fail "a middle click did not toggle drawing"
$host click "$item" Annotate
wait_for '[ "$(diag_count "toggle drawing requested" tray-menu)" = 1 ]' 5 \
  || fail "the Annotate row did not toggle drawing"

$host click "$item" Quit
wait_exit "$QUILLORA_PID" 5 || fail "Quit did not end the program"
[ "$EXITED_WITH" = 0 ] || fail "Quit ended the program with status $EXITED_WITH"
QUILLORA_PID=""
[ "$(diag_count "quit requested" tray)" = 1 ] || fail "the tray quit was not recorded"
grep -q "Quit did not finish" "$E2E_TMP/quillora.out" && fail "the watchdog had to force the exit"
echo "tray: ok"
