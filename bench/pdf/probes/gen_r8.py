# Readings the earlier generators leave out, one a file (named r8-<class>-...):
# Type 3 glyph procedures that change the matrix, line state or opacity,
# fonts whose entries are references, malformed matrices and bounding boxes
# in d1; damaged tables as broken writers leave them (a subsection that
# starts at 1 over a table written from 0, entries of 19 or 21 bytes, keys
# missing from the trailer, a catalog found only by scanning, streams whose
# /Length is a missing or wrong reference, a stream cut at the end of the
# file); shading patterns with their own graphics state, shadings under a
# reversed /Domain or inside a form matrix; widgets under optional content,
# with reversed rectangles, appearance streams without a box, and /NoRotate.
import os, zlib
from pdfgen import *
D = start(sys.argv)

# ---------------------------------------------------------------- Type 3
A = "<< /Type /Encoding /Differences [65 /a /b] >>"
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
t3("r8-t3-cm-in-proc", [("a", "100 0 0 0 100 100 d1 0.5 0 0 0.5 0 0 cm 0 0 100 100 re f"), ("b", sq)], "0 0 1 rg " + BT)
t3("r8-t3-cm-unbalanced", [("a", "100 0 d0 q 0.5 0 0 0.5 0 0 cm 1 0 0 rg 0 0 100 100 re f"), ("b", tri)], BT)
t3("r8-t3-line-width", [("a", "100 0 d0 10 w 0 0 1 RG 10 10 m 90 90 l S"), ("b", "100 0 d0 0 w 0 0 m 100 100 l S")], BT)
t3("r8-t3-dash", [("a", "100 0 d0 8 w [20 10] 0 d 0 50 m 100 50 l S"), ("b", tri)], BT + " [30 15] 0 d")
t3("r8-t3-line-width-page", [("a", "100 0 d0 0 0 m 100 100 l S"), ("b", tri)], "6 w 1 0 0 RG " + BT)
t3("r8-t3-gs-font-res", [("a", "100 0 d0 /G gs 0 0 1 rg 0 0 100 100 re f"), ("b", tri)], BT,
   fres="/Resources << /ExtGState << /G << /ca 0.3 >> >> >>")
t3("r8-t3-gs-page-ca", [("a", "100 0 d0 0 0 1 rg 0 0 100 100 re f"), ("b", tri)], "/G gs " + BT,
   pres="/ExtGState << /G << /ca 0.3 >> >>")
t3("r8-t3-d1-reversed-bbox", [("a", "100 0 100 100 0 0 d1 0 0 100 100 re f"), ("b", sq)], "1 0 0 rg " + BT)
t3("r8-t3-d1-small-bbox", [("a", "100 0 40 40 60 60 d1 0 0 100 100 re f"), ("b", sq)], "1 0 0 rg " + BT)
t3("r8-t3-fm-ints", [("a", sq), ("b", tri)], BT, fm="[1 0 0 1 0 0]", widths="[1 1]", bbox="[0 0 1 1]")
t3("r8-t3-fm-short", [("a", sq), ("b", tri)], BT, fm="[0.01 0 0 0.01 0]")
t3("r8-t3-fm-zero", [("a", sq), ("b", tri)], BT, fm="[0 0 0 0 0 0]")
t3("r8-t3-fm-neg-x", [("a", sq), ("b", tri)], "BT /T 40 Tf 120 80 Td (ABAB) Tj ET", fm="[-0.01 0 0 0.01 0 0]")
t3("r8-t3-fm-translate-y", [("a", sq), ("b", tri)], BT, fm="[0.01 0 0 0.01 0 0.5]")
t3("r8-t3-fm-rot90", [("a", sq), ("b", tri)], "BT /T 40 Tf 80 20 Td (ABAB) Tj ET", fm="[0 0.01 -0.01 0 0 0]")
t3("r8-t3-widths-real", [("a", sq), ("b", tri)], BT, widths="[150.5 60.25]")
t3("r8-t3-widths-neg", [("a", sq), ("b", tri)], "BT /T 40 Tf 120 80 Td (ABAB) Tj ET", widths="[-100 -100]")
t3("r8-t3-enc-gaps", [("a", sq), ("b", tri)], "BT /T 30 Tf 10 80 Td (ABCDEFGH) Tj ET",
   enc="<< /Type /Encoding /Differences [65 /a 68 /b 70 /a] >>", widths="[100 100 100 100 100 100 100 100]", last=72)
t3("r8-t3-enc-ref", [("a", sq), ("b", tri)], BT, enc="6 0 R", extra=[A])
t3("r8-t3-charprocs-missing-b", [("a", sq)], BT)
t3("r8-t3-glyph-name-escape", [("a#20b", sq), ("b", tri)], BT, enc="<< /Differences [65 /a#20b /b] >>")
t3("r8-t3-code-zero", [("a", sq), ("b", tri)], "BT /T 40 Tf 20 80 Td <00010001> Tj ET",
   enc="<< /Differences [0 /a /b] >>", first=0, last=1)
t3("r8-t3-tw-multibyte", [("a", sq), ("b", tri), ("space", "100 0 d0")], "BT /T 30 Tf 40 Tw 10 80 Td (A B A) Tj ET",
   enc="<< /Differences [32 /space 65 /a /b] >>", first=32, last=66, widths="[%s]" % ' '.join(['100'] * 35))
t3("r8-t3-clip-inside", [("a", "100 0 d0 20 20 60 60 re W n 0 0 1 rg 0 0 100 100 re f"), ("b", tri)], BT)
t3("r8-t3-text-inside-self-font", [("a", "100 0 d0 0 0 1 rg 0 0 100 100 re f"),
                                     ("b", "100 0 d0 BT /T 0.5 Tf 0 0 Td (A) Tj ET")], BT)
t3("r8-t3-proc-no-d", [("a", "0 0 1 rg 0 0 100 100 re f"), ("b", tri)], BT)
t3("r8-t3-d0-then-colour-after-text", [("a", "100 0 d0 0 0 100 100 re f"), ("b", tri)], "0 1 0 rg " + BT + " 0 0 150 20 re f")
t3("r8-t3-d1-image-xobj", [("a", "100 0 0 0 100 100 d1 100 0 0 100 0 0 cm /I Do"), ("b", sq)], "1 0 0 rg " + BT,
   fres="/Resources << /XObject << /I 6 0 R >> >>",
   extra=[stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")])
t3("r8-t3-d1-inline-im-nobpc", [("a", "100 0 0 0 100 100 d1 100 0 0 100 0 0 cm BI /W 8 /H 2 /IM true ID \xf0\x0f EI"), ("b", sq)],
   "1 0 0 rg " + BT)
t3("r8-t3-d1-inline-im-d10", [("a", "100 0 0 0 100 100 d1 100 0 0 100 0 0 cm BI /W 8 /H 2 /IM true /D [1 0] /BPC 1 ID \xf0\x0f EI"), ("b", sq)],
   "1 0 0 rg " + BT)
t3("r8-t3-big-fm-small-size", [("a", "100 0 d0 0 0 1 rg 0 0 100 100 re f"), ("b", tri)], "BT /T 0.4 Tf 20 80 Td (ABAB) Tj ET",
   fm="[1 0 0 1 0 0]")
t3("r8-t3-tr2-d1-stroke", [("a", "100 0 0 0 100 100 d1 10 10 80 80 re f 0 0 m 100 100 l S"), ("b", sq)],
   "1 0 0 rg 0 0 1 RG 2 Tr 5 w " + BT)
t3("r8-t3-tr1-d1", [("a", "100 0 0 0 100 100 d1 10 10 80 80 re f"), ("b", sq)],
   "1 0 0 rg 0 0 1 RG 1 Tr " + BT)
t3("r8-t3-ts-tz-tc", [("a", sq), ("b", tri)], "BT /T 30 Tf 60 Tz 8 Ts 5 Tc 20 80 Td (ABAB) Tj 0 Ts (AB) Tj ET")
t3("r8-t3-tj-array-space", [("a", sq), ("b", tri), ("space", "100 0 d0")], "BT /T 30 Tf 20 Tw 10 80 Td [(A) -500 ( B) 200 (A)] TJ ET",
   enc="<< /Differences [32 /space 65 /a /b] >>", first=32, last=66, widths="[%s]" % ' '.join(['100'] * 35))

# ---------------------------------------------------------------- damaged tables
HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs, hdr=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", eol=b"\n"):
    out = hdr; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj" % i + eol + o + eol + b"endobj" + eol
    return out, offs
def rows(offs, ending=b" \n", free=b"0000000000 65535 f"):
    return free + ending + b"".join(b"%010d 00000 n" % o + ending for o in offs)
def tr(size, x, extra=b"", root=b"/Root 1 0 R "):
    return b"trailer\n<< /Size %d " % size + root + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
out, offs = body(BODY); x = len(out)
save("r8-xr-subsection-from-1", out + b"xref\n1 6\n" + rows(offs) + tr(6, x))
save("r8-xr-subsection-from-1-count5", out + b"xref\n1 5\n" + rows(offs)[20:] + tr(6, x))
save("r8-xr-rows-19", out + b"xref\n0 6\n" + rows(offs, b"\n") + tr(6, x))
save("r8-xr-rows-crlf-space", out + b"xref\n0 6\n" + rows(offs, b" \r\n") + tr(6, x))
save("r8-xr-rows-cr", out + b"xref\r0 6\r" + rows(offs, b"\r") + tr(6, x))
save("r8-xr-no-root", out + b"xref\n0 6\n" + rows(offs) + tr(6, x, root=b""))
save("r8-xr-root-wrong", out + b"xref\n0 6\n" + rows(offs) + tr(6, x, root=b"/Root 3 0 R "))
save("r8-xr-root-missing-obj", out + b"xref\n0 6\n" + rows(offs) + tr(6, x, root=b"/Root 9 0 R "))
save("r8-xr-no-size", out + b"xref\n0 6\n" + rows(offs) + b"trailer\n<< /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x)
save("r8-xr-no-table", out + b"trailer\n<< /Size 6 /Root 1 0 R >>\n%%EOF\n")
save("r8-xr-nothing-after", out)
save("r8-xr-garbage-after-eof", out + b"xref\n0 6\n" + rows(offs) + tr(6, x) + b"\x00" * 300 + b"garbage\n")
save("r8-xr-eof-missing", out + b"xref\n0 6\n" + rows(offs) + tr(6, x)[:-6])
save("r8-xr-all-zero-offsets", out + b"xref\n0 6\n" + rows([0] * 5) + tr(6, x))
save("r8-xr-offsets-into-table", out + b"xref\n0 6\n" + rows([x + 3] * 5) + tr(6, x))
save("r8-xr-gen-all-free", out + b"xref\n0 6\n" + rows(offs).replace(b"00000 n", b"00000 f") + tr(6, x))
# objects written with CR line ends; obj keyword glued to the number
out2, offs2 = body(BODY, eol=b"\r")
save("r8-xr-cr-body-off", out2 + b"xref\n0 6\n" + rows([o + 2 for o in offs2]) + tr(6, len(out2)))
glued = out.replace(b"4 0 obj\n", b"4 0obj\n")
save("r8-xr-obj-glued", glued + b"xref\n0 6\n" + rows(offs) + tr(6, len(glued)))
# /Length as a reference to an object that is missing, wrong or not a number
def lenref(name, val_obj, n_extra=1):
    objs = list(BODY)
    objs[3] = "<< /Length 6 0 R >>\nstream\n" + CONTENT + "\nendstream"
    out, offs = body(objs + ([val_obj] if val_obj is not None else []))
    x = len(out)
    save(name, out + b"xref\n0 %d\n" % (len(offs) + 1) + rows(offs) + tr(len(offs) + 1, x))
lenref("r8-xr-length-ref-missing", None)
lenref("r8-xr-length-ref-short", "20")
lenref("r8-xr-length-ref-name", "/Foo")
lenref("r8-xr-length-ref-neg", "-5")
# a content stream that the file ends inside
objs = list(BODY); out, offs = body(objs[:3] + [objs[4]])
o4 = len(out); out += b"4 0 obj\n<< /Length 900 >>\nstream\n" + CONTENT.encode() + b"\n"
save("r8-xr-stream-cut-at-eof", out)
# a later body object with the same number inside an incremental update that has no table
out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
out += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
save("r8-xr-update-no-table", out)
# an update whose table is fine but whose trailer lost /Prev
out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
o6 = len(out); out += b"6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"
o3 = len(out); out += b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F 6 0 R >> >> /Contents 4 0 R >>\nendobj\n"
x2 = len(out); out += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n6 1\n%010d 00000 n \n" % (o3, o6) + tr(7, x2)
save("r8-xr-update-no-prev", out)
# an xref stream with /W [1 2 1] whose offsets overflow two bytes... written with /W [1 4 2] but /Index too short
def xstream(name, w, index, entries_fn, extra=b""):
    out, offs = body(BODY); x = len(out)
    ents = entries_fn(offs, x)
    data = b"".join(b"".join(v.to_bytes(n, 'big') for v, n in zip(e, w) if n) for e in ents)
    out += b"6 0 obj\n<< /Type /XRef /Size 7 /W [%s] %s /Root 1 0 R /Length %d %s>>\nstream\n" % (
        b" ".join(b"%d" % n for n in w), index, len(data), extra) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x
    save(name, out)
allents = lambda offs, x: [(0, 0, 255)] + [(1, o, 0) for o in offs] + [(1, x, 0)]
xstream("r8-xr-xstm-ok", (1, 4, 2), b"", allents)
xstream("r8-xr-xstm-index-short", (1, 4, 2), b"/Index [0 4]", allents)
xstream("r8-xr-xstm-index-from1", (1, 4, 2), b"/Index [1 6]", lambda offs, x: [(1, o, 0) for o in offs] + [(1, x, 0)])
xstream("r8-xr-xstm-w0-type", (0, 4, 2), b"", lambda offs, x: [(0, 0, 0)] + [(1, o, 0) for o in offs] + [(1, x, 0)])
xstream("r8-xr-xstm-w-wide", (1, 8, 2), b"", allents)
xstream("r8-xr-xstm-size-small", (1, 4, 2), b"", allents, b"/Size 3 ")

# ---------------------------------------------------------------- shadings and shading patterns
AX = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] >>" % f_rg
def pat(name, pattern, content="/Pattern cs /Pa scn 20 20 160 160 re f", extra=(), page_extra=""):
    P(name, content, "<< /Pattern << /Pa 5 0 R >> >>", [pattern] + list(extra), page_extra=page_extra)
pat("r8-pat-extgstate-ca", "<< /PatternType 2 /Shading 6 0 R /ExtGState << /ca 0.3 >> >>", extra=[AX])
pat("r8-pat-extgstate-ref", "<< /PatternType 2 /Shading 6 0 R /ExtGState 7 0 R >>", extra=[AX, "<< /CA 0.3 /ca 0.3 >>"])
pat("r8-pat-matrix-in-form", "<< /PatternType 2 /Shading 6 0 R /Matrix [0.5 0 0 0.5 0 0] >>",
    content="q 1 0 0 1 50 50 cm /X Do Q", extra=[AX, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0.5 0 0 0.5 0 0] /Resources << /Pattern << /Pa 5 0 R >> >>",
                                                                  "/Pattern cs /Pa scn 0 0 200 200 re f")])
pat("r8-pat-page-rotate", "<< /PatternType 2 /Shading 6 0 R >>", extra=[AX], page_extra="/Rotate 90")
pat("r8-pat-stroke-wide", "<< /PatternType 2 /Shading 6 0 R >>", content="/Pattern CS /Pa SCN 20 w 30 30 140 140 re S", extra=[AX])
pat("r8-pat-no-shading", "<< /PatternType 2 >>", content="0 1 0 rg 10 10 50 50 re f /Pattern cs /Pa scn 20 20 160 160 re f")
pat("r8-pat-shading-not-dict", "<< /PatternType 2 /Shading 7 >>", content="0 1 0 rg 10 10 50 50 re f /Pattern cs /Pa scn 20 20 160 160 re f")
pat("r8-pat-type-missing", "<< /Shading 6 0 R >>", extra=[AX])
sh_page("r8-ax-domain-reversed", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [1 0] /Function %s >>" % f_rg)
sh_page("r8-ax-domain-outside-fn", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0 2] /Function %s >>" % f_rg)
sh_page("r8-ax-fn-domain-2", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0 2] /Function << /FunctionType 2 /Domain [0 2] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")
sh_page("r8-ax-fn-too-few-outputs", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>")
sh_page("r8-ax-fn-too-many-outputs", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Function %s >>" % f_rg)
sh_page("r8-ax-extend-one", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend [true] >>" % f_rg)
sh_page("r8-ax-extend-ints", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend [1 1] >>" % f_rg)
sh_page("r8-ax-stitch-no-encode", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [%s %s] >> >>" % (f_rg, f_rg))
sh_page("r8-ax-stitch-bounds-out", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [1.5] /Encode [0 1 0 1] /Functions [%s %s] >> >>" % (f_rg, f_rg))
sh_page("r8-ax-stitch-domain-sub", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function << /FunctionType 3 /Domain [0.2 0.8] /Bounds [0.5] /Encode [0 1 1 0] /Functions [%s %s] >> >>" % (f_rg, f_rg))
sh_page("r8-ax-bg-sh", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] >>" % f_rg)
sh_page("r8-ax-bg-pattern", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] >>" % f_rg,
        extra=["<< /PatternType 2 /Shading 5 0 R >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
sh_page("r8-ax-bbox-pattern", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] /BBox [50 50 150 150] >>" % f_rg,
        extra=["<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 10 10] >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
sh_page("r8-ax-sh-under-clip-skew", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] >>" % f_rg,
        pre="1 0.3 0 1 0 0 cm ")
sh_page("r8-ax-sh-text-clip", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] >>" % f_rg,
        paint="BT /F 60 Tf 7 Tr 20 80 Td (Clip) Tj ET /Sh sh")
sh_page("r8-rad-extend-inner-larger", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 80 100 100 10] /Function %s /Extend [true true] >>" % f_rg)
sh_page("r8-rad-touching", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 100 10 100 100 50] /Function %s /Extend [true true] >>" % f_rg)

# ---------------------------------------------------------------- widgets
OCG = "<< /Type /OCG /Name (Hidden) >>"
def wdg(name, entries, ap_dict=None, ap_content=None, page_extra="", acro="", extra_cat=""):
    objs = page("", "<< >>", page_extra=page_extra)
    apn = stream("/Type /XObject /Subtype /Form /Resources << >>" + (" /BBox [0 0 100 40]" if ap_dict is None else ap_dict),
                 ap_content or "0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f")
    w = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [50 80 150 120] /P 3 0 R /AP << /N 7 0 R >> %s >>" % entries
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [5 0 R] %s >>" % acro, apn, OCG]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R /OCProperties << /OCGs [8 0 R] /D << /OFF [8 0 R] >> >> %s >>" % extra_cat
    save(name, build(objs)[0])
wdg("r8-wg-oc-off", "/OC 8 0 R")
wdg("r8-wg-oc-ocmd-off", "/OC << /Type /OCMD /OCGs [8 0 R] >>")
wdg("r8-wg-oc-ocmd-alloff", "/OC << /Type /OCMD /OCGs [8 0 R] /P /AllOff >>")
def wdg_rect(name, rect, ap_dict=None, page_extra="", flags=""):
    objs = page("0.8 g 0 0 200 200 re f", "<< >>", page_extra=page_extra)
    apn = stream("/Type /XObject /Subtype /Form /Resources << >>" + (" /BBox [0 0 100 40]" if ap_dict is None else ap_dict),
                 "0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f")
    w = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect %s /P 3 0 R /AP << /N 7 0 R >> %s >>" % (rect, flags)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [5 0 R] >>", apn]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
wdg_rect("r8-wg-rect-reversed", "[150 120 50 80]")
wdg_rect("r8-wg-rect-x-reversed", "[150 80 50 120]")
wdg_rect("r8-wg-rect-zero-height", "[50 80 150 80]")
wdg_rect("r8-wg-ap-no-bbox", "[50 80 150 120]", ap_dict="")
wdg_rect("r8-wg-ap-bbox-offset", "[50 80 150 120]", ap_dict=" /BBox [10 10 110 50]")
wdg_rect("r8-wg-ap-bbox-reversed", "[50 80 150 120]", ap_dict=" /BBox [100 40 0 0]")
wdg_rect("r8-wg-ap-bbox-empty", "[50 80 150 120]", ap_dict=" /BBox [0 0 0 0]")
wdg_rect("r8-wg-ap-matrix-rot-bbox", "[50 80 150 120]", ap_dict=" /BBox [0 0 100 40] /Matrix [0 1 -1 0 0 0]")
wdg_rect("r8-wg-norotate", "[50 80 150 120]", page_extra="/Rotate 90", flags="/F 20")
wdg_rect("r8-wg-rotate-page", "[50 80 150 120]", page_extra="/Rotate 90", flags="/F 4")
wdg_rect("r8-wg-rect-ints-big", "[50 80 150.7 120.3]", ap_dict=" /BBox [0 0 100.7 40.3]")
wdg_rect("r8-wg-rect-4-refs", "[50 80 150 120]", flags="/F 4 /NM (x)")

# ---------------------------------------------------------------- stitching and other functions
def stitch(bounds, fns, encode):
    return "<< /FunctionType 3 /Domain [0 1] /Bounds [%s] /Encode [%s] /Functions [%s] >>" % (bounds, encode, ' '.join(fns))
G2R = "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 0 0] /N 1 >>"
for nm, fn in (("below", stitch("-0.5", [f_rg, G2R], "0 1 0 1")), ("above", stitch("1.5", [f_rg, G2R], "0 1 0 1")),
               ("both-out", stitch("-0.5 1.5", [f_rg, G2R, f_rg], "0 1 0 1 0 1")),
               ("decreasing", stitch("0.7 0.3", [f_rg, G2R, f_rg], "0 1 0 1 0 1")),
               ("encode-short", stitch("0.5", [f_rg, G2R], "0 1")),
               ("encode-long", stitch("0.5", [f_rg, G2R], "0 1 0 1 0 1")),
               ("fn-domain-sub", stitch("0.5", ["<< /FunctionType 2 /Domain [0 0.5] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>", G2R], "0 1 0 1")),
               ("nested", stitch("0.5", [stitch("0.5", [f_rg, G2R], "0 1 0 1"), G2R], "0 1 1 0"))):
    sh_page("r8-fn-stitch-" + nm, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % fn)
for nm, fn in (("exp-no-domain", "<< /FunctionType 2 /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"),
               ("exp-no-c0", "<< /FunctionType 2 /Domain [0 1] /C1 [0 0 1] /N 1 >>"),
               ("exp-no-c", "<< /FunctionType 2 /Domain [0 1] /N 1 >>"),
               ("exp-range-clip", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 /Range [0 0.5 0 1 0 0.5] >>"),
               ("exp-c-over-1", "<< /FunctionType 2 /Domain [0 1] /C0 [2 -1 0] /C1 [0 0 2] /N 1 >>"),
               ("exp-n-half-domain-neg", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 0.5 >>"),
               ("arr-one-bad", "[<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> << /FunctionType 7 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]"),
               ("arr-too-many", "[<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]"),
               ("arr-two-out", "[<< /FunctionType 2 /Domain [0 1] /C0 [1 0] /C1 [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]")):
    sh_page("r8-fn-" + nm, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] >>" % fn)
sh_page("r8-ax-coords-5", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0 5] /Function %s >>" % f_rg)
sh_page("r8-ax-coords-3", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180] /Function %s >>" % f_rg)
sh_page("r8-ax-no-function", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] >>")
sh_page("r8-ax-cs-missing", "<< /ShadingType 2 /Coords [20 0 180 0] /Function %s >>" % f_rg)
sh_page("r8-ax-cs-named-page", "<< /ShadingType 2 /ColorSpace /CS0 /Coords [20 0 180 0] /Function %s >>" % f_rg)
sh_page("r8-ax-type-missing", "<< /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg)
sh_page("r8-ax-type-real", "<< /ShadingType 2.0 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s >>" % f_rg)

# ---------------------------------------------------------------- more damaged tables
out, offs = body(BODY); x = len(out)
sw = list(offs); sw[3], sw[4] = offs[4], offs[3]
save("r8-xr-offsets-swapped", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[2] = offs[3]
save("r8-xr-page-at-contents", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
sw = list(offs); sw[3] = len(out) + 5000
save("r8-xr-offset-past-eof", out + b"xref\n0 6\n" + rows(sw) + tr(6, x))
save("r8-xr-table-cut", out + (b"xref\n0 6\n" + rows(offs))[:70])
save("r8-xr-header-spaces", out + b"xref  \n0  6  \n" + rows(offs) + tr(6, x))
save("r8-xr-subsections-split", out + b"xref\n0 3\n" + rows(offs)[:60] + b"3 3\n" + rows(offs)[60:] + tr(6, x))
save("r8-xr-subsection-gap", out + b"xref\n0 3\n" + rows(offs)[:60] + b"4 2\n" + rows(offs)[80:] + tr(6, x))
save("r8-xr-startxref-neg", out + b"xref\n0 6\n" + rows(offs) + b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n-1\n%%EOF\n")
save("r8-xr-startxref-word", out + b"xref\n0 6\n" + rows(offs) + b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\nxx\n%%EOF\n")
save("r8-xr-trailer-broken", out + b"xref\n0 6\n" + rows(offs) + b"trailer\n<< /Size 6 /Root 1 0 R \nstartxref\n%d\n%%%%EOF\n" % x)
save("r8-xr-pages-count-wrong", out.replace(b"/Count 1", b"/Count 7") + b"xref\n0 6\n" + rows(offs) + tr(6, x))
# a header after some bytes, offsets from the file's start all the same (no shift), and one that counts from the header
pre = b"JUNK" * 10 + b"\n"
save("r8-xr-junk-before-offsets-from-file", pre + out + b"xref\n0 6\n" + rows([o + len(pre) for o in offs]) + tr(6, x + len(pre)))
# an update that redefines the page and gets its offset a few bytes wrong
out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
o4 = len(out); out += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
x2 = len(out); out += b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % (o4 + 3) + tr(6, x2, b"/Prev %d " % x)
save("r8-xr-update-offset-off", out)
out2 = out.replace(b"/Prev %d " % x, b"/Prev %d " % (x + 4))
save("r8-xr-update-prev-off", out2)
# an update's xref stream whose /Prev points at the classic table, with its own offsets off
out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
o4 = len(out); out += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
ents = [(1, o4, 0), (1, len(out), 0)]
data = b"".join(b"".join(v.to_bytes(n, 'big') for v, n in zip(e, (1, 4, 2))) for e in ents)
x2 = len(out)
out += b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Index [4 1 6 1] /Root 1 0 R /Prev %d /Length %d >>\nstream\n" % (x, len(data)) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x2
save("r8-xr-update-xstm-over-table", out)
E1 = lambda a, b: "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (a, b)
for nm, cs, fn in (("arr-one-3out", "/DeviceRGB", "[%s]" % f_rg), ("arr-one-1out-gray", "/DeviceGray", "[%s]" % E1("0", "1")),
                   ("arr-three-one-2out", "/DeviceRGB", "[%s %s %s]" % (E1("1", "0"), E1("0 1", "1 0"), E1("0", "1"))),
                   ("arr-cmyk-four", "/DeviceCMYK", "[%s %s %s %s]" % (E1("1", "0"), E1("0", "1"), E1("0", "0"), E1("0", "0.2"))),
                   ("arr-cmyk-three", "/DeviceCMYK", "[%s %s %s]" % (E1("1", "0"), E1("0", "1"), E1("0", "0"))),
                   ("arr-gray-two", "/DeviceGray", "[%s %s]" % (E1("1", "0"), E1("0", "1")))):
    sh_page("r8-fn-ax-" + nm, "<< /ShadingType 2 /ColorSpace %s /Coords [20 0 180 0] /Function %s >>" % (cs, fn))
    sh_page("r8-fn-rad-" + nm, "<< /ShadingType 3 /ColorSpace %s /Coords [100 100 0 100 100 80] /Function %s >>" % (cs, fn))

# ---------------------------------------------------------------- fax images
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    W, H = 203, 97
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    K2 = tiff_strip(os.path.join(TIF, 'g3_2d.tif'))[0]
    def cc(name, data, dict_extra, parms="<< /K -1 /Columns 203 >>", content="0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q", extra=(), filt="/CCITTFaxDecode"):
        im = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter %s /DecodeParms %s %s" % (W, H, filt, parms, dict_extra)
        P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream(im, data)] + list(extra))
    GRAY = "/BitsPerComponent 1 /ColorSpace /DeviceGray"
    cc("r8-cc-parms-array", G4, GRAY, parms="[<< /K -1 /Columns 203 >>]")
    cc("r8-cc-filter-array", G4, GRAY, filt="[/CCITTFaxDecode]")
    cc("r8-cc-both-arrays", G4, GRAY, filt="[/CCITTFaxDecode]", parms="[<< /K -1 /Columns 203 >>]")
    cc("r8-cc-parms-ref", G4, GRAY, parms="6 0 R", extra=["<< /K -1 /Columns 203 >>"])
    cc("r8-cc-decode-10", G4, GRAY + " /Decode [1 0]")
    cc("r8-cc-decode-10-bi1", G4, GRAY + " /Decode [1 0]", parms="<< /K -1 /Columns 203 /BlackIs1 true >>")
    cc("r8-cc-mask-bi1", G4, "/ImageMask true", parms="<< /K -1 /Columns 203 /BlackIs1 true >>")
    cc("r8-cc-mask-default-decode", G4, "/ImageMask true /BitsPerComponent 1")
    cc("r8-cc-bpc8", G4, "/BitsPerComponent 8 /ColorSpace /DeviceGray")
    cc("r8-cc-no-bpc", G4, "/ColorSpace /DeviceGray")
    cc("r8-cc-no-cs", G4, "/BitsPerComponent 1")
    cc("r8-cc-indexed", G4, "/BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>]")
    cc("r8-cc-columns-real", G4, GRAY, parms="<< /K -1 /Columns 203.0 >>")
    cc("r8-cc-damaged-rows", G4[:len(G4) // 2] + b"\xff\xff\x00\x13" + G4[len(G4) // 2:], GRAY, parms="<< /K -1 /Columns 203 /DamagedRowsBeforeError 3 >>")
    cc("r8-cc-k-mismatch", K2, GRAY, parms="<< /K 4 /Columns 203 >>")
    cc("r8-cc-k2-as-g4", K2, GRAY, parms="<< /K -1 /Columns 203 >>")
    cc("r8-cc-g4-as-k0", G4, GRAY, parms="<< /K 0 /Columns 203 >>")
    cc("r8-cc-g4-trailing-garbage", G4 + b"\x00\x01\x00\x10\x01" + b"\xaa" * 40, GRAY)
    cc("r8-cc-interpolate-big", G4, GRAY + " /Interpolate true", content="q 190 0 0 190 5 5 cm /Im Do Q")
    cc("r8-cc-smask", G4, GRAY + " /SMask 6 0 R",
       extra=[stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"\xff\x40")])
    # a pattern for the mask above
    objs = page("/Pattern cs /Pa scn q 180 0 0 86 10 60 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> /Pattern << /Pa 6 0 R >> >>",
                [stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 >>" % (W, H), G4),
                 "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s >> >>" % f_rg])
    save("r8-cc-mask-pattern", build(objs)[0])
    objs = page("q 0.5 0 0 0.5 20 20 cm /Fm Do Q", "<< /XObject << /Fm 6 0 R >> >>",
                [stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 >>" % (W, H), G4),
                 stream("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /XObject << /Im 5 0 R >> >>", "q 360 0 0 172 20 100 cm /Im Do Q")])
    save("r8-cc-in-form", build(objs)[0])

# ---------------------------------------------------------------- CFF fonts by flags
try:
    from cff import CFF
    CFFP = CFF(otf_table(NIMBUS, b'CFF '))
    prog = CFFP.build()
    for fl in (4, 32, 6, 0):
        for ek, ev in (('enone', ""), ('ewin', "/Encoding /WinAnsiEncoding"), ('emac', "/Encoding /MacRomanEncoding"),
                       ('ediff', "/Encoding << /Differences [65 /Z /Y 72 /A] >>"), ('ediffwin', "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Z] >>")):
            font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 233 /Widths [%s] %s /FontDescriptor 6 0 R >>" % (' '.join(['560'] * 202), ev)
            P("r8-cff-flags%d-%s" % (fl, ek), "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ \\222) Tj ET", "<< /Font << /F 5 0 R >> >>",
              [font, fd % fl, stream("/Subtype /Type1C", prog)])
        # the same program under a TrueType or a Type1 font without descriptor flags
    font = "<< /Type /Font /Subtype /MMType1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 233 /Widths [%s] /FontDescriptor 6 0 R >>" % ' '.join(['560'] * 202)
    P("r8-cff-mmtype1", "BT /F 22 Tf 10 100 Td (Hello AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream("/Subtype /Type1C", prog)])
    font = "<< /Type /Font /Subtype /TrueType /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 233 /Widths [%s] /FontDescriptor 6 0 R >>" % ' '.join(['560'] * 202)
    P("r8-cff-under-truetype", "BT /F 22 Tf 10 100 Td (Hello AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream("/Subtype /Type1C", prog)])
except Exception as e:
    print("cff probes skipped:", e)

# ---------------------------------------------------------------- more widgets
def wdg2(name, annot_extra, ap_n, objs_extra=(), acro="", page_extra=""):
    objs = page("0.8 g 0 0 200 200 re f", "<< >>", page_extra=page_extra)
    w = "<< /Type /Annot /Subtype /Widget /T (w) /Rect [50 80 150 120] /P 3 0 R /AP << /N %s >> %s >>" % (ap_n, annot_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [5 0 R] %s >>" % acro] + list(objs_extra)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
APF = lambda c, extra="": stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]" + extra, c)
BLUE = "0 0 1 rg 0 0 100 40 re f"
wdg2("r8-wg2-tx-as-off-stream", "/FT /Tx /AS /Off", "7 0 R", [APF(BLUE)])
wdg2("r8-wg2-btn-states-ref", "/FT /Btn /AS /On", "7 0 R", ["<< /On 8 0 R /Off 9 0 R >>", APF(BLUE), APF("1 0 0 rg 0 0 100 40 re f")])
wdg2("r8-wg2-ap-no-resources-dr", "/FT /Tx /DA (/Helv 12 Tf 0 g)", "7 0 R", [APF("BT /Helv 20 Tf 5 10 Td (Hi) Tj ET"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"],
     acro="/DR << /Font << /Helv 8 0 R >> >>")
wdg2("r8-wg2-ap-form-oc-off", "/FT /Tx", "7 0 R", [APF(BLUE, " /OC 8 0 R"), "<< /Type /OCG /Name (x) >>"])
wdg2("r8-wg2-ap-group-ca", "/FT /Tx", "7 0 R", [APF("/G gs " + BLUE, " /Group << /S /Transparency >> /Resources << /ExtGState << /G << /ca 0.4 >> >> >>")])
wdg2("r8-wg2-annot-ca", "/FT /Tx /CA 0.4", "7 0 R", [APF(BLUE)])
wdg2("r8-wg2-ap-empty-stream", "/FT /Tx /MK << /BG [1 0 0] >>", "7 0 R", [APF("")])
wdg2("r8-wg2-ap-n-null", "/FT /Tx /MK << /BG [1 0 0] >>", "null")
wdg2("r8-wg2-ap-n-missing-obj", "/FT /Tx /MK << /BG [1 0 0] >>", "9 0 R")
wdg2("r8-wg2-btn-as-missing-n-stream", "/FT /Btn /Ff 65536", "7 0 R", [APF(BLUE)])
wdg2("r8-wg2-btn-push-states", "/FT /Btn /Ff 65536 /AS /On", "<< /On 7 0 R >>", [APF(BLUE)])
wdg2("r8-wg2-ap-matrix-scale", "/FT /Tx", "7 0 R", [APF(BLUE + " 1 1 0 rg 0 0 50 20 re f", " /Matrix [2 0 0 2 0 0]")])
wdg2("r8-wg2-ap-matrix-translate", "/FT /Tx", "7 0 R", [APF(BLUE + " 1 1 0 rg 0 0 50 20 re f", " /Matrix [1 0 0 1 30 10]")])
wdg2("r8-wg2-rect-reals-ap-bigger", "/FT /Tx", "7 0 R", [stream("/Type /XObject /Subtype /Form /BBox [0 0 200 80]", "0 0 1 rg 0 0 200 80 re f 1 1 0 rg 0 0 100 40 re f")])
wdg2("r8-wg2-hidden-parent-flag", "/FT /Tx /Parent 8 0 R", "7 0 R", [APF(BLUE), "<< /T (p) /F 2 /Kids [5 0 R] >>"])

# ---------------------------------------------------------------- bitmap Type 3 text
# Fonts as TeX's bitmap fonts reach PDF: each glyph an inline image mask of
# its bitmap (uncompressed, or fax-coded), drawn at text sizes where a stroke
# is under a device pixel. Glyph bitmaps come from DejaVu Sans through Pillow.
try:
    from PIL import Image, ImageDraw, ImageFont
    DV = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf', 56)
    TEXT = "Thequickbrownfoxjumps"
    def glyph_bits(ch):
        l, t, r, b = DV.getbbox(ch)
        w, h = max(r - l, 1), max(b - t, 1)
        im = Image.new('1', (w, h), 0)
        ImageDraw.Draw(im).text((-l, -t), ch, font=DV, fill=1)
        return im, l, t, r, b
    def bitmap_font(name, size_list, fm="[0.0625 0 0 0.0625 0 0]", decode="", neg_y=False, ccitt=False):
        chars = sorted(set(TEXT))
        procs = []
        for ch in chars:
            im, l, t, r, b = glyph_bits(ch)
            w, h = im.size
            adv = DV.getlength(ch)
            # glyph space is the bitmap's pixels, the baseline 44 rows down from the top
            asc = 44
            x0, y0, x1, y1 = l, asc - b, r, asc - t
            data = im.tobytes()
            if not decode:
                data = bytes(255 - c for c in data)  # 0 paints; /D [1 0] paints the 1s as drawn
            body = "%d 0 %d %d %d %d d1 q %d 0 0 %d %d %d cm BI /IM true /W %d /H %d /BPC 1 %s ID\n" % (
                round(adv), x0, y0, x1, y1, w, h, x0, y0, w, h, decode)
            procs.append(("g%d" % ord(ch), body.encode('latin-1') + data + b"\nEI Q"))
        codes = "[%d %s]" % (ord(chars[0]), ' '.join('/g%d' % ord(c) if c in chars else '/none' for c in map(chr, range(ord(chars[0]), ord(chars[-1]) + 1))))
        first, last = ord(chars[0]), ord(chars[-1])
        widths = ' '.join(str(round(DV.getlength(chr(c)))) if chr(c) in chars else '0' for c in range(first, last + 1))
        content = "0 g BT " + ' '.join("/T %g Tf 10 %d Td (%s) Tj" % (s, 0 if i == 0 else -int(s * 1.6), TEXT) for i, s in enumerate(size_list)) + " ET"
        content = content.replace("BT /T", "BT 1 0 0 1 0 180 Tm /T", 1)
        n0 = 6
        objs = page(content, "<< /Font << /T 5 0 R >> >>", [""])
        for i, (nm, body) in enumerate(procs):
            objs.append(stream("", body))
        names = ' '.join("/%s %d 0 R" % (nm, 6 + i) for i, (nm, _) in enumerate(procs))
        objs[4] = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 -20 60 60] /FontMatrix %s /CharProcs << %s >> "
                   "/Encoding << /Type /Encoding /Differences %s >> /FirstChar %d /LastChar %d /Widths [%s] /Resources << >> >>"
                   % (fm, names, codes, first, last, widths))
        save(name, build(objs)[0])
    bitmap_font("r8-t3bm-sizes", [4, 6, 8, 10, 14, 20, 30], fm="[0.0178 0 0 0.0178 0 0]")
    bitmap_font("r8-t3bm-decode", [5, 8, 12, 20], fm="[0.0178 0 0 0.0178 0 0]", decode="/D [1 0]")
    # the same bitmaps as stencil masks drawn small outside any font
    im, l, t, r, b = glyph_bits("W")
    w, h = im.size
    for nm, sz in (("6", 6), ("10", 10), ("3", 3)):
        cont = "0 g " + ' '.join("q %g 0 0 %g %d %d cm /M Do Q" % (sz * w / h, sz, 10 + 20 * i, 20 + 30 * i) for i in range(5))
        P("r8-mask-small-" + nm, cont, "<< /XObject << /M 5 0 R >> >>",
          [stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /Decode [1 0]" % (w, h), im.tobytes())])
except ImportError as e:
    print("bitmap probes skipped:", e)

# ---------------------------------------------------------------- line ends converted in transfer
# A file sent as text: every LF turned into CR LF (or back), so each offset is
# off by the number of lines before it and each stream's /Length is short.
FL = zlib.compress(CONTENT.encode() + b"\n0 0.5 0 rg 30 100 140 30 re f\n", 9)
for comp in (False, True):
    objs = list(BODY)
    if comp:
        objs[3] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(FL) + FL + b"\nendstream"
    out, offs = body(objs); x = len(out)
    whole = out + b"xref\n0 6\n" + rows(offs) + tr(6, x)
    tag = "-flate" if comp else ""
    save("r8-xr-lf-to-crlf" + tag, whole.replace(b"\n", b"\r\n"))
    out, offs = body(objs, eol=b"\r\n"); x = len(out)
    whole = out + b"xref\r\n0 6\r\n" + rows(offs, b"\r\n") + tr(6, x).replace(b"\n", b"\r\n")
    save("r8-xr-crlf-to-lf" + tag, whole.replace(b"\r\n", b"\n"))

# ---------------------------------------------------------------- damaged page trees
def tree(name, kids, count, extra_objs=(), page_type="/Type /Page ", parent="/Parent 2 0 R "):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids %s /Count %d >>" % (kids, count),
            "<< %s%s/MediaBox [0 0 200 200] /Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>" % (page_type, parent),
            stream("", CONTENT), HELV,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R >>",
            stream("", "0 0.6 0 rg 20 20 160 160 re f")] + list(extra_objs)
    save(name, build(objs)[0])
tree("r8-pt-kid-missing", "[3 0 R 9 0 R 6 0 R]", 3)
tree("r8-pt-kid-font", "[3 0 R 5 0 R 6 0 R]", 3)
tree("r8-pt-kid-null", "[3 0 R null 6 0 R]", 3)
tree("r8-pt-kid-twice", "[3 0 R 3 0 R]", 2)
tree("r8-pt-no-type", "[3 0 R 6 0 R]", 2, page_type="")
tree("r8-pt-no-parent", "[3 0 R 6 0 R]", 2, parent="")
tree("r8-pt-kids-not-array", "3 0 R", 1)
tree("r8-pt-count-less", "[3 0 R 6 0 R]", 1)
tree("r8-pt-inner-node-loop", "[3 0 R 8 0 R]", 2, ["<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 8 0 R] /Count 1 >>"])

# ---------------------------------------------------------------- CID-keyed CFF whose CIDs are not its glyph indexes
# The charset maps each glyph index to its CID (format 0, or format 2 in
# ranges); the text's codes are CIDs and /W is keyed by CID.
try:
    from cff import CFF
    CFFP = CFF(otf_table(NIMBUS, b'CFF '))
    SIDG = {sd: g for g, sd in enumerate(CFFP.sids)}
    GIDS = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    n = len(CFFP.charstrings)
    for mk, cids, ranges in (("off500", [0] + [g + 500 for g in range(1, n)], True), ("spread", [0] + [2 * g + 1 for g in range(1, n)], False),
                             ("off500-fmt0", [0] + [g + 500 for g in range(1, n)], False)):
        for fds in (1, 3):
            prog = CFFP.build(cid=True, fds=fds, cids=cids, ranges=ranges)
            for wk, wv in (("wnone", ""), ("wcid", "/W [%d [900] %d [300]]" % (cids[GIDS[0]], cids[GIDS[1]]))):
                cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R %s >>" % wv)
                font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
                P("r8-cid-%s-fd%d-%s" % (mk, fds, wk), "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % cids[g] for g in GIDS),
                  "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype /CIDFontType0C", prog), cidd])
        # the same under a CIDToGIDMap that readers of CFF programs leave aside
        prog = CFFP.build(cid=True, cids=cids, ranges=ranges)
        cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity >>")
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
        P("r8-cid-%s-c2g-identity" % mk, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % cids[g] for g in GIDS),
          "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype /CIDFontType0C", prog), cidd])
except Exception as e:
    print("cid probes skipped:", e)

# ---------------------------------------------------------------- shading patterns as colours
SHP = "<< /PatternType 2 /Shading 6 0 R >>"
def pc(name, content, pattern=SHP, extra=(AX,), res_extra=""):
    P(name, "0 1 0 rg 0 0 30 30 re f " + content, "<< /Pattern << /Pa 5 0 R >> %s >>" % res_extra, [pattern] + list(extra))
pc("r8-pc-no-scn-fill", "/Pattern cs 20 20 160 160 re f")
pc("r8-pc-no-scn-stroke", "/Pattern CS 10 w 30 30 140 140 re S")
pc("r8-pc-unknown-name", "/Pattern cs /Nope scn 20 20 160 160 re f")
pc("r8-pc-sc-numbers", "/Pattern cs 1 0 0 scn 20 20 160 160 re f")
pc("r8-pc-after-unknown-keeps", "/Pattern cs /Pa scn /Pattern cs /Nope scn 20 20 160 160 re f")
pc("r8-pc-named-space", "/CSp cs /Pa scn 20 20 160 160 re f", res_extra="/ColorSpace << /CSp /Pattern >>")
pc("r8-pc-named-space-array", "/CSp cs /Pa scn 20 20 160 160 re f", res_extra="/ColorSpace << /CSp [/Pattern] >>")
pc("r8-pc-pattern-stream", "/Pattern cs /Pa scn 20 20 160 160 re f", pattern=stream("/PatternType 2 /Shading 6 0 R", ""))
pc("r8-pc-matrix-singular", "/Pattern cs /Pa scn 20 20 160 160 re f", pattern="<< /PatternType 2 /Shading 6 0 R /Matrix [0 0 0 0 0 0] >>")
pc("r8-pc-matrix-short", "/Pattern cs /Pa scn 20 20 160 160 re f", pattern="<< /PatternType 2 /Shading 6 0 R /Matrix [0.5 0 0 0.5] >>")
pc("r8-pc-hairline", "/Pattern CS 0 w 30 30 140 140 re S 40 40 m 160 160 l S")
pc("r8-pc-rg-after", "/Pattern cs /Pa scn 0 0 1 rg 20 20 160 160 re f")
pc("r8-pc-text-fill-stroke", "/Pattern cs /Pa scn /Pattern CS /Pa SCN 3 w BT /F 70 Tf 2 Tr 10 80 Td (AB) Tj ET", res_extra="/Font << /F 7 0 R >>",
   extra=(AX, HELV))
pc("r8-pc-in-q-restored", "q /Pattern cs /Pa scn Q 20 20 160 160 re f")
pc("r8-pc-image-mask", "/Pattern cs /Pa scn q 160 0 0 160 20 20 cm BI /W 8 /H 8 /IM true ID \x0f\x0f\x0f\x0f\xf0\xf0\xf0\xf0 EI Q")
pc("r8-pc-sh-name-from-patterns", "/Pa sh")

# ---------------------------------------------------------------- inline image data that holds "EI"
# Unfiltered bitmaps whose bytes spell " EI " (or "EI" before other bytes)
# part-way: the data is as long as the image needs.
def ei_bits(pattern, w=32, h=16):
    rows = []
    for y in range(h):
        row = bytearray(b"\x0f\xf0\x3c\xc3")[: w // 8]
        if y in (5, 9):
            row[: len(pattern)] = pattern
        rows.append(bytes(row))
    return b"".join(rows)
for nm, pat in (("sp-ei-sp", b" EI "), ("nl-ei-nl", b"\nEI\n"), ("ei-x", b"EIx"), ("sp-ei-q", b" EI Q")):
    data = ei_bits(pat)
    P("r8-inl-ei-" + nm, "0 0 1 rg q 160 0 0 80 20 60 cm BI /W 32 /H 16 /IM true ID\n".encode().decode('latin-1') + data.decode('latin-1') + "\nEI Q 1 0 0 rg 20 20 160 20 re f")
    t3("r8-t3-inl-ei-" + nm, [("a", "100 0 0 0 100 100 d1 q 100 0 0 50 0 0 cm BI /W 32 /H 16 /IM true /D [1 0] ID\n" + data.decode('latin-1') + "\nEI Q"), ("b", sq)],
       "0 0 1 rg " + BT + " 1 0 0 rg 20 20 160 20 re f")
    P("r8-inl-ei-gray-" + nm, "q 160 0 0 80 20 60 cm BI /W 32 /H 16 /BPC 1 /CS /G ID\n" + data.decode('latin-1') + "\nEI Q 1 0 0 rg 20 20 160 20 re f")

# ---------------------------------------------------------------- one glyph shown again in another state
D1 = "100 0 0 0 100 100 d1 10 10 80 80 re f"
D0N = "100 0 d0 10 10 80 80 re f"
for nm, proc in (("d1", D1), ("d0-nocolour", D0N)):
    t3("r8-t3-again-colours-" + nm, [("a", proc), ("b", tri)],
       "BT /T 30 Tf 10 150 Td 1 0 0 rg (A) Tj 0 0 1 rg (A) Tj 0 0.6 0 rg (A) Tj ET "
       "BT /T 30 Tf 10 100 Td 0.5 g (A) Tj 0 0 0 1 k (A) Tj /G gs 1 0 0 rg (A) Tj ET "
       "BT /T 60 Tf 10 20 Td 1 0 1 rg (A) Tj /T 15 Tf (A) Tj 0 1 1 1 0 0 Tm (A) Tj ET",
       pres="/ExtGState << /G << /ca 0.3 >> >>")
    t3("r8-t3-again-modes-" + nm, [("a", proc), ("b", tri)],
       "1 0 0 rg 0 0 1 RG 4 w BT /T 40 Tf 10 120 Td (A) Tj 1 Tr (A) Tj 2 Tr (A) Tj 0 Tr (A) Tj ET")

# ---------------------------------------------------------------- object streams under a damaged cross-reference stream
# Catalog, page tree, page and font live in a Flate object stream; what
# leads to them is damaged, so a reader finds them only by reading the
# object streams it meets while scanning.
BASEB = [o.encode('latin-1') if isinstance(o, str) else o for o in BODY]
def os_file(name, damage, comp_nums=(1, 2, 3, 5), filt=True):
    hdr = b""; bod = b""
    for num in comp_nums:
        hdr += b"%d %d " % (num, len(bod)); bod += BASEB[num - 1] + b"\n"
    data = zlib.compress(hdr + bod, 9) if filt else hdr + bod
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"; off = {}
    for num in range(1, 6):
        if num in comp_nums: continue
        off[num] = len(out); out += b"%d 0 obj\n" % num + BASEB[num - 1] + b"\nendobj\n"
    off[6] = len(out)
    out += b"6 0 obj\n" + stream(b"/Type /ObjStm /N %d /First %d%s" % (len(comp_nums), len(hdr), b" /Filter /FlateDecode" if filt else b""), data) + b"\nendobj\n"
    xo = len(out)
    ents = {0: (0, 0, 65535), 6: (1, off[6], 0), 7: (1, xo, 0)}
    for n_, o in off.items(): ents[n_] = (1, o, 0)
    for i, num in enumerate(comp_nums): ents[num] = (2, 6, i)
    rows_ = b"".join(bytes([t]) + a.to_bytes(4, 'big') + c.to_bytes(2, 'big') for t, a, c in (ents[k] for k in sorted(ents)))
    xs = zlib.compress(rows_)
    if damage == 'xref-data':
        xs = xs[:5] + bytes(b ^ 0x5a for b in xs[5:])
    xdict = b"/Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode"
    out += b"7 0 obj\n" + stream(xdict, xs) + b"\nendobj\n"
    sx = {'startxref-0': 0, 'startxref-off': xo + 9, 'xref-data': xo, 'none': xo}.get(damage, xo)
    if damage == 'no-xref':
        out = out[:xo]
        out += b"startxref\n%d\n%%%%EOF\n" % xo
    elif damage == 'no-startxref':
        pass
    else:
        out += b"startxref\n%d\n%%%%EOF\n" % sx
    save(name, out)
for dmg in ('none', 'startxref-0', 'startxref-off', 'xref-data', 'no-xref', 'no-startxref'):
    os_file("r8-xr-objstm-" + dmg, dmg)
os_file("r8-xr-objstm-plain-no-xref", 'no-xref', filt=False)
os_file("r8-xr-objstm-page-outside-no-xref", 'no-xref', comp_nums=(1, 2, 5))

# ---------------------------------------------------------------- a plain CFF program under a CID font
# Without a ROS the program has no CIDs: a CID is taken as the glyph index.
try:
    from cff import CFF
    CFFP = CFF(otf_table(NIMBUS, b'CFF '))
    SIDG = {sd: g for g, sd in enumerate(CFFP.sids)}
    GIDS = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    plain = CFFP.build()
    whole = open(NIMBUS, 'rb').read()
    text = "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in GIDS)
    rev = bytearray(2 * 1200)
    for cid in range(1200):
        g = (cid + 3) % len(CFFP.charstrings)
        rev[2 * cid:2 * cid + 2] = g.to_bytes(2, 'big')
    for nm, sub, prog, extra, objs_extra in (
            ("plain-c0c", "/CIDFontType0C", plain, "", []),
            ("plain-type1c", "/Type1C", plain, "", []),
            ("plain-otf", "/OpenType", whole, "", []),
            ("plain-c0c-c2g-stream", "/CIDFontType0C", plain, "/CIDToGIDMap 9 0 R", [stream("", bytes(rev))]),
            ("plain-c0c-w", "/CIDFontType0C", plain, "/DW 300 /W [%d [900]]" % GIDS[0], [])):
        cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R %s >>" % extra)
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
        P("r8-cidplain-" + nm, text, "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype " + sub, prog), cidd] + objs_extra)
except Exception as e:
    print("plain cid probes skipped:", e)

# ---------------------------------------------------------------- mesh shadings with function arrays
import struct as _st
def tri_mesh(fn, cs="/DeviceRGB"):
    data = b"".join(_st.pack('>BHHH', 0, x, y, t) for x, y, t in ((0, 0, 0), (65535, 0, 65535), (32768, 65535, 32768)))
    data += b"".join(_st.pack('>BHHH', 0, x, y, t) for x, y, t in ((0, 65535, 65535), (65535, 65535, 0), (32768, 0, 32768)))
    return stream("/ShadingType 4 /ColorSpace %s /BitsPerCoordinate 16 /BitsPerComponent 16 /BitsPerFlag 8 "
                  "/Decode [20 180 20 180 0 1] /Function %s" % (cs, fn), data)
E1 = lambda a, b: "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (a, b)
for nm, cs, fn in (("one", "/DeviceRGB", f_rg), ("arr3", "/DeviceRGB", "[%s %s %s]" % (E1("1", "0"), E1("0", "1"), E1("0", "0"))),
                   ("arr2", "/DeviceRGB", "[%s %s]" % (E1("1", "0"), E1("0", "1"))),
                   ("arr4", "/DeviceRGB", "[%s %s %s %s]" % (E1("1", "0"), E1("0", "1"), E1("0", "0"), E1("0", "0"))),
                   ("gray-arr2", "/DeviceGray", "[%s %s]" % (E1("1", "0"), E1("0", "1")))):
    sh_page("r8-mesh4-fn-" + nm, tri_mesh(fn, cs))

# ---------------------------------------------------------------- shadings as soft masks
# A fill faded by a luminosity mask whose group paints an axial or radial
# shading (how gradients that fade are written), with backdrops, group
# spaces, transfer functions and the mask's own matrix.
def smask_file(name, sh, mask_extra="", group_cs="/DeviceGray", form_matrix="", paint="/Sh sh", content=None):
    objs = page(content or "/GS gs 1 0 0 rg 10 10 180 180 re f", "<< /ExtGState << /GS 5 0 R >> >>",
                ["<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R %s >> >>" % mask_extra,
                 stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] %s /Group << /S /Transparency /CS %s >> /Resources << /Shading << /Sh 7 0 R >> >>" % (form_matrix, group_cs), paint),
                 sh])
    save(name, build(objs)[0])
AXG = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >>"
AXG_NE = AXG.replace(" /Extend [true true]", "")
RAG = "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 100 0 100 100 90] /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>"
smask_file("r8-sm-axial", AXG)
smask_file("r8-sm-axial-noextend", AXG_NE)
smask_file("r8-sm-axial-noextend-bc1", AXG_NE, "/BC [1]")
smask_file("r8-sm-axial-noextend-bc05", AXG_NE, "/BC [0.5]")
smask_file("r8-sm-radial", RAG)
smask_file("r8-sm-radial-bc1", RAG, "/BC [1]")
smask_file("r8-sm-axial-rgb-group", AXG.replace("/DeviceGray", "/DeviceRGB").replace("[0] /C1 [1]", "[0 0 0] /C1 [1 1 1]"), group_cs="/DeviceRGB")
smask_file("r8-sm-axial-cmyk-group", AXG.replace("/DeviceGray", "/DeviceCMYK").replace("[0] /C1 [1]", "[0 0 0 1] /C1 [0 0 0 0]"), group_cs="/DeviceCMYK")
smask_file("r8-sm-axial-tr-invert", AXG, "/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>")
smask_file("r8-sm-axial-tr-identity", AXG, "/TR /Identity")
smask_file("r8-sm-form-matrix", AXG, form_matrix="/Matrix [0.5 0 0 0.5 50 50]")
smask_file("r8-sm-pattern-fill", AXG, paint="/Pattern cs /P scn 0 0 200 200 re f")
objs = page("/GS gs 1 0 0 rg 10 10 180 180 re f", "<< /ExtGState << /GS 5 0 R >> >>",
            ["<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
             stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Pattern << /P 7 0 R >> >>",
                    "/Pattern cs /P scn 0 0 200 200 re f"),
             "<< /PatternType 2 /Shading %s >>" % AXG])
save("r8-sm-pattern-fill", build(objs)[0])
smask_file("r8-sm-image-under", AXG, content="/GS gs q 180 0 0 180 10 10 cm /Im Do Q")
objs = page("/GS gs q 180 0 0 180 10 10 cm /Im Do Q", "<< /ExtGState << /GS 5 0 R >> /XObject << /Im 8 0 R >> >>",
            ["<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
             stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Shading << /Sh 7 0 R >> >>", "/Sh sh"),
             AXG, stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")])
save("r8-sm-image-under", build(objs)[0])
# an image's own /SMask that is a sampled gradient beside a shading

# ---------------------------------------------------------------- an object given twice, found by scanning
# No table to read (startxref 0), so a reader rebuilds: the later definition
# is the one kept, unless it cannot be read at all.
def twice_scan(name, later, gen_later=0, table=False):
    out, offs = body(BODY)
    out += b"4 %d obj\n" % gen_later + later + b"\nendobj\n"
    if table:
        x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
    else:
        out += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n0\n%%EOF\n"
    save(name, out)
GREEN = stream("", "0 0.6 0 rg 20 20 160 160 re f")
twice_scan("r8-xr-scan-twice-later-good", GREEN)
twice_scan("r8-xr-scan-twice-later-gen1", GREEN, gen_later=1)
twice_scan("r8-xr-scan-twice-later-cut-dict", b"<< /Length 40 ")
twice_scan("r8-xr-scan-twice-later-not-stream", b"<< /Foo 1 >>")
twice_scan("r8-xr-scan-twice-later-number", b"42")
twice_scan("r8-xr-scan-twice-later-length-long", b"<< /Length 4000 >>\nstream\n0 0.6 0 rg 20 20 160 160 re f\nendstream")
twice_scan("r8-xr-scan-twice-later-no-endstream", b"<< /Length 30 >>\nstream\n0 0.6 0 rg 20 20 160 160 re f\n")
twice_scan("r8-xr-table-twice-later-gen1", GREEN, gen_later=1, table=True)

# ---------------------------------------------------------------- toggles without /AS whose value names a state
def toggle(name, widget_extra, parent=None, with_acroform=True, n_states="<< /A 7 0 R /Off 8 0 R >>"):
    objs = page("0.8 g 0 0 200 200 re f", "<< >>")
    w = "<< /Type /Annot /Subtype /Widget /Rect [50 80 150 120] /P 3 0 R /AP << /N %s >> %s >>" % (n_states, widget_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [%s] >>" % ("9 0 R" if parent else "5 0 R"), APF("0 0.6 0 rg 0 0 100 40 re f"), APF("0.6 0 0 rg 0 0 100 40 re f")]
    if parent:
        objs.append(parent)
    if with_acroform:
        objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
toggle("r8-tg-check-v-noas", "/FT /Btn /T (c) /V /A")
toggle("r8-tg-check-v-off-noas", "/FT /Btn /T (c) /V /Off")
toggle("r8-tg-check-parent-v-noas", "/Parent 9 0 R", parent="<< /FT /Btn /T (c) /V /A /Kids [5 0 R] >>")
toggle("r8-tg-radio-parent-v-noas", "/Parent 9 0 R", parent="<< /FT /Btn /Ff 32768 /T (r) /V /A /Kids [5 0 R] >>")
toggle("r8-tg-radio-parent-v-other-noas", "/Parent 9 0 R", parent="<< /FT /Btn /Ff 32768 /T (r) /V /B /Kids [5 0 R] >>")
toggle("r8-tg-as-wins-over-v", "/FT /Btn /T (c) /V /A /AS /Off")
toggle("r8-tg-no-acroform", "/FT /Btn /T (c) /AS /A", with_acroform=False)
toggle("r8-tg-no-acroform-no-ft", "/AS /A", with_acroform=False)
toggle("r8-tg-one-state-noas", "/FT /Btn /T (c) /V /A", n_states="<< /A 7 0 R >>")
toggle("r8-tg-one-state-noas-nov", "/FT /Btn /T (c)", n_states="<< /A 7 0 R >>")

# ---------------------------------------------------------------- tables and trailers of updates
out, offs = body(BODY); x = len(out)
save("r8-xr-count-huge", out + b"xref\n0 99999\n" + rows(offs) + tr(6, x))
save("r8-xr-empty-table", out + b"xref\ntrailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x)
nohdr = out.replace(b"%PDF-1.7\n", b"", 1)
save("r8-xr-no-header", nohdr + b"xref\n0 6\n" + rows([o - 9 for o in offs]) + tr(6, x - 9))
def update(name, trailer_fn, prev_shift=0):
    out, offs = body(BODY); x = len(out); out += b"xref\n0 6\n" + rows(offs) + tr(6, x)
    o4 = len(out); out += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
    x2 = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + trailer_fn(x + prev_shift, x2)
    save(name, out)
update("r8-xr-update-no-root", lambda p, x2: b"trailer\n<< /Size 6 /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2))
update("r8-xr-update-root-missing-obj", lambda p, x2: b"trailer\n<< /Size 6 /Root 9 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2))
update("r8-xr-update-prev-at-newline", lambda p, x2: b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2), prev_shift=-1)
update("r8-xr-update-prev-inside-keyword", lambda p, x2: b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2), prev_shift=2)
update("r8-xr-update-size-small", lambda p, x2: b"trailer\n<< /Size 2 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2))
update("r8-xr-update-no-trailer-kw", lambda p, x2: b"<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (p, x2))

# ---------------------------------------------------------------- hint masks of more than one byte
# With more than eight stems a hintmask or cntrmask takes two bytes (or
# more); stems may be declared by hstemhm and implied vstems before the
# first mask.
try:
    from cff import CFF, t2, op
    NOMINAL = 507
    RMOVETO, RLINETO, ENDCHAR = op(21), op(5), op(14)
    CFFB = CFF(otf_table(NIMBUS, b'CFF '))
    SID_GID = {sd: g for g, sd in enumerate(CFFB.sids)}
    def stems(n, base=20):
        args = []
        for i in range(n):
            args += [base if i == 0 else 40, 20]
        return args
    BOX = t2(100, 100, RMOVETO, 0, 500, RLINETO, 500, 0, RLINETO, 0, -500, RLINETO)
    CASES = {
        'h9-mask': t2(820 - NOMINAL, *stems(9)) + op(18) + op(19) + b'\xff\x80' + BOX,
        'h6v4-implied': t2(820 - NOMINAL, *stems(6)) + op(18) + t2(*stems(4)) + op(19) + b'\xff\xc0' + BOX,
        'h12-cntr-mask': t2(820 - NOMINAL, *stems(12)) + op(18) + op(20) + b'\xff\xf0' + op(19) + b'\xaa\xa0' + BOX,
        'h17-mask': t2(820 - NOMINAL, *stems(17)) + op(18) + op(19) + b'\xff\xff\x80' + BOX,
        'h8-mask-mid': t2(820 - NOMINAL, *stems(5)) + op(18) + t2(*stems(4)) + op(23) + op(19) + b'\xff\x80' + t2(100, 100, RMOVETO, 0, 500, RLINETO) + op(19) + b'\x0f\x00' + t2(500, 0, RLINETO, 0, -500, RLINETO),
    }
    for nm, prog in CASES.items():
        c = CFF(otf_table(NIMBUS, b'CFF '))
        cs = list(c.charstrings)
        for sid in (35, 36):
            cs[SID_GID[sid]] = prog + ENDCHAR
        c.charstrings = cs
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FontDescriptor 6 0 R >>"
        P("r8-t2-" + nm, "BT /F 30 Tf 10 100 Td (ABCBA) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [font, fd % 34, stream("/Subtype /Type1C", c.build())])
except Exception as e:
    print("hint mask probes skipped:", e)

# ---------------------------------------------------------------- colour inside what a d1 glyph calls
FORM_G = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 10 10 80 80 re f")
t3("r8-t3-d1-form-sets-colour", [("a", "100 0 0 0 100 100 d1 /Fx Do"), ("b", sq)], "1 0 0 rg " + BT,
   fres="/Resources << /XObject << /Fx 6 0 R >> >>", extra=[FORM_G])
t3("r8-t3-d1-text-sets-colour", [("a", "100 0 0 0 100 100 d1 BT /H 80 Tf 0 1 0 rg 5 10 Td (W) Tj ET"), ("b", sq)], "1 0 0 rg " + BT,
   fres="/Resources << /Font << /H 6 0 R >> >>", extra=[HELV])
t3("r8-t3-d0-form-no-colour", [("a", "100 0 d0 /Fx Do"), ("b", tri)], "0 0 1 rg " + BT,
   fres="/Resources << /XObject << /Fx 6 0 R >> >>", extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "10 10 80 80 re f")])
t3("r8-t3-d1-gs-sets-ca", [("a", "100 0 0 0 100 100 d1 /G gs 10 10 80 80 re f"), ("b", sq)], "1 0 0 rg " + BT,
   fres="/Resources << /ExtGState << /G << /ca 0.3 >> >> >>")
