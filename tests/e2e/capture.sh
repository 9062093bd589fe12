#!/usr/bin/env bash
# The screenshot action freezes the screen with the drawings baked in: while an xterm
# beneath keeps printing, the frozen frame shows the ink over the desktop as it was and
# none of the new lines. Esc ends the capture and drawing goes on as before; the
# shortcut again during a capture cancels it and starts none. The driver stands in for
# the drawing shortcut; the screenshot comes from its global shortcut, pressed as keys.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"

# The program as it ships: WebKit's DMA-BUF renderer, which lets the frozen frame painted
# natively beneath the selection page show through it.
unset WEBKIT_DISABLE_DMABUF_RENDERER

# Pixels of a rectangle of the screen (or of one window), as a checksum.
region_sum() { import -window "${2:-root}" -crop "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# True when the colours at ($1,$2) are red ink: much more red than green and blue.
is_ink() { read -r r g b <<<"$(pixel "$1" "$2")"; [ "$r" -gt 100 ] && [ $((r - g)) -gt 60 ] && [ $((r - b)) -gt 60 ]; }
# True when the rectangle does not change over half a second.
still() { local a; a=$(region_sum "$1"); sleep 0.5; [ "$a" = "$(region_sum "$1")" ]; }
# The overlay: the widest of our windows titled Quillora (the toolbar has that title too).
overlay_window() {
  local id width best="" widest=0
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' || continue
    width=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
    [ "$width" -gt "$widest" ] && { widest=$width; best=$id; }
  done
  [ -n "$best" ] && echo "$best"
}
# The selection UI is up: a pointer move over the xterm selects its window, and everything
# outside it is shaded.
dimmed_from() {
  xdotool mousemove 300 200 mousemove 301 201
  read -r r _ _ <<<"$(pixel 1500 900)"
  [ "$r" -lt $(($1 * 3 / 4)) ]
}

export QUILLORA_LOG="quillora=info,quillora_lib::capture=debug,shell::window=debug"
start_driver
wait_for '[ -n "$(overlay_window)" ]' 15 || fail "no overlay window"
wait_for 'grep -q "Page loaded in window overlay" "$E2E_TMP/quillora.out"' 15 || fail "no overlay page"
wait_for 'grep -q "Registered screenshot shortcut: Alt+S" "$E2E_TMP/quillora.out"' 15 ||
  fail "the screenshot shortcut was not registered"

# An xterm that prints a new line every tenth of a second, on a colour of its own.
xterm -geometry 80x20+100+100 -bg '#3366cc' -fg white -title e2e-printer \
  -e bash -c 'while :; do date +%s%N; sleep 0.1; done' &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
wait_for 'xdotool search --name "^e2e-printer$" >/dev/null' 10 || fail "no xterm"
printer=$(xdotool search --name '^e2e-printer$' | head -1)

TEXT=300x60+110+130  # inside the xterm, where the lines scroll by
wait_for "! still $TEXT" 10 || fail "the xterm is not printing"
read -r desktop _ _ <<<"$(pixel 1500 900)"

[ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start"
wait_for 'id=$(overlay_window) && [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable' 10 ||
  fail "no drawing mode"
overlay=$(overlay_window)

# A stroke across the xterm and the desktop beside it.
draw_stroke() {
  xdotool mousemove 300 260
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  local x
  for x in $(seq 300 25 1300); do xdotool mousemove "$x" 260; sleep 0.02; done
  xdotool mouseup 1
}
for _ in 1 2 3 4 5; do
  draw_stroke
  wait_for 'is_ink 1000 260' 2 && break
done
is_ink 1000 260 || fail "no ink on screen after drawing"

# Frozen: the region over the xterm stops changing while the xterm itself goes on.
xdotool key alt+s
wait_for "still $TEXT && dimmed_from $desktop" 10 || fail "the screen did not freeze"
frozen=$(region_sum $TEXT)
sleep 0.5
[ "$(region_sum $TEXT)" = "$frozen" ] || fail "new xterm lines show through the frozen frame"
[ "$(region_sum 400x100+10+30 "$printer")" != "$(sleep 0.3; region_sum 400x100+10+30 "$printer")" ] ||
  fail "the xterm stopped printing, so the freeze proves nothing"
is_ink 1000 260 || fail "the ink is not baked into the frozen frame"
is_ink 350 260 || fail "the ink over the xterm is not baked into the frozen frame"
grep -q "capture gen=1 frame beneath the page" "$E2E_TMP/quillora.out" ||
  fail "the frozen frame was not painted beneath the page"
import -window root "$E2E_TMP/frozen.png"
preview=$(find "$XDG_RUNTIME_DIR/Quillora" -name 'capture-preview-*.bmp' | head -1)
[ -n "$preview" ] || fail "no preview file in the private folder"
[ "$(identify -format '%wx%h' "$preview")" = 1920x1080 ] || fail "the preview is not the monitor's size"

# Esc ends the capture: drawing mode again, the desktop live, the ink still there.
xdotool key Escape
wait_for "! still $TEXT" 10 || fail "the screen stayed frozen after Esc"
wait_for "! dimmed_from $desktop" 5 || fail "the capture UI stayed after Esc"
[ "$(xwininfo -id "$overlay" | grep -c IsViewable)" = 1 ] || fail "the overlay left drawing mode"
is_ink 1000 260 || fail "the drawing went with the capture"

# The shortcut during a capture cancels it and starts none. The second capture never
# shows the first one's frame, not even while it comes up.
xdotool key alt+s
for _ in $(seq 1 10); do
  [ "$(region_sum $TEXT)" != "$frozen" ] || fail "the second capture showed the first one's frame"
done
wait_for "still $TEXT && dimmed_from $desktop" 10 || fail "the second capture did not freeze"
xdotool key alt+s
wait_for "! still $TEXT" 10 || fail "the shortcut during a capture did not end it"
sleep 1
! dimmed_from "$desktop" || fail "a new capture started instead"
[ "$(xwininfo -id "$overlay" | grep -c IsViewable)" = 1 ] || fail "the cancel left drawing mode"

# A capture never comes up showing the selection of the one before, from drawing mode or
# hidden: the first selects the xterm and shades the rest, the second starts with the
# pointer over no window (the whole screen selected, nothing shaded), and one spot of the
# screen is watched from its shortcut until it is up.
read -r spot _ _ <<<"$(pixel 1500 500)"
no_earlier_selection() {
  xdotool mousemove 300 200
  xdotool key alt+s
  wait_for "dimmed_from $desktop" 10 || fail "$1: the first capture did not shade"
  xdotool key Escape
  wait_for "! still $TEXT" 10 || fail "$1: the first capture did not end"
  xdotool mousemove 1500 500
  sleep 0.5
  # Bounded: a read the X server never answers fails the test instead of hanging it.
  timeout 5 "$PIXEL_WATCH" 1500 500 1200 >"$E2E_TMP/watched" &
  local watcher=$!
  sleep 0.1
  xdotool key alt+s
  wait "$watcher" || fail "$1: the spot could not be watched"
  wait_for "still $TEXT" 10 || fail "$1: the second capture did not freeze"
  local low
  read -r low _ _ <"$E2E_TMP/watched"
  [ "$low" -ge $((spot * 3 / 4)) ] ||
    fail "$1: the capture came up with the earlier one's selection (red $low, desktop $spot)"
  xdotool key Escape
  wait_for "! still $TEXT" 10 || fail "$1: the second capture did not end"
}
no_earlier_selection "drawing"
[ "$(drive hidden)" != "" ] || fail "hidden mode did not start"
wait_for "! xwininfo -id $overlay | grep -q IsViewable" 10 || fail "the overlay did not hide"
no_earlier_selection "hidden"

# The drawing mode right after a capture that ended hidden shows at once, although the
# overlay was still see-through.
[ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start after the capture"
! xprop -id "$overlay" _NET_WM_WINDOW_OPACITY | grep -q = ||
  fail "the drawing mode came up see-through after a capture"

quit_driver
echo "capture: ok"
