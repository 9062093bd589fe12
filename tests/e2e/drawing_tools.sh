#!/usr/bin/env bash
# The drawing tools end to end, with the real pointer and keys: tools picked by their
# keys, draw, select with a marquee, drag, Ctrl+Z and Ctrl+Shift+Z, each step's screen
# matching its reference image; text typed in Chinese and English; a laser trail that
# fades out. The page is only read, to know when a step has landed and to check it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"

# A failure keeps the screen as it was beside the build (the test's own folder goes).
eval "lib_$(declare -f fail)"
fail() {
  mkdir -p "$FAILED_SHOTS"
  import -window root "$FAILED_SHOTS/drawing_tools-failed.png" 2>/dev/null || true
  lib_fail "$@"
}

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
# Returns once the page has taken the release: WebKit may handle a key pressed next
# ahead of pointer events still queued, and the next tool would finish this gesture.
gesture() {
  local before
  before=$(page_ask 'q.pointer.pressSeq')
  [ -n "$before" ] || fail "the page did not answer before a gesture"
  xdotool mousemove "$1" "$2" mousedown 1
  shift 2
  while [ $# -ge 2 ]; do
    xdotool mousemove "$1" "$2"
    sleep 0.005
    shift 2
  done
  xdotool mouseup 1
  page_until "q.pointer.pressSeq >= $((before + 2)) && !q.pointer.interactionInProgress" ||
    fail "the page did not take the gesture's release"
}

# Key $1 picks tool $2.
tool() {
  xdotool key "$1"
  page_until "q.store.currentTool.value === '$2'" || fail "key $1 did not pick the $2 tool"
}

# The Chinese characters typed below have keys of their own from the start: a key
# mapped on the fly races the program's reading of the new map and loses a character.
xmodmap -e 'keycode 249 = U4F60' -e 'keycode 250 = U597D' -e 'keycode 251 = U4E16' -e 'keycode 252 = U754C'

# Without taper, pen ink does not depend on how fast the pointer went, which no two
# runs repeat exactly. Set before the start: the page applies the settings when it
# loads and again after every save.
mkdir -p "$XDG_CONFIG_HOME/com.quillora.app"
python3 - "$(dirname "$0")/../data/config_default.json" "$XDG_CONFIG_HOME/com.quillora.app/config.json" <<'PY'
import json, sys
config = json.load(open(sys.argv[1]))
config['general']['inkTaper'] = False
json.dump(config, open(sys.argv[2], 'w'), indent=2)
PY

# As the program runs: the fallback renderer never clears what a transparent page once
# painted (an erased stroke, a moved cursor), so it would show what is gone.
unset WEBKIT_DISABLE_DMABUF_RENDERER
xdotool mousemove 1800 1000
start_drawing

# Draw: a pen stroke, a rectangle and an arrow. The pen is the first tool (its key
# pressed on it would change its cursor instead).
page_until "q.store.currentTool.value === 'pen'" || fail "the first tool is not the pen"
gesture 100 300 150 280 200 300 250 340 300 330 350 300 400 310
tool 4 rect
gesture 700 200 760 240 900 380
tool 3 arrow
gesture 500 600 650 640 800 700
xdotool mousemove 1800 1000
drawn="q.store.tools.records().map((a) => a.tool).join(' ')"
[ "$(page_ask "$drawn")" = 'pen rect arrow' ] || fail "drawn: $(page_ask "$drawn"), not a pen stroke, a rectangle and an arrow"
check 1-drawn

# Select the rectangle and the arrow with a marquee from an empty place.
tool v select
gesture 450 150 700 400 960 760
xdotool mousemove 1800 1000
[ "$(page_ask 'q.store.selectedActions.value.length')" = 2 ] || fail "the marquee did not select two"
check 2-selected

# Drag the selection by (100, -80), pressing on the rectangle's left edge.
rect_x='Math.round(q.store.tools.records()[1].points[0].x)'
gesture 700 300 750 260 800 220
xdotool mousemove 1800 1000
[ "$(page_ask "$rect_x")" = 800 ] || fail "the drag left the rectangle at x $(page_ask "$rect_x")"
check 3-dragged

xdotool key ctrl+z
page_until "$rect_x === 700" || fail "ctrl+z did not take the drag back"
check 4-undone
xdotool key ctrl+shift+z
page_until "$rect_x === 800" || fail "ctrl+shift+z did not drag again"
check 5-redone

# Text: Esc drops the selection, then double-click with the text tool, type, and commit
# with Ctrl+Enter.
xdotool key Escape
page_until 'q.store.selectedActions.value.length === 0' || fail "esc did not clear the selection"
tool t text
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
tool 8 laser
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

# A selection on the page (a press made before the canvas is laid out can start one) must
# not make the next press a drag of it: the drag would take the release, and the stroke
# would go on with no button held.
page_run 'document.getSelection().selectAllChildren(document.body);'
tool 1 pen
gesture 200 500 300 520 400 500
[ "$(page_ask 'q.store.tools.records().length')" = 5 ] || fail "the stroke over a selection left no record"

quit_driver
echo "drawing_tools: ok"
