#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing with one
# linked PNG opened, Window > Links opened from the keyboard; the PNG is
# rewritten, the focus moved to another application and back, Ctrl+S; the
# saved xlink:href decodes to the new file's bytes and xmllint and
# rsvg-convert read the file; Ctrl+Z and Ctrl+S give back the original bytes.
# Usage: links_update_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips
# (77) without xdotool, xmllint, rsvg-convert, xmessage or import.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint rsvg-convert xmessage import base64; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
pid=
other=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; [ -n "$other" ] && { kill $other && wait $other; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
square() { # colour size file
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s"><rect width="%s" height="%s" fill="%s"/></svg>' \
    "$2" "$2" "$2" "$2" "$1" > "$work/sq.svg"
  rsvg-convert -o "$3" "$work/sq.svg"
}
square "#d02020" 8 "$work/pic.png"
linked_at=$(stat -c %Y "$work/pic.png")
href="data:image/png;base64,$(base64 -w0 "$work/pic.png")"
drawing="$work/links.svg"
{
  echo '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:se="http://svg-edit.googlecode.com" width="400" height="300" viewBox="0 0 400 300">'
  echo '  <g id="l1"><title>Layer 1</title>'
  echo "    <image id=\"im\" x=\"40\" y=\"40\" width=\"80\" height=\"80\" xlink:href=\"$href\" se:link-href=\"$work/pic.png\" se:link-name=\"pic.png\"/>"
  echo '  </g>'
  echo '</svg>'
} > "$drawing"
cp "$drawing" "$work/original.svg"
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^links.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true

# Window > Links from the keyboard, k steps down for k = 1, 2, ... until the
# palette shows (a palette toggled on the way is toggled off again).
palette=$(window_menu_palette "$win" "^Links$" 30 17) || palette=
[ -n "$palette" ] || { echo "Window > Links showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Links palette was never drawn"; exit 1; }
import -window root "$out/links_palette.png"

# The file rewritten with other pixels, dated two seconds after the first
# (a time in whole seconds differs, however soon this runs); another
# application takes the focus, then vxm again.
square "#2040c0" 12 "$work/pic.png"
touch -d "@$((linked_at + 2))" "$work/pic.png"
xmessage -name vxm-links-other "elsewhere" &
other=$!
o=$(wait_window "vxm-links-other|xmessage|elsewhere") || { echo "no other window to focus"; exit 1; }
saved_image() {
  saved_href=$(xmllint --xpath "string(//*[@id='im']/@*[local-name()='href' and namespace-uri()='http://www.w3.org/1999/xlink'])" "$drawing" 2>/dev/null) || return 1
  printf '%s' "${saved_href#data:image/png;base64,}" | base64 -d > "$work/got.png" 2>/dev/null || true
  cmp -s "$work/pic.png" "$work/got.png"
}
# A loaded machine can take the focus away and back before vxm saw it go
# (the two then cancel out), so the round is made again, up to three times.
X_SAVE_LIMIT=30
for attempt in 1 2 3; do
  timeout 10 xdotool windowfocus --sync "$o" 2>/dev/null || true
  sleep 1
  timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  save_until "$win" "$drawing" saved_image && break
done
unset X_SAVE_LIMIT
import -window root "$out/after_update.png"
saved_image || true
cmp "$work/pic.png" "$work/got.png" || { echo "the saved image is not the rewritten file"; exit 1; }
xmllint --noout "$drawing" || { echo "the saved file is not well formed"; exit 1; }
rsvg-convert -o "$work/drawn.png" "$drawing" || { echo "rsvg-convert cannot draw the saved file"; exit 1; }
focus_keys "$win" ctrl+z
original() { cmp -s "$work/original.svg" "$drawing"; }
save_until "$win" "$drawing" original || true
cmp "$work/original.svg" "$drawing" || { echo "Undo and Save did not give the original bytes back"; exit 1; }
echo "ok"
