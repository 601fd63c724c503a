#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing opened,
# Select All, F5 for Window > Swatches, a swatch row of the palette's list
# clicked with the mouse at its place, Ctrl+S; xmllint then reads the new
# fill of the rectangle in a well-formed saved file.
# Usage: swatch_click_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips
# (77) without xdotool, xmllint or import.
set -eu
vxm=$1
out=${2:-$(mktemp -d)}
for tool in xdotool xmllint import; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
drawing="$work/swatches.svg"
cat > "$drawing" <<'EOF2'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect id="r1" x="40" y="40" width="120" height="80" fill="#d02020"/>
</svg>
EOF2
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!
win=
for i in $(seq 1 100); do
  win=$(xdotool search --name "^swatches.svg" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
xdotool key --clearmodifiers ctrl+a
sleep 0.5
# F5 toggles Window > Swatches: a first launch's workspace may show it
# already, and then the first F5 hides it and the second shows it again.
find_palette() {
  palette=
  for i in $(seq 1 25); do
    palette=$(xdotool search --onlyvisible --name "^Swatches$" 2>/dev/null | head -n 1 || true)
    [ -n "$palette" ] && return 0
    sleep 0.2
  done
  return 1
}
xdotool key --clearmodifiers F5
if ! find_palette; then
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers F5
  find_palette || { echo "F5 showed no Swatches palette"; exit 1; }
fi
sleep 0.8
import -window root "$out/swatches_palette.png"
# The list's rows are 24 points high below the paint-target row: a point
# 200 points down the palette lies on a row of the default swatches.
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + 60)) $((Y + 200)) click 1
sleep 1.2
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+s
sleep 2
import -window root "$out/after_click.png"
xmllint --noout "$drawing" || { echo "the saved file is not well-formed"; head -c 600 "$drawing"; exit 1; }
fill=$(xmllint --xpath "string(//*[local-name()='rect'][@id='r1']/@fill)" "$drawing")
echo "fill after the click: $fill"
[ -n "$fill" ] && [ "$fill" != "#d02020" ] || { echo "the click did not paint the fill"; exit 1; }
grep -q 'se:swatches=' "$drawing" || { echo "the library was not stored with the applied default"; exit 1; }
