#!/bin/sh
# The real vxm in an X server with a window manager (run under x_harness.sh
# with VXM_X_WM=1), on the road of the random walk's crash: two PDFs open,
# the Layers palette's Palette Options window opened and given the keyboard,
# then the other document's window activated. The palettes follow that
# document, which takes the options window away with the Layers palette's
# old view, and Window > Colors is then toggled from the keyboard in each
# window (the menu's mnemonic, steps down, Return), as the walk did. vxm
# keeps running and answering throughout, the options window goes, and its
# output holds no sanitizer's report (a vxm built with AddressSanitizer, as
# `./dev monkey` builds it, with ASAN_OPTIONS=max_free_fill_size=4096, ended
# here by SIGSEGV inside Qt before the fix: the rebinding destroyed the
# options window while Qt was still telling it that it had lost the focus).
# Usage: palette_rebind_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool or import.
set -eu
. "$(dirname "$0")/window_menu.sh"
. "$(dirname "$0")/x_wait.sh"
x_out_dir "${2:-}"
root=$(cd "$(dirname "$0")/../../.." && pwd)
x_run_documents "$1" "$root/resources/SampleDocument.pdf" first.pdf "$root/resources/TrailSignage.pdf" second.pdf
first=$(wait_window "^first.pdf" 60) || { echo "no window of first.pdf"; exit 1; }
second=$(wait_window "^second.pdf" 60) || { echo "no window of second.pdf"; exit 1; }
wait_drawn "$first" || { echo "first.pdf's window was never drawn"; exit 1; }
timeout 20 xdotool windowactivate --sync "$first" 2>/dev/null || true

# The Layers palette (a first launch shows it): its options menu from the
# button at the right of its title band, then its third item from the bottom
# (Palette Options…, Close Layers, Reset Layers Palette…) from the keyboard.
layers=$(wait_window "^Layers" 60) || { echo "no Layers palette"; exit 1; }
wait_drawn "$layers" || { echo "the Layers palette was never drawn"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$layers")"
xdotool mousemove $((X + WIDTH - 16)) $((Y + 24)) click 1
sleep 0.5
xdotool key Up Up Up Return
options=$(wait_window "^Palette Options" 30) || {
  import -window root "$out/no_options.png"
  echo "Layers > Palette Options… showed no window"
  exit 1
}
timeout 20 xdotool windowactivate --sync "$options" 2>/dev/null || true
wait_drawn "$options" 30 || true
import -window root "$out/options.png"
x_alive "with the options window up"

# The other document's window activated: the palettes follow it, and the
# options window goes with the Layers palette's old view.
timeout 20 xdotool windowactivate --sync "$second" 2>/dev/null || true
x_alive "when the other document's window took the focus from the options window"
options_gone() { ! xdotool search --onlyvisible --name "^Palette Options" >/dev/null 2>&1; }
wait_for 60 options_gone || { echo "the options window stayed"; exit 1; }
wait_drawn "$second" 30 || true
import -window root "$out/second_active.png"
x_alive "after the palettes followed the other document"

# Window > Colors from the keyboard in each window, shown and hidden again.
for win in "$second" "$first"; do
  timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
  x_alive "when a document window took the focus back"
  shown=$(window_menu_palette_step "$win" "^Colors" 45 9) || { echo "Window > Colors showed no palette"; exit 1; }
  x_alive "after Window > Colors"
  window_menu_step "$win" "${shown%% *}"
  colors_gone() { ! xdotool search --onlyvisible --name "^Colors" >/dev/null 2>&1; }
  wait_for 30 colors_gone || { echo "Window > Colors again left the palette up"; exit 1; }
  x_alive "after Window > Colors again"
done
# The event loop still answers: a last window asked for its name.
xdotool getwindowname "$first" >/dev/null || { echo "the document window went"; exit 1; }
x_alive "at the end"
echo "vxm kept running: the options window went with the palette's old view, and Colors came and went"
