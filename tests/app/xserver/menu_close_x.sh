#!/bin/sh
# The real vxm in an X server with a window manager (run under x_harness.sh
# with VXM_X_WM=1): Ctrl+W pressed while a menu of a document window's menu
# bar is open. The menu passes the key on to the window's menu bar, which
# closes the document; the window goes with its menu bar, and vxm keeps
# running: the other document's window then opens its menus and closes.
# Before the fix the closed document's last reference went inside the
# window's own close event, which deleted the window and its menu bar there:
# the menu went on reading the freed menu bar (a SIGSEGV inside Qt under
# AddressSanitizer, as `./dev monkey` builds it; freed memory read unchecked
# in other builds).
# Usage: menu_close_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots).
# Skips (77) without xdotool or import.
set -eu
. "$(dirname "$0")/x_wait.sh"
x_out_dir "${2:-}"
root=$(cd "$(dirname "$0")/../../.." && pwd)
x_run_documents "$1" "$root/tests/fixtures/app/monkey/drawing.svg" first.svg "$root/resources/SampleDocument.pdf" second.pdf

# NAME MENU: the document's window activated and the menu opened by its
# mnemonic; prints the window's id once the menu shows.
open_menu() {
  win=$(wait_window "^$1" 30) || { echo "no window of $1"; exit 1; }
  timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
  wait_drawn "$win" 30 || true
  before=$(app_windows "$pid")
  xdotool key --clearmodifiers "$2"
  wait_new_app_window "$pid" "$before" 30 >/dev/null || {
    import -window root "$out/no_menu_$1.png"
    echo "$2 in $1's window opened no menu"
    exit 1
  }
  import -window root "$out/menu_$1.png"
  echo "$win"
}

# The drawing's View menu open, then Ctrl+W: the window goes, vxm runs on.
open_menu first.svg alt+v >/dev/null
xdotool key --clearmodifiers ctrl+w
wait_gone "^first.svg" 60 || { import -window root "$out/stayed.png"; echo "Ctrl+W with the View menu open left the window"; exit 1; }
x_alive "when Ctrl+W closed the drawing with its View menu open"

# The PDF's window still works: its Window menu opens and closes, and
# Ctrl+W closes it.
win=$(open_menu second.pdf alt+w)
xdotool key Escape
sleep 0.5
x_alive "with the PDF's Window menu opened"
timeout 20 xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+w
wait_gone "^second.pdf" 60 || { import -window root "$out/pdf_stayed.png"; echo "Ctrl+W left the PDF's window"; exit 1; }
x_alive "after the documents closed"
echo "vxm kept running: the window closed by Ctrl+W from an open menu went with its menu bar"
