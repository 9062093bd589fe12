# The desktop around the program, recorded (sourced after lib.sh): a browser that
# writes each https address (and each folder) it is handed to $OPENED, and a file
# manager on the session bus that writes each item it is asked to show to $SHOWN.

OPENED=$E2E_TMP/opened.txt
SHOWN=$E2E_TMP/shown.txt
mkdir -p "$E2E_TMP/bin" "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$OPENED" >"$E2E_TMP/bin/record-url"
chmod +x "$E2E_TMP/bin/record-url"
cat >"$XDG_DATA_HOME/applications/e2e-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=E2E browser
Exec=$E2E_TMP/bin/record-url %u
MimeType=x-scheme-handler/https;inode/directory;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n%s\n' \
  'inode/directory=e2e-browser.desktop' >"$XDG_CONFIG_HOME/mimeapps.list"
start_extra /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/file_manager.py" "$SHOWN"
FILE_MANAGER_PID=${EXTRA_PIDS[-1]}

file_manager_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.FileManager1 | grep -q true
}

# Answers the GTK save dialog titled $1 with the path $2, typed as a user would.
answer_save_dialog() {
  wait_for "[ -n \"\$(xdotool search --name '^$1\$' 2>/dev/null)\" ]" 15 || fail "no save dialog appeared"
  local dialog
  dialog=$(xdotool search --name "^$1\$" | head -1)
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  sleep 0.5
  xdotool key End shift+Home Delete
  xdotool type --delay 5 "$2"
  xdotool key Return
}
