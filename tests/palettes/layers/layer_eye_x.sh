#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of two
# layers opened, Window > Layers opened from the keyboard, the eye of the
# "Back" layer clicked with the mouse, Ctrl+S; xmllint then reads the layer
# hidden in a well-formed saved file; Ctrl+Z and Ctrl+S give back the
# original bytes.
# Usage: layer_eye_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips (77)
# without xdotool, xmllint or import.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/layers.svg"
cat > "$drawing" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Back</title><rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/></g>
  <g id="l2"><title>Front</title><rect id="r2" x="150" y="120" width="80" height="50" fill="#2040c0"/></g>
</svg>
EOF
cp "$drawing" "$work/original.svg"
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^layers.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true

# Window > Layers from the keyboard: the menu by its mnemonic, then k steps
# down and Return, for k = 1, 2, ... until the Layers palette shows (a palette
# toggled on the way is toggled off again by the same steps; the items before
# the palettes only zoom the window or bring it to the front).
palette=$(window_menu_palette "$win" "^Layers$" 25 3) || palette=
[ -n "$palette" ] || { echo "Window > Layers showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Layers palette was never drawn"; exit 1; }
import -window root "$out/layers_palette.png"

# The eye of the lower row ("Back", the bottom layer is listed last): the
# first cell of the second row, below the palette's strip and title band.
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + 14)) $((Y + 78)) click 1
hidden() { xmllint --xpath "string(//*[@id='$1']/@display)" "$drawing"; }
back_hidden() { [ "$(hidden l1 2>/dev/null)" = none ]; }
save_until "$win" "$drawing" back_hidden || true
import -window root "$out/after_eye.png"
echo "Back: display=$(hidden l1) Front: display=$(hidden l2)"
[ "$(hidden l1)" = none ] || { echo "the eye click did not hide the layer in the saved file"; exit 1; }
[ -z "$(hidden l2)" ] || { echo "the other layer was hidden too"; exit 1; }
xmllint --noout "$drawing" || { echo "the saved file is not well formed"; exit 1; }
focus_keys "$win" ctrl+z
original() { cmp -s "$work/original.svg" "$drawing"; }
save_until "$win" "$drawing" original || true
echo "after undo: Back display=$(hidden l1)"
cmp "$work/original.svg" "$drawing" || { echo "Undo and Save did not give the original bytes back"; exit 1; }
