#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing opened,
# Select All, F5 for Window > Swatches, a swatch row of the palette's list
# clicked with the mouse at its place, Ctrl+S; xmllint then reads the new
# fill of the rectangle in a well-formed saved file.
# Usage: swatch_click_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips
# (77) without xdotool, xmllint or import.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/swatches.svg"
cat > "$drawing" <<'EOF2'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="120" height="80" fill="#d02020"/>
</svg>
EOF2
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^swatches.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
focus_keys "$win" ctrl+a
# F5 toggles Window > Swatches: a first launch's workspace may show it
# already, and then the first F5 hides it and the second shows it again.
if x_wait_visible "^Swatches$"; then
  focus_keys "$win" F5
  wait_gone "^Swatches$" || { echo "F5 did not hide the Swatches palette"; exit 1; }
fi
focus_keys "$win" F5
palette=$(wait_window "^Swatches$") || { echo "F5 showed no Swatches palette"; exit 1; }
wait_drawn "$palette" 60 "$out/swatches_palette.png" || { echo "the Swatches palette was never drawn"; exit 1; }
# The list's rows are 24 points high below the paint-target row: a point
# 200 points down the palette lies on a row of the default swatches.
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + 60)) $((Y + 200)) click 1
fill() { xmllint --xpath "string(//*[local-name()='rect'][@id='r1']/@fill)" "$drawing" 2>/dev/null; }
painted() { f=$(fill) && [ -n "$f" ] && [ "$f" != "#d02020" ]; }
save_until "$win" "$drawing" painted || true
import -window root "$out/after_click.png"
xmllint --noout "$drawing" || { echo "the saved file is not well-formed"; head -c 600 "$drawing"; exit 1; }
fill=$(fill)
echo "fill after the click: $fill"
[ -n "$fill" ] && [ "$fill" != "#d02020" ] || { echo "the click did not paint the fill"; exit 1; }
grep -q 'se:swatches=' "$drawing" || { echo "the library was not stored with the applied default"; exit 1; }
