# Readings the earlier generators leave out, one a file (named r9-<class>-...):
# Type 3 fonts under skewed, mirrored, translated and larger font matrices
# (widths under them too), d1 glyphs filled with shading and tiling patterns,
# glyph procedures that paint shadings, inline image masks, another font's
# text or a form, resources looked up from a form that shows the font, spacing
# operators on byte 32 and on a glyph named space under another code, glyph
# procedures with more Q than q; damaged tables (entries of the wrong
# generation or the wrong object, a stream keyword ending in CR alone or
# glued to its data, an object given twice in one body, two catalogs found by
# scanning, updates whose table is off by a few bytes, cross-reference
# streams of two subsections, a missing /Size or short data); fax images
# whose parameters name K > 0 over G4 data; shadings whose function arrays
# are references; widgets whose /MK lies under a stored appearance.
import os, zlib
from pdfgen import *
D = start(sys.argv)

# ---------------------------------------------------------------- Type 3
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
SQ = "100 0 0 0 100 100 d1 10 10 80 80 re f"
TRI0 = "100 0 d0 0 0 m 100 0 l 50 100 l f"
for nm, fm in (("skew", "[0.01 0 0.005 0.01 0 0]"), ("neg-y", "[0.01 0 0 -0.01 0 0]"), ("translate-x", "[0.01 0 0 0.01 0.3 0]"),
               ("large", "[0.1 0 0 0.1 0 0]"), ("nonuniform", "[0.02 0 0 0.01 0 0]"), ("b-nonzero", "[0.01 0.003 0 0.01 0 0]"),
               ("reals-ref", "6 0 R")):
    big = nm == "large"
    procs = [("a", "10 0 0 0 10 10 d1 1 1 8 8 re f" if big else SQ), ("b", "10 0 d0 0 0 m 10 0 l 5 10 l f" if big else TRI0)]
    t3("r9-t3-fm-" + nm, procs, "1 0 0 rg BT /T 30 Tf 20 80 Td (ABAB) Tj ET", fm=fm, widths="[10 10]" if big else "[100 100]",
       bbox="[0 0 10 10]" if big else "[0 0 100 100]", extra=["[0.01 0 0 0.01 0 0]"] if nm == "reals-ref" else ())
t3("r9-t3-fm-skew-widths", [("a", SQ), ("b", TRI0)], BT, fm="[0.01 0 0.01 0.01 0 0]", widths="[150 60]")
t3("r9-t3-fm-translate-tj", [("a", SQ), ("b", TRI0)], "BT /T 30 Tf 20 80 Td [(A) -300 (B) 500 (A)] TJ ET", fm="[0.01 0 0 0.01 0 0.2]")
# d1 glyphs under a pattern fill: the pattern shows through each glyph
AXS = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s /Extend [true true] >>" % f_rg
TILE = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
              "0 0.6 0 rg 0 0 5 5 re f 1 0 1 rg 5 5 5 5 re f")
TILE_U = stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                "0 0 5 5 re f 5 5 5 5 re f")
for nm, pat, scn in (("shading", "<< /PatternType 2 /Shading %s >>" % AXS, "/Pattern cs /Pa scn"),
                     ("tiling", TILE, "/Pattern cs /Pa scn"),
                     ("tiling-uncoloured", TILE_U, "/Pattern cs [/Pattern /DeviceRGB] cs 0 0 1 /Pa scn")):
    scn_ = "/PU cs 0 0 1 /Pa scn" if nm == "tiling-uncoloured" else scn
    pres = "/Pattern << /Pa 6 0 R >>" + (" /ColorSpace << /PU [/Pattern /DeviceRGB] >>" if nm == "tiling-uncoloured" else "")
    t3("r9-t3-d1-pattern-" + nm, [("a", SQ), ("b", "100 0 0 0 100 100 d1 1 0 0 rg 0 0 m 100 0 l 50 100 l f")],
       scn_ + " BT /T 60 Tf 10 60 Td (ABA) Tj ET", pres=pres, extra=[pat])
    t3("r9-t3-d0-pattern-" + nm, [("a", "100 0 d0 10 10 80 80 re f"), ("b", "100 0 d0 1 0 0 rg 0 0 m 100 0 l 50 100 l f")],
       scn_ + " BT /T 60 Tf 10 60 Td (ABA) Tj ET", pres=pres, extra=[pat])
    t3("r9-t3-d1-pattern-stroke-" + nm, [("a", SQ), ("b", sq)],
       scn_.replace("cs", "CS").replace("scn", "SCN") + " 1 Tr 3 w BT /T 60 Tf 10 60 Td (ABA) Tj ET", pres=pres, extra=[pat])
# glyph procedures painting a shading (sh), with the shading on the font or the page
SHR = "/Resources << /Shading << /S 6 0 R >> >>"
t3("r9-t3-d0-sh", [("a", "100 0 d0 0 0 100 100 re W n /S sh"), ("b", TRI0)], BT, fres=SHR,
   extra=["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg])
t3("r9-t3-d1-sh", [("a", "100 0 0 0 100 100 d1 0 0 100 100 re W n /S sh"), ("b", SQ)], "0 1 0 rg " + BT, fres=SHR,
   extra=["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg])
t3("r9-t3-d0-sh-page-res", [("a", "100 0 d0 0 0 100 100 re W n /S sh"), ("b", TRI0)], BT,
   pres="/Shading << /S 6 0 R >>", extra=["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg])
# inline image masks in d0 glyphs take the colour the procedure sets, else the text's
t3("r9-t3-d0-inline-mask-own-colour", [("a", "100 0 d0 0 0 1 rg 100 0 0 100 0 0 cm BI /W 8 /H 2 /IM true /BPC 1 ID \xf0\x0f EI"), ("b", TRI0)],
   "1 0 0 rg " + BT)
t3("r9-t3-d0-inline-mask-text-colour", [("a", "100 0 d0 100 0 0 100 0 0 cm BI /W 8 /H 2 /IM true /BPC 1 ID \xf0\x0f EI"), ("b", TRI0)],
   "0 0.6 0 rg " + BT)
t3("r9-t3-d0-inline-rgb", [("a", "100 0 d0 100 0 0 100 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\x00\xff EI"), ("b", TRI0)], BT)
# another font's text inside a glyph, its font on the font's resources or the page's
HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
t3("r9-t3-d0-helv-font-res", [("a", "100 0 d0 BT /H 60 Tf 5 20 Td (W) Tj ET"), ("b", TRI0)], "0 0 1 rg " + BT,
   fres="/Resources << /Font << /H 6 0 R >> >>", extra=[HELV])
objs = page("0 0 1 rg " + BT, "<< /Font << /T 5 0 R /H 6 0 R >> >>",
            ["<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 7 0 R /b 8 0 R >> "
             "/Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] >>", HELV,
             stream("", "100 0 d0 BT /H 60 Tf 5 20 Td (W) Tj ET"), stream("", TRI0)])
save("r9-t3-d0-helv-page-res", build(objs)[0])
t3("r9-t3-d0-helv-tr-inherit", [("a", "100 0 d0 BT /H 60 Tf 5 20 Td (W) Tj ET"), ("b", TRI0)], "0 0 1 rg 1 0 0 RG 2 w BT 1 Tr ET " + BT,
   fres="/Resources << /Font << /H 6 0 R >> >>", extra=[HELV])
# a form drawn by a glyph, with the glyph's colour
t3("r9-t3-d0-form-inherits-colour", [("a", "100 0 d0 /Fx Do"), ("b", TRI0)], "1 0 1 rg " + BT,
   fres="/Resources << /XObject << /Fx 6 0 R >> >>", extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 0 0]", "10 10 80 80 re f")])
# a font without /Resources shown in a form: the names are looked up where?
RED = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\xff\x00\x00")
GREENI = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\x00\xa0\x00")
def t3_form(name, glyph, form_res, page_res, extra, content="q /Fm Do Q", form_body=BT, font_res=""):
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 6 0 R /b 6 0 R >> "
            "/Encoding << /Type /Encoding /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] %s >>" % font_res)
    form = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /T 5 0 R >> %s >>" % form_res, form_body)
    P(name, content, "<< /XObject << /Fm 7 0 R %s >> >>" % page_res, [font, stream("", glyph), form] + list(extra))
IMG_GLYPH = "100 0 d0 100 0 0 100 0 0 cm /I Do"
t3_form("r9-t3-form-res-form-vs-page", IMG_GLYPH, "/XObject << /I 8 0 R >>", "/I 9 0 R", [GREENI, RED])
t3_form("r9-t3-form-res-form-only", IMG_GLYPH, "/XObject << /I 8 0 R >>", "", [GREENI])
t3_form("r9-t3-form-res-page-only", IMG_GLYPH, "", "/I 8 0 R", [GREENI])
t3_form("r9-t3-form-res-font-wins", IMG_GLYPH, "/XObject << /I 9 0 R >>", "/I 9 0 R", [GREENI, RED],
        font_res="/Resources << /XObject << /I 8 0 R >> >>")
t3_form("r9-t3-form-res-empty-font-res", IMG_GLYPH, "/XObject << /I 8 0 R >>", "/I 9 0 R", [GREENI, RED],
        font_res="/Resources << >>")
# the same font on the page, shown again from a form with other resources
t3_form("r9-t3-page-and-form", IMG_GLYPH, "/XObject << /I 8 0 R >>", "/I 9 0 R", [GREENI, RED],
        content="q /Fm Do Q BT /T 40 Tf 20 20 Td (AB) Tj ET")
# a tiling cell showing the font, the cell's resources naming the image
objs = page("/Pattern cs /Pc scn 0 0 200 200 re f", "<< /Pattern << /Pc 7 0 R >> /XObject << /I 9 0 R >> >>",
            ["<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 6 0 R >> "
             "/Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [100] >>",
             stream("", IMG_GLYPH),
             stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 /Resources << /Font << /T 5 0 R >> /XObject << /I 8 0 R >> >>",
                    "BT /T 50 Tf 10 10 Td (AA) Tj ET"), GREENI, RED])
save("r9-t3-tile-res-cell-vs-page", build(objs)[0])
# annotation appearance showing the font: the appearance's resources against the page's
objs = page("", "<< /XObject << /I 9 0 R >> >>")
objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [7 0 R]")
objs += ["<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 6 0 R >> "
         "/Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [100] >>", stream("", IMG_GLYPH),
         "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /AP << /N 8 0 R >> >>",
         stream("/Type /XObject /Subtype /Form /BBox [0 0 160 160] /Resources << /Font << /T 5 0 R >> /XObject << /I 10 0 R >> >>",
                "BT /T 50 Tf 10 50 Td (AA) Tj ET"), RED, GREENI]
save("r9-t3-annot-res-ap-vs-page", build(objs)[0])
# word spacing: byte 32 whatever its glyph, never a space glyph under another code
W35 = "[%s]" % ' '.join(['100'] * 35)
t3("r9-t3-tw-byte32-named-a", [("a", SQ), ("b", TRI0)], "BT /T 20 Tf 30 Tw 10 80 Td (A A B) Tj ET",
   enc="<< /Differences [32 /a 65 /a /b] >>", first=32, last=66, widths=W35)
t3("r9-t3-tw-space-other-code", [("a", SQ), ("b", TRI0), ("space", "100 0 d0")], "BT /T 20 Tf 30 Tw 10 80 Td (AaBaA) Tj ET",
   enc="<< /Differences [65 /a /b 97 /space] >>", first=65, last=97, widths="[%s]" % ' '.join(['100'] * 33))
t3("r9-t3-tw-tz-tc", [("a", SQ), ("b", TRI0), ("space", "100 0 d0")], "BT /T 20 Tf 30 Tw 150 Tz 4 Tc 10 80 Td (A B A) Tj ET",
   enc="<< /Differences [32 /space 65 /a /b] >>", first=32, last=66, widths=W35)
t3("r9-t3-ts-negative-d1", [("a", SQ), ("b", SQ)], "1 0 0 rg BT /T 30 Tf -10 Ts 20 80 Td (AB) Tj 10 Ts (AB) Tj ET")
t3("r9-t3-tz-neg", [("a", SQ), ("b", TRI0)], "BT /T 30 Tf -100 Tz 180 80 Td (ABA) Tj ET")
t3("r9-t3-size-neg-tj", [("a", SQ), ("b", TRI0)], "BT /T -30 Tf 180 80 Td [(A) 200 (B) (A)] TJ ET")
t3("r9-t3-size-zero", [("a", SQ), ("b", TRI0)], "BT /T 0 Tf 20 80 Td (ABAB) Tj ET 0 0 1 rg 10 10 20 20 re f")
t3("r9-t3-tm-skew", [("a", SQ), ("b", TRI0)], "BT /T 1 Tf 30 0 15 30 20 80 Tm (ABAB) Tj ET")
# render modes with d0 glyphs: stroke, fill and stroke, invisible, clips
for tr_ in (1, 2, 3, 5, 7):
    t3("r9-t3-d0-tr%d" % tr_, [("a", "100 0 d0 0 0 1 rg 1 0 0 RG 10 10 80 80 re B"), ("b", TRI0)],
       "0 1 0 rg 1 0 1 RG 4 w %d Tr %s 0 Tr 0 0.5 0.5 rg 0 0 200 200 re f" % (tr_, BT))
# q/Q that the procedure leaves unbalanced the other way, and cm that stays
t3("r9-t3-extra-Q", [("a", "100 0 d0 Q Q 0 0 1 rg 10 10 80 80 re f"), ("b", TRI0)], "q 0.5 0 0 0.5 0 0 cm 1 0 0 rg " + BT + " Q 0 1 0 rg 150 150 40 40 re f")
t3("r9-t3-cm-persists", [("a", "100 0 d0 2 0 0 2 0 0 cm 10 10 40 40 re f"), ("b", TRI0)], BT + " 0 0 1 rg 150 150 40 40 re f")
t3("r9-t3-gs-lw-persists", [("a", "100 0 d0 20 w 0 0 m 100 100 l S"), ("b", TRI0)], BT + " 0 0 1 RG 20 20 m 180 20 l S")
# encodings: differences that leave codes between names, widths over them
t3("r9-t3-enc-gap-widths", [("a", SQ), ("b", TRI0)], "BT /T 20 Tf 10 80 Td (ABCDEFG) Tj ET",
   enc="<< /Differences [65 /a 67 /b 71 /a] >>", first=65, last=71, widths="[100 50 100 300 0 0 100]")
t3("r9-t3-enc-base-win", [("a", SQ), ("b", TRI0)], "BT /T 30 Tf 10 80 Td (ABab) Tj ET",
   enc="<< /BaseEncoding /WinAnsiEncoding /Differences [65 /b] >>", first=65, last=98, widths="[%s]" % ' '.join(['100'] * 34))
t3("r9-t3-charprocs-missing-advances", [("a", SQ)], "BT /T 20 Tf 10 80 Td (ABABAB) Tj ET", widths="[100 300]")
t3("r9-t3-firstchar-after", [("a", SQ), ("b", TRI0)], "BT /T 30 Tf 10 80 Td (ABAB) Tj ET", first=66, last=67, widths="[100 100]")
t3("r9-t3-widths-short", [("a", SQ), ("b", TRI0)], "BT /T 30 Tf 10 80 Td (ABAB) Tj ET", widths="[200]")
t3("r9-t3-fontbbox-small", [("a", "100 0 d0 -50 -50 200 200 re f"), ("b", TRI0)], BT, bbox="[0 0 10 10]")
t3("r9-t3-fontbbox-zero", [("a", SQ), ("b", TRI0)], BT, bbox="[0 0 0 0]")
# nested: a glyph showing a form that shows this font's other glyph
t3("r9-t3-nested-form-same-font", [("a", "100 0 d0 /Fx Do"), ("b", TRI0)], "0 0 1 rg " + BT,
   fres="/Resources << /XObject << /Fx 6 0 R >> /Font << /T 5 0 R >> >>",
   extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "BT /T 50 Tf 0 0 Td (B) Tj ET")])

# ---------------------------------------------------------------- damaged tables
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs, hdr=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"):
    out = hdr; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    return out, offs
def rows(offs, gens=None):
    gens = gens or [0] * len(offs)
    return b"0000000000 65535 f \n" + b"".join(b"%010d %05d n \n" % (o, g) for o, g in zip(offs, gens))
def tr(size, x, extra=b""):
    return b"trailer\n<< /Size %d /Root 1 0 R " % size + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
out, offs = body(BODY); x = len(out)
save("r9-xr-gen-mismatch-page", out + b"xref\n0 6\n" + rows(offs, [0, 0, 1, 0, 0]) + tr(6, x))
save("r9-xr-gen-mismatch-contents", out + b"xref\n0 6\n" + rows(offs, [0, 0, 0, 3, 0]) + tr(6, x))
sw = list(offs); sw[3] = offs[4]
save("r9-xr-entry-other-object", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[4] = offs[3]
save("r9-xr-entry-font-at-contents", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[3] = offs[3] - 4
save("r9-xr-offset-before-by-4", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = [o + 1 for o in offs]
save("r9-xr-all-offsets-plus-1", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = [o - 1 for o in offs]
save("r9-xr-all-offsets-minus-1", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
save("r9-xr-startxref-plus-5", out + b"xref\n0 6\n" + rows(offs) + tr(6, x + 5))
save("r9-xr-startxref-minus-5", out + b"xref\n0 6\n" + rows(offs) + tr(6, x - 5))
# the stream keyword's line end: CR alone, none at all, CR LF
def streamkw(name, kw_end, length_delta=0):
    objs = list(BODY)
    data = CONTENT.encode()
    objs[3] = b"<< /Length %d >>\nstream" % (len(data) + length_delta) + kw_end + data + b"\nendstream"
    out, offs = body(objs); x = len(out)
    save(name, out + b"xref\n0 6\n" + rows(offs) + tr(6, x))
streamkw("r9-xr-stream-cr", b"\r")
streamkw("r9-xr-stream-glued", b"")
streamkw("r9-xr-stream-crlf", b"\r\n")
streamkw("r9-xr-stream-space-lf", b" \n")
streamkw("r9-xr-length-short-1", b"\n", -1)
streamkw("r9-xr-length-short-20", b"\n", -20)
streamkw("r9-xr-length-long-30", b"\n", 30)
# endstream missing, endobj there
objs = list(BODY); objs[3] = ("<< /Length %d >>\nstream\n" % len(CONTENT)) + CONTENT
out, offs = body(objs); x = len(out)
save("r9-xr-no-endstream", out + b"xref\n0 6\n" + rows(offs) + tr(6, x))
objs = list(BODY); objs[3] = ("<< /Length 5000 >>\nstream\n") + CONTENT
out, offs = body(objs); x = len(out)
save("r9-xr-no-endstream-length-long", out + b"xref\n0 6\n" + rows(offs) + tr(6, x))
# an object given twice in one body; the table names the first or the second
GREEN = stream("", "0 0.6 0 rg 20 20 160 160 re f")
out, offs = body(BODY); o_late = len(out); out += b"4 0 obj\n" + GREEN + b"\nendobj\n"; x = len(out)
save("r9-xr-twice-table-first", out + b"xref\n0 6\n" + rows(offs) + tr(6, x))
sw = list(offs); sw[3] = o_late
save("r9-xr-twice-table-second", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[3] = o_late + 3
save("r9-xr-twice-table-second-off", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[3] = offs[3] + 3
save("r9-xr-twice-table-first-off", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
save("r9-xr-twice-startxref-0", out + b"xref\n0 6\n" + rows(offs) + tr(6, 0))
# two catalogs, no table: the older one names an empty tree
out, offs = body(BODY)
out += b"7 0 obj\n<< /Type /Pages /Kids [8 0 R] /Count 1 >>\nendobj\n"
out += b"8 0 obj\n<< /Type /Page /Parent 7 0 R /MediaBox [0 0 200 200] /Contents 9 0 R >>\nendobj\n"
out += b"9 0 obj\n" + GREEN + b"\nendobj\n"
save("r9-xr-scan-two-catalogs-later-other", out + b"10 0 obj\n<< /Type /Catalog /Pages 7 0 R >>\nendobj\ntrailer\n<< /Size 11 >>\n%%EOF\n")
save("r9-xr-scan-two-catalogs-no-trailer", out + b"10 0 obj\n<< /Type /Catalog /Pages 7 0 R >>\nendobj\n")
save("r9-xr-scan-catalog-redefined", out + b"1 0 obj\n<< /Type /Catalog /Pages 7 0 R >>\nendobj\ntrailer\n<< /Size 10 /Root 1 0 R >>\n%%EOF\n")
# an update whose table entries are off by a few bytes (a writer counting from elsewhere)
for shift in (-3, 2, 7):
    out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
    o4 = len(out); out += b"4 0 obj\n" + GREEN + b"\nendobj\n"
    o5 = len(out); out += b"5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"
    x2 = len(out); out += b"xref\n0 1\n0000000000 65535 f \n4 2\n%010d 00000 n \n%010d 00000 n \n" % (o4 + shift, o5 + shift) + tr(6, x2, b"/Prev %d " % x)
    save("r9-xr-update-entries-%+d" % shift, out)
# an update whose startxref is wrong: the later objects win after repair?
out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
o4 = len(out); out += b"4 0 obj\n" + GREEN + b"\nendobj\n"
x2 = len(out); upd = b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4
save("r9-xr-update-startxref-astray", out + upd + tr(6, x2 + 40, b"/Prev %d " % x))
save("r9-xr-update-startxref-first", out + upd + tr(6, x, b"/Prev %d " % x))
save("r9-xr-update-prev-past-eof", out + upd + tr(6, x2, b"/Prev %d " % (x2 + 9999)))
save("r9-xr-update-prev-garbage", out + upd + tr(6, x2, b"/Prev 17 "))
# cross-reference streams of two subsections, without /Size, with data short
def xstream(name, w, index, ents, extra=b"", size=b"/Size 7 ", cut=0):
    out, offs = body(BODY); x = len(out)
    e = ents(offs, x)
    data = b"".join(b"".join(v.to_bytes(n, 'big') for v, n in zip(t, w) if n) for t in e)
    if cut: data = data[:-cut]
    out += b"6 0 obj\n<< /Type /XRef %s/W [%s] %s /Root 1 0 R /Length %d %s>>\nstream\n" % (
        size, b" ".join(b"%d" % n for n in w), index, len(data), extra) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x
    save(name, out)
ALL = lambda offs, x: [(0, 0, 255)] + [(1, o, 0) for o in offs] + [(1, x, 0)]
xstream("r9-xr-xstm-two-subsections", (1, 4, 2), b"/Index [0 3 3 4]", ALL)
xstream("r9-xr-xstm-no-size", (1, 4, 2), b"", ALL, size=b"")
xstream("r9-xr-xstm-data-short", (1, 4, 2), b"", ALL, cut=7)
xstream("r9-xr-xstm-w-four", (1, 4, 2, 1), b"", lambda offs, x: [t + (0,) for t in ALL(offs, x)])
xstream("r9-xr-xstm-w-two", (1, 4), b"", lambda offs, x: [t[:2] for t in ALL(offs, x)])
xstream("r9-xr-xstm-offsets-off", (1, 4, 2), b"", lambda offs, x: [(0, 0, 255)] + [(1, o + 3, 0) for o in offs] + [(1, x, 0)])
xstream("r9-xr-xstm-index-odd", (1, 4, 2), b"/Index [0 7 9]", ALL)
xstream("r9-xr-xstm-type-3", (1, 4, 2), b"", lambda offs, x: [(0, 0, 255)] + [(1, o, 0) for o in offs[:3]] + [(3, offs[3], 0), (1, offs[4], 0), (1, x, 0)])
# an object whose header is split over lines or has comments
glued = out = body(BODY)[0]
o = out.replace(b"4 0 obj\n", b"4 0\nobj\n")
import re
def table_for(b):
    offs = [m.start() for m in re.finditer(rb"(?m)^\d+ 0\s+obj", b)]
    return b + b"xref\n0 6\n" + rows(offs) + tr(6, len(b))
save("r9-xr-obj-header-split", table_for(o))
o = out.replace(b"4 0 obj\n", b"4 0 obj % the contents\n")
save("r9-xr-obj-comment", table_for(o))

# ---------------------------------------------------------------- shading functions as references
def sh_ref(name, shading, objs_extra):
    P(name, "q 20 20 160 160 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>", [shading] + list(objs_extra))
E = lambda a, b: "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (a, b)
sh_ref("r9-ax-fn-array-of-refs", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function [6 0 R 7 0 R 8 0 R] >>",
       [E("1", "0"), E("0", "1"), E("0", "0")])
sh_ref("r9-ax-fn-ref-to-array", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       ["[%s %s %s]" % (E("1", "0"), E("0", "1"), E("0", "0"))])
sh_ref("r9-ax-coords-ref", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords 6 0 R /Function %s >>" % f_rg, ["[20 0 180 0]"])
sh_ref("r9-ax-extend-ref", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend 6 0 R >>" % f_rg, ["[true true]"])
sh_ref("r9-ax-domain-ref", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain 6 0 R /Function %s >>" % f_rg, ["[0 0.5]"])
sh_ref("r9-ax-stitch-bounds-ref", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds 6 0 R /Encode [0 1 1 0] /Functions [%s %s] >> >>" % (f_rg, f_rg), ["[0.3]"])
sh_ref("r9-ax-sampled-1in3out", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       [stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff")])
sh_ref("r9-ax-sampled-encode-rev", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       [stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /Encode [2 0] /BitsPerSample 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff")])
sh_ref("r9-ax-sampled-decode", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       [stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /Decode [0 0.5 0 1 0.5 1] /BitsPerSample 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff")])
sh_ref("r9-ax-sampled-bps4", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       [stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 4", b"\xf0\x00\xf0\x00\x0f\x88")])
sh_ref("r9-ax-sampled-order3", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
       [stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /Order 3 /BitsPerSample 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")])
# shading patterns whose matrix meets the CTM of a form, under the page's own cm
def pat(name, pattern, content, extra=()):
    P(name, content, "<< /Pattern << /Pa 5 0 R >> >>", [pattern] + list(extra))
AX = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s /Extend [true true] >>" % f_rg
pat("r9-pat-cm-before-fill", "<< /PatternType 2 /Shading 6 0 R >>", "2 0 0 1 0 0 cm /Pattern cs /Pa scn 10 10 80 180 re f", [AX])
pat("r9-pat-matrix-cm", "<< /PatternType 2 /Shading 6 0 R /Matrix [0.5 0 0 1 50 0] >>", "1 0 0 1 30 0 cm /Pattern cs /Pa scn 10 10 150 180 re f", [AX])
pat("r9-pat-matrix-ref", "<< /PatternType 2 /Shading 6 0 R /Matrix 7 0 R >>", "/Pattern cs /Pa scn 10 10 180 180 re f", [AX, "[2 0 0 2 0 0]"])
pat("r9-pat-shading-stream-bg", "<< /PatternType 2 /Shading 6 0 R >>", "/Pattern cs /Pa scn 10 10 180 180 re f",
    ["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] /BBox [0 0 150 150] >>" % f_rg])
pat("r9-pat-sh-clip-even-odd", "<< /PatternType 2 /Shading 6 0 R >>", "/Pattern cs /Pa scn 10 10 180 180 re 50 50 100 100 re f*", [AX])

# ---------------------------------------------------------------- widgets: /MK under a stored appearance
def wdg(name, entries, ap="0 0 1 rg 0 0 100 40 re f", acro=""):
    objs = page("0.8 g 0 0 200 200 re f", "<< >>")
    w = "<< /Type /Annot /Subtype /Widget /Rect [50 80 150 120] /P 3 0 R /AP << /N 7 0 R >> %s >>" % entries
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [5 0 R] %s >>" % acro, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>", ap)]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
wdg("r9-wg-mk-bg-under-ap", "/FT /Tx /T (a) /MK << /BG [1 0 0] /BC [0 1 0] >>", ap="0 0 1 rg 20 10 60 20 re f")
wdg("r9-wg-mk-bg-under-ap-na", "/FT /Tx /T (a) /MK << /BG [1 0 0] /BC [0 1 0] >>", ap="0 0 1 rg 20 10 60 20 re f", acro="/NeedAppearances true")
wdg("r9-wg-mk-r90-under-ap", "/FT /Tx /T (a) /MK << /R 90 >>", ap="0 0 1 rg 0 0 50 40 re f")
wdg("r9-wg-hidden-and-print", "/FT /Tx /T (a) /F 6")
wdg("r9-wg-noview-print", "/FT /Tx /T (a) /F 36")
wdg("r9-wg-f-real", "/FT /Tx /T (a) /F 2.0")
wdg("r9-wg-f-neg", "/FT /Tx /T (a) /F -1")

# ---------------------------------------------------------------- fax: parameters that do not match their data
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    W, H = 203, 97
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    G31 = tiff_strip(os.path.join(TIF, 'g3_1d.tif'))[0]
    def cc(name, data, parms, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray", w=W, h=H):
        im = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /CCITTFaxDecode /DecodeParms %s %s" % (w, h, parms, dict_extra)
        P(name, "0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", [stream(im, data)])
    cc("r9-cc-g4-height-more", G4, "<< /K -1 /Columns 203 >>", h=120)
    cc("r9-cc-g4-rows-less", G4, "<< /K -1 /Columns 203 /Rows 50 >>")
    cc("r9-cc-g4-eob-false", G4, "<< /K -1 /Columns 203 /EndOfBlock false >>")
    cc("r9-cc-g31-eob-false", G31, "<< /K 0 /Columns 203 /EndOfBlock false >>")
    cc("r9-cc-g31-eol-true", G31, "<< /K 0 /Columns 203 /EndOfLine true >>")
    cc("r9-cc-g4-two-strips", G4 + G4, "<< /K -1 /Columns 203 >>", h=2 * H)
    cc("r9-cc-g4-columns-odd-width-even", G4, "<< /K -1 /Columns 203 >>", w=204)
    cc("r9-cc-mask-decode-01", G4, "<< /K -1 /Columns 203 >>", dict_extra="/ImageMask true /Decode [0 1]")
    cc("r9-cc-mask-decode-10-bi1", G4, "<< /K -1 /Columns 203 /BlackIs1 true >>", dict_extra="/ImageMask true /Decode [1 0]")

# ---------------------------------------------------------------- images whose colour space cannot be read
# (as a damaged file's reused object number leaves one: a dictionary where
# the array was)
RGB8 = bytes([255, 0, 0, 0, 160, 0, 0, 0, 255, 255, 255, 0] * 4)  # 4 x 4 samples of three components
def img_cs(name, cs, data=RGB8, extra=(), filt="", res_extra=""):
    P(name, "0.8 g 0 0 200 200 re f q 160 0 0 160 20 20 cm /Im Do Q",
      "<< /XObject << /Im 5 0 R >> %s >>" % res_extra,
      [stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8%s%s" % (cs, filt), data)] + list(extra))
img_cs("r9-im-cs-dict", " /ColorSpace << /Reused true >>")
img_cs("r9-im-cs-ref-dict", " /ColorSpace 6 0 R", extra=["<< /Reused true >>"])
img_cs("r9-im-cs-none", "")
img_cs("r9-im-cs-none-gray-data", "", data=RGB8[:16])
img_cs("r9-im-cs-unknown-name", " /ColorSpace /Foo")
img_cs("r9-im-cs-name-not-in-res", " /ColorSpace /CS0")
img_cs("r9-im-cs-number", " /ColorSpace 7")
img_cs("r9-im-cs-ref-missing", " /ColorSpace 9 0 R")
img_cs("r9-im-cs-array-unknown", " /ColorSpace [/Foo]")
img_cs("r9-im-cs-icc-no-n", " /ColorSpace [/ICCBased 6 0 R]", extra=[stream("", b"\x00" * 16)])
img_cs("r9-im-cs-icc-not-stream", " /ColorSpace [/ICCBased << /N 3 >>]")
img_cs("r9-im-cs-named-dict", " /ColorSpace /CS0", res_extra="/ColorSpace << /CS0 << /Reused true >> >>")
img_cs("r9-im-cs-dict-smask", " /ColorSpace << /Reused true >> /SMask 6 0 R",
       extra=[stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"\xff")])

# ---------------------------------------------------------------- CFF charsets and encodings in other formats
# The program rebuilt with its charset written in format 1 (ranges of
# consecutive SIDs, padded to the length of the format 0 one so no offset
# moves), and built-in encodings in format 1 with supplements.
try:
    from cff import CFF
    import struct as _s
    base = CFF(otf_table(NIMBUS, b'CFF '))
    from cff import read_index, parse_dict
    def charset_f1(prog, cid=False):
        p = prog[2]
        _, p = read_index(prog, p)
        tops, p = read_index(prog, p)
        top = parse_dict(tops[0])
        off = top[15][0]; n = len(read_index(prog, top[17][0])[0])
        old_len = 1 + 2 * (n - 1)
        vals = [_s.unpack('>H', prog[off + 1 + 2 * i: off + 3 + 2 * i])[0] for i in range(n - 1)]
        out = b'\x01'; g = 0
        while g < len(vals):
            e = g
            while e + 1 < len(vals) and vals[e + 1] == vals[e] + 1 and e - g < 255: e += 1
            out += _s.pack('>HB', vals[g], e - g); g = e + 1
        assert len(out) <= old_len
        out += b'\x00' * (old_len - len(out))
        return prog[:off] + out + prog[off + old_len:]
    plain = base.build()
    f1 = charset_f1(plain)
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>"
    for nm, enc, fl in (("charset1-std", "", 34), ("charset1-win", "/Encoding /WinAnsiEncoding", 34),
                        ("charset1-diff", "/Encoding << /Differences [65 /Z /Y 72 /eacute] >>", 34),
                        ("charset1-symbolic", "", 4)):
        P("r9-cff-" + nm, "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [font % enc, fd % fl, stream("/Subtype /Type1C", f1)])
    # built-in encodings: format 1 ranges (codes 65.. to glyphs 1..) and supplements naming glyphs by SID
    SIDG = {sd: g for g, sd in enumerate(base.sids)}
    # glyph order from 1: give codes 33.. to glyphs 1..40 in two ranges, then supplements for codes 200.. to A, B, C (SIDs 34, 35, 36)
    enc1 = bytes([0x81, 2, 33, 19, 80, 19, 3, 200]) + _s.pack('>H', 34) + bytes([201]) + _s.pack('>H', 35) + bytes([202]) + _s.pack('>H', 36)
    enc0 = bytes([0x80, 5, 65, 66, 67, 68, 69, 2, 210]) + _s.pack('>H', 41) + bytes([211]) + _s.pack('>H', 70)
    for nm, enc in (("enc1-supp", enc1), ("enc0-supp", enc0)):
        prog = base.build(encoding=enc)
        for fk, fl in (("symbolic", 4), ("nonsym", 32)):
            P("r9-cff-%s-%s" % (nm, fk), "BT /F 22 Tf 10 100 Td (!\"#$PQRS \\310\\311\\312 ABCDE \\322\\323) Tj ET", "<< /Font << /F 5 0 R >> >>",
              [font % "", fd % fl, stream("/Subtype /Type1C", prog)])
            P("r9-cff-%s-%s-diff" % (nm, fk), "BT /F 22 Tf 10 100 Td (!\"#$PQRS \\310\\311\\312 ABCDE \\322\\323) Tj ET", "<< /Font << /F 5 0 R >> >>",
              [font % "/Encoding << /Differences [34 /H] >>", fd % fl, stream("/Subtype /Type1C", prog)])
    # a CID-keyed program whose charset is in format 1
    gA = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    cidp = charset_f1(base.build(cid=True, fds=2), cid=True)
    cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>")
    P("r9-cff-cid-charset1", "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in gA), "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
       fd % 4, stream("/Subtype /CIDFontType0C", cidp), cidd])
    # CIDs that are not the glyph indexes, charset in format 1 (ranges of CIDs)
    n = len(base.charstrings)
    cids = [0] + [g + 100 for g in range(1, n)]
    cidp2 = charset_f1(base.build(cid=True, fds=1, cids=cids), cid=True)
    P("r9-cff-cid-charset1-offset-cids", "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % (g + 100) for g in gA), "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
       fd % 4, stream("/Subtype /CIDFontType0C", cidp2), cidd])
except Exception as e:
    print("cff r9 probes skipped:", e)

# ---------------------------------------------------------------- widgets as writers leave them
def wdg3(name, annot, objs_extra=(), acro="", page_extra="", annots="[5 0 R]"):
    objs = page("0.8 g 0 0 200 200 re f", "<< >>", page_extra=page_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots %s" % annots)
    objs += [annot, "<< /Fields [5 0 R] %s >>" % acro] + list(objs_extra)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
APB = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f")
APR = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f")
R = "/Rect [50 80 150 120] /P 3 0 R"
wdg3("r9-wg3-no-subtype", "<< /Type /Annot /FT /Tx /T (a) %s /AP << /N 7 0 R >> >>" % R, [APB])
wdg3("r9-wg3-no-type", "<< /Subtype /Widget /FT /Tx /T (a) %s /AP << /N 7 0 R >> >>" % R, [APB])
wdg3("r9-wg3-f0", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /F 0 /AP << /N 7 0 R >> >>" % R, [APB])
wdg3("r9-wg3-as-missing-state", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (a) %s /AS /Yes /AP << /N << /On 7 0 R /Off 8 0 R >> >> >>" % R, [APB, APR])
wdg3("r9-wg3-as-off-no-off-state", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (a) %s /AS /Off /AP << /N << /On 7 0 R >> >> >>" % R, [APB])
wdg3("r9-wg3-n-dict-ref", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (a) %s /AS /On /AP 7 0 R >>" % R, ["<< /N << /On 8 0 R /Off 9 0 R >> >>", APB, APR])
wdg3("r9-wg3-d-only", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (a) %s /AS /On /AP << /D << /On 7 0 R >> >> >>" % R, [APB])
wdg3("r9-wg3-annots-ref", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /AP << /N 8 0 R >> >>" % R, ["[5 0 R]", APB], annots="7 0 R")
wdg3("r9-wg3-annots-with-null", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /AP << /N 7 0 R >> >>" % R, [APB], annots="[null 5 0 R 42]")
wdg3("r9-wg3-rect-refs", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [7 0 R 80 150 120] /P 3 0 R /AP << /N 8 0 R >> >>", ["50", APB])
wdg3("r9-wg3-rect-ref-array", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect 7 0 R /P 3 0 R /AP << /N 8 0 R >> >>", ["[50 80 150 120]", APB])
wdg3("r9-wg3-rot270-matrix", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /MK << /R 270 >> /AP << /N 7 0 R >> >>" % R,
     [stream("/Type /XObject /Subtype /Form /BBox [0 0 40 100] /Matrix [0 -1 1 0 0 40]", "0 0 1 rg 0 0 40 100 re f 1 1 0 rg 5 5 20 30 re f")],
     page_extra="/Rotate 270")
wdg3("r9-wg3-ap-damaged-flate", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /AP << /N 7 0 R >> >>" % R,
     [stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Filter /FlateDecode", zlib.compress(b"0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f")[:-6])])
wdg3("r9-wg3-ap-resources-missing-font", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) %s /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >> >>" % R,
     [stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "0 0 1 rg 0 0 100 40 re f BT /Helv 18 Tf 1 1 0 rg 5 12 Td (Hi) Tj ET")])
wdg3("r9-wg3-kid-ap-parent-has-ap", "<< /Type /Annot /Subtype /Widget %s /Parent 8 0 R >>" % R,
     [APB, "<< /FT /Tx /T (p) /Kids [5 0 R] /AP << /N 7 0 R >> >>"])

# ---------------------------------------------------------------- shadings written otherwise
sh_page("r9-ax-as-stream", stream("/ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true]" % f_rg, ""))
sh_page("r9-rad-as-stream", stream("/ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 80] /Function %s" % f_rg, ""))
sh_page("r9-ax-domain-narrow-fn", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0.2 0.8] /Function << /FunctionType 2 /Domain [0.4 0.6] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>")
sh_page("r9-ax-fn-sampled-bps16", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 16", b"\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff")])
sh_page("r9-ax-fn-sampled-bps12", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 12", b"\xff\xf0\x00\x00\x00\x00\x00\x0f\xff")])
sh_page("r9-ax-fn-sampled-bps32", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 32", b"\xff\xff\xff\xff" + b"\x00" * 16 + b"\xff\xff\xff\xff")])
sh_page("r9-ax-fn-sampled-size1", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [1] /BitsPerSample 8", b"\x00\x80\xff")])
sh_page("r9-ax-fn-sampled-short", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8", b"\xff\x00\x00\x00\xff")])
sh_page("r9-ax-fn-ps", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 0.5 gt { 1 0 0 } { 0 0 1 } ifelse 4 -1 roll pop }")])
sh_page("r9-ax-fn-ps-no-braces", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>",
        extra=[stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "dup 1 exch sub 0")])
sh_page("r9-ax-cs-icc-n3", "<< /ShadingType 2 /ColorSpace [/ICCBased 6 0 R] /Coords [20 0 180 0] /Function %s >>" % f_rg,
        extra=[stream("/N 3 /Alternate /DeviceRGB", b"\x00" * 40)])
sh_page("r9-ax-cs-indexed", "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
sh_page("r9-ax-cs-sep", "<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
sh_page("r9-ax-coords-huge", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [-100000 0 100000 0] /Function %s >>" % f_rg)
sh_page("r9-ax-coords-tiny", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 100.001 0] /Function %s /Extend [true true] >>" % f_rg)
pat("r9-pat-form-in-pattern-matrix", "<< /PatternType 2 /Shading 6 0 R /Matrix [1 0 0 1 50 0] >>", "q 0.5 0 0 0.5 0 0 cm /X Do Q",
    [AX, stream("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /Pattern << /Pa 5 0 R >> >>", "/Pattern cs /Pa scn 0 0 400 400 re f")])
