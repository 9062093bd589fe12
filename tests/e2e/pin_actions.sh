#!/usr/bin/env bash
# What a user does with a pinned image: drags it (the grabbed point stays under the
# pointer), zooms it with the wheel, fades it with Ctrl and the wheel, copies it (other
# programs paste its PNG), saves it through the file chooser as a PNG file, and closes it
# with Esc, which also deletes its image file.
source "$(dirname "$0")/lib.sh"

screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# The pin window as "x y width height".
pin_window() { xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Pin$' 2>/dev/null | head -1; }
# The id is read once: xwininfo given an empty one waits for a click on a window.
pin_geometry() {
  local id
  id=$(pin_window)
  [ -n "$id" ] || return 0
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'
}
viewable() {
  local id
  id=$(pin_window)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable
}
red_at() { read -r r _ _ <<<"$(screen_pixel "$1" "$2")"; echo "$r"; }
# Each read is bounded: xclip waits for ever on an owner that does not answer, and a hung
# read would end the whole test at its time limit with nothing said.
targets() { timeout 3 xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
# Another program offers an image on the clipboard (xclip in the foreground, ended with the test).
offer_image() {
  xclip -quiet -selection clipboard -t image/png -i "$1" >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
  wait_for 'targets | grep -qx image/png' 5 || fail "xclip did not take the clipboard"
}

# The web view's own renderer, which composites the page's translucency as shipped.
env -u WEBKIT_DISABLE_DMABUF_RENDERER "$QUILLORA" >"$E2E_TMP/quillora.out" 2>&1 &
QUILLORA_PID=$!
wait_for 'grep -q "Registered pin_from_clipboard shortcut: Alt+D" "$E2E_TMP/quillora.out"' 20 ||
  fail "the pin shortcut was not registered"

convert -size 150x200 xc:'#e01010' -size 150x200 xc:'#f0e020' +append "$E2E_TMP/clip.png"
offer_image "$E2E_TMP/clip.png"
xdotool mousemove 1000 500
xdotool key alt+d
wait_for viewable 15 || fail "no pin"
wait_for '[ "$(pin_geometry)" = "838 388 324 224" ]' 5 || fail "the pin is at $(pin_geometry)"
# Its page is up once the image shows.
wait_for '[ "$(red_at 870 450)" -gt 200 ]' 10 || fail "the pin does not show its image"
file=$XDG_RUNTIME_DIR/Quillora/pin-1.png
[ -f "$file" ] || fail "no image file for the pin: $(ls "$XDG_RUNTIME_DIR/Quillora")"

# A drag of 200 px right and 150 px down moves the window by exactly that.
xdotool mousemove 900 450
sleep 0.3
xdotool mousedown 1
for step in $(seq 1 10); do xdotool mousemove $((900 + step * 20)) $((450 + step * 15)); sleep 0.03; done
sleep 0.2
xdotool mouseup 1
wait_for '[ "$(pin_geometry)" = "1038 538 324 224" ]' 5 || fail "the drag left the pin at $(pin_geometry)"

# One wheel notch up over the image: 1.12 times larger, the point under the pointer kept.
xdotool mousemove 1100 600
sleep 0.3
xdotool click 4
wait_for '[ "$(pin_geometry | cut -d" " -f3)" = 360 ]' 5 || fail "the wheel did not zoom: $(pin_geometry)"
read -r x y w h <<<"$(pin_geometry)"
[ "$h" = 248 ] || fail "the zoomed pin is ${w}x$h"
# The image point under the pointer (a sixth across, a quarter down) stays under it.
[ $((x + 12 + 336 / 6)) -ge 1099 ] && [ $((x + 12 + 336 / 6)) -le 1101 ] &&
  [ $((y + 12 + 224 / 4)) -ge 599 ] && [ $((y + 12 + 224 / 4)) -le 601 ] ||
  fail "the zoom moved the image from under the pointer: $x $y"

# Ctrl with the wheel fades it: five notches down, three quarters opaque over the grey desktop.
before=$(red_at 1100 600)
xdotool keydown ctrl click 5 click 5 click 5 click 5 click 5 keyup ctrl
wait_for '[ $(red_at 1100 600) -lt $((before - 15)) ]' 5 ||
  fail "Ctrl+wheel did not fade the pin: red $before, now $(red_at 1100 600)"

# Ctrl+C on the pin puts its image on the clipboard.
xdotool click 1
sleep 0.3
xdotool key ctrl+c
# Ours, not xclip's any more: we offer other image types beside it.
wait_for 'targets | grep -qx image/bmp && timeout 3 xclip -selection clipboard -t image/png -o >"$E2E_TMP/copied.png" &&
  [ "$(compare -metric AE "$E2E_TMP/copied.png" "$E2E_TMP/clip.png" null: 2>&1)" = 0 ]' 10 ||
  fail "the clipboard does not hold the pin's image: $(targets | xargs)"

# Ctrl+S opens the file chooser with a dated name; a path typed there gets the PNG.
xdotool key ctrl+s
wait_for 'xdotool search --onlyvisible --name "^Save image$" >/dev/null' 10 || fail "no save dialog"
chooser=$(xdotool search --onlyvisible --name '^Save image$' | head -1)
sleep 0.5

# Bounded: --sync waits for ever on a window that never becomes active.
timeout 5 xdotool windowactivate --sync "$chooser" || true
wait_for '[ "$(xdotool getactivewindow)" = "$chooser" ]' 5 || fail "the save dialog did not take the focus"
# The name field holds the proposed name, selected; a whole path typed over it wins.
xdotool key ctrl+a
xdotool type --delay 20 "$E2E_TMP/saved.png"
xdotool key Return
wait_for '[ -s "$E2E_TMP/saved.png" ]' 10 || fail "the save wrote nothing"
[ "$(identify -format '%m %wx%h' "$E2E_TMP/saved.png")" = "PNG 300x200" ] ||
  fail "the saved file is not the pin's PNG: $(identify "$E2E_TMP/saved.png" 2>&1)"
[ "$(compare -metric AE "$E2E_TMP/saved.png" "$E2E_TMP/clip.png" null: 2>&1)" = 0 ] ||
  fail "the saved image differs from the pin's"

# Esc closes the pin; its image file goes with its window.
xdotool mousemove 1100 600 click 1
sleep 0.3
xdotool key Escape
wait_for '[ -z "$(pin_window)" ]' 10 || fail "Esc did not close the pin"
wait_for '[ ! -e "$file" ]' 5 || fail "the closed pin's image file is still there"

stop_quillora
echo "pin actions: ok"
