#!/bin/sh
# The real vxm in an X server (run under x_harness.sh): a drawing opened,
# File > Export PNG... (Ctrl+Shift+E) and Export PDF... (Ctrl+E) answered by
# typing a path into the panel, File > Print... (Ctrl+P) to a PDF file; then a
# three-page PDF opened and its pages exported as JPEG (all pages, the
# preselected choice; typed ranges are tested offscreen). identify, qpdf,
# pdfinfo and pdftotext check the files. Usage: export_x.sh VXM [OUTDIR].
# Skips (77) without xdotool, identify, qpdf or pdfinfo.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool identify qpdf pdfinfo; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; [ -z "$pid" ] || { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT
cat > "$work/poster.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
  <rect x="40" y="40" width="120" height="80" fill="#d02020"/>
  <circle cx="280" cy="180" r="60" fill="#2040c0"/>
</svg>
EOF

window_named() { wait_window "$1" || true; }
file_written() { [ -s "$1" ]; }
wait_file() {
  wait_for 60 file_written "$1" && return 0
  echo "no file $1"; cat "$out/vxm.out"; exit 1
}
# A chord on the document's window, then, once the panel it opens is drawn,
# the file name typed into it.
panel_open() {  # WIN CHORD
  before=$(visible_windows)
  focus_keys "$1" "$2"
  panel=$(wait_new_window "$before") || { echo "$2 opened no panel"; import -window root "$out/no-panel.png"; exit 1; }
  wait_drawn "$panel" || true
  timeout 10 xdotool windowfocus --sync "$panel" 2>/dev/null || true
}
panel_answer() {
  panel_open "$1" "$2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$3"
  xdotool key Return
}

"$vxm" "$work/poster.svg" > "$out/vxm.out" 2>&1 &
pid=$!
win=$(window_named "^poster.svg")
[ -n "$win" ] || { echo "no drawing window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$win" || { echo "the drawing window was never drawn"; exit 1; }
panel_answer "$win" ctrl+shift+e "$work/poster.png"
wait_file "$work/poster.png"
[ "$(identify -format '%w %h' "$work/poster.png")" = "833 625" ] || { echo "PNG size $(identify -format '%w %h' "$work/poster.png")"; exit 1; }
panel_answer "$win" ctrl+e "$work/poster.pdf"
wait_file "$work/poster.pdf"
qpdf --check "$work/poster.pdf" >/dev/null
pdfinfo "$work/poster.pdf" | grep -q "400 x 300 pts" || { echo "PDF page size"; exit 1; }

# Print: Qt's dialog; the PDF file printer's file name is typed where the
# dialog puts the focus after choosing it.
timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+p
dialog=$(window_named "^Print")
[ -n "$dialog" ] || { echo "no print dialog"; exit 1; }
import -window root "$out/print-dialog.png" 2>/dev/null || true
wait_drawn "$dialog" || true
timeout 10 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Return
# The printed file, once a reader opens it whole (at most 60 s on a loaded machine).
printed=
for i in $(seq 1 300); do
  printed=$(find "$HOME" "$work" -name '*.pdf' -newer "$work/poster.pdf" 2>/dev/null | head -n 1)
  [ -n "$printed" ] && pdfinfo "$printed" >/dev/null 2>&1 && break
  printed=
  sleep 0.2
done
[ -n "$printed" ] || { echo "nothing printed"; cat "$out/vxm.out"; exit 1; }
pdfinfo "$printed" | grep -q "Pages:          *1" || { echo "print pages"; exit 1; }
echo "printed to $printed"

# A PDF document: pages 1-2 as JPEG into a folder.
python3 - "$work/three.pdf" <<'EOF'
import sys
objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"]
for i in range(3):
    page = len(objs) + 1
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents %d 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>" % (page + 1))
    s = "BT /F1 24 Tf 40 100 Td (Sheet %d) Tj ET" % (i + 1)
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(s), s))
out = "%PDF-1.4\n"
offs = []
for n, o in enumerate(objs, 1):
    offs.append(len(out)); out += "%d 0 obj\n%s\nendobj\n" % (n, o)
x = len(out)
out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + "".join("%010d 00000 n \n" % o for o in offs)
out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
open(sys.argv[1], "w").write(out)
EOF
mkdir "$work/jpeg"
"$vxm" "$work/three.pdf" >> "$out/vxm.out" 2>&1 &
pdfwin=$(window_named "^three.pdf")
[ -n "$pdfwin" ] || { echo "no PDF window"; cat "$out/vxm.out"; exit 1; }
wait_drawn "$pdfwin" || { echo "the PDF window was never drawn"; exit 1; }
panel_open "$pdfwin" ctrl+alt+shift+e
import -window root "$out/jpeg-panel.png" 2>/dev/null || true
# The folder typed, then Tab to the accessory: the pages pop-up to "Range...",
# the range field, Return.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$work/jpeg"
xdotool key Return
wait_for 60 file_written "$work/jpeg/three-p2.jpg" || true
ls "$work/jpeg"
[ -s "$work/jpeg/three-p1.jpg" ] && [ -s "$work/jpeg/three-p2.jpg" ] || { echo "no JPEG pages"; cat "$out/vxm.out"; exit 1; }
[ "$(identify -format '%w %h' "$work/jpeg/three-p1.jpg")" = "625 417" ] || { echo "JPEG size $(identify -format '%w %h' "$work/jpeg/three-p1.jpg")"; exit 1; }
echo "exports checked"
