#!/usr/bin/env bash
# The private image folder at start-up: made 0700 when missing, pin images of an earlier
# run swept from it, and a folder open to other users refused with a warning and left
# untouched.
source "$(dirname "$0")/lib.sh"

folder=$XDG_RUNTIME_DIR/Quillora
logs=$XDG_STATE_HOME/com.quillora.app/logs/logs
day_log() { echo "$logs/quillora.log.$(date -u +%F)"; }

# 1. Missing: made for our user only.
start_quillora
wait_for '[ -d "$folder" ]' 15 || fail "no private folder made"
[ "$(stat -c %a "$folder")" = 700 ] || fail "folder mode is $(stat -c %a "$folder")"
stop_quillora

# 2. Pin images of the last run go; everything else stays.
touch "$folder/pin-1.png" "$folder/pin-22.bmp" "$folder/capture-preview-1.png" "$folder/pin-1.PNG"
start_quillora
wait_for '[ ! -e "$folder/pin-1.png" ] && [ ! -e "$folder/pin-22.bmp" ]' 15 ||
  fail "stale pin images were not swept"
[ -e "$folder/capture-preview-1.png" ] && [ -e "$folder/pin-1.PNG" ] || fail "other files swept"
stop_quillora

# 3. Opened to everyone: refused, warned about, nothing deleted or repaired.
chmod 777 "$folder"
touch "$folder/pin-5.png"
start_quillora
wait_for 'grep -q "WARN quillora_lib: Private image folder refused" "$(day_log)"' 15 ||
  fail "no warning for a folder open to others"
grep "Private image folder refused" "$(day_log)" | grep -q "is open to other users (mode 777)" ||
  fail "the warning does not say why"
[ -e "$folder/pin-5.png" ] || fail "a file was deleted from a refused folder"
[ "$(stat -c %a "$folder")" = 777 ] || fail "a refused folder was changed"
stop_quillora
echo "private_folder: ok"
