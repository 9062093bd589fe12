#!/usr/bin/env bash
# The toolbar window end to end: pinned, it shows above the overlay where it was left; a
# colour picked on it draws the next stroke; dragging it moves it, and the place survives
# a restart; unpinned, Space opens it at the pointer and closes it again. The panel is
# photographed in both themes.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"

config_dir=$XDG_CONFIG_HOME/com.quillora.app
mkdir -p "$config_dir"
SHOTS=${QUILLORA_SCREENSHOTS:-$(dirname "$QUILLORA")/screenshots}
mkdir -p "$SHOTS"

# Prints the value of an expression evaluated in the toolbar's page.
toolbar_ask() {
  local tag="e2e-toolbar-$(date +%s%N)"
  drive toolbar-script "console.error('$tag', String($1));" >/dev/null
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" "${2:-10}" || return 0
  grep -o "\"$tag [^\"]*\"" "$DIAGNOSTICS" | head -1 | sed "s/^\"$tag //; s/\"\$//"
}

# "x y" of the centre of the toolbar element matching selector $1, in root coordinates.
centre_of() {
  local at
  at=$(toolbar_ask "(() => { const r = document.querySelector('$1').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()")
  [ -n "$at" ] || fail "no toolbar element $1"
  read -r ex ey <<<"$at"
  read -r wx wy _ _ <<<"$(geometry_of "$TOOLBAR")"
  echo "$((wx + ex)) $((wy + ey))"
}

click_on() {
  read -r cx cy <<<"$(centre_of "$1")"
  xdotool mousemove "$cx" "$cy" click 1
}

# Expands the panel, photographs it as $1, and collapses it again.
expanded_shot() {
  click_on '[data-action="expand"]'
  wait_for '[ "$(toolbar_ask "document.querySelector(\".tt-grid\") !== null")" = true ]' 5 ||
    fail "the panel did not expand"
  panel_shot "$1"
  click_on '[data-action="expand"]'
  wait_for '[ "$(toolbar_ask "document.querySelector(\".tt-grid\") === null")" = true ]' 5 ||
    fail "the panel did not collapse"
}

write_config() { # visibility theme left top
  printf '{"configVersion":2,"general":{"toolbarVisibility":"%s","theme":"%s"},"ui":{"toolbarWindowPosition":{"left":%s,"top":%s,"coordSpace":"logical"}}}\n' \
    "$1" "$2" "$3" "$4" >"$config_dir/config.json"
}

stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n'; }
place() { stacking | grep -n "^$(printf '0x%x' "$1")\$" | cut -d: -f1; }

find_toolbar() {
  wait_for '[ -n "$(our_window_with "Width: 320")" ]' 15 || fail "no toolbar window appeared"
  TOOLBAR=$(our_window_with "Width: 320")
}

# "x y" of the toolbar window.
toolbar_at() { geometry_of "$TOOLBAR" | cut -d' ' -f1,2; }

# Pixels of colour $2 in the region $3 (WxH+X+Y) of shot $1.
pixels_of() {
  convert "$E2E_TMP/$1.png" -crop "$3" -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:int(mean*w*h)]' info:
}

# The panel alone, cut out of a root shot, into the screenshots folder.
panel_shot() {
  local name=$1 x y w h
  sleep 0.3
  import -window root "$E2E_TMP/$name.png"
  read -r x y w h <<<"$(geometry_of "$TOOLBAR")"
  convert "$E2E_TMP/$name.png" -crop "${w}x${h}+${x}+${y}" +repage "$SHOTS/$name.png"
}

# 1. Pinned, at the saved place, above the overlay; the dark panel.
write_config always dark 500 200
xdotool mousemove 1500 900
start_drawing
find_toolbar
wait_for '[ "$(map_state_of $TOOLBAR)" = IsViewable ]' 10 || fail "the pinned toolbar is not shown"
wait_for '[ "$(toolbar_at)" = "500 200" ]' 10 || fail "the toolbar is at $(toolbar_at), not at its saved 500 200"
wait_for '[ -n "$(place $TOOLBAR)" ] && [ "$(place $TOOLBAR)" -gt "$(place $OVERLAY)" ]' 5 ||
  fail "the toolbar is not above the overlay: $(stacking | tr "\n" " ") toolbar $TOOLBAR overlay $OVERLAY"
wait_for '[ "$(toolbar_ask "document.querySelectorAll(\"[data-swatch]\").length")" = 8 ]' 10 ||
  fail "the panel shows no colours"

# 2. A colour click: the next stroke is drawn in it.
click_on '[data-swatch="#007AFF"]'
wait_for "[ \"\$(page_ask 'q.store.currentColor.value')\" = '#007AFF' ]" 5 || fail "the colour click did not reach the overlay"
xdotool mousemove 300 700 mousedown 1
for x in 350 400 450 500 550 600 650 700; do xdotool mousemove $x $((700 + (x - 300) / 8)); sleep 0.01; done
xdotool mouseup 1 mousemove 1500 900
wait_for "[ \"\$(page_ask 'q.store.tools.records().length')\" = 1 ]" 5 || fail "no stroke was drawn"
shot stroke
[ "$(pixels_of stroke '#007AFF' 500x120+250+650)" -gt 300 ] || fail "the stroke is not blue"
[ "$(pixels_of stroke '#FFCC02' 500x120+250+650)" -lt 20 ] || fail "the stroke kept the old colour"
# The toolbar's mirror follows.
wait_for '[ "$(toolbar_ask "document.querySelector(\".tt-swatch.current\").dataset.swatch")" = "#007AFF" ]' 5 ||
  fail "the toolbar does not show blue as current"
panel_shot toolbar-dark
expanded_shot toolbar-dark-expanded

# 3. Dragging by the grab strip moves the window; the place is saved.
read -r gx gy <<<"$(centre_of '[data-grab-strip]')"
xdotool mousemove "$gx" "$gy" mousedown 1
for i in $(seq 1 12); do xdotool mousemove $((gx + i * 25)) $((gy + i * 15)); sleep 0.02; done
xdotool mouseup 1
wait_for '[ "$(toolbar_at)" = "800 380" ]' 5 || fail "the dragged toolbar is at $(toolbar_at), not 800 380"
wait_for 'grep -q "\"left\": 800" "$config_dir/config.json"' 5 || fail "the dragged place was not saved"
# Past the right edge it stops 8 px inside.
read -r gx gy <<<"$(centre_of '[data-grab-strip]')"
xdotool mousemove "$gx" "$gy" mousedown 1
for i in $(seq 1 12); do xdotool mousemove $((gx + i * 100)) "$gy"; sleep 0.02; done
xdotool mouseup 1
wait_for '[ "$(toolbar_at)" = "1592 380" ]' 5 || fail "the toolbar went to $(toolbar_at) past the edge"
read -r gx gy <<<"$(centre_of '[data-grab-strip]')"
xdotool mousemove "$gx" "$gy" mousedown 1
for i in $(seq 1 10); do xdotool mousemove $((gx - i * 50)) "$gy"; sleep 0.02; done
xdotool mouseup 1 mousemove 1500 900
wait_for '[ "$(toolbar_at)" = "1092 380" ]' 5 || fail "the toolbar went to $(toolbar_at) on the way back"
quit_driver

# 4. After a restart, in the light theme, it comes back where it was left.
sed -i 's/"theme": *"dark"/"theme": "light"/' "$config_dir/config.json"
rm -f "$DRIVER_IN"
start_drawing
find_toolbar
wait_for '[ "$(map_state_of $TOOLBAR)" = IsViewable ]' 10 || fail "the toolbar is not shown after a restart"
wait_for '[ "$(toolbar_at)" = "1092 380" ]' 10 || fail "after a restart the toolbar is at $(toolbar_at)"
wait_for '[ "$(toolbar_ask "document.documentElement.dataset.theme")" = light ]' 5 || fail "no light theme"
click_on '[data-swatch="#FF3B30"]'
wait_for '[ "$(toolbar_ask "document.querySelector(\".tt-swatch.current\").dataset.swatch")" = "#FF3B30" ]' 5 ||
  fail "the toolbar does not show red as current"
panel_shot toolbar-light
click_on '[data-tool="text"]'
wait_for '[ "$(toolbar_ask "document.querySelector(\"[data-tool=text]\").classList.contains(\"active\")")" = true ]' 5 ||
  fail "the text tool was not selected"
expanded_shot toolbar-light-expanded
quit_driver

# 5. Unpinned: Space opens the popup centred at the pointer and closes it again.
write_config space dark 500 200
xdotool mousemove 900 500
rm -f "$DRIVER_IN"
start_drawing
find_toolbar
[ "$(map_state_of $TOOLBAR)" != IsViewable ] || fail "the unpinned toolbar shows before Space"
xdotool mousemove 900 500 key space
wait_for '[ "$(map_state_of $TOOLBAR)" = IsViewable ]' 5 || fail "Space did not open the popup"
# Centred on the pointer at the height the toolbar page gave it, halves rounded away from zero.
popup_centre() { echo "740 $(((1000 - $(geometry_of "$TOOLBAR" | cut -d' ' -f4) + 1) / 2))"; }
wait_for '[ "$(toolbar_at)" = "$(popup_centre)" ]' 5 ||
  fail "the popup is at $(toolbar_at), not centred on the pointer ($(popup_centre))"
xdotool key space
wait_for '[ "$(map_state_of $TOOLBAR)" != IsViewable ]' 5 || fail "Space did not close the popup"
# Near a corner it stays 12 px inside the monitor.
xdotool mousemove 10 10 key space
wait_for '[ "$(toolbar_at)" = "12 12" ] && [ "$(map_state_of $TOOLBAR)" = IsViewable ]' 5 ||
  fail "the corner popup is at $(toolbar_at)"
xdotool key space
quit_driver
echo "toolbar: ok"
