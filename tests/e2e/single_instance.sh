#!/usr/bin/env bash
# A second launch hands over to the running instance and exits 0; a running instance
# that no longer answers (stopped) is replaced by the next launch.
source "$(dirname "$0")/lib.sh"

start_quillora
first=$QUILLORA_PID
wait_for_log "Registered toggle_drawing shortcut" || fail "the first instance did not start"
# Taken while the overlay is the only window titled so (the toolbar comes with drawing).
wait_for '[ -n "$(window_by_title Quillora)" ]' 10 || fail "no overlay window"
overlay=$(window_by_title Quillora)

"$QUILLORA" --anything "a|b" >"$E2E_TMP/second.out" 2>&1 || fail "the second launch exited $?"
wait_for '[ "$(diag_count "toggle drawing requested" second-instance)" = 1 ]' 5 \
  || fail "the first instance did not hear the second launch"
kill -0 "$first" || fail "the first instance ended"
wait_for 'xwininfo -id "$overlay" | grep -q "Map State: IsViewable"' 5 \
  || fail "the second launch did not toggle drawing on"
[ "$(grep -c "Registered toggle_drawing shortcut" "$E2E_TMP/quillora.out")" = 2 ] \
  || fail "the hand-over did not register the shortcuts again"
[ -z "$(xdotool search --pid "$(pgrep -n -f "$QUILLORA --anything" || echo 0)" 2>/dev/null)" ] \
  || fail "the second launch made a window"

# A primary that does not answer: the next launch ends it and takes its place.
kill -STOP "$first"
"$QUILLORA" >"$E2E_TMP/third.out" 2>&1 &
third=$!
EXTRA_PIDS+=("$third")
for _ in $(seq 1 400); do
  grep -q "Registered toggle_drawing shortcut" "$E2E_TMP/third.out" && break
  sleep 0.05
done
grep -q "Registered toggle_drawing shortcut" "$E2E_TMP/third.out" \
  || { sed 's/^/  third: /' "$E2E_TMP/third.out" >&2; fail "the third launch did not take over"; }
if kill -0 "$first" 2>/dev/null && [ "$(awk '{print $3}' /proc/"$first"/stat)" != Z ]; then
  fail "the stopped instance still runs"
fi
kill -0 "$third" || fail "the third launch did not stay"
QUILLORA_PID=$third
stop_quillora
echo "single_instance: ok"
