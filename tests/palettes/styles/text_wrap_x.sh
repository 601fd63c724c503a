#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing with point
# and area text opened, Window > Text Wrap chosen from the keyboard, a click
# on the canvas over the point text; xdotool finds the palette's window, and
# Ctrl+S leaves the file's bytes as they were (the palette writes nothing).
# Usage: text_wrap_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips (77)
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
drawing="$work/styles.svg"
cat > "$drawing" <<'EOF_SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Text</title>
    <text id="point" x="20" y="60" font-family="DejaVu Sans" font-size="28">Hello styles</text>
    <text id="area" x="20" y="120" font-family="DejaVu Sans" font-size="14" data-vxm-area="300,150" data-vxm-text="one two&#10;three four"/>
  </g>
</svg>
EOF_SVG
cp "$drawing" "$work/original.svg"
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^styles.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true

# Window > Text Wrap from the keyboard: the menu by its mnemonic, then
# k steps down and Return, for k = 1, 2, ... until the palette shows (a
# palette toggled on the way is toggled off again by the same steps).
palette=$(window_menu_palette "$win" "^Text Wrap$" 30 23) || palette=
[ -n "$palette" ] || { echo "Window > Text Wrap showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Text Wrap palette was never drawn"; exit 1; }
# A click on the canvas where the fitted drawing shows its point text.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 3)) click 1
wait_drawn "$palette" 60 "$out/text_wrap.png" || true

save_and_wait "$win" "$drawing" || { echo "Ctrl+S wrote no file"; exit 1; }
xmllint --noout "$drawing" || { echo "the saved file is not well formed"; exit 1; }
cmp "$work/original.svg" "$drawing" || { echo "saving changed the file's bytes"; exit 1; }
echo "Text Wrap palette window $palette; the file is unchanged"
