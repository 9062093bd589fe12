#!/usr/bin/env bash
# From copying a whole-screen selection to the moment other programs can paste its
# image/png (an `xclip -o` loop), beside `flameshot full -c` (its resident daemon already
# running) in the same session. Quillora's time starts at the copy key (Enter) once the
# frozen frame and its preview exist, so it holds the key's way to the page as well.
# Usage: scripts/x-session --size 3840x2160 bench/capture_copy.sh build/quillora [runs]
set -euo pipefail
QUILLORA=${1:?usage: $0 path/to/quillora [runs]}
RUNS=${2:-7}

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
serves_png() { xclip -selection clipboard -t image/png -o 2>/dev/null | head -c 4 | grep -q PNG; }
wait_png() { until serves_png; do :; done; }
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs; }
# The action bar of a whole-screen selection sits inside the bottom edge, dark.
selection_ready() { read -r r g b <<<"$(pixel $((W / 2)) $((H - 51)))"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ]; }
until_true() { local i; for i in $(seq 1 400); do "$@" && return 0; sleep 0.05; done; return 1; }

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
  start=$(now_ms)
  xdotool key Return
  wait_png
  ours+=($(($(now_ms) - start)))
  until_true bash -c '! xdotool search --onlyvisible --name "^Quillora$" >/dev/null 2>&1'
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

q=$(printf '%s\n' "${ours[@]}" | median)
f=$(printf '%s\n' "${peer[@]}" | median)
echo "screen ${W}x${H}, medians of $RUNS"
printf '%-46s %6d ms   (runs: %s)\n' "quillora: copy of the whole screen to image/png" "$q" "${ours[*]}"
printf '%-46s %6d ms   (runs: %s)\n' "flameshot full -c to image/png" "$f" "${peer[*]}"
awk -v q="$q" -v f="$f" 'BEGIN{printf "ratio %.3f (aim: at most 0.2)\n", q / f}'
