#!/usr/bin/env bash
# The settings window as a user meets it: opened from the tray on the asked tab,
# revealed by its page, switched by later requests and by its sidebar.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
host="/usr/bin/python3 $(dirname "$0")/helpers/sni_host.py"

# Prints the value of an expression evaluated in the settings page.
settings_ask() {
  local tag="e2e-answer-$(date +%s%N)"
  drive settings-script "console.error('$tag', String($1));" >/dev/null
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" 10 || return 0
  grep -o "\"$tag [^\"]*\"" "$DIAGNOSTICS" | head -1 | sed "s/^\"$tag //; s/\"\$//"
}

settings_window() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Settings$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' && { echo "$id"; return 0; }
  done
}

current_tab() {
  settings_ask "document.querySelector('.settings-tab.active')?.dataset.tab"
}

tray() {
  $host click "$ITEM" "$1"
}

items=$E2E_TMP/items
start_extra $host watch "$items"
wait_for '[ -f "$items.ready" ]' 10 || fail "the watcher did not start"
start_driver
wait_for '[ -s "$items" ]' 15 || fail "the tray icon never registered"
ITEM=$(head -n1 "$items")

# About with no window: a new window, revealed by its page, on the About tab.
tray About
wait_for '[ -n "$(settings_window)" ]' 15 || fail "About opened no settings window"
WIN=$(settings_window)
wait_for '[ "$(map_state_of "$WIN")" = IsViewable ]' 20 || fail "the page never revealed the window"
wait_for '[ "$(current_tab)" = about ]' 10 || fail "About opened on the $(current_tab) tab"
read -r _ _ w h <<<"$(geometry_of "$WIN")"
[ "$w" = 660 ] && [ "$h" = 500 ] || fail "the window is ${w}x${h}, not 660x500"

# With the window open: one window, shown and switched.
tray Help
wait_for '[ "$(current_tab)" = help ]' 10 || fail "Help did not switch the open window"
tray Settings
[ "$(current_tab)" = help ] || fail "Settings with no tab changed the tab"
[ "$(settings_window)" = "$WIN" ] || fail "a second settings window appeared"

# The sidebar, clicked as a user would.
tab_centre() {
  settings_ask "(() => { const r = document.querySelector('.settings-tab[data-tab=$1]').getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2); })()"
}
read -r x y <<<"$(tab_centre shortcuts)"
xdotool mousemove --window "$WIN" "$x" "$y" click 1
wait_for '[ "$(current_tab)" = shortcuts ]' 10 || fail "clicking Shortcuts did not switch the tab"

# Closing destroys it; the next request creates a new one on General.
xdotool windowclose "$WIN" 2>/dev/null || wmctrl -ic "$WIN"
wait_for '[ -z "$(settings_window)" ]' 10 || fail "the closed window stayed"
tray Settings
wait_for '[ -n "$(settings_window)" ]' 15 || fail "Settings opened no window after a close"
WIN=$(settings_window)
wait_for '[ "$(map_state_of "$WIN")" = IsViewable ]' 20 || fail "the new window was never revealed"
wait_for '[ "$(current_tab)" = general ]' 10 || fail "Settings opened on the $(current_tab) tab"

quit_driver
echo "settings: ok"
