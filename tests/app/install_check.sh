#!/bin/sh
# Installs the built application into a temporary prefix as ./dev install
# does (stripped) and checks what a desktop gets: bin/vxm without debug
# information or symbol table, finding no library in the build folder, the
# launcher (accepted by desktop-file-validate), its icon in the icon theme's
# layout (scalable and the fixed sizes) and the resources the installed
# program finds beside it, its pictures among them.
set -eu
build=$1
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing"; exit 77; }
prefix=$(mktemp -d)
home=
trap 'rm -rf "$prefix" ${home:+"$home"}' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
test -x "$prefix/bin/vxm"
# Stripped, as every library installed with it.
for f in "$prefix/bin/vxm" $(find "$prefix/lib" -name '*.so*' -type f 2>/dev/null); do
  if readelf -S -W "$f" | grep -qE ' \.(symtab|debug_[a-z]+) '; then echo "$f is not stripped"; exit 1; fi
done
# Nothing it loads comes from the build folder.
build_real=$(cd "$build" && pwd -P)
if readelf -d -W "$prefix/bin/vxm" | grep -E 'R(UN)?PATH' | grep -qF "$build_real"; then
  echo "bin/vxm's run path names the build folder"; exit 1
fi
# (The prefix itself may lie inside the build folder, as when the tests'
# temporary folder does: what resolves into the prefix is the install's own.)
prefix_real=$(cd "$prefix" && pwd -P)
if ldd "$prefix/bin/vxm" | grep -F "$build_real/" | grep -vF "$prefix_real/"; then
  echo "bin/vxm loads libraries of the build folder"; exit 1
fi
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
HOME=$home "$prefix/bin/vxm" --version | grep -q '^vxm '
test -z "$(ls -A "$home")"
rm -rf "$home"
echo "installed launcher ok"
