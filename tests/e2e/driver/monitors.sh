# Two monitors side by side, LEFT and RIGHT, each 1920x1080 (sourced after lib.sh).
# Xvfb keeps no monitors made with `xrandr --setmonitor`; Xorg's dummy driver does.
# One 3840x1080 output is split in two, because the server keeps the pointer inside
# the outputs it drives: a monitor without an output could never be reached.
# Starts that server with openbox and points DISPLAY at it.

start_two_monitors() {
  local dir=$E2E_TMP/xorg
  mkdir -p "$dir/conf.d"
  cat >"$dir/dummy.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "3840x1080" 297.00 3840 4016 4104 4400 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "3840x1080"
    Virtual 3840 1080
  EndSubSection
EndSection
CONF
  : >"$dir/display"
  Xorg -displayfd 3 -config "$dir/dummy.conf" -configdir "$dir/conf.d" -logfile "$dir/xorg.log" \
    -noreset -nolisten tcp 3>"$dir/display" >"$dir/xorg.out" 2>&1 &
  XORG_PID=$!
  local number="" i
  for i in $(seq 1 200); do
    number=$(tr -dc 0-9 <"$dir/display")
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || fail "Xorg with the dummy driver did not start: $(tail -3 "$dir/xorg.out")"
  export DISPLAY=":$number"
  for i in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xrandr --setmonitor LEFT 1920/508x1080/286+0+0 DUMMY0 >/dev/null
  xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  OPENBOX_PID=$!
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  # The servers go first: the files they still write would keep their folder.
  trap 'kill $OPENBOX_PID $XORG_PID 2>/dev/null || true; wait $OPENBOX_PID $XORG_PID 2>/dev/null || true; e2e_cleanup' EXIT
}
