#!/bin/sh
# The real vxm in an X server with a window manager (run under x_harness.sh):
# files of every kind a new user opens first (a report with links and an
# outline, a form whose viewer is asked to draw its fields, pages turned by
# 90, 180 and 270 degrees) open unedited: no "*" in the window's name once the
# document is past its boot and drawn. The turned pages' thumbnails in the
# pages sidebar draw without a scroll: each page's own colour shows in the
# sidebar's column of the screen. Usage: first_look_x.sh VXM [OUTDIR].
# Skips (77) without xdotool, import or convert.
set -eu
. "$(dirname "$0")/../../app/xserver/x_wait.sh"
vxm=$1
x_out_dir "${2:-}"
for tool in xdotool import convert python3; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
mkdir -p "$out"
work=$(mktemp -d)
pid=
trap 'x_rc=$?; [ -z "$pid" ] || { kill $pid && wait $pid; } 2>/dev/null || true; rm -rf "$work"; x_out_done $x_rc' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]

def write(name, objs):
    out = "%PDF-1.4\n"
    offs = []
    for n, o in enumerate(objs, 1):
        offs.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (n, o)
    x = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + "".join("%010d 00000 n \n" % o for o in offs)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open("%s/%s" % (work, name), "w").write(out)

def stream(s):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(s), s)

# Four pages, each filled with a colour of its own; three of them turned.
objs = ["<< /Type /Catalog /Pages 2 0 R >>", None]
kids = []
for rotate, rgb in ((0, "0 1 0"), (90, "0 0 1"), (180, "1 0 1"), (270, "0 1 1")):
    page = len(objs) + 1
    kids.append("%d 0 R" % page)
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d /Contents %d 0 R >>" % (rotate, page + 1))
    objs.append(stream("%s rg 40 40 532 712 re f" % rgb))
objs[1] = "<< /Type /Pages /Kids [%s] /Count 4 >>" % " ".join(kids)
write("turned.pdf", objs)

# A report: two pages, an outline of two items, a link from page 1 to page 2.
font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
write("report.pdf", [
    "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /PageMode /UseOutlines >>",
    "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 10 0 R >> >> "
    "/Annots [11 0 R] >>",
    stream("BT /F1 24 Tf 72 700 Td (Annual report) Tj 0 -40 Td /F1 12 Tf (See the results on page 2.) Tj ET"),
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 10 0 R >> >> >>",
    stream("BT /F1 18 Tf 72 700 Td (Results) Tj ET"),
    "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
    "<< /Title (Introduction) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
    "<< /Title (Results) /Parent 7 0 R /Prev 8 0 R /Dest [5 0 R /XYZ 0 792 0] >>",
    font,
    "<< /Type /Annot /Subtype /Link /Rect [72 650 300 672] /Border [0 0 0] /Dest [5 0 R /Fit] >>",
])

# A form as office suites write it: values without appearances, the viewer
# asked to draw them (NeedAppearances).
write("form.pdf", [
    "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /NeedAppearances true "
    "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R /ZaDb 8 0 R >> >> >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R 6 0 R] /Resources << >> >>",
    stream(""),
    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ada Tester) /Rect [100 600 300 630] "
    "/DA (/Helv 12 Tf 0 g) /P 3 0 R /F 4 >>",
    "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /V /Yes /AS /Yes /Rect [100 550 120 570] /MK << /CA (4) >> "
    "/DA (/ZaDb 0 Tf 0 g) /P 3 0 R /F 4 >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
])
PY

# Whether the sidebar's column (left of the canvas) of a grab shows every
# colour named, each over at least 200 pixels.
sidebar_shows() {  # GRAB COLOUR...
  grab=$1
  shift
  convert "$grab" -crop 240x10000+0+0 +repage "$work/sidebar.ppm" 2>/dev/null || return 1
  python3 - "$work/sidebar.ppm" "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
# P6 header: magic, width, height, maxval, then the pixels.
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
pixels = data[at + 1:]
counts = {}
for i in range(0, len(pixels) - 2, 3):
    key = pixels[i:i + 3]
    counts[key] = counts.get(key, 0) + 1
missing = [c for c in sys.argv[2:] if counts.get(bytes.fromhex(c), 0) < 200]
sys.exit(1 if missing else 0)
PY
}

unedited() {  # WIN
  case "$(xdotool getwindowname "$1" 2>/dev/null)" in
    *\**) return 1 ;;
    "") return 1 ;;
  esac
  return 0
}

for file in report.pdf form.pdf turned.pdf; do
  "$vxm" "$work/$file" >"$out/vxm-$file.out" 2>&1 &
  pid=$!
  win=$(wait_window "^$file") || { echo "no window for $file"; cat "$out/vxm-$file.out"; exit 1; }
  wait_past_boot "$out/vxm-$file.out" "$file" || { echo "$file never left its boot"; exit 1; }
  wait_drawn "$win" 60 "$out/$file.png" || { echo "$file was never drawn"; exit 1; }
  if [ "$file" = turned.pdf ]; then
    # Green (upright), blue (90), magenta (180), cyan (270): every thumbnail
    # draws where it stands, without a scroll.
    shown() { import -window root "$out/turned-grab.png" 2>/dev/null && sidebar_shows "$out/turned-grab.png" 00ff00 0000ff ff00ff 00ffff; }
    wait_for 60 shown || { echo "a turned page's thumbnail stayed blank (see $out/turned-grab.png)"; exit 1; }
  fi
  unedited "$win" || { echo "$file opened marked edited: $(xdotool getwindowname "$win")"; exit 1; }
  echo "$file: $(xdotool getwindowname "$win")"
  kill $pid && wait $pid 2>/dev/null || true
  pid=
done
echo "every file opened unedited; the turned pages' thumbnails drew"
