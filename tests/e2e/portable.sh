#!/usr/bin/env bash
# A copy with "quillora.portable" beside it keeps its web-view data in data/webview
# there; a folder of that name does not switch portable mode on.
source "$(dirname "$0")/lib.sh"

copy=$E2E_TMP/copy
mkdir -p "$copy"
cp "$QUILLORA" "$copy/quillora"

mkdir "$copy/quillora.portable"
QUILLORA=$copy/quillora start_quillora
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window (folder marker)"
[ ! -e "$copy/data" ] || fail "a folder named quillora.portable switched portable mode on"
stop_quillora

rmdir "$copy/quillora.portable"
: >"$copy/quillora.portable"
QUILLORA=$copy/quillora start_quillora
wait_for '[ -n "$(window_by_title Quillora)" ]' 15 || fail "no overlay window (portable)"
wait_for '[ -d "$copy/data/webview" ]' 10 || fail "data/webview was not created"
stop_quillora
echo "portable: ok"
