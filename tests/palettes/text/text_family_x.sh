#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing of two texts
# in DejaVu Sans opened, everything selected with Ctrl+A, the Text palette
# shown with Ctrl+T, its family picker clicked with the mouse, "DejaVu Serif"
# typed into the family list, Down and Return, Ctrl+S; xmllint then reads
# DejaVu Serif as both texts' font-family in the saved file. Usage:
# text_family_x.sh VXM OUTDIR (OUTDIR keeps the screenshots). Skips (77)
# without xdotool, xmllint, import or the DejaVu fonts.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool xmllint import fc-list; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
fc-list : family | grep -qx "DejaVu Serif" || { echo "DejaVu Serif missing"; exit 77; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
drawing="$work/two.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <text id="t1" x="40" y="80" font-family="DejaVu Sans" font-size="32">Hello</text>
  <text id="t2" x="40" y="180" font-family="DejaVu Sans" font-size="32">World</text>
</svg>
SVG
# Only the drawing's window comes up: with the first-launch sample's window
# over it, the three clicks on the family picker once all missed it.
mkdir -p "$XDG_CONFIG_HOME/vxm"
printf '[General]\n%s\n' "$x_sample_opened" > "$XDG_CONFIG_HOME/vxm/defaults.ini"
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!

# The document's window, its title beginning with the file's name, drawn.
win=$(wait_window "^two.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
! x_sample_shown "$out/vxm.out" || { echo "the first-launch sample opened"; exit 1; }
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+t
palette=$(wait_window "^Text$") || { echo "Ctrl+T showed no Text palette"; exit 1; }
wait_drawn "$palette" || { echo "the Text palette was never drawn"; exit 1; }
import -window root "$out/text_palette.png"

# The family picker: the body's first row, below the palette's strip and
# title band (50, 58 from the panel's corner). The list's search field holds
# the keyboard from the moment the list is up, so the typing waits for the
# list to show and the saved file is waited for, not a fixed time.
eval "$(xdotool getwindowgeometry --shell "$palette")"
families=
want='font-family="DejaVuSerif" font-family="DejaVuSerif" '
chosen() {
  families=$(xmllint --xpath "//*[local-name()='text']/@font-family" "$drawing" 2>/dev/null | tr -d ' ' | tr '\n' ' ' || true)
  [ "$families" = "$want" ]
}
before=$(app_windows "$pid")
xdotool mousemove $((X + 50)) $((Y + 58)) click 1
# The list comes up as a window of its own (with no name).
list=$(wait_new_app_window "$pid" "$before" 30) || { echo "the click showed no family list"; exit 1; }
wait_drawn "$list" 30 || true
import -window root "$out/family_list.png"
# The list filters as it is typed.
xdotool type --delay 60 "DejaVu Serif"
sleep 1.5
xdotool key Down
sleep 0.6
xdotool key Return
X_SAVE_LIMIT=30 save_until "$win" "$drawing" chosen || true
import -window root "$out/after_choice.png"
echo "font-family values: $families"
[ "$families" = "$want" ] ||
  { echo "the chosen family did not reach the saved file"; exit 1; }
