# Helpers for the scripts that drive the program through quillora_overlay_driver
# (sourced after lib.sh). The driver's path is the scripts' second argument.

DRIVER=${2:?usage: $0 path/to/quillora path/to/quillora_overlay_driver}
DRIVER_IN=$E2E_TMP/driver.in
DRIVER_OUT=$E2E_TMP/driver.out

# Starts the driver with its control FIFO open on descriptor 9.
start_driver() {
  mkfifo "$DRIVER_IN"
  : >"$DRIVER_OUT"
  QUILLORA_DRIVER_IN=$DRIVER_IN QUILLORA_DRIVER_OUT=$DRIVER_OUT "$DRIVER" \
    >"$E2E_TMP/quillora.out" 2>&1 &
  QUILLORA_PID=$!
  exec 9>"$DRIVER_IN"
}

# Runs one command on the program's main thread and prints its answer (one line
# each, in order; also right when called in a subshell).
drive() {
  local answered
  answered=$(($(wc -l <"$DRIVER_OUT") + 1))
  echo "$*" >&9
  wait_for "[ \$(wc -l <'$DRIVER_OUT') -ge $answered ]" 10 || fail "no answer to: $*"
  sed -n "${answered}p" "$DRIVER_OUT"
}

# Ends the driver through its own exit path and waits for it.
quit_driver() {
  echo quit >&9
  exec 9>&-
  local i
  for i in $(seq 1 100); do
    kill -0 "$QUILLORA_PID" 2>/dev/null || { wait "$QUILLORA_PID" || true; QUILLORA_PID=""; return 0; }
    sleep 0.05
  done
  fail "the driver did not end within 5 s of quit"
}

# The top-level window of ours titled "Quillora" whose geometry xwininfo shows with
# $1 in it (for example "Width: 320"), mapped or not.
our_window_with() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora$' 2>/dev/null); do
    local info
    info=$(xwininfo -id "$id")
    grep -q 'Class: InputOutput' <<<"$info" && grep -q "$1" <<<"$info" && { echo "$id"; return 0; }
  done
  return 1
}

# "x y width height" of a window, from xwininfo.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'
}

map_state_of() {
  xwininfo -id "$1" | awk '/Map State/{print $NF}'
}

pointer_at() {
  xdotool getmouselocation | sed -E 's/x:([0-9-]+) y:([0-9-]+).*/\1 \2/'
}
