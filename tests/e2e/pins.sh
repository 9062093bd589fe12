#!/usr/bin/env bash
# Pinned images as a user makes them: Alt+D pins the clipboard's image centred on the
# pointer; a region screenshot pinned from its selection lands exactly over the region,
# showing its pixels, above the other windows. A later screenshot has the shown pins in
# it; a pin made just as a screenshot starts stays hidden until that capture ends.
source "$(dirname "$0")/lib.sh"

xterm -geometry 60x16+100+100 -bg '#3366cc' -fg white -title e2e-pinned &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 && break; sleep 0.05; done

screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
file_pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# Within 12 of each channel of "$2" (colours pass the compositor unchanged, nearly).
near() {
  read -r r g b <<<"$1"
  read -r R G B <<<"$2"
  [ $((r > R ? r - R : R - r)) -le 12 ] && [ $((g > G ? g - G : G - g)) -le 12 ] &&
    [ $((b > B ? b - B : B - b)) -le 12 ]
}
screen_is() { near "$(screen_pixel "$1" "$2")" "$3"; }
# The viewable pin windows as "x y width height", one a line.
pins_shown() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Pin$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'IsViewable' || continue
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'
  done
}
pin_count() { pins_shown | grep -c . || true; }
bar_shown() { read -r r g b <<<"$(screen_pixel 960 1029)"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }
targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
# Another program offers an image on the clipboard (xclip in the foreground, ended with the test).
offer_image() {
  xclip -quiet -selection clipboard -t image/png -i "$1" >/dev/null 2>&1 &
  EXTRA_PIDS+=($!)
  wait_for 'targets | grep -qx image/png' 5 || fail "xclip did not take the clipboard"
}
# A drag over the frozen screen, at a person's pace.
select_region() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1 mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) mousemove "$3" "$4"
  sleep 0.1
  xdotool mouseup 1
}

start_quillora
wait_for 'grep -q "Registered pin_from_clipboard shortcut: Alt+D" "$E2E_TMP/quillora.out"' 20 ||
  fail "the pin shortcut was not registered"

# A 300 x 200 image, red on the left, yellow on the right, centred on the pointer.
convert -size 150x200 xc:'#e01010' -size 150x200 xc:'#f0e020' +append "$E2E_TMP/clip.png"
offer_image "$E2E_TMP/clip.png"
xdotool mousemove 1000 500
xdotool key alt+d
wait_for '[ "$(pin_count)" = 1 ]' 15 || fail "no pin from the clipboard"
# The image 1:1 at (850, 400), inside a 12-pixel margin for the glow.
[ "$(pins_shown)" = "838 388 324 224" ] || fail "the clipboard pin is at $(pins_shown)"
xdotool mousemove 1500 900
wait_for 'screen_is 870 450 "224 16 16" && screen_is 1130 580 "240 224 32"' 10 ||
  fail "the pin does not show its image: $(screen_pixel 870 450) / $(screen_pixel 1130 580)"

# A region over the xterm and the desktop, pinned with the same key during the capture.
import -window root "$E2E_TMP/before.png"
xdotool key alt+s
wait_for bar_shown 10 || fail "the selection did not become ready"
select_region 200 250 500 400
sleep 0.3
xdotool key alt+d
wait_for '[ "$(pin_count)" = 2 ]' 15 || fail "the selection was not pinned"
pins_shown | grep -x "188 238 324 174" >/dev/null ||
  fail "the region's pin is not over the region: $(pins_shown)"
xdotool mousemove 1500 900
wait_for '! bar_shown' 10 || fail "the capture did not end with the pin"
sleep 0.3
import -window root "$E2E_TMP/pinned.png"
convert "$E2E_TMP/before.png" -crop 300x150+200+250 +repage "$E2E_TMP/region.png"
convert "$E2E_TMP/pinned.png" -crop 300x150+200+250 +repage "$E2E_TMP/shown.png"
differ=$(compare -metric AE -fuzz 6% "$E2E_TMP/region.png" "$E2E_TMP/shown.png" null: 2>&1 || true)
[ "${differ%%.*}" -lt 100 ] || fail "the pin shows $differ pixels unlike the region"
# Above the xterm it was cut from.
xdotool windowactivate --sync "$(xdotool search --pid $XTERM_PID --onlyvisible | head -1)"
sleep 0.3
screen_is 870 450 "224 16 16" || fail "the clipboard pin went under another window"

# A screenshot has the shown pins in it.
import -window root "$E2E_TMP/unfrozen.png"
xdotool key alt+s
wait_for bar_shown 10 || fail "the second selection did not become ready"
select_region 800 350 1200 650
# The web view can take a key before the pointer events queued ahead of it: copy once the
# region shows undimmed.
want=$(file_pixel "$E2E_TMP/unfrozen.png" 1180 400)
wait_for '[ "$(screen_pixel 1180 400)" = "$want" ]' 10 || fail "the drag did not select the region"
xdotool key ctrl+c
wait_for 'xclip -selection clipboard -t image/png -o >"$E2E_TMP/shot.png" 2>/dev/null &&
  [ "$(identify -format %wx%h "$E2E_TMP/shot.png")" = 400x300 ]' 10 ||
  fail "the region is not on the clipboard: $(identify "$E2E_TMP/shot.png" 2>&1)"
near "$(file_pixel "$E2E_TMP/shot.png" 70 100)" "224 16 16" ||
  fail "the pin is missing from the screenshot: $(file_pixel "$E2E_TMP/shot.png" 70 100)"

# A pin whose page gets ready while a capture runs stays out of the selection's way.
convert -size 200x100 xc:'#20d040' "$E2E_TMP/green.png"
offer_image "$E2E_TMP/green.png"
xdotool mousemove 1500 300
xdotool key alt+d alt+s
wait_for bar_shown 10 || fail "the third selection did not become ready"
sleep 1.5
[ "$(pin_count)" = 2 ] || fail "a pin popped up during the capture: $(pins_shown)"
screen_is 1500 300 "32 208 64" && fail "the new pin shows over the selection"
xdotool key Escape
wait_for '[ "$(pin_count)" = 3 ]' 10 || fail "the held-back pin did not come at the capture's end"
wait_for 'screen_is 1500 300 "32 208 64"' 10 || fail "the held-back pin does not show its image"

stop_quillora
echo "pins: ok"
