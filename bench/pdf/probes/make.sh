#!/bin/sh
# make.sh OUT: writes the probe PDFs (small files, one reading of a
# class each: shadings, shading patterns, Type 3 and CFF fonts, fax images,
# widgets, damaged cross-reference tables) into OUT. Needs Debian's python3
# with Pillow and libtiff's tiffcp (for the fax images).
set -e
out=${1:?usage: make.sh OUT}
here=$(dirname "$0")
mkdir -p "$out/tif"
/usr/bin/python3 - "$out/tif/src.tif" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new('1', (203, 97), 1)
d = ImageDraw.Draw(im)
d.rectangle((10, 10, 90, 40), fill=0); d.ellipse((100, 5, 190, 90), fill=0, outline=0)
d.line((0, 96, 202, 0), fill=0, width=3); d.text((12, 50), "CCITT fax 1234", fill=0)
im.save(sys.argv[1])
PY
/usr/bin/python3 - "$out/tif/edge.tif" <<'PY'
import sys
from PIL import Image
# 61 columns: runs that touch both edges, single pixels at the first and
# last column, and rows that change at the edges (pass and vertical modes)
im = Image.new('1', (61, 40), 1)
for y in range(40):
    for x in range(61):
        if x == 0 and y % 3 == 0 or x == 60 and y % 4 < 2 or (y // 5) % 2 and abs(x - 30) < y - 10 or y > 34 and (x < y - 30 or x > 90 - y):
            im.putpixel((x, y), 0)
im.save(sys.argv[1])
PY
for c in g3:1d g3:2d g3:2d:fill g4; do
  tiffcp -c "$c" -r 97 "$out/tif/src.tif" "$out/tif/$(echo $c | tr : _).tif"
done
/usr/bin/python3 - "$out/tif" <<'PY'
import sys
from PIL import Image, ImageDraw
# rows of 64 and 48 columns, for images of another width
for wd in (64, 48):
    im = Image.new('1', (wd, 40), 1); d = ImageDraw.Draw(im)
    d.rectangle((2, 2, 20, 30), fill=0); d.line((0, 39, wd - 1, 0), fill=0, width=2); d.rectangle((wd - 6, 0, wd - 1, 39), fill=0)
    im.save('%s/w%d.tif' % (sys.argv[1], wd))
PY
tiffcp -c g4 "$out/tif/w64.tif" "$out/tif/w64_g4.tif"
tiffcp -c g4 "$out/tif/w48.tif" "$out/tif/w48_g4.tif"
for c in g3:1d g3:1d:fill g3:2d g3:2d:fill g4; do
  tiffcp -c "$c" -r 40 "$out/tif/edge.tif" "$out/tif/e_$(echo $c | tr : _).tif"
done
/usr/bin/python3 -B "$here/gen.py" "$out"
/usr/bin/python3 -B "$here/gen_more.py" "$out"
/usr/bin/python3 -B "$here/gen_cff.py" "$out"
/usr/bin/python3 -B "$here/gen_r4.py" "$out"
/usr/bin/python3 -B "$here/gen_r5.py" "$out"
/usr/bin/python3 -B "$here/gen_r6.py" "$out"
/usr/bin/python3 -B "$here/gen_r7.py" "$out"
/usr/bin/python3 -B "$here/gen_r8.py" "$out"
/usr/bin/python3 -B "$here/gen_r9.py" "$out"
/usr/bin/python3 -B "$here/gen_r10.py" "$out"
/usr/bin/python3 -B "$here/gen_r11.py" "$out"
/usr/bin/python3 -B "$here/gen_r12.py" "$out"
/usr/bin/python3 -B "$here/gen_r13.py" "$out"
rm -r "$out/tif"
