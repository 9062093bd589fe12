#!/usr/bin/env bash
# Start-up time and memory of Quillora beside their floor, measured in the same run:
# a bare GTK window whose empty web view loads a blank page from a custom scheme.
# Prints the time from process start to the overlay page's load, the PSS of the whole
# process tree (native process plus web processes) once loaded, and the ratios.
# Usage: bench/startup.sh [build-dir] [runs]
set -euo pipefail
# Figures are read and printed with a "." whatever the user's locale.
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-5}
if [ -z "${DISPLAY:-}" ]; then exec "$here/scripts/x-session" "$0" "$build" "$runs"; fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do descendants "$child"; done
}

pss_tree_kb() {
  local total=0 pid kb
  for pid in $(descendants "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# Runs "$@" with a fresh home, waits for a line matching $pattern on its output and
# prints "<milliseconds to that line> <PSS of the tree in kB>".
measure() {
  local pattern=$1
  shift
  local run=$tmp/run.$RANDOM
  mkdir -p "$run/home" "$run/runtime"
  chmod 700 "$run/runtime"
  mkfifo "$run/out"
  local start end pid line
  start=$(date +%s%N)
  HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_STATE_HOME=$run/home/.state \
    XDG_DATA_HOME=$run/home/.data XDG_RUNTIME_DIR=$run/runtime NO_COLOR=1 \
    QUILLORA_LOG="quillora=info,shell::window=debug" BENCH_HOLD=1 \
    "$@" >"$run/out" 2>/dev/null &
  pid=$!
  end=""
  while IFS= read -r -t 30 line; do
    if [[ $line =~ $pattern ]]; then end=$(date +%s%N); break; fi
  done <"$run/out" 3<>"$run/out"
  [ -n "$end" ] || { kill -KILL "$pid" 2>/dev/null; echo "no load line from $1" >&2; return 1; }
  sleep 1  # let the web processes settle before reading memory
  local pss
  pss=$(pss_tree_kb "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(((end - start) / 1000000)) $pss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

: >"$tmp/app" && : >"$tmp/floor"
for _ in $(seq 1 "$runs"); do
  measure 'loaded_ms' "$build/bench/bench_blank_view" >>"$tmp/floor"
  measure 'Page loaded in window overlay' "$build/quillora" >>"$tmp/app"
done

app_ms=$(cut -d' ' -f1 "$tmp/app" | median)
floor_ms=$(cut -d' ' -f1 "$tmp/floor" | median)
app_kb=$(cut -d' ' -f2 "$tmp/app" | median)
floor_kb=$(cut -d' ' -f2 "$tmp/floor" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-34s %10s %10s %7s\n' "figure (median of $runs)" quillora floor ratio
printf '%-34s %10s %10s %7s\n' "start to overlay page load (ms)" "$app_ms" "$floor_ms" "$(ratio "$app_ms" "$floor_ms")"
printf '%-34s %10s %10s %7s\n' "process tree PSS (MiB)" "$((app_kb / 1024))" "$((floor_kb / 1024))" "$(ratio "$app_kb" "$floor_kb")"
