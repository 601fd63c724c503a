#!/bin/sh
# Installs the built application into a temporary prefix and checks what a
# desktop gets: bin/vxm, the launcher (accepted by desktop-file-validate), its
# icon in the icon theme's layout (scalable and the fixed sizes) and the
# resources the installed program finds beside it, its pictures among them.
set -eu
build=$1
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing"; exit 77; }
prefix=$(mktemp -d)
home=
trap 'rm -rf "$prefix" ${home:+"$home"}' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vxm"
desktop-file-validate "$prefix/share/applications/vxm.desktop"
grep -qx 'Exec=vxm %U' "$prefix/share/applications/vxm.desktop"
test -f "$prefix/share/icons/hicolor/scalable/apps/vxm.svg"
# The icon theme's fixed sizes: a PNG of exactly that size in each folder.
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/vxm.png"
  test -f "$png"
  [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')" = "0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] ||
    { echo "$png is not ${size}x${size}"; exit 1; }
done
# The application's own pictures, beside the other resources.
test -f "$prefix/share/vxm/icons/ai_tool_selection.svg"
test -f "$prefix/share/vxm/icons/arrow.uturn.backward.svg"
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
