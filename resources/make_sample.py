#!/usr/bin/env python3
"""Writes the sample documents of resourcex/sample: a small drawing
(sample.svg) and a one-page PDF of the same picture (sample.pdf), so that the
project makes its samples itself. Run from this folder; the output is
deterministic, so the files only change when this script does."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "resourcex", "sample")

SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="595" height="420" viewBox="0 0 595 420">
  <title>vxm sample drawing</title>
  <g id="background">
    <rect x="0" y="0" width="595" height="420" fill="#f4f1ea"/>
  </g>
  <g id="shapes">
    <rect x="60" y="80" width="180" height="120" rx="12" fill="#4f80ff" stroke="#1e40af" stroke-width="4"/>
    <circle cx="380" cy="150" r="80" fill="#e0a800" stroke="#7a5c00" stroke-width="4"/>
    <path d="M 80 320 C 180 240 300 400 420 300 S 540 280 560 330" fill="none" stroke="#e03b3b" stroke-width="6"/>
    <polygon points="470,60 520,110 470,160 420,110" fill="#3ba84f"/>
  </g>
  <g id="text">
    <text x="60" y="390" font-family="sans-serif" font-size="22" fill="#333333">Edit me: select, move, recolour, save.</text>
  </g>
</svg>
"""

# The same picture as PDF page content (y upwards, 595 x 420 points).
CONTENT = b"""0.957 0.945 0.918 rg 0 0 595 420 re f
0.310 0.502 1.000 rg 0.118 0.251 0.686 RG 4 w
72 340 m 228 340 l 240 340 240 340 240 328 c 240 232 l 240 220 240 220 228 220 c
72 220 l 60 220 60 220 60 232 c 60 328 l 60 340 60 340 72 340 c b
0.878 0.659 0.000 rg 0.478 0.361 0.000 RG
460 270 m 460 314.2 424.2 350 380 350 c 335.8 350 300 314.2 300 270 c
300 225.8 335.8 190 380 190 c 424.2 190 460 225.8 460 270 c b
0.878 0.231 0.231 RG 6 w 80 100 m 180 180 300 20 420 120 c 540 220 540 140 560 90 c S
0.231 0.659 0.310 rg 470 360 m 520 310 l 470 260 l 420 310 l h f
0.200 g BT /F1 22 Tf 60 30 Td (Edit me: select, move, recolour, save.) Tj ET
"""


def pdf_bytes():
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 420] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(CONTENT) + CONTENT + b"endstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Title (vxm sample document) /Producer (vxm make_sample.py) >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "sample.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(SVG)
    with open(os.path.join(OUT, "sample.pdf"), "wb") as f:
        f.write(pdf_bytes())


if __name__ == "__main__":
    main()
