#!/bin/sh
# Installs the built application into a temporary prefix and checks what a
# desktop gets: bin/vxm, the launcher (accepted by desktop-file-validate), the
# icon and the resources the installed program finds beside it.
set -eu
build=$1
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vxm"
desktop-file-validate "$prefix/share/applications/vxm.desktop"
grep -qx 'Exec=vxm %U' "$prefix/share/applications/vxm.desktop"
test -f "$prefix/share/icons/hicolor/scalable/apps/vxm.svg"
test -f "$prefix/share/vxm/resourcex/sample/sample.svg"
test -f "$prefix/share/vxm/resourcex/sample/sample.pdf"
for sample in SampleDocument.pdf TrailSignage.pdf VisitorGuide.pdf SampleDocument.svg; do test -f "$prefix/share/vxm/$sample"; done
test ! -e "$prefix/share/vxm/make_sample.py"
test ! -e "$prefix/share/vxm/launcher"
# The installed program runs (a headless mode: no window, nothing written).
home=$(mktemp -d)
HOME=$home "$prefix/bin/vxm" --mcp-stdio </dev/null
test -z "$(ls -A "$home")"
rm -rf "$home"
echo "installed launcher ok"
