# Readings the earlier generators leave out. Damaged cross-reference data:
# object streams whose compressed data breaks off or is damaged part-way (the
# objects before the damage are there to read, the ones after are not), an
# object stream whose /First lies past its data, cross-reference streams that
# list themselves as compressed in themselves or that leave out the type field
# (/W [0 ...]: every entry is type 1), and a hybrid file whose /XRefStm gives
# other places for objects the classic table lists too.
import zlib
from pdfgen import *
D = start(sys.argv)

helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
base = page("1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f",
            "<< /Font << /F 5 0 R >> >>", [helv])
base = [o.encode('latin-1') if isinstance(o, str) else o for o in base]

def xref_rows(entries):
    return b"".join(bytes([t]) + a.to_bytes(4, 'big') + c.to_bytes(2, 'big') for t, a, c in (entries[n] for n in sorted(entries)))

# Objects 1 (catalog), 2 (pages) and 5 (font) in object stream 6, in that
# order; `data` turns the stream's bytes into what is stored.
def objstm(name, data=lambda b: (b, b""), first_shift=0, self_xref=False):
    comp = {1: base[0], 2: base[1], 5: base[4]}
    hdr = b""; body = b""
    for num, o in comp.items():
        hdr += b"%d %d " % (num, len(body)); body += o + b"\n"
    stored, filt = data(hdr + body)
    out = b"%PDF-1.7\n"; off = {}
    for num in (3, 4):
        off[num] = len(out); out += b"%d 0 obj\n" % num + base[num - 1] + b"\nendobj\n"
    off[6] = len(out)
    out += b"6 0 obj\n" + stream(b"/Type /ObjStm /N 3 /First %d" % (len(hdr) + first_shift) + filt, stored) + b"\nendobj\n"
    xo = len(out)
    entries = {0: (0, 0, 65535), 3: (1, off[3], 0), 4: (1, off[4], 0), 6: (1, off[6], 0), 7: (1, xo, 0)}
    for i, num in enumerate(comp):
        entries[num] = (2, 6, i)
    if self_xref:
        entries[7] = (2, 7, 0)
    out += b"7 0 obj\n" + stream(b"/Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R", xref_rows(entries)) + b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xo
    save(name, out)

def flate_broken(b):
    # a byte of the deflate data turned over where the font's bytes lie: the
    # catalog and page tree inflate, the font after them does not
    z = bytearray(zlib.compress(b, 9))
    for k in range(len(z) * 2 // 3, len(z) - 4):
        bad = bytes(z[:k]) + bytes([z[k] ^ 0x55]) + bytes(z[k + 1:])
        try:
            zlib.decompress(bad)
        except zlib.error:
            return bad, b" /Filter /FlateDecode"
    raise SystemExit("no damaging byte found")

objstm("x-objstm-flate-ok", lambda b: (zlib.compress(b, 9), b" /Filter /FlateDecode"))
objstm("x-objstm-flate-cut", lambda b: (zlib.compress(b, 9)[:-12], b" /Filter /FlateDecode"))
objstm("x-objstm-flate-broken", flate_broken)
objstm("x-objstm-first-past", first_shift=400)
objstm("x-xrefstm-lists-itself", self_xref=True)

# /W [0 4 2]: a classic body indexed by a stream without type fields
def untyped(name):
    out = b"%PDF-1.7\n"; off = {}
    for num in range(1, 6):
        off[num] = len(out); out += b"%d 0 obj\n" % num + base[num - 1] + b"\nendobj\n"
    xo = len(out)
    rows = b"".join(a.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, c in ((0, 65535),) + tuple((off[n], 0) for n in range(1, 6)) + ((xo, 0),))
    out += b"6 0 obj\n" + stream(b"/Type /XRef /Size 7 /W [0 4 2] /Root 1 0 R", rows) + b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xo
    save(name, out)
untyped("x-xrefstm-no-type-field")

# Hybrid: the classic table lists every object; /XRefStm lists objects 3 and
# 4 again at places that are not theirs (a page of another colour written
# after the table's own, and a stream where the page should be).
def hybrid_lying(name, what):
    out = b"%PDF-1.5\n"; off = {}
    for num in (1, 2, 3, 4, 5):
        off[num] = len(out); out += b"%d 0 obj\n" % num + base[num - 1] + b"\nendobj\n"
    other = stream("", "0 0.6 0 rg 20 20 160 160 re f")
    off[8] = len(out); out += b"4 0 obj\n" + other + b"\nendobj\n"
    if what == "content":
        entries = {4: (1, off[8], 0)}
    else:
        entries = {3: (1, off[4], 0)}
    rows = xref_rows(entries)
    first = min(entries)
    off[7] = len(out)
    out += b"7 0 obj\n" + stream(b"/Type /XRef /Size 8 /W [1 4 2] /Index [%d 1]" % first, rows) + b"\nendobj\n"
    xo = len(out)
    out += b"xref\n0 8\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % off[n] for n in (1, 2, 3, 4, 5)) + b"0000000000 65535 f \n" + b"%010d 00000 n \n" % off[7]
    out += b"trailer\n<< /Size 8 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (off[7], xo)
    save(name, out)
hybrid_lying("x-hybrid-xrefstm-other-content", "content")
hybrid_lying("x-hybrid-xrefstm-page-at-stream", "page")

# Fax rows of another width than the image where either is no whole number
# of bytes: the filter's output is read on by bytes (each decoded row ends on
# a byte), at full size and drawn small enough to be reduced while decoding.
TIF = os.path.join(D, 'tif')
def fax(name, src, W, columns, content="q 180 0 0 118 10 40 cm /Im Do Q", H=40):
    d = tiff_strip(os.path.join(TIF, src + '.tif'))[0]
    P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>" % (W, H, columns), d)])
fax("cc-g4-columns64-width61", "w64_g4", 61, 64)
fax("cc-g4-columns48-width61", "w48_g4", 61, 48)
fax("cc-g4-columns61-width64", "e_g4", 64, 61)
fax("cc-g4-columns64-width61-small", "w64_g4", 61, 64, content="q 12 0 0 8 10 40 cm /Im Do Q")

# Thin lines in tiling cells the pattern matrix scales: a line is as wide
# in pixels as the same line drawn on the page.
def thin(name, width, scale):
    cell = stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [-1 -1 4 4] /XStep 3 /YStep 3 /Matrix [%g 0 0 %g 0 0] /Resources << >>" % (scale, scale),
                  "q %g w 0 0 m 3.1 3.1 l S Q" % width)
    P(name, "/Cs cs 1 0 0 /P scn 10 10 180 180 re f", "<< /ColorSpace << /Cs [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >> >>", [cell])
thin("pat-thin-lines", 0.4, 1)
thin("pat-thin-lines-scaled", 0.2, 2)
thin("pat-hairlines-scaled", 0, 3)

# Font programs filed under the other FontFile3 subtype: a whole OpenType
# file as /Type1C and a bare CFF program as /OpenType (readers go by the
# bytes), and without any /Subtype.
whole = open(NIMBUS, 'rb').read()
cff = otf_table(NIMBUS, b'CFF ')
def cff_file(name, sub, prog, enc="/Encoding /WinAnsiEncoding"):
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>" % enc
    P(name, "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVA) Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream(sub, prog)])
cff_file("cff-type1c-holds-opentype", "/Subtype /Type1C", whole)
cff_file("cff-opentype-holds-bare", "/Subtype /OpenType", cff)
cff_file("cff-fontfile3-no-subtype", "", cff)

# Shading patterns used inside a form (pattern space is the form's space
# where it is drawn), under a skewed CTM on the page (pattern space stays the
# default space) beside `sh` under the same CTM (the shading follows it), and
# as the stroke of text.
ax = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg
pat = "<< /PatternType 2 /Shading %s >>" % ax
form = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 20 0] /Resources << /Pattern << /P 6 0 R >> >>",
              "/Pattern cs /P scn 0 0 150 150 re f")
P("pat-in-form", "q 0.5 0 0 0.5 30 40 cm /Fm Do Q", "<< /XObject << /Fm 5 0 R >> >>", [form, pat])
form_page_res = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "/Pattern cs /P scn 0 0 150 150 re f")
P("pat-in-form-page-resources", "q 0.5 0 0 0.5 30 40 cm /Fm Do Q", "<< /XObject << /Fm 5 0 R >> /Pattern << /P 6 0 R >> >>", [form_page_res, pat])
P("pat-skew-ctm", "q 1 0 0.6 1 0 0 cm /Pattern cs /P scn 10 20 100 150 re f Q", "<< /Pattern << /P 5 0 R >> >>", [pat])
P("sh-skew-ctm-clip", "q 1 0 0.6 1 0 0 cm 10 20 100 150 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>", [ax])
P("pat-text-stroke", "BT 1 Tr 3 w /Pattern CS /P SCN /F 60 Tf 10 80 Td (AB) Tj ET", "<< /Pattern << /P 5 0 R >> /Font << /F 6 0 R >> >>",
  [pat, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"])

# A coloured (d0) Type 3 glyph that paints a shading, found in the font's
# resources and, without those, in the page's.
t3("t3-sh-d0", [("a", "100 0 d0 q 0 0 100 100 re W n /Sh sh Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET",
   fres="/Resources << /Shading << /Sh 6 0 R >> >>", extra=[ax])
t3("t3-sh-page-resources", [("a", "100 0 d0 q 0 0 100 100 re W n /Sh sh Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET",
   pres="/Shading << /Sh 6 0 R >>", extra=[ax])

# Type 3 encodings: a name in place of the dictionary, none at all, a
# dictionary without /Type, differences over a base encoding, and a code past
# /LastChar (no width).
sqA = "100 0 0 0 100 100 d1 10 10 80 80 re f"
t3("t3-enc-name-standard", [("A", sqA), ("B", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET", enc="/StandardEncoding")
t3("t3-enc-none", [("A", sqA), ("B", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET", enc="null")
t3("t3-enc-diff-no-type", [("a", sqA), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET", enc="<< /Differences [65 /a /b] >>")
t3("t3-enc-diff-base", [("a", sqA), ("B", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET", enc="<< /BaseEncoding /WinAnsiEncoding /Differences [65 /a] >>")
t3("t3-code-past-widths", [("a", sqA), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABCA) Tj ET", enc="<< /Differences [65 /a /b /a] >>")

# An image in a tiling cell the pattern matrix scales up: its samples cover
# as many pixels as the same image on the page (sampled as sharply).
checker = bytes(((x // 8 + y // 8) % 2) * 255 for y in range(64) for x in range(64))
for name, scale in (("pat-image-cell-scaled", 4), ("pat-image-cell-small", 0.5)):
    cell = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Matrix [%g 0 0 %g 0 0] /Resources << /XObject << /Im 6 0 R >> >>" % (scale, scale),
                  "q 40 0 0 40 0 0 cm /Im Do Q")
    P(name, "/Pattern cs /P scn 10 10 180 180 re f", "<< /Pattern << /P 5 0 R >> >>",
      [cell, stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray", checker)])
