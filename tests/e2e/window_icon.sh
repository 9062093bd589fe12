#!/usr/bin/env bash
# Every window of ours carries the brand glyph as its icon: a 32 x 32 _NET_WM_ICON whose
# opaque pixels are the brand blue, on the overlay from the start and on the windows
# that drawing brings (a second launch turns drawing on).
source "$(dirname "$0")/lib.sh"

# Fails unless window $1 shows the glyph.
check_icon() {
  local window=$1 values blue opaque=0 value
  # As numbers: width, height, then one ARGB value per pixel.
  read -r -a values <<<"$(xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON |
    sed -n 's/^[^=]*= //p' | tr -d ',')"
  [ "${values[0]:-}" = 32 ] && [ "${values[1]:-}" = 32 ] ||
    fail "window $window has no 32 x 32 icon: ${values[*]:0:2}"
  blue=$((0xff3b64fc))
  for value in "${values[@]:2:1024}"; do
    [ "$value" = "$blue" ] && opaque=$((opaque + 1))
  done
  # The pen's shaft alone covers over a hundred of the 1,024 pixels in full.
  [ "$opaque" -ge 100 ] || fail "only $opaque pixels of window $window's icon are the brand blue"
}

# Our top-level windows: those that carry a window type (GDK's input-only leader and
# the tray's embedding window carry none).
top_windows() {
  local id
  for id in $(xdotool search --pid "$QUILLORA_PID" 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q '= ' && echo "$id"
  done
}

start_quillora
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(window_by_title Quillora)
wait_for "xprop -id $overlay _NET_WM_ICON | grep -q '='" 10 || fail "the overlay has no icon"
check_icon "$overlay"

wait_for_log "Registered toggle_drawing shortcut" || fail "the program did not finish starting"
"$QUILLORA" >"$E2E_TMP/second.out" 2>&1 || fail "the second launch exited $?"
wait_for '[ "$(top_windows | wc -l)" -ge 2 ]' 10 || fail "drawing brought no other window"
for window in $(top_windows); do check_icon "$window"; done

stop_quillora
echo "window_icon: ok"
