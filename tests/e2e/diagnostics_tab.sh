#!/usr/bin/env bash
# The Diagnostics tab as a user meets it: after a few tray actions, Export saves the
# file the save dialog is given and says where, the file holds those events and the
# typed description, Show in folder reveals it, and Open GitHub issue hands the
# prefilled address to the browser.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/helpers/desktop_handlers.sh"
host="/usr/bin/python3 $(dirname "$0")/helpers/sni_host.py"

# The value of an expression in the settings page.
settings_ask() {
  local tag="e2e-answer-$(date +%s%N)"
  drive settings-script "console.error('$tag', String($1));" >/dev/null
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" 10 || return 0
  grep -F "\"$tag " "$DIAGNOSTICS" | head -1 |
    python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["message"].split(" ", 1)[1])'
}

settings_window() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Settings$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' && { echo "$id"; return 0; }
  done
}

# Clicks the centre of the first element matching the selector $1, as a user would.
click_on() {
  local x y
  read -r x y <<<"$(settings_ask "(() => { const r = document.querySelector('$1').getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2); })()")"
  [ -n "$x" ] || fail "nothing on the page matches $1"
  xdotool mousemove --window "$WIN" "$x" "$y" click 1
}

status_text() {
  settings_ask "document.querySelector('.diagnostics-tab .status')?.textContent.trim() ?? ''"
}

items=$E2E_TMP/items
start_extra $host watch "$items"
wait_for '[ -f "$items.ready" ]' 10 || fail "the watcher did not start"
start_driver
wait_for '[ -s "$items" ]' 15 || fail "the tray icon never registered"
ITEM=$(head -n1 "$items")

# Something to report: drawing toggled twice from the tray.
$host secondary "$ITEM"
$host secondary "$ITEM"
wait_for '[ "$(diag_count "toggle drawing requested" tray)" = 2 ]' 5 || fail "the tray toggles were not recorded"

$host click "$ITEM" Settings
wait_for '[ -n "$(settings_window)" ]' 15 || fail "Settings opened no window"
WIN=$(settings_window)
wait_for '[ "$(map_state_of "$WIN")" = IsViewable ]' 20 || fail "the settings window was never revealed"
wait_for '[ "$(settings_ask "document.querySelector(\".settings-tab\") !== null")" = true ]' 15 ||
  fail "the settings page never showed its tabs"
click_on '.settings-tab[data-tab=diagnostics]'
wait_for '[ "$(settings_ask "document.querySelector(\".diagnostics-tab\") !== null")" = true ]' 10 ||
  fail "the Diagnostics tab did not open"

xdotool windowactivate --sync "$WIN" 2>/dev/null || true
click_on '.diagnostics-tab textarea'
wait_for '[ "$(settings_ask "document.activeElement?.tagName")" = TEXTAREA ]' 5 ||
  fail "the description did not take the focus"
xdotool type --delay 5 "Pen lags"
counter() { settings_ask "document.querySelector('.diagnostics-tab .counter').textContent"; }
wait_for '[ "$(counter)" = "8/500" ]' 5 || fail "the counter shows $(counter) for 8 characters"

mkdir -p "$E2E_TMP/exports"
target=$E2E_TMP/exports/diagnostics.json
click_on '[data-action=export]'
answer_save_dialog "Quillora Diagnostics" "$target"
wait_for '[ "$(status_text)" = "Saved to $target" ]' 15 || fail "the tab said: $(status_text)"
python3 - "$target" <<'PY' || fail "the export does not hold this run's events"
import json, sys
data = json.load(open(sys.argv[1]))
assert data["description"] == "Pen lags", data["description"]
tray = [e for e in data["frontendEvents"]
        if e["message"] == "toggle drawing requested" and e.get("detail", {}).get("reason") == "tray"]
assert len(tray) == 2, data["frontendEvents"]
assert data["summary"]["sessions"] >= 2, data["summary"]
PY

click_on '[data-action=reveal]'
wait_for "grep -qxF 'file://$target' '$SHOWN'" 10 || fail "Show in folder did not reveal the export"

click_on '[data-action=report]'
wait_for "[ -s '$OPENED' ]" 10 || fail "Open GitHub issue reached no browser"
case $(head -1 "$OPENED") in
  "https://github.com/quillora/quillora/issues/new?title=Pen+lags&body=%23%23+"*) ;;
  *) fail "the report opened: $(head -1 "$OPENED")" ;;
esac
wait_for '[[ "$(status_text)" == "GitHub issue page opened."* ]]' 10 || fail "the tab said: $(status_text)"

quit_driver
