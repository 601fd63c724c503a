#!/bin/sh
# The real vxm in an X server of its own with a window manager (run under
# x_harness.sh with VXM_X_WM=1), where nothing owns the clipboard: Ctrl+V and
# Shift+Insert in the AI Console's prompt leave it as it was and vxm keeps
# running. Qt's text control reads the first format of what the clipboard
# offers without asking whether there is one, and a clipboard with no owner
# offers data of no format: the paste ended the program (SIGSEGV in Qt).
# Usage: empty_paste_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool or import.
set -eu
. "$(dirname "$0")/x_wait.sh"
x_out_dir "${2:-}"
root=$(cd "$(dirname "$0")/../../.." && pwd)
x_run_documents "$1" "$root/tests/fixtures/app/monkey/drawing.svg" paste.svg

win=$(wait_window "^paste.svg" 60) || { echo "no window of paste.svg"; exit 1; }
timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
wait_drawn "$win" 30 || true
# F7 opens the AI Console with its prompt taking the keyboard.
xdotool key --clearmodifiers F7
console=$(wait_window "^AI Console" 30) || { import -window root "$out/no_console.png"; echo "F7 opened no AI Console"; exit 1; }
timeout 20 xdotool windowactivate --sync "$console" 2>/dev/null || true
sleep 0.5
import -window root "$out/console.png"
xdotool key --clearmodifiers ctrl+v
sleep 0.5
x_alive "when Ctrl+V pasted an empty clipboard into the AI Console's prompt"
xdotool key --clearmodifiers shift+Insert
sleep 0.5
x_alive "when Shift+Insert pasted an empty clipboard into the AI Console's prompt"
echo "vxm kept running: pasting from a clipboard nobody owns changed nothing"
