#!/usr/bin/env bash
# The drawing tools end to end, with the real pointer: draw, select with a marquee,
# drag, undo, redo, each step's screen matching its reference image; text typed in
# Chinese and English; a laser trail that fades out.
# The keys and the toolbar that pick tools and undo land later: until then the tool,
# undo and redo are set through the page's store, as those controls will.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"

REFS=${QUILLORA_REFERENCES:-$(cd "$(dirname "$0")/../data/drawing" && pwd)}
# QUILLORA_MAKE_REFERENCES=1 writes the references instead of comparing with them.
check() {
  if [ -n "${QUILLORA_MAKE_REFERENCES:-}" ]; then
    shot "$1"
    cp "$E2E_TMP/$1.png" "$REFS/$1.png"
    return 0
  fi
  matches_reference "$1" "$REFS/$1.png" || fail "the screen after '$1' is not its reference"
}

# A press, a path through the points, a release; moves 5 ms apart as a hand would.
gesture() {
  xdotool mousemove "$1" "$2" mousedown 1
  shift 2
  while [ $# -ge 2 ]; do
    xdotool mousemove "$1" "$2"
    sleep 0.005
    shift 2
  done
  xdotool mouseup 1
}

tool() {
  page_run "q.store.currentTool.value = '$1';"
  wait_for "[ \"\$(page_ask 'q.store.currentTool.value')\" = '$1' ]" 5 || fail "the tool is not $1"
}

# The Chinese characters typed below have keys of their own from the start: a key
# mapped on the fly races the program's reading of the new map and loses a character.
xmodmap -e 'keycode 249 = U4F60' -e 'keycode 250 = U597D' -e 'keycode 251 = U4E16' -e 'keycode 252 = U754C'

# As the program runs: the fallback renderer never clears what a transparent page once
# painted (an erased stroke, a moved cursor), so it would show what is gone.
unset WEBKIT_DISABLE_DMABUF_RENDERER
xdotool mousemove 1800 1000
start_drawing

# Draw: a pen stroke, a rectangle and an arrow. Without taper, pen ink does not
# depend on how fast the pointer went, which no two runs repeat exactly.
page_run 'q.store.setInkTaper(false);'
tool pen
gesture 100 300 150 280 200 300 250 340 300 330 350 300 400 310
tool rect
gesture 700 200 760 240 900 380
tool arrow
gesture 500 600 650 640 800 700
xdotool mousemove 1800 1000
wait_for "[ \"\$(page_ask 'q.store.tools.records().length')\" = 3 ]" 5 || fail "three records were not drawn"
check 1-drawn

# Select the rectangle and the arrow with a marquee from an empty place.
tool select
gesture 450 150 700 400 960 760
xdotool mousemove 1800 1000
[ "$(page_ask 'q.store.selectedActions.value.length')" = 2 ] || fail "the marquee did not select two"
check 2-selected

# Drag the selection by (100, -80), pressing on the rectangle's left edge.
gesture 700 300 750 260 800 220
xdotool mousemove 1800 1000
check 3-dragged

page_run 'q.store.undo();'
check 4-undone
page_run 'q.store.redo();'
check 5-redone

# Text: double-click with the text tool, type, and commit with Ctrl+Enter.
tool text
page_run 'q.store.clearSelection();'
xdotool mousemove 300 850 click --repeat 2 --delay 80 1
focused="document.activeElement !== null && document.activeElement.tagName === 'TEXTAREA'"
wait_for "[ \"\$(page_ask \"\$focused\")\" = true ]" 5 || fail "no text box took the keys"
xdotool type --delay 120 'Quillora 你好世界'
xdotool key ctrl+Return
typed="q.store.tools.records().filter((a) => a.tool === 'text').map((a) => a.text).join('|') === 'Quillora 你好世界'"
wait_for "[ \"\$(page_ask \"\$typed\")\" = true ]" 5 ||
  fail "the text typed is not the text committed: $(page_ask "q.store.tools.records().filter((a) => a.tool === 'text').map((a) => encodeURIComponent(a.text)).join('|')")"
xdotool mousemove 1800 1000
check 6-text

# A laser trail shows, then fades out on its own.
tool laser
laser_red() { convert "$E2E_TMP/$1.png" -crop 600x200+1100+150 -fuzz 20% -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' -format '%[fx:int(mean*w*h)]' info:; }
xdotool mousemove 1150 250 mousedown 1
for x in 1200 1250 1300 1350 1400 1450 1500 1550; do xdotool mousemove $x $((250 + (x - 1150) / 10)); done
# The whole trail shows while the button is held.
wait_for "import -window root '$E2E_TMP/laser-on.png' && [ \"\$(laser_red laser-on)\" -gt 500 ]" 3 ||
  fail "no laser trail while drawing it"
xdotool mouseup 1 mousemove 1800 1000
wait_for "shot laser-off && [ \"\$(laser_red laser-off)\" -eq 0 ]" 5 ||
  fail "the laser trail did not fade out: $(laser_red laser-off) red pixels left"
[ "$(page_ask 'q.store.tools.records().length')" = 4 ] || fail "the laser left a record"

quit_driver
echo "drawing_tools: ok"
