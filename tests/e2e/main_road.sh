#!/usr/bin/env bash
# The road most users take, by keys and pointer only: the drawing shortcut, a stroke, the
# screenshot shortcut, a drag, Ctrl+C (other programs paste the region with the ink in
# it), then Alt+D pins that image above the other windows.
source "$(dirname "$0")/lib.sh"

xterm -geometry 60x16+100+100 -bg '#3366cc' -fg white -title e2e-road &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 && break; sleep 0.05; done

pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
is_red() { read -r r g b <<<"$1"; [ "$r" -gt 150 ] && [ $((r - g)) -gt 80 ] && [ $((r - b)) -gt 80 ]; }
# Red ink somewhere in the 13 pixels of a column centred on ($2,$3) of image $1.
red_near() {
  local values i
  values=($(convert "$1" -crop "1x13+$2+$(($3 - 6))" -depth 8 rgb:- 2>/dev/null | od -An -tu1 -v))
  for ((i = 0; i + 2 < ${#values[@]}; i += 3)); do
    is_red "${values[i]} ${values[i + 1]} ${values[i + 2]}" && return 0
  done
  return 1
}
screen_red_near() { import -window root "$E2E_TMP/screen.png" && red_near "$E2E_TMP/screen.png" "$1" "$2"; }
bar_shown() { read -r r g b <<<"$(screen_pixel 960 1029)"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }
targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
page_drawing() { grep -q '"overlay mode changed","detail":{"from":"hidden","to":"drawing"}' "$DIAGNOSTICS" 2>/dev/null; }
pins_shown() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Pin$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'IsViewable' || continue
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'
  done
}

start_quillora
wait_for_log "Registered pin_from_clipboard shortcut: Alt+D" 20 || fail "the shortcuts were not registered"

# 1. The drawing shortcut, pressed once as soon as it is registered: the page may still be
# loading, and learns the mode when it starts following it.
xdotool key ctrl+shift+d
wait_for page_drawing 15 || fail "the drawing shortcut did not start drawing"

# 2. A red stroke across the xterm and the desktop, drawn at once: a press made while the
# page still lays itself out waits for the layout and draws.
xdotool mousemove 300 400 mousedown 1
for x in $(seq 300 25 900); do xdotool mousemove "$x" 400; sleep 0.02; done
xdotool mouseup 1
wait_for 'screen_red_near 700 400' 5 || fail "the stroke left no ink on screen"
xdotool mousemove 1500 900
import -window root "$E2E_TMP/before.png"

# 3. The screenshot shortcut and a drag over the frozen screen.
xdotool key alt+s
wait_for bar_shown 10 || fail "the screenshot shortcut showed no selection"
xdotool mousemove 200 300 mousedown 1 mousemove 500 400 mousemove 800 500 mouseup 1
want=$(pixel "$E2E_TMP/before.png" 750 480)
wait_for '[ "$(screen_pixel 750 480)" = "$want" ]' 10 || fail "the drag did not select the region"

# 4. Ctrl+C: other programs paste the region, ink and desktop in it.
xdotool key ctrl+c
wait_for 'targets | grep -qx image/png' 10 || fail "no image/png on the clipboard: $(targets)"
xclip -selection clipboard -t image/png -o >"$E2E_TMP/region.png"
[ "$(identify -format '%m %wx%h' "$E2E_TMP/region.png")" = "PNG 600x200" ] ||
  fail "the pasted image is not the 600x200 region: $(identify "$E2E_TMP/region.png" 2>&1)"
red_near "$E2E_TMP/region.png" 400 100 || fail "the ink is missing from the pasted image"
wait_for '! bar_shown' 10 || fail "the capture did not end after the copy"

# 5. Alt+D pins the clipboard's image above the other windows, showing its pixels.
xdotool mousemove 1000 600
xdotool key alt+d
wait_for '[ -n "$(pins_shown)" ]' 15 || fail "Alt+D opened no pin"
read -r x y width height <<<"$(pins_shown | head -1)"
[ "$width $height" = "624 224" ] || fail "the pin is ${width}x${height}, not the image with its margin"
xdotool mousemove 1800 1000
wait_for 'import -window root "$E2E_TMP/pinned.png" && red_near "$E2E_TMP/pinned.png" $((x + 12 + 400)) $((y + 12 + 100))' 10 ||
  fail "the pin does not show the ink of the image"

stop_quillora
echo "main road: ok"
