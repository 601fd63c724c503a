#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing whose one
# rectangle is filled with a red-to-blue linear gradient opened, the shape
# double-clicked (which shows the Gradient palette with its stops), the red
# stop dragged along the palette's bar to about its middle, Ctrl+S; xmllint
# then reads the moved offset from the saved file. The bar is found on a
# picture of the palette (the red stop's marker at the red end of the ramp).
# Usage: gradient_stop_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, xmllint, import or convert.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import convert; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/ramp.svg"
cat > "$drawing" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs>
  <rect id="r" x="0" y="0" width="400" height="300" fill="url(#g)"/>
</svg>
EOF
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

win=$(wait_window "^ramp.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true

# A double click in the middle of the window lands on the shape, which fills the page.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
palette=$(wait_window "^Gradient$") ||
  { echo "the double click showed no Gradient palette"; import -window root "$out/no_palette.png"; exit 1; }

# The red stop's marker: the topmost red pixels of the picture are the ramp's
# red end and the marker's disc below it (the stop's colour swatch lies
# further down); the disc's centre lies 6.5 points in from their left and up
# from their bottom. The blue end gives the bar's width.
# The picture is taken again until the palette, painted and still, shows its ramp.
ramp() {
  wait_drawn "$palette" 10 "$out/gradient_palette.png" || return 1
  convert "$out/gradient_palette.png" txt:- | awk -F'[,:() ]+' '
    /^[0-9]/ { x = $1; y = $2; r = $3; g = $4; b = $5;
      if (r > 200 && g < 60 && b < 60) { n++; X[n] = x; Y[n] = y; if (top == "" || y < top) top = y; }
      if (b > 200 && r < 60 && g < 60) { if (x > bx) bx = x; } }
    END { # the ramp and its marker: the red pixels within 40 points of the topmost ones
      for (i = 1; i <= n; i++) if (Y[i] < top + 40) { if (rx == "" || X[i] < rx) rx = X[i]; if (Y[i] > ry) ry = Y[i]; }
      print rx, ry, bx }'
}
ramp_found() { set -- $(ramp); [ $# -eq 3 ]; }
wait_for 60 ramp_found || true
set -- $(ramp || true)
[ $# -eq 3 ] || { echo "no ramp found on the palette's picture"; exit 1; }
cx=$(($1 + 6)); cy=$(($2 - 6)); right=$3
target=$(( cx + (right - 6 - cx) / 2 ))
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + cx)) $((Y + cy))
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((X + cx + (target - cx) * step / 8)) $((Y + cy + 2))
  sleep 0.05
done
xdotool mouseup 1

# The apply comes 180 ms after the drag; then Ctrl+S in the document, again
# until the saved gradient holds the moved stop.
first_offset() {
  fill=$(xmllint --xpath "string(//*[local-name()='rect']/@fill)" "$drawing" 2>/dev/null) || return 1
  id=$(echo "$fill" | sed -n 's/^url(#\(.*\))$/\1/p')
  offsets=$(xmllint --xpath "//*[@id='$id']/*[local-name()='stop']/@offset" "$drawing" 2>/dev/null | tr -d ' ' | tr '\n' ' ')
  first=$(echo "$offsets" | sed -n 's/^offset="\([0-9.]*\)".*/\1/p')
}
moved() { first_offset && awk -v o="$first" 'BEGIN { exit !(o > 0.35 && o < 0.65) }'; }
save_until "$win" "$drawing" moved || true
import -window root "$out/after_drag.png"
first_offset || true
echo "the rectangle's gradient $id, stop offsets: $offsets"
awk -v o="$first" 'BEGIN { exit !(o > 0.35 && o < 0.65) }' ||
  { echo "the dragged stop's offset did not reach the saved file"; cat "$drawing"; exit 1; }
