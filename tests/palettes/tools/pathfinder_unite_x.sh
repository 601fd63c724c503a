#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of two
# overlapping rectangles opened, everything selected with Ctrl+A, Window >
# Pathfinder opened from the keyboard, Unite clicked with the mouse, Ctrl+S;
# xmllint then reads one path and no rectangle in the saved file.
# Usage: pathfinder_unite_x.sh VXM OUTDIR
# (OUTDIR keeps the screenshots). Skips (77) without xdotool, xmllint or import.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/pair.svg"
cat > "$drawing" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="120" height="100" fill="#d02020"/>
  <rect id="r2" x="100" y="90" width="120" height="100" fill="#d02020"/>
</svg>
EOF
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^pair.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a

# Window > Pathfinder from the keyboard: the menu by its mnemonic, then k steps
# down and Return, for k = 1, 2, ... until the Pathfinder palette shows (a palette
# toggled on the way is toggled off again by the same steps; the items before
# the palettes only zoom the window or bring it to the front).
palette=$(window_menu_palette "$win" "^Pathfinder$" 40 14) || palette=
[ -n "$palette" ] || { echo "Window > Pathfinder showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Pathfinder palette was never drawn"; exit 1; }
import -window root "$out/pathfinder_palette.png"

# Unite: the first cell of the first row, below the palette's strip, title
# band and the "Shape Modes" heading (about 23, 82 from the panel's corner).
# A few heights down the cell: the first that lands unites the two, and the
# cell is disabled for the one path that is left.
eval "$(xdotool getwindowgeometry --shell "$palette")"
for dy in 74 80 86 92; do
  xdotool mousemove $((X + 23)) $((Y + dy)) click 1
  sleep 0.6
done
counts() {
  paths=$(xmllint --xpath "count(//*[local-name()='path'])" "$drawing" 2>/dev/null || echo 0)
  rects=$(xmllint --xpath "count(//*[local-name()='rect'])" "$drawing" 2>/dev/null || echo 0)
}
united() { counts; [ "$paths" = 1 ] && [ "$rects" = 0 ]; }
save_until "$win" "$drawing" united || true
import -window root "$out/after_unite.png"
counts
echo "paths: $paths rects: $rects"
[ "$paths" = 1 ] && [ "$rects" = 0 ] || { echo "Unite did not reach the saved file"; exit 1; }
