#!/usr/bin/env bash
# What Quillora costs while it waits, beside Flameshot's resident daemon and a bare GTK
# window with an empty web view, all in the same X session: the PSS of each whole process
# tree after start, after the overlay was first shown, after ten captures, after ten pins
# opened and closed and last after a drawing session of 1,000 annotations hidden again; the
# time from start to tray and shortcuts ready; and the speeds memory work must not cost: the
# shortcut to the overlay shown and the shortcut to the frozen selection UI (Flameshot's
# `flameshot gui` beside it).
# Flameshot is installed here for the comparison only; it is no dependency of Quillora.
# The program runs as it ships (the DMA-BUF renderer on), through the test driver, which
# is the same program plus a control channel that stands in for the drawing by hand.
# Usage: bench/idle_memory.sh [build-dir] [runs]
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-5}

if [ -z "${BENCH_MEMORY_INSIDE:-}" ]; then
  if ! command -v flameshot >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends flameshot >/dev/null
  fi
  BENCH_MEMORY_INSIDE=1 exec "$here/scripts/x-session" "$0" "$build" "$runs"
fi
unset WEBKIT_DISABLE_DMABUF_RENDERER

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
marker_run=0
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR + 1) / 2)]; else print "nan"}'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
wait_until() {
  local limit=${2:-10} i
  for i in $(seq 1 $((limit * 100))); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.01; done
  return 1
}
descendants() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1" || true); do descendants "$child"; done
}
# What the lines of the tree's smaps_rollup that match $2 add up to, MiB.
tree_mib() {
  local total=0 pid kb
  for pid in $(descendants "$1"); do
    kb=$(awk -v re="$2" '$0 ~ re {s += $2} END {print s + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  awk -v kb="$total" 'BEGIN {printf "%.1f", kb / 1024}'
}
pss_mib() { tree_mib "$1" '^Pss:'; }
# The tree's private memory (what no other process shares, so other programs on the machine
# cannot move it): the steadier figure for what a round left behind.
private_mib() { tree_mib "$1" '^Private_(Clean|Dirty):'; }
# Each process of the tree: "name PSS private anonymous" (MiB), one a line. Anonymous memory is
# what the process itself allocated: the page cache, which other programs move, cannot change it.
memory_by_process() {
  local pid
  for pid in $(descendants "$1"); do
    awk -v name="$(cut -c1-15 "/proc/$pid/comm" 2>/dev/null)" '/^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {v += $2}
      /^Anonymous:/ {a = $2} END {printf "%s %.1f %.1f %.1f\n", name, p / 1024, v / 1024, a / 1024}' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done
}
# Each process of the tree: "name PSS-MiB", one a line.
pss_by_process() { memory_by_process "$1" | cut -d' ' -f1,2; }
# What each process gained between two memory_by_process listings: "name PSS/private/anonymous".
memory_left() {
  awk 'NR == FNR {p[$1] = $2; v[$1] = $3; a[$1] = $4; next}
    {printf "%s %+.1f/%+.1f/%+.1f, ", $1, $2 - p[$1], $3 - v[$1], $4 - a[$1]}' "$1" "$2" | sed 's/, $//'
}
# Idle: what the tree holds once it has been left alone for a while (the web process looks
# at its own memory every 5 s and gives back what it can).
settled_pss() { sleep "${SETTLE:-12}"; pss_mib "$1"; }
step() { echo "[$(date +%T)] $*" >&2; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# A desktop with something on it, so that captures have pixels to freeze.
xterm -geometry 100x30+200+200 -e bash -c 'while :; do date; sleep 0.5; done' &
pids+=($!)

step "the bare web view"
# --- the bare web view: start to load, idle, shown on request -------------------------
start=$(now_ms)
BENCH_HOLD=1 BENCH_TOGGLE=1 "$build/bench/bench_blank_view" >"$tmp/blank.out" 2>/dev/null &
blank=$!
pids+=($blank)
wait_until 'grep -q loaded_ms "$tmp/blank.out"' 30
blank_ready=$(awk '/loaded_ms/ {printf "%d", $2}' "$tmp/blank.out")
blank_idle=$(settled_pss $blank)
: >"$tmp/blank.show"
for _ in $(seq 1 "$runs"); do
  t0=$(now_ms)
  kill -USR1 $blank
  wait_until "[ -n \"\$(xdotool search --onlyvisible --pid $blank 2>/dev/null)\" ]" 10
  echo $(($(now_ms) - t0)) >>"$tmp/blank.show"
  kill -USR1 $blank
  wait_until "[ -z \"\$(xdotool search --onlyvisible --pid $blank 2>/dev/null)\" ]" 10
  sleep 0.3
done
kill -KILL $blank

step "Flameshot"
# --- Flameshot's daemon: start to ready, idle, after ten captures ----------------------
start=$(now_ms)
flameshot >"$tmp/flameshot.log" 2>&1 &
flame=$!
pids+=($flame)
has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.flameshot.Flameshot 2>/dev/null | grep -q true
}
# A daemon that never takes its name is reported, not measured further.
flame_rounds=10
if wait_until has_name 30; then
  flame_ready=$(($(now_ms) - start))
else
  step "Flameshot's daemon did not take its name within 30 s"
  flame_ready="n/a"
  flame_rounds=0
fi
flame_idle=$(settled_pss $flame)
: >"$tmp/flame.frozen"
for _ in $(seq 1 "$flame_rounds"); do
  marker_run=$((marker_run + 1))  # a colour pair other than the run before
  { BENCH_MARKER_RUN=$marker_run "$build/bench/bench_capture_wait" flameshot gui || true; } | awk '{print $3}' >>"$tmp/flame.frozen"
  sleep 0.3
  xdotool key Escape
  sleep 0.7
done
flame_captures=$(settled_pss $flame)
# A daemon that already ended on its own is no reason to end the run.
kill -KILL $flame 2>/dev/null || true

step "Quillora"
# --- Quillora ---------------------------------------------------------------------------
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state XDG_DATA_HOME=$tmp/data \
  XDG_RUNTIME_DIR=$tmp/runtime NO_COLOR=1 QUILLORA_LOG="quillora=info,shell::window=debug"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
DIAGNOSTICS=$XDG_STATE_HOME/com.quillora.app/logs/logs/diagnostics.jsonl
mkfifo "$tmp/driver.in"
: >"$tmp/driver.out"
start=$(now_ms)
QUILLORA_DRIVER_IN=$tmp/driver.in QUILLORA_DRIVER_OUT=$tmp/driver.out \
  "$build/tests/quillora_overlay_driver" >"$tmp/quillora.log" 2>&1 &
ours=$!
pids+=($ours)
exec 9>"$tmp/driver.in"
# Ready once the tray is up and every shortcut was registered (or refused): the zoom
# shortcut comes last.
wait_until 'grep -qE "(Registered|Failed to register) zoom shortcut" "$tmp/quillora.log"' 30
ours_ready=$(($(now_ms) - start))
wait_until 'grep -q "Page loaded in window overlay" "$tmp/quillora.log"' 30
ours_idle=$(settled_pss $ours)
ours_split=$(pss_by_process $ours | awk '{printf "%s %s MiB, ", $1, $2}')

drive() {
  local answered=$(($(wc -l <"$tmp/driver.out") + 1))
  echo "$*" >&9
  wait_until "[ \$(wc -l <'$tmp/driver.out') -ge $answered ]" 30
}
overlay_window() {
  local id
  for id in $(xdotool search --pid "$ours" --name '^Quillora$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' || continue
    [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -ge 1000 ] && { echo "$id"; return 0; }
  done
}
page_drawing() { grep -q '"overlay mode changed","detail":{"from":"hidden","to":"drawing"}' "$DIAGNOSTICS" 2>/dev/null; }

step "shortcut to overlay"
# The shortcut to the overlay shown, toggled off again between runs.
for _ in 1 2 3 4 5; do
  xdotool key ctrl+shift+d
  wait_until page_drawing 3 && break
  xdotool key ctrl+shift+d
done
overlay=$(overlay_window)
xdotool key ctrl+shift+d
wait_until "! viewable $overlay" 10
: >"$tmp/ours.show"
for _ in $(seq 1 "$runs"); do
  sleep 0.5
  t0=$(now_ms)
  xdotool key ctrl+shift+d
  wait_until "viewable $overlay" 10
  echo $(($(now_ms) - t0)) >>"$tmp/ours.show"
  sleep 0.3
  xdotool key ctrl+shift+d
  wait_until "! viewable $overlay" 10
done

# Showing the overlay the first time costs what the web engine needs to draw at all; captures
# and pins are measured against the tree after that.
ours_used=$(settled_pss $ours)
used_private=$(private_mib $ours)

step "captures"
# Ten captures, each ended with Esc. The selection starts on the xterm under the
# pointer and shades the rest, which is how the frozen frame is told.
xdotool mousemove 400 350
: >"$tmp/ours.frozen"
for round in $(seq 1 10); do
  sleep 0.5
  marker_run=$((marker_run + 1))  # a colour pair other than the run before
  { BENCH_MARKER_RUN=$marker_run "$build/bench/bench_capture_wait" xdotool key alt+s || true; } | awk '{print $3}' >>"$tmp/ours.frozen"
  sleep 0.3
  xdotool key Escape
  # What the first capture costs is the frozen screen's first showing; the nine after it
  # show what each capture leaves behind.
  if [ "$round" -eq 1 ]; then
    first_capture=$(settled_pss $ours)
    first_capture_private=$(private_mib $ours)
    memory_by_process $ours >"$tmp/first_capture.mem"
  fi
done
ours_captures=$(settled_pss $ours)
captures_private=$(private_mib $ours)
memory_by_process $ours >"$tmp/captures.mem"
captures_split=$(pss_by_process $ours | awk '{printf "%s %s MiB, ", $1, $2}')

step "pins"
# Ten pins, each made from a capture with the pin shortcut and closed by the window
# manager; a pin counts as closed once its window no longer exists.
pins=0
for round in $(seq 1 10); do
  sleep 0.5
  xdotool key alt+s
  sleep 1
  xdotool key alt+d
  pin=""
  # A search walks the window tree and fails when a window goes meanwhile: only its answer counts.
  find_pin() { xdotool search --onlyvisible --pid "$ours" --name "^Quillora pin" 2>/dev/null | head -1 || true; }
  wait_until '[ -n "$(find_pin)" ]' 3 && pin=$(find_pin)
  if [ -z "$pin" ]; then
    xdotool key Escape
    break
  fi
  wmctrl -i -c "$pin"
  wait_until "! xwininfo -id $pin" 5 || break
  pins=$((pins + 1))
  if [ "$round" -eq 1 ]; then
    first_pin=$(settled_pss $ours)
    first_pin_private=$(private_mib $ours)
    memory_by_process $ours >"$tmp/first_pin.mem"
  fi
done
if [ "$pins" -eq 10 ]; then
  ours_pins=$(settled_pss $ours)
  pins_private=$(private_mib $ours)
  memory_by_process $ours >"$tmp/pins.mem"
else
  ours_pins="n/a"
  pins_private="n/a"
fi

step "drawing session"
# A drawing session: 1,000 strokes through the page's own drawing path, then hidden. It comes
# last, so that what it holds is not counted against the captures and pins.
xdotool key ctrl+shift+d
wait_until "viewable $overlay" 10
PAGE_FIND='const find = (v) => { if (!v) return null; const c = v.component;
  if (c) { if (c.exposed && c.exposed.overlay) return c.exposed.overlay; const r = find(c.subTree); if (r) return r; }
  if (Array.isArray(v.children)) for (const ch of v.children) { if (ch && typeof ch === "object") { const r = find(ch); if (r) return r; } }
  return null; };
const app = document.querySelector("#app"); const q = app && find(app._vnode);'
# The driver takes one command a line.
drive overlay-script "$(tr '\n' ' ' <<<"{ $PAGE_FIND if (q) { const s = q.store; s.currentTool.value = 'pen';
  let seed = 11; const r = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let i = 0; i < 1000; i++) { let x = r() * 1800 + 60, y = r() * 960 + 60;
    s.startDraw({ x, y, pressure: 0.5, pointerType: 'pen', timeStamp: i * 1000 });
    for (let k = 1; k < 60; k++) { x += r() * 4 - 2; y += r() * 4 - 2;
      s.draw({ x, y, pressure: 0.5, pointerType: 'pen', timeStamp: i * 1000 + k * 2 }); }
    s.endDraw(); }
  console.error('bench-records', s.tools.records().length); } }")"
wait_until 'grep -q "bench-records" "$DIAGNOSTICS"' 60
records=$(grep -o '"bench-records [0-9]*' "$DIAGNOSTICS" | head -1 | awk '{print $2}')
sleep 1
xdotool key ctrl+shift+d
wait_until "! viewable $overlay" 10
ours_drawn=$(settled_pss $ours)
drawn_split=$(pss_by_process $ours | awk '{printf "%s %s MiB, ", $1, $2}')

echo quit >&9
exec 9>&-
sleep 1
kill -KILL $ours 2>/dev/null || true

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b + 0 <= 0) print "-"; else printf "%.2f", a / b }'; }
row() { printf '%-46s %9s %10s %10s %8s %8s\n' "$1" "$2" "$3" "$4" "$(ratio "$2" "$3")" "$(ratio "$2" "$4")"; }
echo "idle memory and readiness, one X session, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-46s %9s %10s %10s %8s %8s\n' figure quillora flameshot "bare view" "/flame" "/view"
row "start to tray and shortcuts ready (ms)" "$ours_ready" "$flame_ready" "$blank_ready"
row "idle PSS after start (MiB)" "$ours_idle" "$flame_idle" "$blank_idle"
row "idle PSS after the overlay was shown (MiB)" "$ours_used" "-" "$blank_idle"
row "idle PSS after 1,000 annotations, hidden (MiB)" "$ours_drawn" "-" "$blank_idle"
row "idle PSS after ten captures (MiB)" "$ours_captures" "$flame_captures" "$blank_idle"
row "idle PSS after ten pins (MiB)" "$ours_pins" "-" "$blank_idle"
row "shortcut to overlay shown, median (ms)" "$(median <"$tmp/ours.show")" "-" "$(median <"$tmp/blank.show")"
row "shortcut to frozen selection, median (ms)" "$(median <"$tmp/ours.frozen")" "$(median <"$tmp/flame.frozen")" "-"
growth() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a") print "n/a"; else printf "%.1f MiB", a - b }'; }
echo "growth over the idle tree after the overlay was shown: ten captures $(growth "$ours_captures" "$ours_used")" \
  "PSS, $(growth "$captures_private" "$used_private") private; ten pins $(growth "$ours_pins" "$ours_used") PSS," \
  "$(growth "$pins_private" "$used_private") private (aim: 10 MiB; pins made and closed: $pins of 10)"
echo "left behind by captures 2 to 10: $(growth "$ours_captures" "$first_capture") PSS," \
  "$(growth "$captures_private" "$first_capture_private") private; by pins 2 to 10:" \
  "$(growth "${ours_pins}" "${first_pin:-n/a}") PSS, $(growth "$pins_private" "${first_pin_private:-n/a}") private"
echo "left by captures 2 to 10, each process PSS/private/anonymous MiB: $(memory_left "$tmp/first_capture.mem" "$tmp/captures.mem")"
if [ -s "$tmp/pins.mem" ]; then
  echo "left by pins 2 to 10, each process PSS/private/anonymous MiB: $(memory_left "$tmp/first_pin.mem" "$tmp/pins.mem")"
fi
echo "records drawn: ${records:-?}"
echo "our tree after start: ${ours_split%, }"
echo "our tree after 1,000 annotations: ${drawn_split%, }"
echo "our tree after ten captures: ${captures_split%, }"
echo "the bare view's 'shown' is a window mapped on SIGUSR1; input to ink: bench_overlay_latency"
