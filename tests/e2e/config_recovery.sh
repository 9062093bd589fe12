#!/usr/bin/env bash
# Start-up with the configuration and event files on disk: a broken config.json is set
# aside and the backup's settings are used; with no configuration nothing is written;
# a diagnostics.jsonl of good and bad lines is read back.
source "$(dirname "$0")/lib.sh"

config_dir=$XDG_CONFIG_HOME/com.quillora.app
logs=$XDG_STATE_HOME/com.quillora.app/logs/logs
day_log() { echo "$logs/quillora.log.$(date -u +%F)"; }

# 1. Nothing on disk: defaults, and no configuration file appears.
start_quillora
wait_for 'grep -q "No config file found, using defaults" "$(day_log)"' 15 ||
  fail "no defaults line in $(day_log)"
grep -q "Starting Quillora" "$(day_log)" || fail "no start banner"
[ ! -e "$config_dir/config.json" ] || fail "a configuration was written without a save"
stop_quillora

# 2. Broken config.json with a valid backup, and an event file with bad lines.
printf '{"configVersion": 2,,}' >"$config_dir/config.json"
cat >"$config_dir/config.json.bak" <<'JSON'
{"configVersion":2,"shortcuts":{"toggleDrawing":"Ctrl+Alt+Q","clearDrawing":"Ctrl+Shift+C"},"general":{"theme":"light"}}
JSON
{
  echo '{"ts":1,"level":"info","category":"action","message":"undo"}'
  echo 'not an event'
  echo '{"ts":2,"level":"info","category":"pointer","message":"stroke end"}'
  echo '{"ts":3,"level":"info","category":"action","message":"ha'
} >"$logs/diagnostics.jsonl"
start_quillora
wait_for 'grep -q "Recovered config from backup" "$(day_log)"' 15 || fail "no recovery line"
grep -q "Hydrated 2 diagnostic events from disk" "$(day_log)" || fail "events not read back"
grep -q "Config file $config_dir/config.json is invalid" "$(day_log)" || fail "no invalid line"
aside=$(ls "$config_dir"/config.corrupt-*.json 2>/dev/null | head -1)
[ -n "$aside" ] || fail "broken file was not set aside"
[ "$(cat "$aside")" = '{"configVersion": 2,,}' ] || fail "set-aside file changed"
grep -q '"toggleDrawing": "Ctrl+Alt+Q"' "$config_dir/config.json" || fail "backup not restored"
grep -q '"theme": "light"' "$config_dir/config.json" || fail "backup settings lost"
! grep -q ' ERROR ' "$(day_log)" || fail "an ERROR line was logged"
stop_quillora

# 3. The restored file loads on the next start.
start_quillora
wait_for 'grep -q "Loaded config from $config_dir/config.json" "$(day_log)"' 15 ||
  fail "restored configuration did not load"
stop_quillora
echo "config_recovery: ok"
