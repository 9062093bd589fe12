#!/usr/bin/env bash
# A self-update as a user meets it: the About tab finds a newer release on a server of
# this test (127.0.0.1), downloads it, verifies its minisign signature (made here with
# the minisign tool), puts it in place of the executable and restarts into it; after
# the restart the tab says which version it updated to, once.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/driver/driver.sh"
host="/usr/bin/python3 $(dirname "$0")/helpers/sni_host.py"
command -v minisign >/dev/null || fail "minisign is missing (scripts/bootstrap installs it)"

APP=$E2E_TMP/app
SERVE=$E2E_TMP/serve
mkdir -p "$APP" "$SERVE"

# The release server: any free port on the loopback, written to a file once bound.
cat >"$E2E_TMP/server.py" <<'EOF'
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2] + ".tmp", "w") as out:
    out.write(str(server.server_port))
import os; os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
EOF
start_extra python3 "$E2E_TMP/server.py" "$SERVE" "$E2E_TMP/port"
wait_for '[ -s "$E2E_TMP/port" ]' 10 || fail "the release server did not start"
PORT=$(cat "$E2E_TMP/port")

# A signing key of this test; the program (the driver build) is told it and this server
# in place of the build's, and which version it is.
minisign -G -W -p "$E2E_TMP/test.pub" -s "$E2E_TMP/test.key" >/dev/null
export QUILLORA_DRIVER_UPDATER_ENDPOINT="http://127.0.0.1:$PORT/latest.json"
export QUILLORA_DRIVER_UPDATER_PUBKEY=$(base64 -w0 <"$E2E_TMP/test.pub")
export QUILLORA_DRIVER_VERSION_FILE=$E2E_TMP/version
REPO=$(cd "$(dirname "$0")/../.." && pwd)
OLD_VERSION=$(sed -n 's/^project(quillora VERSION \([0-9.]*\).*/\1/p' "$REPO/CMakeLists.txt")
NEW_VERSION=${OLD_VERSION%.*}.$((${OLD_VERSION##*.} + 1))
echo "$OLD_VERSION" >"$QUILLORA_DRIVER_VERSION_FILE"
cp "$DRIVER" "$APP/quillora"
chmod 755 "$APP/quillora"

# The release: a build that differs from the installed one (a marker after its end), signed
# with the test's key by the minisign tool.
{ cat "$APP/quillora"; printf 'release %s\n' "$NEW_VERSION"; } >"$SERVE/quillora-linux"
minisign -S -s "$E2E_TMP/test.key" -m "$SERVE/quillora-linux" -t "quillora $NEW_VERSION" >/dev/null
python3 - "$SERVE" "$NEW_VERSION" "$PORT" <<'EOF'
import base64, json, sys
serve, version, port = sys.argv[1:]
signature = base64.b64encode(open(f"{serve}/quillora-linux.minisig", "rb").read()).decode()
manifest = {"version": version, "notes": "e2e", "pub_date": "2026-12-27T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": f"http://127.0.0.1:{port}/quillora-linux",
                                           "signature": signature}}}
json.dump(manifest, open(f"{serve}/latest.json", "w"))
EOF
NEW_SUM=$(sha256sum <"$SERVE/quillora-linux")
OLD_SUM=$(sha256sum <"$APP/quillora")

settings_ask() {
  local tag="e2e-answer-$(date +%s%N)"
  drive settings-script "console.error('$tag', String($1));" >/dev/null
  wait_for "grep -q '\"$tag ' '$DIAGNOSTICS'" 10 || return 0
  grep -o "\"$tag [^\"]*\"" "$DIAGNOSTICS" | tail -1 | sed "s/^\"$tag //; s/\"\$//"
}
settings_window() {
  local id
  for id in $(xdotool search --all --pid "$QUILLORA_PID" --name '^Quillora Settings$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'Class: InputOutput' && { echo "$id"; return 0; }
  done
}
open_about() {
  wait_for "[ \$(wc -l <'$items') -ge $1 ]" 20 || fail "the tray icon never registered"
  $host click "$(sed -n "$1p" "$items")" About
  wait_for '[ -n "$(settings_window)" ]' 15 || fail "About opened no settings window"
  WIN=$(settings_window)
  wait_for '[ "$(map_state_of "$WIN")" = IsViewable ]' 20 || fail "the settings window stayed hidden"
}
click_action() {
  local x y
  read -r x y <<<"$(settings_ask "(() => { const r = document.querySelector('[data-action=$1]').getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2); })()")"
  [ -n "$y" ] || fail "no $1 button on the page"
  xdotool mousemove --window "$WIN" "$x" "$y" click 1
}

items=$E2E_TMP/items
start_extra $host watch "$items"
wait_for '[ -f "$items.ready" ]' 10 || fail "the watcher did not start"
DRIVER=$APP/quillora start_driver
open_about 1

# The check at start found the release; the user asks again and installs.
wait_for '[ "$(settings_ask "document.querySelector(\"[data-action=install]\") !== null")" = true ]' 20 ||
  fail "the About tab never offered the update ($(settings_ask "document.querySelector('[data-part=update]')?.textContent"))"
[ "$(settings_ask "document.querySelector('[data-part=update]').textContent.trim().startsWith('New version v$NEW_VERSION')")" = true ] ||
  fail "the About tab does not name v$NEW_VERSION"
# The restarted copy is the new version.
echo "$NEW_VERSION" >"$QUILLORA_DRIVER_VERSION_FILE"
click_action install

# The same process starts over from the new file.
wait_for '[ "$(sha256sum </proc/$QUILLORA_PID/exe)" = "$NEW_SUM" ]' 60 ||
  fail "the running executable is not the downloaded one"
[ "$(sha256sum <"$APP/quillora")" = "$NEW_SUM" ] || fail "the executable on disk was not replaced"
[ "$(readlink "/proc/$QUILLORA_PID/exe")" = "$APP/quillora" ] || fail "the process runs $(readlink "/proc/$QUILLORA_PID/exe")"
[ "$(stat -c %a "$APP/quillora")" = 755 ] || fail "the new executable has mode $(stat -c %a "$APP/quillora")"
[ "$(ls -A "$APP")" = quillora ] || fail "the update left files behind: $(ls -A "$APP")"
[ "$OLD_SUM" != "$NEW_SUM" ] || fail "the release is the same file"

# After the restart the About tab says so once.
open_about 2
wait_for '[ "$(settings_ask "document.querySelector(\"[data-part=updated-to]\")?.textContent.trim()")" = "Updated to v$NEW_VERSION" ]' 20 ||
  fail "no notice of the update after the restart"
grep -q "Installed update $NEW_VERSION" "$E2E_TMP/quillora.out" || fail "the install was not logged"

quit_driver
echo "update: ok"
