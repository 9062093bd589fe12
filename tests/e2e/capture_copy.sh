#!/usr/bin/env bash
# A region screenshot onto the clipboard, as a user makes one: the screenshot shortcut,
# a drag over the frozen screen, Ctrl+C; then other programs paste the region as a PNG
# (ink and desktop in it) and as a PNG file in the private folder. A click over a window
# takes exactly that window's frame.
source "$(dirname "$0")/lib.sh"

xterm -geometry 60x16+100+100 -bg '#3366cc' -fg white -title e2e-snap &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 && break; sleep 0.05; done
xterm_window=$(xdotool search --pid $XTERM_PID --onlyvisible | head -1)

pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# Red ink: far more red than green and blue.
is_red() { read -r r g b <<<"$1"; [ "$r" -gt 150 ] && [ $((r - g)) -gt 80 ] && [ $((r - b)) -gt 80 ]; }
# Red ink somewhere in the 13 pixels of a column centred on ($2,$3) of image $1.
red_near() {
  local values
  values=($(convert "$1" -crop "1x13+$2+$(($3 - 6))" -depth 8 rgb:- 2>/dev/null | od -An -tu1 -v))
  local i
  for ((i = 0; i + 2 < ${#values[@]}; i += 3)); do
    is_red "${values[i]} ${values[i + 1]} ${values[i + 2]}" && return 0
  done
  return 1
}
screen_red_near() { import -window root "$E2E_TMP/screen.png" && red_near "$E2E_TMP/screen.png" "$1" "$2"; }
is_blue() { read -r r g b <<<"$1"; [ "$b" -gt 150 ] && [ $((b - r)) -gt 60 ]; }
# The action bar shows once the selection is ready; on a whole-screen selection it sits
# inside the bottom edge, dark, across the middle.
bar_shown() { read -r r g b <<<"$(screen_pixel 960 1029)"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }
targets() { xclip -selection clipboard -t TARGETS -o 2>/dev/null; }
paste_to() { xclip -selection clipboard -t "$1" -o >"$2" 2>/dev/null; }

start_quillora
wait_for 'grep -q "Registered screenshot shortcut: Alt+S" "$E2E_TMP/quillora.out"' 20 ||
  fail "the screenshot shortcut was not registered"
# The overlay: our window titled Quillora that covers the monitor (the toolbar has that title too).
overlay_window() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' || continue
    [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -ge 1000 ] && { echo "$id"; return 0; }
  done
}

# Drawing mode, once the overlay page has applied it (the page records the change); then a
# red stroke across the xterm and the desktop, at a pace the page follows.
DIAGNOSTICS=$XDG_STATE_HOME/com.quillora.app/logs/logs/diagnostics.jsonl
page_drawing() { grep -q '"overlay mode changed","detail":{"from":"hidden","to":"drawing"}' "$DIAGNOSTICS" 2>/dev/null; }
# The page may still be loading at the first try.
for _ in 1 2 3 4 5; do
  xdotool key ctrl+shift+d >/dev/null
  wait_for page_drawing 3 && break
  xdotool key ctrl+shift+d
done
page_drawing || fail "the overlay page did not enter drawing mode"
wait_for 'id=$(overlay_window) && [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable' 10 ||
  fail "no drawing mode"
overlay=$(overlay_window)
for _ in 1 2 3 4 5; do
  xdotool mousemove 300 400
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  for x in $(seq 300 25 1300); do xdotool mousemove "$x" 400; sleep 0.02; done
  xdotool mouseup 1
  wait_for 'screen_red_near 1000 400' 2 && break
done
screen_red_near 1000 400 || fail "no ink on screen"
xdotool mousemove 1500 900
import -window root "$E2E_TMP/before.png"

# The shortcut, a drag from over the xterm out onto the desktop, Ctrl+C.
xdotool key alt+s
wait_for bar_shown 10 || fail "the selection did not become ready"
xdotool mousemove 200 250 mousedown 1 mousemove 600 400 mousemove 900 550 mouseup 1
# The web view can take a key before the pointer events queued ahead of it: copy once the
# region shows undimmed (a point inside it, off the xterm, as it was on screen).
want=$(pixel "$E2E_TMP/before.png" 850 500)
wait_for '[ "$(screen_pixel 850 500)" = "$want" ]' 10 || fail "the drag did not select the region"
xdotool key ctrl+c
wait_for 'targets | grep -qx image/png' 10 || fail "no image/png on the clipboard: $(targets)"
paste_to image/png "$E2E_TMP/region.png"
[ "$(identify -format '%m %wx%h' "$E2E_TMP/region.png")" = "PNG 700x300" ] ||
  fail "the clipboard image is not the 700x300 region: $(identify "$E2E_TMP/region.png" 2>&1)"
red_near "$E2E_TMP/region.png" 600 150 || fail "the ink is missing from the copy"
is_blue "$(pixel "$E2E_TMP/region.png" 20 10)" || fail "the xterm is missing from the copy"
# Away from the stroke the region is what was on screen (the screen may also hold stale
# copies of the page's cursor along the stroke, which are no part of any frame).
convert "$E2E_TMP/before.png" -crop 700x300+200+250 +repage "$E2E_TMP/expected.png"
for band in 700x120+0+0 700x130+0+170; do
  convert "$E2E_TMP/region.png" -crop $band +repage "$E2E_TMP/got-band.png"
  convert "$E2E_TMP/expected.png" -crop $band +repage "$E2E_TMP/want-band.png"
  differ=$(compare -metric AE -fuzz 8% "$E2E_TMP/got-band.png" "$E2E_TMP/want-band.png" null: 2>&1 || true)
  [ "${differ%%.*}" -lt 200 ] || fail "$differ pixels of $band differ from the screen"
done

# The same image as a file in the private folder, offered as a file copy.
wait_for 'targets | grep -qx text/uri-list' 10 || fail "no file copy on the clipboard: $(targets)"
paste_to text/uri-list "$E2E_TMP/uris"
file=$(head -1 "$E2E_TMP/uris" | tr -d '\r')
file=${file#file://}
[ "$(dirname "$file")" = "$XDG_RUNTIME_DIR/Quillora" ] || fail "the file copy is not in the private folder: $file"
[[ "$(basename "$file")" == Quillora_clip_*.png ]] || fail "unexpected file copy name: $file"
cmp -s "$file" "$E2E_TMP/region.png" || fail "the file copy is not the clipboard's image"
paste_to x-special/gnome-copied-files "$E2E_TMP/copied"
[ "$(head -1 "$E2E_TMP/copied")" = copy ] || fail "the file copy is not offered as a copy"
targets | grep -qx image/bmp || fail "no other image types beside image/png: $(targets)"

# Outside drawing: a press released at once over the xterm takes its frame.
xdotool key ctrl+shift+d
wait_for '[ "$(xwininfo -id "$overlay" | grep -c IsViewable)" = 0 ]' 10 || fail "drawing did not end"
xdotool mousemove 1500 900
xdotool key alt+s
wait_for bar_shown 10 || fail "the second selection did not become ready"
xdotool mousemove 250 200 mousedown 1 mouseup 1
xdotool key ctrl+c
read -r width height <<<"$(xwininfo -id "$xterm_window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')"
read -r left right top bottom <<<"$(xprop -id "$xterm_window" _NET_FRAME_EXTENTS | tr -dc '0-9 ,' | tr ',' ' ')"
frame="$((width + left + right))x$((height + top + bottom))"
wait_for 'paste_to image/png "$E2E_TMP/snap.png" && [ "$(identify -format %wx%h "$E2E_TMP/snap.png")" = "$frame" ]' 10 ||
  fail "the click did not take the xterm's frame $frame: $(identify "$E2E_TMP/snap.png" 2>&1)"

stop_quillora
echo "capture copy: ok"
