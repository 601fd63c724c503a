#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of three
# rectangles opened, everything selected with Ctrl+A, Window > Align opened
# from the keyboard, Align Left clicked with the mouse, Ctrl+S; xmllint then
# reads equal x values from the saved file. Usage: align_left_x.sh VXM OUTDIR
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
drawing="$work/three.svg"
cat > "$drawing" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
  <rect id="r2" x="150" y="120" width="80" height="50" fill="#2040c0"/>
  <rect id="r3" x="260" y="200" width="40" height="60" fill="#20a040"/>
</svg>
EOF
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^three.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a

# Window > Align from the keyboard: the menu by its mnemonic, then k steps
# down and Return, for k = 1, 2, ... until the Align palette shows (a palette
# toggled on the way is toggled off again by the same steps; the items before
# the palettes only zoom the window or bring it to the front).
palette=$(window_menu_palette "$win" "^Align$" 25 4) || palette=
[ -n "$palette" ] || { echo "Window > Align showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Align palette was never drawn"; exit 1; }
import -window root "$out/align_palette.png"

# Align Left: the first cell of the grid, below the palette's strip, title
# band and header row (23, 86 from the panel's corner).
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + 23)) $((Y + 86)) click 1
xs() { xmllint --xpath "//*[local-name()='rect']/@x" "$drawing" 2>/dev/null | tr -d ' ' | tr '\n' ' '; }
aligned() { [ "$(xs)" = 'x="40" x="40" x="40" ' ]; }
save_until "$win" "$drawing" aligned || true
import -window root "$out/after_align.png"
xs=$(xs)
echo "x values: $xs"
[ "$xs" = 'x="40" x="40" x="40" ' ] || { echo "Align Left did not reach the saved file"; exit 1; }
