import os, sys
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else 'probes'
exec(open(os.path.join(HERE, 'gen.py')).read().split('# ---------------- shadings')[0])
D = OUT
f_rg = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
def sh_page(name, shading, extra=(), pre="", paint="/Sh sh", page_extra=""):
    P(name, pre + "q 20 20 160 160 re W n " + paint + " Q", "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> >>", [shading] + list(extra), page_extra=page_extra)
sh_page("ax-range-clip", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [-0.5 0 1.5] /C1 [1.5 1 -0.5] /N 1 /Range [0 1 0 1 0 1] >> >>")
sh_page("ax-c-out-of-range", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [-0.5 0 1.5] /C1 [1.5 1 -0.5] /N 1 >> >>")
sh_page("ax-reversed", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [180 0 20 0] /Function %s /Extend [true false] >>" % f_rg)
sh_page("ax-domain-reversed", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [1 0] /Function %s >>" % f_rg)
sh_page("ax-diagonal", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 180 120] /Function %s /Extend [true true] >>" % f_rg)
sh_page("ax-sampled", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff")])
sh_page("ax-sampled-order3", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8 /Order 3", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")])
sh_page("ax-sampled-encode", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8 /Encode [2 0] /Decode [0 1 0 0.5 0 1]", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff")])
sh_page("ax-sep", "<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 0] /N 1 >>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
sh_page("ax-indexed", "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
sh_page("ax-gray-n2", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2.2 >> /Extend [true true] >>")
sh_page("ax-stitch-encode-rev", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.3] /Encode [1 0 0 1] /Functions [%s << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 1 0] /N 1 >>] >> >>" % f_rg)
sh_page("ax-stitch-domain", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0 10] /Function << /FunctionType 3 /Domain [0 10] /Bounds [3 7] /Encode [0 1 0 1 0 1] /Functions [%s << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 1 0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>] >> >>" % f_rg)
sh_page("ax-t4-index", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 0 index mul 1 index 1 exch sub 2 index 0.5 gt { pop 0.2 } if }")])
sh_page("ax-t4-bool", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 0.3 ge exch dup 0.7 le 3 -1 roll and { 1 0 } { 0 1 } ifelse 3 -1 roll pop 0.5 }")])
sh_page("ax-t4-cvi", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ 10 mul cvi 2 mod dup 1 exch sub 0.5 }")])
sh_page("ax-t4-copy-roll", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 7 0 R >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 1 exch sub 2 copy mul 3 -1 roll 4 1 roll pop pop exch }")])
sh_page("rad-t4", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 80] /Function 7 0 R /Extend [false true] >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ 360 mul sin abs dup 0.5 }")])
sh_page("rad-focal-edge", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 100 0 100 100 60] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-neg-radius", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 -10 100 100 60] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-domain", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 100 100 80] /Domain [0.2 0.8] /Function %s /Extend [true true] >>" % f_rg)
sh_page("rad-big-outer", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 300 100 300] /Function %s >>" % f_rg)
sh_page("sh-rotate-page", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg, page_extra="/Rotate 90")
sh_page("pat-rotate-page", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R /Matrix [0.7 0.7 -0.7 0.7 100 0] >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f", page_extra="/Rotate 90")
sh_page("pat-extgstate", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R /ExtGState << /ca 0.5 >> >>"], paint="0 1 0 rg 60 60 80 80 re f /Pattern cs /Pa scn 40 40 120 120 re f")
sh_page("pat-in-smask", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R >>", "<< /SMask << /S /Luminosity /G 8 0 R >> >>", stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >> /Resources << /Shading << /S 9 0 R >> >>", "/S sh"), "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 200] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"], pre="/G gs ", paint="/Pattern cs /Pa scn 0 0 200 200 re f")
P("pat-sh-in-gs-page", "q /G gs /Pattern cs /Pa scn 0 0 200 200 re f Q", "<< /Pattern << /Pa 6 0 R >> /ExtGState << /G 7 0 R >> >>", ["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg, "<< /PatternType 2 /Shading 5 0 R >>", "<< /SMask << /S /Luminosity /G 8 0 R >> >>", stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >>", "1 g 50 50 100 100 re f")])
# Type 3 more
def t3(name, procs, content, fm="[0.01 0 0 0.01 0 0]", fres="", pres="", extra=(), enc="<< /Type /Encoding /Differences [65 /a /b] >>", widths="[100 100]", first=65, last=66, bbox="[0 0 100 100]"):
    n0 = 5 + 1 + len(extra)
    procobjs = []; names = []
    for i, (nm, body) in enumerate(procs):
        procobjs.append(stream("", body)); names.append("/%s %d 0 R" % (nm, n0 + i))
    font = "<< /Type /Font /Subtype /Type3 /FontBBox %s /FontMatrix %s /CharProcs << %s >> /Encoding %s /FirstChar %d /LastChar %d /Widths %s %s >>" % (bbox, fm, " ".join(names), enc, first, last, widths, fres)
    P(name, content, "<< /Font << /T 5 0 R >> %s >>" % pres, [font] + list(extra) + procobjs)
sq = "100 0 0 0 100 100 d1 10 10 80 80 re f"
tri = "100 0 d0 1 0 0 rg 0 0 m 100 0 l 50 100 l f"
t3("t3-d1-colour-ignored", [("a", "100 0 0 0 100 100 d1 1 0 0 rg 10 10 80 80 re f"), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (AB) Tj ET")
t3("t3-sh-in-glyph", [("a", "100 0 d0 q 0 0 100 100 re W n /S sh Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET", fres="/Resources << /Shading << /S 6 0 R >> >>", extra=[ "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg])
t3("t3-self", [("a", "100 0 d0 BT /T 1 Tf (A) Tj ET 0 0 50 50 re f"), ("b", tri)], "BT /T 60 Tf 20 60 Td (AB) Tj ET", fres="/Resources << /Font << /T 5 0 R >> >>")
t3("t3-tm-rot", [("a", sq), ("b", tri)], "BT /T 40 Tf 0.7 0.7 -0.7 0.7 100 40 Tm (ABAB) Tj ET")
t3("t3-widths-short", [("a", sq), ("b", tri)], "BT /T 40 Tf 20 60 Td (ABAB) Tj ET", widths="[100]")
t3("t3-firstchar", [("a", sq), ("b", tri)], "BT /T 40 Tf 20 60 Td (ABAB) Tj ET", widths="[50 100 100]", first=64)
t3("t3-fm-1000", [("a", "1000 0 0 0 1000 1000 d1 100 100 800 800 re f"), ("b", "1000 0 d0 1 0 0 rg 0 0 m 1000 0 l 500 1000 l f")], "BT /T 40 Tf 20 60 Td (ABAB) Tj ET", fm="[0.001 0 0 0.001 0 0]", widths="[1000 1000]", bbox="[0 0 1000 1000]")
t3("t3-tj-kern", [("a", sq), ("b", tri)], "BT /T 40 Tf 20 60 Td [(A) -500 (B) 250 (A)] TJ ET")
t3("t3-wordspace", [("a", sq), ("b", tri), ("space", "100 0 d0")], "BT /T 30 Tf 20 Tw 10 60 Td (A B A) Tj ET", enc="<< /Type /Encoding /Differences [32 /space 65 /a /b] >>", widths="[100 %s 100 100]" % " ".join(["0"]*32), first=32)
t3("t3-imagemask-xobj", [("a", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm /M Do Q"), ("b", tri)], "BT 0 0.6 0 rg /T 60 Tf 20 60 Td (ABA) Tj ET", fres="/Resources << /XObject << /M 6 0 R >> >>", extra=[stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true /BitsPerComponent 1", b"\x90\x60\x60\x90")])
t3("t3-tr2", [("a", sq), ("b", "100 0 0 0 100 100 d1 0 0 m 100 0 l 50 100 l h")], "BT 2 Tr 1 0 0 rg 0 0 1 RG 4 w /T 60 Tf 20 60 Td (ABA) Tj ET")
# damaged xref more
base_objs = page("1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f", "<< /Font << /F 5 0 R >> >>", ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
good, offs, x = build(base_objs)
def xr(lines_start=0, count=None, offsets=None, gens=None, extra=b""):
    offsets = offsets or offs
    n = count if count is not None else len(offsets) + 1
    out = good[:x] + b"xref\n%d %d\n" % (lines_start, n)
    if lines_start == 0: out += b"0000000000 65535 f \n"
    for i, o in enumerate(offsets): out += b"%010d %05d n \n" % (o, gens[i] if gens else 0)
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, extra, x)
    return out
save("x-count-big", xr(count=12))
save("x-start1", xr(lines_start=1, count=len(offs)))
save("x-gen-mismatch", xr(gens=[0, 0, 3, 0, 0]))
save("x-all-zero", xr(offsets=[0]*len(offs)))
save("x-root-missing", xr().replace(b"/Root 1 0 R", b"/Root 9 0 R"))
save("x-eof-garbage", xr() + b"garbage after eof\n" * 3)
save("x-trailer-after-garbage", good[:x] + b"xref\n0 6\n0000000000 65535 f \nzzzz\ntrailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x)
save("x-endobj-missing", good.replace(b"endobj\n4 0 obj", b"\n4 0 obj", 1))
save("x-stream-endstream-missing", good.replace(b"re f\nendstream", b"re f\n", 1))
save("x-length-negative", good.replace(b"/Length %d" % len(b"1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"), b"/Length -5"))
save("x-contents-array-missing", xr().replace(b"/Contents 4 0 R", b"/Contents [4 0 R 88 0 R]"))
save("x-kids-missing", xr().replace(b"/Kids [3 0 R]", b"/Kids [3 0 R 77 0 R] "))
save("x-count-wrong", xr().replace(b"/Count 1", b"/Count 5"))
save("x-pages-no-type", xr().replace(b"<< /Type /Pages", b"<< "))
# widgets more
def widget_pdf(name, annot_entries, ap_dict=None, ap_extra_objs=(), acro="", parent=None, ap_content="0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f"):
    objs = page("", "<< >>")
    apn = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>" + (ap_dict or ""), ap_content)
    w = "<< /Type /Annot /Subtype /Widget /Rect [50 80 150 120] /P 3 0 R %s >>" % annot_entries
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [%s] %s >>" % ("8 0 R" if parent else "5 0 R", acro), apn] + ([parent] if parent else []) + list(ap_extra_objs)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
dr = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >>"
widget_pdf("w-tx-auto", "/FT /Tx /T (a) /V (Auto sized text) /DA (/Helv 0 Tf 0 0 1 rg)", acro=dr)
widget_pdf("w-tx-q1", "/FT /Tx /T (a) /V (Mid) /Q 1 /DA (/Helv 12 Tf 0 g)", acro=dr)
widget_pdf("w-tx-q2", "/FT /Tx /T (a) /V (Right) /Q 2 /DA (/Helv 12 Tf 0 g)", acro=dr)
widget_pdf("w-tx-comb", "/FT /Tx /T (a) /Ff 16777216 /MaxLen 5 /V (ABCDE) /DA (/Helv 12 Tf 0 g)", acro=dr)
widget_pdf("w-tx-multi", "/FT /Tx /T (a) /Ff 4096 /V (one two three four five six seven) /DA (/Helv 10 Tf 0 g)", acro=dr)
widget_pdf("w-tx-need-ap", "/FT /Tx /T (a) /V (New value) /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >>", acro=dr + " /NeedAppearances true", ap_content="/Tx BMC BT /Helv 12 Tf 0 g 2 10 Td (Old) Tj ET EMC")
widget_pdf("w-tx-mk-bg", "/FT /Tx /T (a) /V (Hello) /DA (/Helv 12 Tf 0 g) /MK << /BG [1 1 0] /BC [1 0 0] >>", acro=dr)
widget_pdf("w-ch-combo", "/FT /Ch /Ff 131072 /T (a) /Opt [(One) (Two)] /V (Two) /DA (/Helv 12 Tf 0 g)", acro=dr)
widget_pdf("w-cb-mk-ca", "/FT /Btn /T (a) /V /Yes /AS /Yes /MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g)", acro=dr)
widget_pdf("w-parent-hidden", "/Parent 8 0 R /AP << /N 7 0 R >>", parent="<< /FT /Btn /Ff 65536 /T (p) /F 2 /Kids [5 0 R] >>")
widget_pdf("w-ap-d-only", "/FT /Btn /Ff 65536 /T (a) /AP << /D 7 0 R >>")
widget_pdf("w-ap-n-array", "/FT /Btn /Ff 65536 /T (a) /AP << /N [7 0 R] >>")
widget_pdf("w-rect-reversed", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>")
widget_pdf("w-ap-bbox-small", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>", ap_dict=" /BBox [0 0 50 20]")
widget_pdf("w-ap-bbox-offset", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>", ap_dict=" /BBox [20 10 120 50]")
# The same widget with its rectangle's corners the other way round (as long).
p = os.path.join(D, 'w-rect-reversed.pdf')
data = open(p, 'rb').read()
open(p, 'wb').write(data.replace(b'/Rect [50 80 150 120]', b'/Rect [150 120 50 80]'))
