#!/bin/sh
# The real vxm in an X server (run under x_harness.sh, private XDG folders):
# a drawing opened, Window > Scripts from the keyboard, "Grid of Squares"
# selected and Run through its parameters dialog (Return): the canvas
# changes and the saved drawing holds the squares. Then a double-click opens
# the script's console, a number in its text is changed, Ctrl+S saves a copy
# into the user Scripts folder (listed under Imported), and the console's Run
# draws the edited grid: the copy on disk holds the edit and the drawing
# shows it. Edited again, quitting asks about the script: Cancel keeps the
# program, Save writes the copy and quits.
# Usage: scripts_palette_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, import or compare.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool import compare; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT

drawing="$work/boxes.svg"
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <g id="l1"><title>Layer 1</title><rect id="r1" x="300" y="200" width="60" height="40" fill="#d02020"/></g>
</svg>
SVG
"$vxm" "$drawing" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(wait_window "^boxes.svg") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
rects() { grep -o "<rect" "$drawing" | wc -l; }
canvas() { timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true; wait_drawn "$win" 60 "$1"; }
# The canvas once it shows other pixels than those of BEFORE and is still: AFTER.
canvas_changed() {  # BEFORE AFTER
  timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
  wait_changed "$win" "$1" && wait_drawn "$win" 60 "$2"
}
changed() { ! compare -metric AE "$1" "$2" null: 2>/dev/null; }
# Return in the parameters dialog until it goes: on a loaded machine a key
# sent before the dialog had the keyboard went nowhere. The server has no
# window manager to activate a window, so the dialog is given the keyboard
# itself (a console that took it back got the Return as a new line).
# Return is sent again only while the dialog still shows.
return_in_dialog() {
  for _ in 1 2 3 4 5 6; do
    x_wait_visible "^Script Parameters" || return 0
    params=$x_wait_window
    timeout 10 xdotool windowfocus --sync "$params" 2>/dev/null || true
    wait_drawn "$params" 10 || true
    xdotool key Return
    wait_gone "^Script Parameters" 20 && return 0
  done
  return 1
}
has_rects() { [ "$(rects)" -eq "$1" ]; }

# Window > Scripts: the menu by its mnemonic, then k steps down and Return,
# until the palette shows (a palette toggled on the way is toggled off again).
palette=$(window_menu_palette "$win" "^Scripts" 45 19) || palette=
[ -n "$palette" ] || { echo "Window > Scripts showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Scripts palette was never drawn"; exit 1; }
canvas "$out/before.png"
import -window root "$out/palette.png"

# The list: the Demo heading, then Badge, Duplicate Selection, Grid of Squares (rows of 18 pixels).
eval "$(xdotool getwindowgeometry --shell "$palette")"
PX=$X PY=$Y PH=$HEIGHT
grid_row() { xdotool mousemove $((PX + 100)) $((PY + 137)); }
grid_row; xdotool click 1
wait_drawn "$palette" || true
# Run, pressed again while no dialog shows: a press that came before the
# selection had reached the button found it still disabled.
dialog=
for attempt in 1 2 3 4 5 6; do
  xdotool mousemove $((PX + 47)) $((PY + PH - 22)) click 1
  dialog=$(wait_window "^Script Parameters" 10) && break
done
[ -n "$dialog" ] || { echo "no parameters dialog"; import -window root "$out/noparams.png"; exit 1; }
import -window root "$out/params.png"
return_in_dialog || { echo "Return did not close the parameters dialog of the palette's Run"; exit 1; }
canvas_changed "$out/before.png" "$out/ran.png" || true
changed "$out/before.png" "$out/ran.png" || { echo "the canvas did not change"; exit 1; }
save_until "$win" "$drawing" has_rects 25 || true
[ "$(rects)" -eq 25 ] || { echo "the saved drawing holds $(rects) rectangles, not 1 + 4 x 6"; exit 1; }

# A double-click opens the script's console.
grid_row; xdotool click --repeat 2 --delay 90 1
console=$(wait_window "^AI Script Console") || { echo "no console"; import -window root "$out/noconsole.png"; exit 1; }
timeout 10 xdotool windowfocus --sync "$console" 2>/dev/null || true
wait_drawn "$console" || { echo "the console was never drawn"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$console")"
CX=$X CY=$Y CW=$WIDTH CH=$HEIGHT
# The second line declares "rows | Rows | integer | 4 | 1..50": the 4 becomes 1.
xdotool mousemove $((CX + CW / 2)) $((CY + 120)) click 1
sleep 0.2
xdotool key ctrl+Home Down End
for i in 1 2 3 4 5 6 7 8; do xdotool key Left; done
xdotool key BackSpace
xdotool type 1
xdotool key ctrl+s
copy="$XDG_DATA_HOME/vxm/Scripts/Grid of Squares.jsx"
copy_edited() { grep -q "| integer | 1 | 1..50" "$copy" 2>/dev/null; }
wait_for 60 copy_edited || true
import -window root "$out/console.png"
[ -f "$copy" ] || { echo "Ctrl+S saved no copy"; ls -la "$XDG_DATA_HOME/vxm/Scripts" 2>&1 || true; exit 1; }
grep -q "| integer | 1 | 1..50" "$copy" || { echo "the copy does not hold the edit"; head -3 "$copy"; exit 1; }

# The console's Run (the header's first button of three, at its right) and the dialog's Return.
xdotool mousemove $((CX + CW - 200)) $((CY + 20)) click 1
dialog=$(wait_window "^Script Parameters") || { echo "the console's Run asked nothing"; import -window root "$out/norun.png"; exit 1; }
return_in_dialog || { echo "Return did not close the parameters dialog of the console's Run"; exit 1; }
canvas_changed "$out/ran.png" "$out/console_ran.png" || true
changed "$out/ran.png" "$out/console_ran.png" || { echo "the console's run did not change the canvas"; exit 1; }
save_until "$win" "$drawing" has_rects 31 || true
[ "$(rects)" -eq 31 ] || { echo "the saved drawing holds $(rects) rectangles, not 25 + 1 x 6"; exit 1; }
echo "palette run and console run drew $(rects) rectangles"

# Quitting with the console's text edited again and not saved asks first:
# Cancel (Escape) keeps the program open, then Save (Return) writes the copy
# and the program ends.
timeout 10 xdotool windowfocus --sync "$console" 2>/dev/null || true
xdotool mousemove $((CX + CW / 2)) $((CY + 120)) click 1
sleep 0.2
xdotool key ctrl+End Return
xdotool type "// asked before quitting"
asked() { x_wait_visible "^Script Console$"; }
quit_asks() {
  timeout 10 xdotool windowfocus --sync "$console" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+q
  wait_for 20 asked
}
quit_asks || { echo "quitting did not ask about the edited script"; import -window root "$out/noask.png"; exit 1; }
alert=$x_wait_window
timeout 10 xdotool windowfocus --sync "$alert" 2>/dev/null || true
xdotool key Escape
wait_gone "^Script Console$" 20 || { echo "Cancel left the question open"; exit 1; }
kill -0 $pid 2>/dev/null || { echo "Cancel did not keep the program open"; exit 1; }
quit_asks || { echo "quitting again did not ask"; exit 1; }
timeout 10 xdotool windowfocus --sync "$x_wait_window" 2>/dev/null || true
xdotool key Return
ended() { ! kill -0 $pid 2>/dev/null; }
wait_for 60 ended || { echo "Save did not let the program quit"; exit 1; }
pid=
grep -q "// asked before quitting" "$copy" || { echo "Save before quitting did not write the edit"; tail -3 "$copy"; exit 1; }
echo "quitting asked about the edited script and saved it"

