#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a corpus file with an
# outline opened, Window > Bookmarks shown from the keyboard, the third
# bookmark ("TABLES", page 5) clicked with the mouse; the status row's page
# field then reads 5 (the row read by tesseract from a screenshot). Usage:
# bookmark_click_x.sh VXM CORPUS_PDF OUTDIR (OUTDIR keeps the screenshots).
# Skips (77) without xdotool, import, tesseract or the corpus file.
set -eu
. "$(dirname "$0")/../../app/xserver/window_menu.sh"
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
file=$2
x_out_dir "${3:-}"
for tool in xdotool import convert tesseract; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
[ -f "$file" ] || { echo "no corpus file $file"; exit 77; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'x_rc=$?; { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
cp "$file" "$work/outline.pdf"
"$vxm" "$work/outline.pdf" > "$out/vxm.out" 2>&1 &
pid=$!

win=$(wait_window "^outline.pdf") || { echo "no document window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the document window was never drawn"; exit 1; }
wait_past_boot "$out/vxm.out" outline.pdf || { echo "the document never left its boot's quiet period"; exit 1; }

# Window > Bookmarks from the keyboard: the menu by its mnemonic, then k
# steps down and Return, for k = 1, 2, ... until the palette shows (a palette
# toggled on the way is toggled off again by the same steps).
palette=$(window_menu_palette "$win" "^Bookmarks$" 45 26) || palette=
[ -n "$palette" ] || { echo "Window > Bookmarks showed no palette"; exit 1; }
wait_drawn "$palette" || { echo "the Bookmarks palette was never drawn"; exit 1; }
import -window root "$out/bookmarks_palette.png"

# The third row: below the palette's strip, title band, header and divider
# (the first row's middle 83 points from the panel's top), 22 points a row.
eval "$(xdotool getwindowgeometry --shell "$palette")"
xdotool mousemove $((X + 100)) $((Y + 83 + 2 * 22)) click 1

# The status row: the window's last 22 points, enlarged for the reader; read
# again until it shows the page (the jump and its repaint come when they come).
eval "$(xdotool getwindowgeometry --shell "$win" | sed 's/^/W/')"
read_row() {
  wait_drawn "$win" 10 || true
  import -window root "$out/after_click.png"
  convert "$out/after_click.png" -crop "${WWIDTH}x22+${WX}+$((WY + WHEIGHT - 22))" +repage -scale 400% \
    -colorspace Gray "$out/status_row.png"
  row=$(tesseract "$out/status_row.png" - 2>/dev/null | tr '\n' ' ')
}
on_page_5() { read_row; case "$row" in *"5 of 86"*) return 0 ;; *) return 1 ;; esac; }
wait_for 60 on_page_5 || true
echo "status row: $row"
case "$row" in
  *"5 of 86"*) exit 0 ;;
  *) echo "the page field does not show page 5"; exit 1 ;;
esac
