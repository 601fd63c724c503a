# Readings the earlier generators leave out: an annotation's constant opacity
# on the appearances a reader makes and on a stored one, markup annotations
# without appearances, a CFF program's own encoding under differences and
# named encodings, and degenerate radial shadings and axial patterns.
from pdfgen import *
from cff import CFF
start(sys.argv)

def annot_pdf(name, annot, extra=()):
    objs = page("BT /F1 20 Tf 50 95 Td (Hello there) Tj ET",
                "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    save(name, build(objs + [annot] + list(extra))[0])
q = "/QuadPoints [50 120 150 120 50 90 150 90]"
ap = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>", "1 0 0 rg 0 0 100 40 re f")
annot_pdf("ca-stored", "<< /Type /Annot /Subtype /Square /Rect [50 80 150 120] /CA 0.3 /AP << /N 6 0 R >> >>", [ap])
annot_pdf("ca-highlight", "<< /Type /Annot /Subtype /Highlight /Rect [50 90 150 120] /C [1 1 0] /CA 0.4 %s >>" % q)
annot_pdf("ca-highlight-ap-not-stream", "<< /Type /Annot /Subtype /Highlight /Rect [50 90 150 120] /C [1 1 0] /CA 0.4 %s /AP << /N 6 0 R >> >>" % q, ["<< /Not /AStream >>"])
annot_pdf("ca-square", "<< /Type /Annot /Subtype /Square /Rect [50 80 150 120] /C [0 0 1] /IC [1 0 0] /CA 0.4 /Border [0 0 4] >>")
annot_pdf("ca-zero", "<< /Type /Annot /Subtype /Highlight /Rect [50 90 150 120] /C [1 1 0] /CA 0 %s >>" % q)
for sub in ("Underline", "StrikeOut", "Squiggly"):
    annot_pdf("noap-" + sub.lower(), "<< /Type /Annot /Subtype /%s /Rect [50 90 150 120] /C [1 0 0] %s >>" % (sub, q))
annot_pdf("noap-ink", "<< /Type /Annot /Subtype /Ink /Rect [20 20 180 180] /C [0 0 1] /BS << /W 3 >> /InkList [[30 30 100 170 170 30] [30 100 170 100]] >>")
annot_pdf("noap-polygon", "<< /Type /Annot /Subtype /Polygon /Rect [20 20 180 180] /C [0 0 1] /IC [0 1 0] /BS << /W 3 >> /Vertices [30 30 100 170 170 30] >>")
annot_pdf("noap-polyline", "<< /Type /Annot /Subtype /PolyLine /Rect [20 20 180 180] /C [0 0 1] /BS << /W 3 >> /Vertices [30 30 100 170 170 30] >>")
annot_pdf("noap-freetext", "<< /Type /Annot /Subtype /FreeText /Rect [20 20 180 80] /DA (/Helv 14 Tf 1 0 0 rg) /Contents (Free text) >>")

cffp = otf_table(NIMBUS, b'CFF ')
def builtin(name, flags, pdf_enc="", widths=""):
    # codes 65-67 name glyphs 1-3, supplements 32 -> G and 98 -> H
    enc = bytes([0x80, 3, 65, 66, 67]) + bytes([2, 32, 0, 40, 98, 0, 41])
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s %s /FontDescriptor 6 0 R >>" % (pdf_enc, widths)
    P(name, "BT /F 22 Tf 10 100 Td (ABCDEFG abc) Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % flags, stream("/Subtype /Type1C", CFF(cffp).build(encoding=enc))])
builtin("cff-own-diff-nonsymbolic", 32, "/Encoding << /Differences [66 /Z] >>")
builtin("cff-own-standard-nonsymbolic", 32, "/Encoding /StandardEncoding")
builtin("cff-own-winansi-symbolic", 4, "/Encoding /WinAnsiEncoding")
builtin("cff-own-basestd-diff-symbolic", 4, "/Encoding << /BaseEncoding /StandardEncoding /Differences [66 /Z] >>")
builtin("cff-own-widths", 4, "", "/FirstChar 32 /LastChar 99 /Widths [%s]" % " ".join(["500"] * 68))

sh_page("rad-same-circle", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 40 100 100 40] /Function %s >>" % f_rg)
sh_page("rad-same-circle-ext", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 40 100 100 40] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-zero-radii-ext", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 0] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-zero-radii-apart-ext", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 0 140 100 0] /Function %s /Extend [true true] >>" % f_rg)
pat = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 100 100 100] /Function %s /Extend [true true] >> >>" % f_rg
sh_page("ax-zero-axis-pattern", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function %s >>" % f_rg, extra=[pat], paint="/Pattern cs /Pa scn 20 20 160 160 re f")
