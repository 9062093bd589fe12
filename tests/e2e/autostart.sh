#!/usr/bin/env bash
# Start at login follows the configuration: autoStart on writes an XDG autostart entry
# that runs this very program (also from a path full of characters the format
# reserves) and passes desktop-file-validate; off removes it, or hides it where a
# system-wide entry would otherwise start the program; when the entry cannot be made,
# the setting follows the session and is saved; portable copies leave it alone.
source "$(dirname "$0")/lib.sh"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/bootstrap)"

export XDG_CONFIG_DIRS=$E2E_TMP/xdg
config_dir=$XDG_CONFIG_HOME/com.quillora.app
entry=$XDG_CONFIG_HOME/autostart/com.quillora.app.desktop
logs=$XDG_STATE_HOME/com.quillora.app/logs/logs
day_log() { echo "$logs/quillora.log.$(date -u +%F)"; }
set_auto_start() {
  mkdir -p "$config_dir"
  printf '{"configVersion":2,"general":{"autoStart":%s}}\n' "$1" >"$config_dir/config.json"
}
validate() { desktop-file-validate "$entry" || fail "desktop-file-validate refused: $(cat "$entry")"; }

# The program from a folder whose name needs quoting, escapes and a doubled "%".
hard=$E2E_TMP/'apps/Quillora "Nightly" & $HOME 100% \ 你好'
mkdir -p "$hard"
cp "$QUILLORA" "$hard/quillora"
QUILLORA=$hard/quillora

# 1. The default (on): the entry appears, valid, naming this program.
start_quillora
wait_for '[ -f "$entry" ]' 15 || fail "no autostart entry with autoStart on"
validate
grep -qx 'Exec="'"$E2E_TMP"'/apps/Quillora \\\\"Nightly\\\\" & \\\\$HOME 100%% \\\\\\\\ 你好/quillora"' "$entry" ||
  fail "Exec does not name the program: $(grep Exec "$entry")"
grep -qx 'Hidden=true' "$entry" && fail "a new entry is hidden"
cp "$entry" "$E2E_TMP/written.desktop"
stop_quillora

# 2. Off: the entry goes, and the setting stays off.
set_auto_start false
start_quillora
wait_for '[ ! -e "$entry" ]' 15 || fail "the entry stayed with autoStart off"
grep -q '"autoStart":false' "$config_dir/config.json" || fail "the setting changed"
stop_quillora

# 3. Off with a system-wide entry of that name: ours stays, hidden, so it masks it.
mkdir -p "$XDG_CONFIG_DIRS/autostart"
cp "$E2E_TMP/written.desktop" "$XDG_CONFIG_DIRS/autostart/com.quillora.app.desktop"
start_quillora
wait_for 'grep -qx "Hidden=true" "$entry"' 15 || fail "the system-wide entry was not masked"
validate
stop_quillora
rm -rf "$XDG_CONFIG_DIRS" "$XDG_CONFIG_HOME/autostart"

# 4. On, but the entry cannot be made: the setting follows the session and is saved.
set_auto_start true
printf 'not a folder' >"$XDG_CONFIG_HOME/autostart"
start_quillora
wait_for 'grep -q "Autostart preference true diverged from OS state false; updating config" "$(day_log)"' 15 ||
  fail "no divergence line"
grep -q "WARN quillora_lib::config: Failed to enable autostart: cannot create $XDG_CONFIG_HOME/autostart" "$(day_log)" ||
  fail "no warning for the failed entry"
wait_for 'grep -q "\"autoStart\": false" "$config_dir/config.json"' 5 || fail "the setting was not saved"
stop_quillora
rm "$XDG_CONFIG_HOME/autostart"

# 5. A portable copy touches nothing, even with autoStart on.
portable=$E2E_TMP/portable
mkdir -p "$portable"
cp "$QUILLORA" "$portable/quillora"
: >"$portable/quillora.portable"
QUILLORA=$portable/quillora start_quillora
wait_for 'grep -q "Portable mode: skipping autostart sync" "$portable"/data/logs/quillora.log.*' 15 ||
  fail "no portable line"
[ ! -e "$entry" ] || fail "a portable copy wrote an autostart entry"
stop_quillora
echo "autostart: ok"
