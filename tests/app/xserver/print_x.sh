#!/bin/sh
# The real vxm in an X server with a window manager (run under x_harness.sh
# with VXM_X_WM=1): a drawing printed to a file through File > Print… (Ctrl+P)
# and the desktop's print dialog, its output file typed into the dialog's
# field (Alt+F), Return. The file is one vector sheet: pdftotext reads the
# drawing's words, qpdf --check finds it sound, and pdfimages -list shows no
# image the size of the sheet; the blurred square (a filter, drawn in pixels)
# is the one image, about its own size.
# Usage: print_x.sh VXM [OUTDIR] (OUTDIR keeps the screenshots). Skips (77)
# without xdotool, import, pdftotext, pdfimages or qpdf.
set -eu
. "$(dirname "$0")/x_wait.sh"
x_out_dir "${2:-}"
for tool in pdftotext pdfimages qpdf; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
drawing=$(mktemp)
cat > "$drawing" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <defs><filter id="soft"><feGaussianBlur stdDeviation="3"/></filter></defs>
  <rect x="20" y="20" width="160" height="80" fill="#2040c0"/>
  <rect x="300" y="40" width="40" height="40" fill="#d02020" filter="url(#soft)"/>
  <text x="40" y="200" font-family="DejaVu Sans" font-size="32">Winter Recital</text>
</svg>
SVG
x_run_documents "$1" "$drawing" poster.svg
rm -f "$drawing"
win=$(wait_window "^poster.svg" 30) || { echo "no window of poster.svg"; exit 1; }
sheet="$work/printed.pdf"

# Ctrl+P until the dialog shows (a key the window took before it could act
# is sent again).
dialog_shown() { x_wait_visible "^Print"; }
for attempt in 1 2 3; do
  focus_keys "$win" ctrl+p
  wait_for 20 dialog_shown && break
done
dialog=$(wait_window "^Print" 30) || { import -window root "$out/no_dialog.png"; echo "Ctrl+P showed no print dialog"; exit 1; }
timeout 20 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
wait_drawn "$dialog" 30 || true
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key --clearmodifiers ctrl+a
xdotool type "$sheet"
import -window root "$out/dialog.png"
xdotool key Return
printed() { [ -s "$sheet" ] && qpdf --check "$sheet" >/dev/null 2>&1; }
wait_for 120 printed || { import -window root "$out/after.png"; echo "nothing sound was printed to $sheet"; tail -n 40 "$out/vxm.out"; exit 1; }
x_alive "after printing"

text=$(pdftotext "$sheet" -)
case $text in *"Winter Recital"*) ;; *) echo "pdftotext reads no text from the sheet: $text"; exit 1 ;; esac
# One row per image: "page num type width height color comp bpc enc interp
# object ID x-ppi y-ppi ..."; each image's extent in points, at most a third
# of the sheet's width (the blurred square is about 60 points with its blur).
pdfimages -list "$sheet" > "$out/images.txt"
cat "$out/images.txt"
awk 'NR > 2 && $3 == "image" {
       n++
       if ($13 <= 0 || $4 / $13 * 72 > 200 || $5 / $14 * 72 > 200) { print "a raster of " $4 / $13 * 72 " x " $5 / $14 * 72 " points: " $0; bad = 1 }
     }
     END { if (n > 1) { print n " images, not at most one"; bad = 1 } exit bad }' "$out/images.txt" ||
  { echo "the sheet holds rasters beyond the filtered square"; exit 1; }
echo "the printed sheet keeps its text and vectors"
