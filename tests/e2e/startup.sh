#!/usr/bin/env bash
# The real binary starts, stays up with no visible window, has its overlay window
# realized (32-bit visual, undecorated) but unmapped, and ends on SIGTERM.
source "$(dirname "$0")/lib.sh"

start_quillora
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window appeared"
overlay=$(window_by_title Quillora)
info=$(xwininfo -id "$overlay")
grep -q 'Depth: 32' <<<"$info" || fail "overlay is not 32-bit: $info"
grep -q 'Map State: IsUnMapped' <<<"$info" || fail "overlay is mapped: $info"
# GTK marks an undecorated window with Motif hints that turn decorations off.
hints=$(xprop -id "$overlay" _MOTIF_WM_HINTS)
grep -Eq '= 0x2, 0x0' <<<"$hints" || fail "overlay is decorated: $hints"

sleep 2
kill -0 "$QUILLORA_PID" 2>/dev/null || fail "quillora did not stay up"
visible=$(xdotool search --onlyvisible --pid "$QUILLORA_PID" 2>/dev/null || true)
[ -z "$visible" ] || fail "a window is visible: $visible"

stop_quillora
echo "startup: ok"
