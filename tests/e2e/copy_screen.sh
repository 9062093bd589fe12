#!/usr/bin/env bash
# What Ctrl+C with nothing selected puts on the clipboard: the desktop with the drawings on
# it, and nothing of our own that only shows while drawing: not the toast that a tool key
# has just brought up (nor one still fading out), not the overlay's cursor, not the toolbar.
source "$(dirname "$0")/lib.sh"

# The program as it ships draws through WebKit's DMA-BUF renderer; the shared-memory one
# that the session picks for the other tests leaves stale pixels on transparent windows.
unset WEBKIT_DISABLE_DMABUF_RENDERER
# The compositor paints an empty desktop this grey.
background='#808080'
bare='128 128 128'

start_quillora
wait_for_log "Registered zoom shortcut: Alt+Shift+Z" 20 || fail "quillora did not start"
page_drawing() { grep -q '"overlay mode changed","detail":{"from":"hidden","to":"drawing"}' "$DIAGNOSTICS" 2>/dev/null; }
for _ in 1 2 3 4 5; do
  xdotool key ctrl+shift+d >/dev/null
  wait_for page_drawing 3 && break
  xdotool key ctrl+shift+d
done
page_drawing || fail "the overlay page did not enter drawing mode"

screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# Pixels of the picture $1 that are not the background, the box $2 (x0,y0 x1,y1) left out.
foreign_pixels() {
  convert "$1" -fill "$background" -draw "rectangle $2" -fuzz 10% -fill black +opaque "$background" \
    -fill white -opaque "$background" -format '%[fx:int((1-mean)*w*h+0.5)]' info:
}

# A pen stroke, which the copy keeps.
ink_y=300
ink_box="180,$((ink_y - 20)) 620,$((ink_y + 20))"
for _ in 1 2 3; do
  xdotool mousemove 200 "$ink_y" mousedown 1
  for x in $(seq 200 20 600); do xdotool mousemove "$x" "$ink_y"; sleep 0.02; done
  xdotool mouseup 1
  wait_for '[ "$(screen_pixel 400 "$ink_y")" != "$bare" ]' 2 && break
done
[ "$(screen_pixel 400 "$ink_y")" != "$bare" ] || fail "no ink drawn"

# The pointer in the middle, where the overlay draws its own cursor.
xdotool mousemove 950 540
sleep 0.2
xdotool mousemove 960 540
sleep 0.5
for round in 1 2 3; do
  # A tool key shows its toast; the copy comes while it shows.
  xdotool key 2
  sleep 0.05
  before=$(grep -c '"clipboard tip shown"' "$DIAGNOSTICS" || true)
  xdotool key ctrl+c
  wait_for '[ "$(grep -c "\"clipboard tip shown\"" "$DIAGNOSTICS")" -gt "$before" ]' 10 ||
    fail "round $round: the screen was not copied"
  xclip -selection clipboard -t image/png -o >"$E2E_TMP/screen.png" 2>/dev/null
  [ "$(identify -format '%m %wx%h' "$E2E_TMP/screen.png")" = "PNG 1920x1080" ] ||
    fail "round $round: the clipboard image is not a PNG of the monitor: $(identify "$E2E_TMP/screen.png" 2>&1)"
  ink=$(convert "$E2E_TMP/screen.png" -crop "1x1+400+$ink_y" -depth 8 rgb:- | od -An -tu1 | xargs)
  [ "$ink" != "$bare" ] || fail "round $round: the copy lost the drawing"
  foreign=$(foreign_pixels "$E2E_TMP/screen.png" "$ink_box")
  if [ "$foreign" != 0 ]; then
    [ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP/screen.png" "$E2E_KEEP/copy_screen.png"
    fail "round $round: the copy holds $foreign pixels that are neither the desktop nor the drawing"
  fi
  # Lets the copy's own toast go before the next round.
  sleep 2
done
echo "copy_screen: ok"
