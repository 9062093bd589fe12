# Shared helpers for the end-to-end scripts (sourced). Each script gets the path of
# the quillora binary as $1 and runs inside scripts/x-session.
set -euo pipefail

QUILLORA=${1:?usage: $0 path/to/quillora [overlay driver] [key grabber]}
KEY_GRABBER=${3:-$(dirname "$QUILLORA")/tests/key_grabber}
PIXEL_WATCH=$(dirname "$KEY_GRABBER")/pixel_watch
E2E_TMP=$(mktemp -d)
export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/config XDG_STATE_HOME=$E2E_TMP/state \
  XDG_DATA_HOME=$E2E_TMP/data XDG_RUNTIME_DIR=$E2E_TMP/runtime TMPDIR=$E2E_TMP/tmp NO_COLOR=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
QUILLORA_PID=""
DIAGNOSTICS=$XDG_STATE_HOME/com.quillora.app/logs/logs/diagnostics.jsonl
EXTRA_PIDS=()

e2e_cleanup() {
  if [ -n "$QUILLORA_PID" ] && kill -0 "$QUILLORA_PID" 2>/dev/null; then
    kill -KILL "$QUILLORA_PID" 2>/dev/null || true
  fi
  local pid
  for pid in "${EXTRA_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Given an empty id, xwininfo waits for a click on a window, which never comes: the test
# would hang until its time limit instead of looking again.
xwininfo() {
  if [ "${1:-}" = -id ] && [ -z "${2:-}" ]; then
    echo "xwininfo: no window id" >&2
    return 1
  fi
  command xwininfo "$@"
}

fail() {
  echo "FAIL: $*" >&2
  [ -f "$E2E_TMP/quillora.out" ] && sed 's/^/  quillora: /' "$E2E_TMP/quillora.out" >&2
  # The page's own record says what it saw, which the program's log does not.
  [ -f "$DIAGNOSTICS" ] && tail -n 40 "$DIAGNOSTICS" | cut -c1-400 | sed 's/^/  diagnostics: /' >&2
  exit 1
}

start_quillora() {
  "${QUILLORA}" "$@" >"$E2E_TMP/quillora.out" 2>&1 &
  QUILLORA_PID=$!
}

# Waits up to $2 seconds (default 10) until the command in $1 succeeds.
wait_for() {
  local what=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    if eval "$what" >/dev/null 2>&1; then return 0; fi
    if [ -n "$QUILLORA_PID" ] && ! kill -0 "$QUILLORA_PID" 2>/dev/null; then
      fail "quillora exited while waiting for: $what"
    fi
    sleep 0.05
  done
  return 1
}

# The top-level X window of ours whose title is $1 (mapped or not); GDK's
# input-only leader window carries the same title and is skipped. `--all`: without it
# xdotool takes a window that matches either the process or the title.
window_by_title() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name "^$1\$" 2>/dev/null); do
    if xwininfo -id "$id" | grep -q 'Class: InputOutput'; then
      echo "$id"
      return 0
    fi
  done
}

stop_quillora() {
  kill -TERM "$QUILLORA_PID"
  local i
  for i in $(seq 1 100); do
    kill -0 "$QUILLORA_PID" 2>/dev/null || { wait "$QUILLORA_PID" || true; QUILLORA_PID=""; return 0; }
    sleep 0.05
  done
  fail "quillora did not end within 5 s of SIGTERM"
}

# Starts a helper program in the background and remembers it for the clean-up.
start_extra() {
  "$@" &
  EXTRA_PIDS+=($!)
}

# How many diagnostic events carry the message $1 and the reason $2.
diag_count() {
  [ -f "$DIAGNOSTICS" ] || { echo 0; return 0; }
  grep -F "\"message\":\"$1\"" "$DIAGNOSTICS" | grep -cF "\"reason\":\"$2\"" || true
}

# Waits until the log of the running quillora holds the text $1.
wait_for_log() {
  wait_for "grep -qF -- \"$1\" \"$E2E_TMP/quillora.out\"" "${2:-15}"
}

# Waits for the process $1 to end; its exit status in $EXITED_WITH.
wait_exit() {
  local pid=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      EXITED_WITH=0
      wait "$pid" || EXITED_WITH=$?
      return 0
    fi
    sleep 0.05
  done
  return 1
}
