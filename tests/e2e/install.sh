#!/usr/bin/env bash
# Installing puts the program, a valid desktop entry and the brand glyph in the icon
# theme under the name the entry gives.
source "$(dirname "$0")/lib.sh"

prefix=$E2E_TMP/prefix
cmake --install "$(dirname "$QUILLORA")" --prefix "$prefix" >"$E2E_TMP/install.out" 2>&1 ||
  { cat "$E2E_TMP/install.out" >&2; fail "the install failed"; }
[ -x "$prefix/bin/quillora" ] || fail "no program installed"
entry=$prefix/share/applications/com.quillora.app.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = com.quillora.app ] || fail "the entry names the icon $icon"
themes=$prefix/share/icons/hicolor
grep -q '<svg' "$themes/scalable/apps/$icon.svg" || fail "no scalable icon"
for size in 32 128 256; do
  file "$themes/${size}x${size}/apps/$icon.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "no $size px icon"
done
echo "install: ok"
