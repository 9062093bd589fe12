#!/usr/bin/env bash
# From the copy key (Ctrl+C) on a whole-screen selection to the moment another program has
# pasted the whole image/png (an `xclip -o` loop), beside `flameshot full -c` (its resident
# daemon already running) in the same session, and beside a floor: a bare encode of the
# same frame plus xclip itself serving the same PNG bytes. Quillora's time starts at the key,
# pressed half a second after the frozen frame and its selection show, as a person glances
# at them first (the frame's way onto the screen is bench/capture.sh's figure); so it holds
# the key's way to the page as well.
# The desktop is a photo-like picture, which both sides must really compress; DESKTOP=plain
# keeps the window manager's plain background.
# Usage: scripts/x-session --size 3840x2160 bench/capture_copy.sh build/quillora [runs]
set -euo pipefail
QUILLORA=${1:?usage: $0 path/to/quillora [runs]}
RUNS=${2:-7}
BENCH=$(dirname "$QUILLORA")/bench

# The peer is measured here only; nothing else installs or runs it.
command -v flameshot >/dev/null || apt-get install -y -qq flameshot >/dev/null

tmp=$(mktemp -d)
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_STATE_HOME=$tmp/state \
  XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/runtime TMPDIR=$tmp/tmp NO_COLOR=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME/flameshot" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
printf '[General]\nshowStartupLaunchMessage=false\nshowHelp=false\nshowDesktopNotification=false\n' \
  >"$XDG_CONFIG_HOME/flameshot/flameshot.ini"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

read -r W H <<<"$(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Nothing pasteable as an image until the next copy.
clear_clipboard() {
  printf x | xclip -selection clipboard
  until ! xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png; do sleep 0.01; done
}
# A whole PNG pasted into $tmp/paste.png: its signature first and its end chunk last. The
# paste is read to its end, as a program that pastes it does (a reader that stops early
# leaves the owner a transfer nobody takes).
PASTE=$tmp/paste.png
pasted_png() {
  xclip -selection clipboard -t image/png -o >"$PASTE" 2>/dev/null || return 1
  [ "$(head -c 4 "$PASTE" | tail -c 3)" = PNG ] && [ "$(tail -c 8 "$PASTE" | head -c 4)" = IEND ]
}
wait_png() { until pasted_png; do :; done; }
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# The action bar of a whole-screen selection sits inside the bottom edge, dark.
selection_ready() { read -r r g b <<<"$(pixel $((W / 2)) $((H - 51)))"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ]; }
until_true() { local i; for i in $(seq 1 400); do "$@" && return 0; sleep 0.05; done; return 1; }

if [ "${DESKTOP:-photo}" = photo ]; then
  convert -size "${W}x${H}" plasma:fractal -blur 0x1 -depth 8 "$tmp/desktop.ppm"
  "$BENCH/bench_desktop_picture" "$tmp/desktop.ppm" &
  pids+=($!)
  sleep 1
fi

"$QUILLORA" >"$tmp/quillora.out" 2>&1 &
pids+=($!)
until_true grep -q "Registered screenshot shortcut" "$tmp/quillora.out" || { cat "$tmp/quillora.out"; exit 1; }

ours=()
for run in $(seq 1 "$RUNS"); do
  rm -f "$XDG_RUNTIME_DIR"/Quillora/capture-preview-*.bmp
  xdotool mousemove 10 10 key alt+s
  until_true compgen -G "$XDG_RUNTIME_DIR/Quillora/capture-preview-*.bmp" >/dev/null
  until_true selection_ready
  clear_clipboard
  sleep 0.5
  start=$(now_ms)
  xdotool key ctrl+c
  wait_png
  ours+=($(($(now_ms) - start)))
  until_true bash -c '! xdotool search --onlyvisible --name "^Quillora$" >/dev/null 2>&1'
done
size=$(identify -format '%wx%h' "$PASTE")
[ "$size" = "${W}x${H}" ] || { echo "the paste is $size, not the screen's ${W}x${H}" >&2; exit 1; }
cp "$PASTE" "$tmp/ours.png"
kill "${pids[-1]}"

# The floor: what encoding this frame and handing its bytes to another program cost at
# the least, each measured here on the same bytes.
encode=$("$BENCH/bench_png_encode" "$tmp/ours.png" "$RUNS")
serve=()
for run in $(seq 1 "$RUNS"); do
  clear_clipboard
  start=$(now_ms)
  xclip -selection clipboard -t image/png -i "$tmp/ours.png"
  wait_png
  serve+=($(($(now_ms) - start)))
done

flameshot >/dev/null 2>&1 &
pids+=($!)
until_true gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.flameshot.Flameshot 2>/dev/null | grep -q true ||
  true
peer=()
for run in $(seq 1 "$RUNS"); do
  clear_clipboard
  start=$(now_ms)
  flameshot full -c >/dev/null 2>&1
  wait_png
  peer+=($(($(now_ms) - start)))
done
cp "$PASTE" "$tmp/peer.png"

q=$(printf '%s\n' "${ours[@]}" | median)
f=$(printf '%s\n' "${peer[@]}" | median)
s=$(printf '%s\n' "${serve[@]}" | median)
floor=$((encode + s))
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN{printf "%.1f MB", b / 1e6}'; }
echo "screen ${W}x${H}, ${DESKTOP:-photo} desktop, medians of $RUNS"
printf '%-52s %6d ms   (runs: %s; %s)\n' "quillora: Ctrl+C to a pasted image/png" "$q" "${ours[*]}" \
  "$(mb "$tmp/ours.png")"
printf '%-52s %6d ms   (runs: %s; %s)\n' "flameshot full -c to a pasted image/png" "$f" "${peer[*]}" \
  "$(mb "$tmp/peer.png")"
printf '%-52s %6d ms   (encode %d ms + xclip serving it %d ms; runs: %s)\n' \
  "floor: bare encode of the frame, xclip serving it" "$floor" "$encode" "$s" "${serve[*]}"
awk -v q="$q" -v f="$f" -v floor="$floor" \
  'BEGIN{printf "ratio to flameshot %.3f (aim: at most 0.2), to the floor %.2f\n", q / f, q / floor}'
