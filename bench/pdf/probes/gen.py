# Writes small PDFs, one reading each, into the folder given (default probes/).
import os, struct, sys
from pdfgen import *
D = start(sys.argv)
TIF = os.path.join(D, 'tif')

# ---------------- shadings
sh_page("ax-extend-tf", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend [true false] >>" % f_rg)
sh_page("ax-extend-ft", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend [false true] >>" % f_rg)
sh_page("ax-domain", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [2 4] /Function << /FunctionType 2 /Domain [2 4] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> /Extend [true true] >>")
sh_page("ax-domain-fn01", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0.25 0.75] /Function %s >>" % f_rg)
sh_page("ax-fnarray", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>] >>")
sh_page("ax-stitch-equal", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5 0.5] /Encode [0 1 0 1 0 1] /Functions [%s << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 1 0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 0] /N 1 >>] >> >>" % f_rg)
sh_page("ax-stitch-bound0", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0] /Encode [0 1 0 1] /Functions [%s << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 0] /N 1 >>] >> >>" % f_rg)
ps = "{ dup 0.5 gt { 1 exch sub 2 mul } { 2 mul } ifelse dup 1 exch sub 3 1 roll 0.5 exch 2 index pop 1 index mul exch }"
sh_page("ax-type4", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", ps)])
ps2 = "{ dup 3 1 roll exch 2 copy add 3 -1 roll pop 2 div exch 1 index sub abs }"
sh_page("ax-type4-b", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup dup mul exch 1 exch sub 2 index 0.5 lt { 0.2 } { 0.9 } ifelse 4 1 roll exch pop exch }")])
sh_page("ax-zero-axis", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 100 100 100] /Function %s /Extend [true true] >>" % f_rg)
sh_page("ax-zero-axis-noext", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 100 100 100] /Function %s >>" % f_rg)
sh_page("rad-equal", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 40 140 100 40] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-equal-noext", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 40 140 100 40] /Function %s >>" % f_rg)
sh_page("rad-inside", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [90 100 10 100 100 80] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-inside-noext", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [90 100 10 100 100 80] /Function %s >>" % f_rg)
sh_page("rad-outer-first", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 80 90 100 10] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-zero-both", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 0] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-cone", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 100 5 150 100 40] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-extend-ft", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 20 100 100 60] /Function %s /Extend [false true] >>" % f_rg)
bg = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] /BBox [40 40 160 120] >>" % f_rg
sh_page("sh-bg-sh", bg)
sh_page("sh-bg-pattern", bg, ["<< /PatternType 2 /Shading 5 0 R >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
sh_page("sh-bbox-pattern", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 80] /Function %s /BBox [0 0 100 200] >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 20 0] >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
# ---------------- shading patterns
pat = "<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 0 0] >>"
lin = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s /Extend [true true] >>" % f_rg
P("pat-stroke", "/Pattern CS /Pa SCN 12 w 30 30 140 140 re S", "<< /Pattern << /Pa 6 0 R >> >>", [lin, pat])
P("pat-text", "BT /Pattern cs /Pa scn /F 60 Tf 20 80 Td (Wig) Tj ET", "<< /Pattern << /Pa 6 0 R >> /Font << /F 7 0 R >> >>", [lin, pat, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"])
P("pat-text-stroke", "BT /Pattern CS /Pa SCN 2 w 1 Tr /F 60 Tf 20 80 Td (Wig) Tj ET", "<< /Pattern << /Pa 6 0 R >> /Font << /F 7 0 R >> >>", [lin, pat, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"])
P("pat-tr7", "BT 7 Tr /F 60 Tf 20 80 Td (Wig) Tj ET /Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 6 0 R >> /Font << /F 7 0 R >> >>", [lin, pat, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"])
P("pat-tr7-sh", "BT 7 Tr /F 60 Tf 20 80 Td (Wig) Tj ET /Sh sh", "<< /Shading << /Sh 5 0 R >> /Font << /F 7 0 R >> >>", [lin, "<< >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"])
P("pat-cm", "1 0 0 1 50 0 cm 0.5 0 0 1 0 0 cm /Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 6 0 R >> >>", [lin, pat])
# pattern in annotation appearance, pattern matrix relative to the form's space
ap = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 0 0] /Resources << /Pattern << /Pa 8 0 R >> >>", "/Pattern cs /Pa scn 0 0 100 100 re f")
objs = page("", "<< >>", [lin, "<< >>", ap, "<< /PatternType 2 /Shading 5 0 R /Matrix [0.5 0 0 1 0 0] >>",
     "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /AP << /N 7 0 R >> /F 4 >>"], page_extra="/Annots [9 0 R]")
save("pat-annot", build(objs)[0])
ap2 = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0 1 -1 0 100 0] /Resources << /Pattern << /Pa 8 0 R >> >>", "/Pattern cs /Pa scn 0 0 100 50 re f")
objs = page("", "<< >>", [lin, "<< >>", ap2, "<< /PatternType 2 /Shading 5 0 R >>",
     "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /AP << /N 7 0 R >> /F 4 >>"], page_extra="/Annots [9 0 R]")
save("pat-annot-rot", build(objs)[0])
# ---------------- Type 3
t3("t3-skew", [("a", sq), ("b", tri)], "BT /T 60 Tf 20 60 Td 0 0 1 rg (ABAB) Tj ET", fm="[0.01 0 0.005 0.01 0 0]")
t3("t3-neg", [("a", sq), ("b", tri)], "BT /T 60 Tf 120 60 Td 0 0 1 rg (ABAB) Tj ET", fm="[-0.01 0 0 0.01 0 0]")
t3("t3-negy", [("a", sq), ("b", tri)], "BT /T 60 Tf 20 120 Td 0 0 1 rg (ABAB) Tj ET", fm="[0.01 0 0 -0.01 0 0]")
t3("t3-rot", [("a", sq), ("b", tri)], "BT /T 60 Tf 100 60 Td 0 0 1 rg (ABAB) Tj ET", fm="[0 0.01 -0.01 0 0 0]")
t3("t3-inline", [("a", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm BI /W 4 /H 4 /IM true /BPC 1 /D [1 0] ID \x90\x60\x60\x90 EI Q"), ("b", "100 0 d0 q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00 EI Q")], "BT /T 60 Tf 20 60 Td 0 0 1 rg (AB) Tj ET")
img = stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")
t3("t3-xobj-fontres", [("a", "100 0 d0 q 100 0 0 100 0 0 cm /Im Do Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET", fres="/Resources << /XObject << /Im 6 0 R >> >>", extra=[img])
t3("t3-xobj-pageres", [("a", "100 0 d0 q 100 0 0 100 0 0 cm /Im Do Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET", pres="/XObject << /Im 6 0 R >>", extra=[img])
t3("t3-xobj-both", [("a", "100 0 d0 q 100 0 0 100 0 0 cm /Im Do Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET", fres="/Resources << /XObject << /Im 6 0 R >> >>", pres="/XObject << /Im 7 0 R >>", extra=[img, stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x00")])
t3("t3-pattern-d0", [("a", "100 0 d0 0 0 80 80 re f"), ("b", "100 0 0 0 100 100 d1 0 0 80 80 re f")], "BT /Pattern cs /Pa scn /T 60 Tf 20 60 Td (AB) Tj ET", pres="/Pattern << /Pa 7 0 R >>", extra=[lin, "<< /PatternType 2 /Shading 6 0 R >>"])
t3("t3-pattern-in-d0", [("a", "100 0 d0 /Pattern cs /Pa scn 0 0 80 80 re f"), ("b", sq)], "BT 0 1 0 rg /T 60 Tf 20 60 Td (ABA) Tj ET", fres="/Resources << /Pattern << /Pa 7 0 R >> >>", extra=[lin, "<< /PatternType 2 /Shading 6 0 R >>"])
t3("t3-tr7", [("a", sq), ("b", "100 0 0 0 100 100 d1 0 0 m 100 0 l 50 100 l f")], "BT 7 Tr /T 60 Tf 20 60 Td (ABA) Tj ET 1 0 0 rg 0 0 200 200 re f")
t3("t3-tr7-d0", [("a", "100 0 d0 0 0 1 rg 10 10 80 80 re f"), ("b", tri)], "BT 7 Tr /T 60 Tf 20 60 Td (ABA) Tj ET 0 1 0 rg 0 0 200 200 re f")
t3("t3-tr1", [("a", sq), ("b", tri)], "BT 1 Tr 0 0 1 RG 3 w /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-tz-rise", [("a", sq), ("b", tri)], "BT /T 40 Tf 50 Tz 10 Ts 5 Tc 20 60 Td (ABAB) Tj ET")
t3("t3-big-matrix", [("a", "1 0 0 0 1 1 d1 0.1 0.1 0.8 0.8 re f"), ("b", "1 0 d0 1 0 0 rg 0 0 m 1 0 l 0.5 1 l f")], "BT /T 60 Tf 20 60 Td (ABAB) Tj ET", fm="[1 0 0 1 0 0]", widths="[1 1]", bbox="[0 0 1 1]")
t3("t3-enc-noname", [("a", sq), ("b", tri)], "BT /T 60 Tf 20 60 Td (ABC) Tj ET", enc="<< /Type /Encoding /Differences [65 /a /b /c] >>", widths="[100 100 100]", last=67)
t3("t3-d1-clip", [("a", "100 0 20 20 60 60 d1 0 0 100 100 re f"), ("b", tri)], "BT /T 60 Tf 20 60 Td (ABA) Tj ET")
# ---------------- widgets
widget_pdf("w-hidden", "/FT /Btn /T (a) /F 2 /AP << /N 7 0 R >>")
widget_pdf("w-noview", "/FT /Btn /T (a) /F 32 /AP << /N 7 0 R >>")
widget_pdf("w-invisible", "/FT /Btn /T (a) /F 1 /AP << /N 7 0 R >>")
widget_pdf("w-print-only", "/FT /Btn /T (a) /F 4 /AP << /N 7 0 R >>")
widget_pdf("w-mk-r90", "/FT /Tx /T (a) /V (Hello) /DA (/Helv 12 Tf 0 g) /MK << /R 90 /BG [1 1 0] >>", acro="/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /NeedAppearances true")
widget_pdf("w-mk-r90-ap", "/FT /Btn /Ff 65536 /T (a) /MK << /R 90 >> /AP << /N 7 0 R >>", ap_dict=" /Matrix [0 1 -1 0 0 0]")
widget_pdf("w-ap-matrix", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>", ap_dict=" /Matrix [1 0 0 1 30 20]")
widget_pdf("w-ap-bbox-off", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>")
widget_pdf("w-ap-bbox-off2", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>", ap_dict=" /Matrix [2 0 0 0.5 -50 10]")
widget_pdf("w-as-missing", "/FT /Btn /T (a) /V /On /AS /Other /AP << /N << /On 7 0 R /Off 8 0 R >> >>", ap_extra_objs=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f")])
widget_pdf("w-as-none", "/FT /Btn /T (a) /V /On /AP << /N << /On 7 0 R /Off 8 0 R >> >>", ap_extra_objs=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f")])
parent = "<< /FT /Tx /T (p) /V (Parent) /DA (/Helv 14 Tf 1 0 0 rg) /Kids [5 0 R] >>"
widget_pdf("w-parent-v", "/Parent 8 0 R", acro="/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /NeedAppearances true", parent=parent)
widget_pdf("w-parent-v-noneed", "/Parent 8 0 R", acro="/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", parent=parent)
parent2 = "<< /FT /Btn /T (p) /V /Yes /Kids [5 0 R] >>"
widget_pdf("w-parent-btn", "/Parent 8 0 R /AP << /N << /Yes 7 0 R /Off 9 0 R >> >>", ap_extra_objs=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f")], parent=parent2)
widget_pdf("w-mk-r180-tx", "/FT /Tx /T (a) /V (Rotated) /DA (/Helv 12 Tf 0 0 1 rg) /MK << /R 180 /BC [1 0 0] >>", acro="/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /NeedAppearances true")

# ---------------- damaged xref
base_objs = page("1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f", "<< /Font << /F 5 0 R >> >>", ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
good, offs, x = build(base_objs)
def xref_with(offsets, size=None, extra=b"", startx=True, body=None):
    b = body if body is not None else good[:x]
    out = b + b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets)+1)
    for o in offsets: out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (size if size else len(offsets)+1) + extra + b">>\n"
    if startx: out += b"startxref\n%d\n" % len(b)
    out += b"%%EOF\n"
    return out
save("x-off-plus3", xref_with([o + 3 for o in offs]))
save("x-off-minus2", xref_with([o - 2 for o in offs]))
save("x-off-mixed", xref_with([o + (5 if i % 2 else -4) for i, o in enumerate(offs)]))
save("x-size-small", xref_with(offs, size=3))
save("x-no-startxref", xref_with(offs, startx=False))
save("x-startxref-wrong", good.replace(b"startxref\n%d" % x, b"startxref\n%d" % (x + 40)))
save("x-prev-loop", xref_with(offs, extra=b"/Prev %d " % x))
save("x-prev-bad", xref_with(offs, extra=b"/Prev 99999 "))
# two trailers: an update that redefines object 4 with another drawing, second trailer
upd_obj = b"4 0 obj\n" + stream("", "0 1 0 rg 20 20 160 160 re f") + b"\nendobj\n"
body2 = good + upd_obj
off4 = len(good)
x2 = len(body2)
inc = body2 + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (off4, x, x2)
save("x-incremental", inc)
save("x-incremental-prevoff", inc.replace(b"/Prev %d" % x, b"/Prev %d" % (x + 7)))
# objects redefined later in the file with no xref for them (broken xref forces reconstruction)
redef = good[:x] + upd_obj
save("x-redefined-broken", redef + b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % (o + 1) for o in offs) + b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % len(redef))
save("x-redefined-noxref", redef + b"trailer\n<< /Size 6 /Root 1 0 R >>\n%%EOF\n")
# wrong /Length
c = b"1 0 0 rg 20 20 80 80 re f 0 0 1 rg 110 20 70 70 re f"
for nm, L in (("x-len-short", 10), ("x-len-long", 400), ("x-len-indirect-missing", None)):
    objs = list(base_objs)
    ln = b"/Length %d" % L if L is not None else b"/Length 99 0 R"
    objs[3] = b"<< " + ln + b" >>\nstream\n" + c + b"\nendstream"
    save(nm, build(objs)[0])
objs = list(base_objs)
objs[2] = objs[2].replace("/Resources << /Font << /F 5 0 R >> >>", "/Resources << /Font << /F 5 0 R >> /XObject << /M 77 0 R >> >>")
objs[3] = stream("", "1 0 0 rg 20 20 80 80 re f q 50 0 0 50 100 100 cm /M Do Q 0 0 1 rg 110 20 70 70 re f")
save("x-missing-ref", build(objs)[0])
# xref stream with wrong /W
def xref_stream_pdf(W, fix_entries=True):
    out = b"%PDF-1.7\n"; offs2 = []
    for i, o in enumerate(base_objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs2.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xo = len(out)
    rows = bytes([0]) + (0).to_bytes(4,'big') + (65535).to_bytes(2,'big')
    for o in offs2: rows += bytes([1]) + o.to_bytes(4,'big') + (0).to_bytes(2,'big')
    rows += bytes([1]) + xo.to_bytes(4,'big') + (0).to_bytes(2,'big')
    n = len(base_objs) + 2
    out += b"%d 0 obj\n" % (n-1) + stream("/Type /XRef /Size %d /W %s /Root 1 0 R" % (n, W), rows) + b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xo
    return out
save("x-xrefstm-ok", xref_stream_pdf("[1 4 2]"))
save("x-xrefstm-w-wrong", xref_stream_pdf("[1 2 2]"))
save("x-xrefstm-w-short", xref_stream_pdf("[1 4]"))
save("x-xrefstm-w-big", xref_stream_pdf("[1 4 3]"))
save("x-no-xref", good[:x] + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
save("x-obj-num-off", good.replace(b"3 0 obj", b"3  0  obj"))
save("x-xref-cr", xref_with(offs).replace(b" n \n", b" n\r\n"))
save("x-xref-short-lines", xref_with(offs).replace(b" n \n", b" n\n"))
save("x-header-junk", b"junk junk\n" + good)

# ---------------- CCITT
W, H = 203, 97
for src, k, parms in (("g3_1d", 0, "/EndOfLine true"), ("g3_2d", 1, "/EndOfLine true"), ("g3_2d_fill", 1, "/EndOfLine true /EncodedByteAlign true"), ("g4", -1, "")):
    data, tags = tiff_strip(os.path.join(TIF, '%s.tif' % src))
    def img_pdf(name, dp, imdict="", content=None, inline=False, extra_res=""):
        im = stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 %s /Filter /CCITTFaxDecode /DecodeParms << /Columns %d /Rows %d %s >>" % (W, H, imdict or "/ColorSpace /DeviceGray", W, H, dp), data)
        P(name, content or "q 180 0 0 86 10 50 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> %s >>" % extra_res, [im])
    img_pdf("cc-%s" % src, "/K %d %s" % (k, parms))
    img_pdf("cc-%s-blackis1" % src, "/K %d /BlackIs1 true %s" % (k, parms))
    img_pdf("cc-%s-eob-false" % src, "/K %d /EndOfBlock false %s" % (k, parms))
    img_pdf("cc-%s-damaged-rows" % src, "/K %d /DamagedRowsBeforeError 2 %s" % (k, parms))
    img_pdf("cc-%s-mask" % src, "/K %d %s" % (k, parms), imdict="/ImageMask true /Decode [1 0]", content="1 0 0 rg q 180 0 0 86 10 50 cm /Im Do Q")
    img_pdf("cc-%s-mask-dflt" % src, "/K %d %s" % (k, parms), imdict="/ImageMask true", content="0 0 1 rg q 180 0 0 86 10 50 cm /Im Do Q")
    if k != 0:
        img_pdf("cc-%s-k-wrong" % src, "/K %d %s" % (0 if k > 0 else 1, parms))
    # inline image with abbreviations
    inl = b"q 180 0 0 86 10 50 cm BI /W %d /H %d /BPC 1 /CS /G /F /CCF /DP << /K %d /Columns %d /Rows %d %s >> ID " % (W, H, k, W, H, parms.encode()) + data + b" EI Q"
    P("cc-%s-inline" % src, inl)
    inl2 = b"0 0.5 0 rg q 180 0 0 86 10 50 cm BI /W %d /H %d /IM true /D [1 0] /F [/CCF] /DP [<< /K %d /Columns %d %s >>] ID " % (W, H, k, W, parms.encode()) + data + b" EI Q"
    P("cc-%s-inline-mask" % src, inl2)
    # truncated data
    im = stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /Columns %d /K %d %s >>" % (W, H, W, k, parms), data[:len(data)//2])
    P("cc-%s-cut" % src, "q 180 0 0 86 10 50 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", [im])

# ---------------- CFF
otf = NIMBUS
cff = otf_table(otf, b'CFF ')
whole = open(otf, 'rb').read()
def cff_pdf(name, enc, prog, sub="/Type1C", flags=34, text="(Hello \\351t\\351 AVA) Tj", font_extra="", subtype="/Type1"):
    font = "<< /Type /Font /Subtype %s /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R %s >>" % (subtype, enc, font_extra)
    P(name, "BT /F 22 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, fd % flags, stream("/Subtype %s" % sub if sub else "", prog)])
cff_pdf("cff-noenc", "", cff)
cff_pdf("cff-noenc-symbolic", "", cff, flags=4)
cff_pdf("cff-winansi", "/Encoding /WinAnsiEncoding", cff)
cff_pdf("cff-diff", "/Encoding << /Differences [72 /A /B 101 /Z] >>", cff)
cff_pdf("cff-diff-symbolic", "/Encoding << /Differences [72 /A /B 101 /Z] >>", cff, flags=4)
cff_pdf("cff-diff-macbase", "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [72 /A] >>", cff)
cff_pdf("cff-opentype", "/Encoding /WinAnsiEncoding", whole, sub="/OpenType")
cff_pdf("cff-opentype-noenc", "", whole, sub="/OpenType")
cff_pdf("cff-opentype-truetype", "/Encoding /WinAnsiEncoding", whole, sub="/OpenType", subtype="/TrueType")
cff_pdf("cff-widths", "/Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 122 /Widths [%s]" % " ".join(["600"]*91), cff)
# Type0 with CIDFontType0 over a non-CID CFF: CIDs are glyph indices
cid = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>"
for nm, sub, prog in (("cff-cid-type1c", "/CIDFontType0C", cff), ("cff-cid-opentype", "/OpenType", whole)):
    font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
    P(nm, "BT /F 22 Tf 10 100 Td <0024002500260027004400450046> Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype %s" % sub, prog), cid])
