#!/usr/bin/env bash
# Diagnostics: the export is saved where the user points the save dialog (typed into
# it with xdotool) and holds this run's events, only that file is revealed (through the
# file manager this test hosts, else by opening its folder), and the issue report opens
# its prefilled address through the desktop's handler for https, which this test records.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
source "$(dirname "$0")/driver/page.sh"

source "$(dirname "$0")/helpers/desktop_handlers.sh"

# Calls a command from the overlay page as any page would; prints "ok <reply>" or
# "refused <text>" once the reply came.
call_started() {
  CALL_TAG="e2e-call-$(date +%s%N)"
  local script="fetch('/__ipc/$1', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify($2)}).then(async (r) => console.error('$CALL_TAG', r.ok ? 'ok' : 'refused',
    await r.text()));"
  page_run "$(tr '\n' ' ' <<<"$script")"
}
call_answer() {
  wait_for "grep -qF '\"$CALL_TAG ' '$DIAGNOSTICS'" "${1:-15}" || fail "no reply to $CALL_TAG"
  grep -F "\"$CALL_TAG " "$DIAGNOSTICS" | head -1 |
    python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["message"].split(" ", 1)[1])'
}
call() {
  call_started "$1" "$2"
  call_answer
}

start_drawing
drive leave >/dev/null

mkdir -p "$E2E_TMP/exports"
target=$E2E_TMP/exports/report.json
call_started export_diagnostics '{description: "e2e run"}'
answer_save_dialog "Quillora Diagnostics" "$target"
answer=$(call_answer 20)
[ "$answer" = "ok \"$target\"" ] || fail "export answered: $answer"
python3 - "$target" <<'PY' || fail "the export does not hold this run's events"
import json, sys
data = json.load(open(sys.argv[1]))
assert data["description"] == "e2e run", data["description"]
assert data["platform"] == "linux"
messages = [e["message"] for e in data["frontendEvents"]]
assert "overlay mode changed" in messages, messages
assert data["summary"]["sinceLaunch"] >= 1, data["summary"]
assert data["monitors"] and data["monitors"][0]["width"] > 0, data["monitors"]
assert data["desktop"]["windowManager"] == "Openbox", data["desktop"]
assert data["desktop"]["compositor"] is True, data["desktop"]
PY
grep -qF "Exported diagnostics to $target" "$E2E_TMP/quillora.out" || fail "the export was not logged"
ls "$E2E_TMP/exports" | grep -qv '^report.json$' && fail "a temporary file was left beside the export"

answer=$(call reveal_diagnostics_file "{path: '$target'}")
[ "$answer" = "ok null" ] || fail "reveal answered: $answer"
wait_for "grep -qxF 'file://$target' '$SHOWN'" 5 || fail "the file manager was not asked to show the export"
answer=$(call reveal_diagnostics_file "{path: '$XDG_CONFIG_HOME/mimeapps.list'}")
[ "$answer" = "refused File not found" ] || fail "a file this run did not export was revealed: $answer"
[ "$(wc -l <"$SHOWN")" = 1 ] || fail "the file manager was asked more than once"

answer=$(call open_github_issue_report '{title: "Bug report", description: "  Pen lags\nsteps"}')
[ "$answer" = "ok null" ] || fail "the issue report answered: $answer"
wait_for "[ -s '$OPENED' ]" 10 || fail "no address reached the browser"
url=$(head -1 "$OPENED")
case $url in
  "https://github.com/quillora/quillora/issues/new?title=Pen+lags&body=%23%23+"*) ;;
  *) fail "the report opened: $url" ;;
esac
python3 - "$url" <<'PY' || fail "the report's body is not the prefilled one"
import sys, urllib.parse
query = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query)
body = query["body"][0]
assert body.startswith("## 问题描述 / Description\n  Pen lags\nsteps\n"), body[:80]
assert "- OS: linux " in body and "window manager: Openbox" in body, body
assert len(sys.argv[1]) <= 7000
PY

# Without a file manager on the bus, the folder holding the export is opened instead.
kill "$FILE_MANAGER_PID"
wait_for '! file_manager_on_bus' 5 || fail "the file manager stayed on the bus"
answer=$(call reveal_diagnostics_file "{path: '$target'}")
[ "$answer" = "ok null" ] || fail "reveal without a file manager answered: $answer"
# A handler for local files is given the path itself.
wait_for "grep -qxF '$E2E_TMP/exports' '$OPENED'" 10 ||
  fail "the export's folder was not opened: $(cat "$OPENED")"
quit_driver
