#!/usr/bin/env bash
# The overlay is a tool window: each time drawing maps it, it is off the taskbar and
# the pager, and it goes back off them when another client takes the states away.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"

logs=$XDG_STATE_HOME/com.quillora.app/logs/logs
state_of() { xprop -id "$1" _NET_WM_STATE; }
off_both() {
  local state
  state=$(state_of "$1")
  grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" && grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state"
}

# A window of another client: requests to the window manager are handled in order,
# so once one for this window shows, those sent before it were handled too.
xterm -geometry 20x2+0+0 -title marker -e sleep 600 &
XTERM_PID=$!
trap 'kill $XTERM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 200); do xdotool search --pid $XTERM_PID --onlyvisible >/dev/null 2>&1 && break; sleep 0.05; done
marker=$(xdotool search --pid $XTERM_PID --onlyvisible | head -1)
[ -n "$marker" ] || fail "no xterm"
handled() {
  wmctrl -i -r "$marker" -b "$1,skip_pager"
  if [ "$1" = add ]; then
    wait_for 'state_of $marker | grep -q _NET_WM_STATE_SKIP_PAGER' 5 || fail "the window manager stalled"
  else
    wait_for '! state_of $marker | grep -q _NET_WM_STATE_SKIP_PAGER' 5 || fail "the window manager stalled"
  fi
}

start_driver
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(window_by_title Quillora)

for round in 1 2 3; do
  [ "$(drive drawing)" = "drawing drawing" ] || fail "drawing mode did not start"
  wait_for '[ "$(map_state_of $overlay)" = IsViewable ]' 5 || fail "overlay not mapped"
  wait_for 'off_both $overlay' 5 || fail "map $round: overlay on the taskbar or pager: $(state_of $overlay)"

  # A pager or a tool like wmctrl asks the window manager to show it after all.
  wmctrl -i -r "$overlay" -b remove,skip_taskbar,skip_pager
  handled "$([ $((round % 2)) = 1 ] && echo add || echo remove)"
  wait_for 'off_both $overlay' 5 || fail "round $round: the skip states stayed away: $(state_of $overlay)"
  [ "$(drive hidden)" = "hidden hidden" ] || fail "the overlay did not hide"
  wait_for '[ "$(map_state_of $overlay)" != IsViewable ]' 5 || fail "overlay still mapped"
done

! grep -q "video-compat" "$logs"/quillora.log.* || fail "a tool-window warning was logged"
quit_driver
echo "tool_window: ok"
