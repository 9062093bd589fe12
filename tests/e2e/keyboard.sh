#!/usr/bin/env bash
# The keys of a drawing session, pressed as a user would (xdotool): tools and their
# styles, colours and shape styles, select all, nudge, copy and paste again offset,
# delete, undo and redo, the whiteboard in white and in black, click-through, and the
# ways out with Esc, with and without keeping the drawings.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"

unset WEBKIT_DISABLE_DMABUF_RENDERER
SHOTS=${QUILLORA_SNAPSHOTS:-$E2E_TMP/shots}
mkdir -p "$SHOTS"
xsetroot -solid '#808080'
config=$XDG_CONFIG_HOME/com.quillora.app/config.json

# Waits until the page expression $1 reads $2; $3 names the step that failed.
expect_page() {
  local got="" i
  for i in $(seq 1 25); do
    got=$(page_ask "$1" 2)
    [ "$got" = "$2" ] && return 0
    sleep 0.2
  done
  cp "$E2E_TMP/root.png" "$SHOTS/failed.png" 2>/dev/null || true
  fail "$3: $1 is '$got', not '$2'"
}
press() { xdotool key --delay 40 "$@"; }
expect_mode() {
  wait_for "[ \"\$(drive mode)\" = 'mode $1' ]" 5 || fail "$2: the mode is $(drive mode), not $1"
}
shot_as() {
  shot "$1"
  cp "$E2E_TMP/$1.png" "$SHOTS/$1.png"
  cp "$E2E_TMP/$1.png" "$E2E_TMP/root.png"
}
# "r g b" of one pixel of shot $1.
pixel() { convert "$E2E_TMP/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
# Pixels of a 7x7 box around (x, y) of shot $1 in the current red (#FF3B30).
red_near() {
  convert "$E2E_TMP/$1.png" -crop "7x7+$(($2 - 3))+$(($3 - 3))" -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk '$1 > 200 && $2 < 110 && $3 < 110 { n++ } END { print n + 0 }'
}
gesture() {
  xdotool mousemove "$1" "$2" mousedown 1
  xdotool mousemove $(($1 + 20)) $(($2 + 20))
  sleep 0.02
  xdotool mousemove "$3" "$4"
  sleep 0.02
  xdotool mouseup 1
}
# Changes general settings as the settings window does, through the core's commands.
set_general() {
  local tag="e2e-saved-$(date +%s%N)"
  # One line: the driver reads one command a line.
  page_run "$(tr '\n' ' ' <<JS
const ipc = (name, args) => fetch('/__ipc/' + name, { method: 'POST', cache: 'no-store',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) })
  .then(async (r) => { if (!r.ok) throw await r.text(); return r.text(); });
ipc('get_config', {}).then((text) => ipc('save_general', { general: { ...JSON.parse(text).general, $1 } }))
  .then(() => console.error('$tag ok'), (e) => console.error('$tag ' + String(e)));
JS
)"
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" 10 || fail "no answer to the settings change $1"
  grep -q "\"$tag ok" "$DIAGNOSTICS" || fail "the settings change $1 failed: $(grep -o "\"$tag [^\"]*" "$DIAGNOSTICS")"
}
records='q.store.tools.records()'
first_x="Math.round($records[0].points[0].x)"

xdotool mousemove 1800 1000
start_drawing
expect_page 'document.hasFocus()' true "the overlay has no keyboard focus"

# Tools by their keys, from the pen; a second press of the pen's digit toggles its cursor
# and saves that.
expect_page 'q.store.currentTool.value' pen "the first tool"
for pair in 2:highlighter 3:arrow 4:rect 5:ellipse 6:line 7:eraser 8:laser t:text n:stamp v:select 1:pen; do
  press "${pair%%:*}"
  expect_page 'q.store.currentTool.value' "${pair#*:}" "key ${pair%%:*}"
done
press 1
expect_page 'q.page.penCursorStyle' dot "1 on the pen"
wait_for "grep -q '\"penCursorStyle\": \"dot\"' '$config'" 5 || fail "the pen cursor style was not saved"
press 1
expect_page 'q.page.penCursorStyle' pen "1 again on the pen"
press 7 7
expect_page 'q.store.eraserMode.value' object "7 on the eraser"
press 7 n n
expect_page 'q.store.currentStampKind()' letter "n on the stamp"
press n shift+n
expect_page 'q.toast.state.text' 'Counter reset · next 1' "shift+n"

# Colours and shape styles, each with its tip.
press 4
expect_page 'q.store.currentColor.value' '#FF0000' "the first colour"
press e
expect_page 'q.store.currentColor.value' '#FF3B30' "e from a colour off the palette"
press e
expect_page 'q.store.currentColor.value' '#FF6B35' "e"
press q
expect_page 'q.store.currentColor.value' '#FF3B30' "q"
press d
expect_page 'q.store.shapeDashStyle.value' dashed "d"
expect_page 'q.toast.state.text' Dashed "d's tip"
press shift+d
expect_page 'q.store.shapeDashStyle.value' solid "shift+d"
press b
expect_page 'q.toast.state.text' 'Press F to add a fill first' "b without a fill"
press f
expect_page 'q.store.shapeFill.value' 0.25 "f"
expect_page 'q.toast.state.text' 'Fill 25%' "f's tip"
press shift+f
expect_page 'q.store.shapeFill.value' 0 "shift+f"

# A rectangle by hand; Ctrl+A selects it, the arrows nudge it by 1 and with Shift by 10.
gesture 300 300 600 500
xdotool mousemove 1800 1000
expect_page "$records.length" 1 "the rectangle"
press ctrl+a
expect_page 'q.store.selectedActions.value.length' 1 "ctrl+a"
expect_page 'q.store.currentTool.value' select "ctrl+a's tool"
press Left Left shift+Down
expect_page "$first_x" 298 "the left arrow"
expect_page "Math.round($records[0].points[0].y)" 310 "shift+down"
press shift+Right shift+Up Right Right
expect_page "$first_x" 310 "shift+right"

# Copy and paste again: the copy lands 12 px right and down, selected, each paste further.
press ctrl+c
expect_page 'q.toast.state.text' 'Copied 1 object(s)' "ctrl+c with a selection"
press ctrl+v
expect_page "$records.length" 2 "ctrl+v"
expect_page "Math.round($records[1].points[0].x)" 322 "the pasted copy"
expect_page 'q.store.selectedActions.value[0] === q.store.tools.records()[1]' true "the copy is selected"
shot_as pasted
# The original's left edge at x 310 and the copy's at 322, both in red, 100 px down.
[ "$(red_near pasted 310 400)" -gt 0 ] || fail "the original rectangle is not on screen"
[ "$(red_near pasted 322 412)" -gt 0 ] || fail "the pasted rectangle is not on screen 12 px further"

# Delete takes the copy away; Ctrl+Z brings it back, Ctrl+Shift+Z and Ctrl+Y redo.
press Delete
expect_page "$records.length" 1 "delete"
press ctrl+z
expect_page "$records.length" 2 "ctrl+z"
press ctrl+shift+z
expect_page "$records.length" 1 "ctrl+shift+z"
press ctrl+z ctrl+a BackSpace
expect_page "$records.length" 0 "backspace"
press ctrl+z
expect_page "$records.length" 2 "ctrl+z after backspace"
press ctrl+y
expect_page "$records.length" 0 "ctrl+y"
press ctrl+z
expect_page "$records.length" 2 "ctrl+z after ctrl+y"

# Esc with a selection only clears it.
press ctrl+a Escape
expect_page 'q.store.selectedActions.value.length' 0 "esc with a selection"
expect_mode drawing "esc with a selection"

# Ctrl+C with nothing selected copies the screen (a failure says so, never a false success).
press ctrl+c
expect_page '["Copied to clipboard", "Copy failed"].includes(q.toast.state.text)' true "ctrl+c with nothing selected"
if [ "$(page_ask 'q.toast.state.text')" = "Copied to clipboard" ]; then
  xclip -selection clipboard -t TARGETS -o | grep -q image/png || fail "the screen copy put no image on the clipboard"
fi
wait_for "[ \$(diag_count 'copyScreen invoked' keyboard) -eq 1 ]" 5 || fail "ctrl+c copied the screen more than once"

# Space asks for the toolbar popup.
press space
wait_for "[ \$(diag_count 'toolbar popup toggled' keyboard) -ge 1 ]" 5 || fail "space did nothing"
press space

# W: the whiteboard in white, drawings kept (the default); W again leaves it.
press w
expect_page 'q.page.whiteboardMode' true "w"
expect_page 'q.store.currentTool.value' pen "the whiteboard's tool"
shot_as whiteboard-white
[ "$(pixel whiteboard-white 1000 700)" = "255 255 255" ] || fail "the whiteboard is not white: $(pixel whiteboard-white 1000 700)"
[ "$(red_near whiteboard-white 310 400)" -gt 0 ] || fail "the drawing left the whiteboard"
press x
sleep 0.3
expect_mode drawing "x in the whiteboard"
press w
expect_page 'q.page.whiteboardMode' false "w again"
shot_as whiteboard-left
[ "$(pixel whiteboard-left 1000 700)" = "128 128 128" ] || fail "the desktop is not back: $(pixel whiteboard-left 1000 700)"

# The black whiteboard, as the setting chooses it.
set_general "whiteboardBackground: 'black', preserveDrawings: true"
expect_page 'q.page.whiteboardBackground' black "the black background setting"
press w
shot_as whiteboard-black
[ "$(pixel whiteboard-black 1000 700)" = "0 0 0" ] || fail "the whiteboard is not black: $(pixel whiteboard-black 1000 700)"
[ "$(red_near whiteboard-black 310 400)" -gt 0 ] || fail "the drawing is not on the black whiteboard"

# Esc leaves the whiteboard; the next Esc ends drawing, the drawings kept on screen; Esc
# there (the core's own key while the page has no focus) dismisses them.
press Escape
expect_page 'q.page.whiteboardMode' false "esc in the whiteboard"
expect_mode drawing "esc in the whiteboard"
press Escape
expect_mode preserved "esc with preserve on"
shot_as preserved
[ "$(red_near preserved 310 400)" -gt 0 ] || fail "the drawings were not kept on screen"
press Escape
expect_mode hidden "esc in preserved mode"

# X and the grave-accent key go click-through; Esc comes back. With preserve off, Esc
# ends drawing and the drawing is gone.
drive drawing >/dev/null
expect_mode drawing "drawing again"
expect_page 'q.page.layoutReady' true "drawing again"
press x
expect_mode penetration "x"
press Escape
expect_mode drawing "esc in click-through"
expect_page 'q.page.active' true "back from click-through"
press grave
expect_mode penetration "the grave-accent key"
press Escape
expect_mode drawing "esc after the grave-accent key"
set_general 'preserveDrawings: false'
expect_page 'q.page.preserveDrawings' false "preserve off"
expect_page 'q.page.active' true "drawing before the last esc"
press Escape
expect_mode hidden "esc with preserve off"
expect_page "$records.length" 0 "the drawing after leaving"

quit_driver
echo "keyboard: ok"
