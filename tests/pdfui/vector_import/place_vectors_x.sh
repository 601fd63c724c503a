#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): File > Place… of a
# one-page PDF into a drawing converts the page to vectors through the web
# module, which launching did not load; the saved drawing (xmllint) holds the
# page's blue disc as a shape.
# Usage: place_vectors_x.sh VXM [OUTDIR] (OUTDIR keeps the log).
# Skips (77) without xdotool, rsvg-convert or xmllint.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool rsvg-convert xmllint; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
cat > "$work/dots.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
</svg>
SVG
cat > "$work/page.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><circle cx="100" cy="100" r="60" fill="#2050e0"/></svg>
SVG
rsvg-convert -f pdf -o "$work/page.pdf" "$work/page.svg"
"$vxm" "$work/dots.svg" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^dots.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
if grep -qE 'libvxm_web\.so|libQt6WebEngineCore' /proc/$pid/maps; then echo "the web engine was loaded at launch"; exit 1; fi
# File > Place…: the file typed once its panel is drawn.
before=$(visible_windows)
focus_keys "$win" ctrl+shift+i
panel=$(wait_new_window "$before") || { echo "Ctrl+Shift+I opened no panel"; exit 1; }
wait_drawn "$panel" || true
timeout 10 xdotool windowfocus --sync "$panel" 2>/dev/null || true
xdotool type --delay 10 "$work/page.pdf"
xdotool key Return
arrived() { grep -q "PDF import: page 1 arrives as" "$out/vxm.out"; }
wait_for 90 arrived || true
grep -q "PDF import: page 1 arrives as vectors" "$out/vxm.out" || { echo "the page did not arrive as vectors"; cat "$out/vxm.out"; exit 1; }
grep -q 'libvxm_web\.so' /proc/$pid/maps || { echo "the web module was not opened"; exit 1; }
placed() { grep -qi '2050e0' "$work/dots.svg"; }
save_until "$win" "$work/dots.svg" placed || true
xmllint --noout "$work/dots.svg"
grep -qi '2050e0' "$work/dots.svg" || { echo "the saved drawing lacks the placed page"; cat "$work/dots.svg"; exit 1; }
grep -q 'd02020' "$work/dots.svg" || { echo "the saved drawing lost its own shape"; exit 1; }
echo "the PDF page was placed as vectors through the web module"
