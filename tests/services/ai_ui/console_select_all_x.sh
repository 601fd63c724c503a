#!/bin/sh
# The real vxm in an X server (run under x_harness.sh with a window manager):
# a drawing opened, the AI Console shown with F7, Ctrl+A pressed in its empty
# field (once with the keyboard handed over by F7, once after a click in
# the field), then a letter typed. The field takes the letter, and the document
# window is drawn as before: Ctrl+A selected the field's text, not the drawing.
# Usage: console_select_all_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, import or compare.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool import compare; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
pid=
drawing="$work/boxes.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Layer 1</title>
    <rect id="r1" x="40" y="40" width="60" height="40" fill="#d02020"/>
    <rect id="r2" x="200" y="120" width="80" height="60" fill="#2050d0"/>
  </g>
</svg>
SVG
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^boxes.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
wait_past_boot "$out/vxm.out" boxes.svg || true
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
palette=$(wait_window "^AI Console$" 5) || { xdotool key F7; palette=$(wait_window "^AI Console$") || palette=; }
[ -n "$palette" ] || { echo "F7 showed no AI Console"; exit 1; }
wait_drawn "$palette" || { echo "the AI Console was never drawn"; exit 1; }
wait_drawn "$win" 60 "$out/before.ppm" || { echo "the document window is not still"; exit 1; }

# One round: Ctrl+A, then a letter the field shows (the palette changes),
# then the document window must be unchanged.
round() {
  import -window "$palette" "$out/palette-$1.ppm"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$2"
  wait_changed "$palette" "$out/palette-$1.ppm" || { echo "$1: the field did not take the letter"; exit 1; }
  wait_drawn "$win" 60 "$out/after-$1.ppm" || true
  diff=$(compare -metric AE "$out/before.ppm" "$out/after-$1.ppm" null: 2>&1 || true)
  [ "${diff%% *}" = "0" ] || { echo "$1: Ctrl+A in the field changed the document window ($diff pixels)"; exit 1; }
}
round handed x
eval "$(xdotool getwindowgeometry --shell "$palette")"
click_to_type "$palette" $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) || { echo "the click left the keyboard elsewhere"; exit 1; }
round clicked y
echo "Ctrl+A stayed in the field twice"
