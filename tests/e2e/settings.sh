#!/usr/bin/env bash
# The settings window as a user meets it: opened from the tray on the asked tab,
# revealed by its page, switched by later requests and by its sidebar; a setting
# changed there reaches config.json and the overlay page; shortcuts recorded from
# real key presses, one of them held by another X client; a picture of every tab in
# both themes and both languages, kept under the build folder.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"
CONFIG=$XDG_CONFIG_HOME/com.quillora.app/config.json
SHOTS=$(dirname "$QUILLORA")/screenshots/settings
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

# Clicks the centre of the first element the selector finds, as a user would.
click_on() {
  local at
  at=$(settings_ask "(() => { const e = document.querySelector(\"$1\"); if (!e) return ''; e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2); })()")
  [ -n "$at" ] || fail "nothing on the page matches $1"
  read -r x y <<<"$at"
  xdotool mousemove --window "$WIN" "$x" "$y" click 1
}
click_tab() {
  click_on ".settings-tab[data-tab=$1]"
  wait_for "[ \"\$(current_tab)\" = $1 ]" 10 || fail "clicking the $1 tab did not switch to it"
}
# A value of config.json by its block and key ("general cursorScale").
config_value() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]][sys.argv[3]])' \
    "$CONFIG" "$1" "$2" 2>/dev/null
}

click_tab shortcuts

# Closing destroys it; the next request creates a new one on General.
xdotool windowclose "$WIN" 2>/dev/null || wmctrl -ic "$WIN"
wait_for '[ -z "$(settings_window)" ]' 10 || fail "the closed window stayed"
tray Settings
wait_for '[ -n "$(settings_window)" ]' 15 || fail "Settings opened no window after a close"
WIN=$(settings_window)
wait_for '[ "$(map_state_of "$WIN")" = IsViewable ]' 20 || fail "the new window was never revealed"
wait_for '[ "$(current_tab)" = general ]' 10 || fail "Settings opened on the $(current_tab) tab"

# A setting changed here is stored and heard by the overlay page.
click_tab general
cursor_sizes() { settings_ask "document.querySelectorAll('[data-setting=cursorScale] button').length"; }
wait_for '[ "$(cursor_sizes)" = 4 ]' 10 || fail "the General tab shows no cursor sizes"
click_on "[data-setting=cursorScale] button[data-value='150']"
wait_for '[ "$(config_value general cursorScale)" = 150 ]' 10 \
  || fail "choosing 150 % did not reach config.json"
wait_for '[ "$(page_ask q.page.cursorScale)" = 150 ]' 10 || fail "the overlay page did not hear the change"
click_on "[data-setting=guideLines] button[role=switch]"
wait_for '[ "$(config_value general guideLines)" = True ]' 10 \
  || fail "the guide lines switch did not reach config.json"
[ "$(config_value general cursorScale)" = 150 ] || fail "the second save undid the first"

# Keys typed into the recorder name the physical key: Shift+1 stays 1.
click_tab shortcuts
click_on "[data-action=screenshot] button"
row_mode() { settings_ask "document.querySelector('[data-action=$1]').dataset.mode"; }
wait_for '[ "$(row_mode screenshot)" = recording ]' 5 \
  || fail "Edit did not start recording"
xdotool key ctrl+shift+1
wait_for '[ "$(config_value shortcuts screenshot)" = Ctrl+Shift+1 ]' 10 \
  || fail "recording Ctrl+Shift+1 stored $(config_value shortcuts screenshot)"
wait_for_log "Registered screenshot shortcut: Ctrl+Shift+1" || fail "the recorded shortcut was not registered"

# A combination another X client holds: warned first (redo uses it), then shown unavailable.
click_on "[data-action=zoom] button"
xdotool key ctrl+y
wait_for '[ "$(row_mode zoom)" = pending ]' 5 \
  || fail "Ctrl+Y was not held back with its warning"
start_extra "$KEY_GRABBER" hold y ctrl >"$E2E_TMP/grabber.out"
wait_for 'grep -q holding "$E2E_TMP/grabber.out"' 5 || fail "the grabber did not take Ctrl+Y"
click_on "[data-action=zoom] button.primary"
zoom_unavailable() { settings_ask "document.querySelector('[data-action=zoom] [data-kind=unavailable]') !== null"; }
wait_for '[ "$(zoom_unavailable)" = true ]' 10 \
  || fail "the held Ctrl+Y is not shown unavailable"
[ "$(settings_ask "document.querySelector('.shortcut-message').textContent")" = "Saved, but could not register: Zoom" ] \
  || fail "the message does not name the unregistered shortcut"
grep -q "Registered zoom shortcut: Ctrl+Y" "$E2E_TMP/quillora.out" && fail "the held Ctrl+Y was taken"

# Every tab in both themes and both languages.
mkdir -p "$SHOTS"
settle() {
  local tag="e2e-frames-$(date +%s%N)"
  drive settings-script "requestAnimationFrame(() => requestAnimationFrame(() => console.error('$tag')));" >/dev/null
  wait_for "grep -q '\"$tag' '$DIAGNOSTICS'" 10 || fail "the settings page painted no frames"
}
theme_now() { settings_ask "document.documentElement.dataset.theme"; }
general_label() { settings_ask "document.querySelector('.settings-tab[data-tab=general] span').textContent"; }
choose_theme() {
  WANT=$1
  click_tab general
  click_on "[data-setting=theme] button[data-value=$1]"
  wait_for '[ "$(theme_now)" = "$WANT" ]' 10 || fail "the $1 theme was not applied"
}
choose_language() {
  WANT=$2
  click_tab general
  click_on "[data-setting=language] .language-button"
  click_on ".language-option[data-locale='$1']"
  wait_for '[ "$(general_label)" = "$WANT" ]' 10 || fail "the page did not switch to $1"
}
for language in en zh-CN; do
  case $language in en) general=General ;; zh-CN) general=常规 ;; esac
  choose_language "$language" "$general"
  for theme in dark light; do
    choose_theme "$theme"
    for tab in general shortcuts help diagnostics about; do
      click_tab "$tab"
      xdotool mousemove --window "$WIN" 5 5
      settle
      import -window "$WIN" "$SHOTS/$language-$theme-$tab.png"
    done
    # The General tab is taller than the window: its end too.
    click_tab general
    drive settings-script "document.querySelector('.settings-content').scrollTop = 1e6;" >/dev/null
    settle
    import -window "$WIN" "$SHOTS/$language-$theme-general-end.png"
  done
done
[ "$(config_value general locale)" = zh-CN ] || fail "the language was not saved"
wait_for '[ -n "$(xdotool search --all --pid "$QUILLORA_PID" --name "^Quillora 设置\$")" ]' 5 \
  || fail "the window title did not follow the language"

quit_driver
echo "settings: ok ($(ls "$SHOTS" | wc -l) pictures in $SHOTS)"
