# Readings the earlier generators leave out, one a file (named r10-<class>-...):
# fax images whose rows are byte-aligned in each coding (Group 4 written here,
# each row on a byte), end-of-line codes declared, data past the last row,
# /Rows more or fewer than the data, /BlackIs1 under /Decode [1 0], masks
# filled with a tiling pattern, fax data behind Flate with a parameter array
# holding null; damaged tables (rows of 20 bytes written with offsets of 9 or
# 11 digits, subsection counts that lie, free entries naming live objects,
# cross-reference streams whose /Size leaves the last objects out, /Prev into
# an object, an update whose trailer lacks /Root, objects and references of
# other generations than the table's); CFF programs (CID-keyed with font
# dictionaries of their own private dictionaries and subroutines, charsets in
# format 2, an OpenType wrapper whose cmap the PDF's encoding overrides,
# widths from the program's default and nominal widths); shadings (/Extend on
# one side, /Domain other than [0 1], radial circles equal or of one radius,
# shading patterns filling text and under clips, /Background in patterns and
# under sh, functions of types 2, 3 and 4 with several outputs); Type 3 glyphs
# that set a shading pattern of their own, rotated font matrices under Tz and
# Ts, and a glyph showing text of another Type 3 font. Further down: multiline
# text fields drawn from their values, page trees listing a font, fax strips
# written one after another, cross-reference streams under Flate and PNG
# predictors (whole, cut, with a wrong checksum), widgets of wide borders,
# combs, check marks and list boxes drawn from their values, axial functions
# of other exponents, ranges and colour spaces, shading patterns in scaled and
# nested forms, Type 3 procedures that begin otherwise or are missing, CFF
# programs filed oddly (no subtype, a longer header, CID-keyed under a simple
# font), fax parameters of other types and fax masks of colour images.
import os, struct, zlib
from pdfgen import *
D = start(sys.argv)

# ---------------------------------------------------------------- fax images
from fax_codes import WHITE, BLACK
def run_codes(table, n):
    out = ''
    while n >= 64:
        m = min(n // 64, 3) * 64
        out += table[63 + m // 64]; n -= m
    return out + table[n]
def changes(row):
    # positions where the colour changes, starting white (row: list of 0 white / 1 black)
    ch = []; c = 0
    for x, v in enumerate(row):
        if v != c: ch.append(x); c = v
    return ch
def g4_rows(rows, width, align=False):
    # Group 4 in horizontal mode only (each row a0a1, a1a2 pairs), each row on a byte when aligned
    bits = ''
    for row in rows:
        if align and len(bits) % 8: bits += '0' * (8 - len(bits) % 8)
        ch = changes(row) + [width, width]
        a0 = 0; i = 0
        while a0 < width:
            a1 = ch[i]; a2 = ch[i + 1]
            bits += '001' + run_codes(WHITE, a1 - a0) + run_codes(BLACK, a2 - a1)
            a0 = a2; i += 2
    bits += '000000000001' * 2
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i+8], 2) for i in range(0, len(bits), 8))
def mh_rows(rows, width, eol=True, align=False, k_tag=False):
    # Group 3 one-dimensional rows (K = 0, or K > 0 with every row tagged 1D), EOLs and fill
    bits = ''
    for row in rows:
        if eol:
            code = '000000000001' + ('1' if k_tag else '')
            if align:
                pad = (-(len(bits) + len(code) - (1 if k_tag else 0))) % 8
                bits += '0' * pad
            bits += code
        elif align and len(bits) % 8:
            bits += '0' * (8 - len(bits) % 8)
        elif k_tag:
            bits += '1'
        ch = changes(row) + [width]
        x = 0; c = 0
        for e in ch:
            bits += run_codes(BLACK if c else WHITE, e - x); x = e; c ^= 1
            if x >= width: break
        if x < width: bits += run_codes(BLACK if c else WHITE, width - x)
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i+8], 2) for i in range(0, len(bits), 8))
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    from PIL import Image
    im = Image.open(os.path.join(TIF, 'src.tif')).convert('1')
    W, H = im.size
    ROWS = [[0 if im.getpixel((x, y)) else 1 for x in range(W)] for y in range(H)]
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    G4A = g4_rows(ROWS, W, align=True)
    G4U = g4_rows(ROWS, W)
    MH_A = mh_rows(ROWS, W, align=True)
    MH_NOEOL_A = mh_rows(ROWS, W, eol=False, align=True)
    MH = mh_rows(ROWS, W)
    MH_NOEOL = mh_rows(ROWS, W, eol=False)
    K1_A = mh_rows(ROWS, W, align=True, k_tag=True)
    K1_NOEOL_A = mh_rows(ROWS, W, eol=False, align=True, k_tag=True)
    K2F = tiff_strip(os.path.join(TIF, 'g3_2d_fill.tif'))[0]
    K0F = tiff_strip(os.path.join(TIF, 'g3_1d.tif'))[0]
    def cc(name, data, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray", parms="<< /K -1 /Columns %d >>" % W,
           content="0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q", extra=(), filt="/CCITTFaxDecode", res="", hw=None):
        w, h = hw or (W, H)
        imd = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter %s /DecodeParms %s %s" % (w, h, filt, parms, dict_extra)
        P(name, content, "<< /XObject << /Im 5 0 R >> %s >>" % res, [stream(imd, data)] + list(extra))
    C = "/Columns %d" % W
    cc("r10-cc-g4-plain-horizontal", G4U)
    cc("r10-cc-g4-aligned", G4A, parms="<< /K -1 %s /EncodedByteAlign true >>" % C)
    cc("r10-cc-g4-aligned-rows", G4A, parms="<< /K -1 %s /Rows %d /EncodedByteAlign true >>" % (C, H))
    cc("r10-cc-g4-aligned-undeclared", G4A, parms="<< /K -1 %s >>" % C)
    cc("r10-cc-g4-aligned-declared-unaligned", G4U, parms="<< /K -1 %s /EncodedByteAlign true >>" % C)
    cc("r10-cc-k0-aligned-eol", MH_A, parms="<< /K 0 %s /EncodedByteAlign true /EndOfLine true >>" % C)
    cc("r10-cc-k0-aligned-no-eol-key", MH_A, parms="<< /K 0 %s /EncodedByteAlign true >>" % C)
    cc("r10-cc-k0-aligned-no-eols", MH_NOEOL_A, parms="<< /K 0 %s /EncodedByteAlign true >>" % C)
    cc("r10-cc-k0-eol", MH, parms="<< /K 0 %s /EndOfLine true >>" % C)
    cc("r10-cc-k0-eol-undeclared", MH, parms="<< /K 0 %s >>" % C)
    cc("r10-cc-k0-no-eols", MH_NOEOL, parms="<< /K 0 %s >>" % C)
    cc("r10-cc-k0-no-eols-declared", MH_NOEOL, parms="<< /K 0 %s /EndOfLine true >>" % C)
    cc("r10-cc-k1-aligned-eol", K1_A, parms="<< /K 1 %s /EncodedByteAlign true /EndOfLine true >>" % C)
    cc("r10-cc-k1-aligned-no-eols", K1_NOEOL_A, parms="<< /K 1 %s /EncodedByteAlign true >>" % C)
    cc("r10-cc-k4-tiff-aligned", K2F, parms="<< /K 4 %s /EncodedByteAlign true /EndOfLine true >>" % C)
    cc("r10-cc-k0-tiff-eol", K0F, parms="<< /K 0 %s /EndOfLine true >>" % C)
    # end of block false, then garbage after the rows
    junk = b"\x00\x01\x00\x10\x01" + bytes(range(256))[::7] * 3
    cc("r10-cc-g4-eob-false-garbage", G4 + junk, parms="<< /K -1 %s /EndOfBlock false >>" % C)
    cc("r10-cc-g4-eob-false-rows-garbage", G4 + junk, parms="<< /K -1 %s /Rows %d /EndOfBlock false >>" % (C, H))
    cc("r10-cc-g4h-eob-false-garbage", G4U[:-3] + junk, parms="<< /K -1 %s /EndOfBlock false >>" % C)
    cc("r10-cc-k0-eob-false-garbage", MH + junk, parms="<< /K 0 %s /EndOfBlock false /EndOfLine true >>" % C)
    # rows more or fewer than the data, height by them
    for r in (H + 30, H - 40):
        cc("r10-cc-g4-rows-%d" % r, G4, parms="<< /K -1 %s /Rows %d >>" % (C, r))
        cc("r10-cc-g4-rows-%d-height" % r, G4, parms="<< /K -1 %s /Rows %d >>" % (C, r), hw=(W, r))
        cc("r10-cc-k0-rows-%d" % r, MH, parms="<< /K 0 %s /Rows %d >>" % (C, r))
    cc("r10-cc-g4-height-more", G4, hw=(W, H + 30))
    # BlackIs1 with a decode array, as image and mask
    for bi in ("true", "false"):
        for dec in ("/Decode [1 0]", "/Decode [0 1]"):
            tag = "bi1-%s-%s" % (bi, "10" if "1 0" in dec else "01")
            cc("r10-cc-%s" % tag, G4, "/BitsPerComponent 1 /ColorSpace /DeviceGray " + dec, parms="<< /K -1 %s /BlackIs1 %s >>" % (C, bi))
            cc("r10-cc-mask-%s" % tag, G4, "/ImageMask true " + dec, parms="<< /K -1 %s /BlackIs1 %s >>" % (C, bi))
    # a mask filled with a tiling and a shading pattern
    TILE = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                  "0 0.6 0 rg 0 0 5 5 re f 1 0 1 rg 5 5 5 5 re f")
    cc("r10-cc-mask-tiling", G4, "/ImageMask true", content="/Pattern cs /Pa scn q 180 0 0 86 10 60 cm /Im Do Q", res="/Pattern << /Pa 6 0 R >>", extra=[TILE])
    cc("r10-cc-mask-tiling-decode10", G4, "/ImageMask true /Decode [1 0]", content="/Pattern cs /Pa scn q 180 0 0 86 10 60 cm /Im Do Q", res="/Pattern << /Pa 6 0 R >>", extra=[TILE])
    cc("r10-cc-mask-shading-aligned", G4A, "/ImageMask true", parms="<< /K -1 %s /EncodedByteAlign true >>" % C,
       content="/Pattern cs /Pa scn q 180 0 0 86 10 60 cm /Im Do Q", res="/Pattern << /Pa 6 0 R >>",
       extra=["<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s >> >>" % f_rg])
    # behind Flate, the parameters an array holding null
    FG4 = zlib.compress(G4)
    cc("r10-cc-flate-chain-null", FG4, filt="[/FlateDecode /CCITTFaxDecode]", parms="[null << /K -1 %s >>]" % C)
    cc("r10-cc-flate-chain-null-bi1", FG4, filt="[/FlateDecode /CCITTFaxDecode]", parms="[null << /K -1 %s /BlackIs1 true >>]" % C)
    cc("r10-cc-flate-chain-null-aligned", zlib.compress(G4A), filt="[/FlateDecode /CCITTFaxDecode]", parms="[null << /K -1 %s /EncodedByteAlign true >>]" % C)
    cc("r10-cc-flate-chain-one-parm", FG4, filt="[/FlateDecode /CCITTFaxDecode]", parms="[<< /K -1 %s >>]" % C)
    cc("r10-cc-flate-chain-parm-dict", FG4, filt="[/FlateDecode /CCITTFaxDecode]", parms="<< /K -1 %s >>" % C)
    cc("r10-cc-flate-chain-ref-null", FG4, filt="[/FlateDecode /CCITTFaxDecode]", parms="[6 0 R 7 0 R]", extra=["null", "<< /K -1 %s >>" % C])
    cc("r10-cc-ahx-flate-chain", zlib.compress(G4).hex().encode() + b">", filt="[/ASCIIHexDecode /FlateDecode /CCITTFaxDecode]", parms="[null null << /K -1 %s >>]" % C)
    cc("r10-cc-parms-null-only", G4, parms="[null]")

# ---------------------------------------------------------------- damaged tables
HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs, hdr=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", gens=None):
    out = hdr; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d %d obj\n" % (i, (gens or {}).get(i, 0)) + o + b"\nendobj\n"
    return out, offs
def rows(offs, fmt=b"%010d 00000 n \n", free=b"0000000000 65535 f \n"):
    return free + b"".join(fmt % o for o in offs)
def tr(size, x, extra=b"", root=b"/Root 1 0 R "):
    return b"trailer\n<< /Size %d " % size + root + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
out, offs = body(BODY); x = len(out)
save("r10-xr-rows-9-digits", out + b"xref\n0 6\n" + rows(offs, b"%09d 00000 n \n", b"000000000 65535 f \n") + tr(6, x))
save("r10-xr-rows-11-digits", out + b"xref\n0 6\n" + rows(offs, b"%011d 00000 n \n", b"00000000000 65535 f \n") + tr(6, x))
save("r10-xr-rows-21-crlf", out + b"xref\n0 6\n" + rows(offs, b"%010d 00000 n\r\n\n", b"0000000000 65535 f\r\n\n").replace(b"\r\n\n", b" \r\n") + tr(6, x))
save("r10-xr-rows-21-spaces", out + b"xref\n0 6\n" + rows(offs, b"%010d 00000 n  \n", b"0000000000 65535 f  \n") + tr(6, x))
save("r10-xr-rows-19-lf", out + b"xref\n0 6\n" + rows(offs, b"%010d 00000 n\n", b"0000000000 65535 f\n") + tr(6, x))
save("r10-xr-rows-5-digit-gen-4", out + b"xref\n0 6\n" + rows(offs, b"%010d 0000 n  \n", b"0000000000 65535 f \n") + tr(6, x))
for n in (3, 4, 5, 7, 9):
    save("r10-xr-count-%d-of-6" % n, out + b"xref\n0 %d\n" % n + rows(offs) + tr(6, x))
save("r10-xr-count-split-wrong", out + b"xref\n0 3\n" + rows(offs)[:60] + b"3 2\n" + rows(offs)[60:] + tr(6, x))
# free entries naming live objects (the body still holds them)
r = rows(offs)
def free_at(rr, n, nxt=0):
    lines = rr.split(b"\n")
    lines[n] = b"%010d 00001 f " % nxt
    return b"\n".join(lines)
save("r10-xr-free-content", out + b"xref\n0 6\n" + free_at(r, 4) + tr(6, x))
save("r10-xr-free-font", out + b"xref\n0 6\n" + free_at(r, 5) + tr(6, x))
save("r10-xr-free-page", out + b"xref\n0 6\n" + free_at(r, 3) + tr(6, x))
save("r10-xr-free-list-loop", out + b"xref\n0 6\n" + free_at(free_at(r, 4, 5), 5, 4).replace(b"0000000000 65535 f", b"0000000004 65535 f", 1) + tr(6, x))
# cross-reference streams whose /Size leaves objects out
def xstream(name, size, index=b"", prev=b""):
    out, offs = body(BODY); x = len(out)
    ents = [(0, 0, 255)] + [(1, o, 0) for o in offs] + [(1, x, 0)]
    data = b"".join(a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in ents)
    out += b"6 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] %s /Root 1 0 R /Length %d >>\nstream\n" % (size, index, len(data)) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x
    save(name, out)
for s in (2, 4, 5, 6):
    xstream("r10-xr-xstm-size-%d" % s, s)
xstream("r10-xr-xstm-size-5-index", 5, b"/Index [0 7]")
# /Prev into the middle of an object
out, offs = body(BODY); x = len(out); base = out + b"xref\n0 6\n" + rows(offs) + tr(6, x)
o4 = len(base); upd = base + b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
x2 = len(upd)
for nm, prev in (("mid-content", offs[3] + 30), ("mid-font", offs[4] + 10), ("obj-keyword", offs[3])):
    save("r10-xr-prev-" + nm, upd + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + tr(6, x2, b"/Prev %d " % prev))
# two trailers: the later without /Root, with /Root of an object gone, or the first without
save("r10-xr-update-no-root", upd + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + tr(6, x2, b"/Prev %d " % x, root=b""))
save("r10-xr-update-root-missing", upd + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + tr(6, x2, b"/Prev %d " % x, root=b"/Root 9 0 R "))
b2 = out + b"xref\n0 6\n" + rows(offs) + tr(6, x, root=b""); u2 = b2 + b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
save("r10-xr-first-no-root", u2 + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % len(b2) + tr(6, len(u2), b"/Prev %d " % x))
save("r10-xr-both-no-root", u2 + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % len(b2) + tr(6, len(u2), b"/Prev %d " % x, root=b""))
# generations: the body's, the table's and the references' differ
for nm, gens, tgen, ref in (("body-1-table-0", {4: 1}, 0, 0), ("body-0-table-1", {}, 1, 0), ("body-1-table-1-ref-0", {4: 1}, 1, 0),
                            ("body-1-table-0-ref-1", {4: 1}, 0, 1), ("body-2-table-1-ref-1", {4: 2}, 1, 1), ("font-body-3", {5: 3}, 0, 0)):
    objs = list(BODY)
    if ref: objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 %d R" % ref)
    o, of = body(objs, gens=gens); xx = len(o)
    rr = rows(of)
    if tgen:
        ls = rr.split(b"\n"); n = 5 if "font" in nm else 4; ls[n] = ls[n].replace(b"00000 n", b"%05d n" % tgen); rr = b"\n".join(ls)
    save("r10-xr-gen-" + nm, o + b"xref\n0 6\n" + rr + tr(6, xx))

# ---------------------------------------------------------------- shadings
E = lambda a, b, d="0 1": "<< /FunctionType 2 /Domain [%s] /C0 [%s] /C1 [%s] /N 1 >>" % (d, a, b)
F3 = "<< /FunctionType 3 /Domain [0 1] /Functions [%s %s] /Bounds [0.4] /Encode [0 1 0 1] >>" % (E("1 0 0", "0 1 0"), E("0 1 0", "0 0 1"))
F4 = stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 1 exch sub exch dup mul 0.5 }")
F4C = stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 gt { 1 0 0 } { 0 1 0 } ifelse 4 -1 roll }")
for ext in ("[true false]", "[false true]"):
    t = "ext-" + ext.strip("[]").replace(" ", "-")
    sh_page("r10-sh-ax-" + t, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend %s >>" % (f_rg, ext))
    sh_page("r10-sh-rad-" + t, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [70 100 10 120 100 50] /Function %s /Extend %s >>" % (f_rg, ext))
    sh_page("r10-sh-rad-inner-" + t, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 100 100 50] /Function %s /Extend %s >>" % (f_rg, ext))
    sh_page("r10-sh-rad-zero-" + t, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 50] /Function %s /Extend %s >>" % (f_rg, ext))
    sh_page("r10-sh-pat-ax-" + t, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Extend %s >>" % (f_rg, ext),
            extra=["<< /PatternType 2 /Shading 5 0 R >>"], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
for nm, dom, fn in (("dom-2-5-fn-2-5", "[2 5]", E("1 0 0", "0 0 1", "2 5")), ("dom-2-5-fn-0-1", "[2 5]", f_rg),
                    ("dom-neg", "[-1 1]", E("1 0 0", "0 0 1", "-1 1")), ("dom-reversed", "[1 0]", f_rg), ("dom-0.2-0.8", "[0.2 0.8]", f_rg)):
    sh_page("r10-sh-ax-" + nm, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 160 0] /Domain %s /Function %s /Extend [true true] >>" % (dom, fn))
    sh_page("r10-sh-rad-" + nm, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 100 100 80] /Domain %s /Function %s >>" % (dom, fn))
for nm, co in (("equal", "[100 100 40 100 100 40]"), ("equal-zero", "[100 100 0 100 100 0]"), ("one-radius", "[60 100 30 140 100 30]"),
               ("one-radius-far", "[40 100 20 170 100 20]"), ("touching", "[60 100 20 100 100 60]")):
    for ext in ("[true true]", "[false false]"):
        sh_page("r10-sh-rad-%s-%s" % (nm, "ext" if "true" in ext else "noext"),
                "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords %s /Function %s /Extend %s >>" % (co, f_rg, ext))
AXP = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /Extend [true true] >>" % f_rg
RES = "<< /Pattern << /Pa 5 0 R >> /Font << /F 6 0 R >> /Shading << /Sh 7 0 R >> >>"
def spat(name, content, pattern="<< /PatternType 2 /Shading 7 0 R >>", sh=AXP):
    P(name, content, RES, [pattern, HELV, sh])
TXT = "BT /F 80 Tf 10 60 Td (WM) Tj ET"
spat("r10-pat-text-tr0", "/Pattern cs /Pa scn 0 Tr " + TXT)
spat("r10-pat-text-tr2", "/Pattern cs /Pa scn /Pattern CS /Pa SCN 4 w 2 Tr " + TXT)
spat("r10-pat-text-tr4", "/Pattern cs /Pa scn 0 0 0 RG 4 Tr " + TXT + " 0 0 1 rg 0 0 200 200 re f")
spat("r10-pat-text-tr7-then-fill", "7 Tr " + TXT + " /Pattern cs /Pa scn 0 0 200 200 re f")
spat("r10-pat-text-tr7-then-sh", "7 Tr " + TXT + " /Sh sh")
spat("r10-pat-under-clip", "30 30 m 170 30 l 100 170 l h W n /Pattern cs /Pa scn 0 0 200 200 re f")
spat("r10-pat-under-clip-eo", "20 20 160 160 re 60 60 80 80 re W* n /Pattern cs /Pa scn 0 0 200 200 re f")
spat("r10-pat-under-clip-matrix", "q 1 0 0 1 50 0 cm 0 0 100 200 re W n Q /Pattern cs /Pa scn 0 0 200 200 re f 30 30 40 40 re W n /Pattern cs /Pa scn 0 0 200 200 re f")
spat("r10-pat-cm-then-fill", "0.5 0 0 0.5 50 50 cm /Pattern cs /Pa scn 0 0 200 200 re f")
spat("r10-pat-matrix-cm", "0.5 0 0 0.5 50 50 cm /Pattern cs /Pa scn 0 0 200 200 re f", pattern="<< /PatternType 2 /Shading 7 0 R /Matrix [1 0 0 1 0 40] >>")
BG = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] >>" % f_rg
BGB = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] /BBox [40 40 160 160] >>" % f_rg
spat("r10-bg-pattern", "/Pattern cs /Pa scn 20 20 160 160 re f", sh=BG)
spat("r10-bg-sh", "20 20 160 160 re W n /Sh sh", sh=BG)
spat("r10-bg-pattern-bbox", "/Pattern cs /Pa scn 20 20 160 160 re f", sh=BGB)
spat("r10-bg-sh-bbox", "20 20 160 160 re W n /Sh sh", sh=BGB)
spat("r10-bg-pattern-ext", "/Pattern cs /Pa scn 20 20 160 160 re f", sh=BG.replace("/Background", "/Extend [true false] /Background"))
spat("r10-bg-rad-pattern", "/Pattern cs /Pa scn 20 20 160 160 re f",
     sh="<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 100 100 50] /Function %s /Background [1 1 0] >>" % f_rg)
spat("r10-bg-gray-in-rgb", "/Pattern cs /Pa scn 20 20 160 160 re f", sh=BG.replace("[0 1 0]", "[0.5]"))
for nm, fn, cs in (("f2-rgb", f_rg, "/DeviceRGB"), ("f3-rgb", F3, "/DeviceRGB"), ("f4-rgb", "6 0 R", "/DeviceRGB"),
                   ("f4-cmyk", "6 0 R", "/DeviceCMYK"), ("f3-of-f4", "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R %s] /Bounds [0.5] /Encode [0 1 1 0] >>" % E("1 0 0", "0 0 1"), "/DeviceRGB"),
                   ("f2-cmyk", E("1 0 0 0", "0 0 1 0.2"), "/DeviceCMYK"), ("f2-n2", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 2 >>", "/DeviceRGB"),
                   ("f2-no-c", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", "/DeviceGray")):
    ext = [F4C if "cmyk" in nm and "f4" in nm else F4]
    for st, co in (("ax", "[20 0 180 0]"), ("rad", "[100 100 5 100 100 90]")):
        sh = "<< /ShadingType %d /ColorSpace %s /Coords %s /Function %s /Extend [true true] >>" % (2 if st == "ax" else 3, cs, co, fn)
        P("r10-fn-%s-%s" % (st, nm), "q 20 20 160 160 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>", [sh] + ext)
        P("r10-fn-%s-%s-pattern" % (st, nm), "/Pattern cs /Pa scn 20 20 160 160 re f", "<< /Pattern << /Pa 5 0 R >> >>",
          ["<< /PatternType 2 /Shading 7 0 R >>"] + ext + [sh.replace("6 0 R", "6 0 R")])

# ---------------------------------------------------------------- Type 3
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
SQ = "100 0 0 0 100 100 d1 10 10 80 80 re f"
TRI0 = "100 0 d0 0 0 m 100 0 l 50 100 l f"
SHPAT = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >> >>" % f_rg
t3("r10-t3-d0-own-pattern", [("a", "100 0 d0 /Pattern cs /Gp scn 0 0 100 100 re f"), ("b", TRI0)], "0 1 0 rg " + BT,
   fres="/Resources << /Pattern << /Gp 6 0 R >> >>", extra=[SHPAT])
t3("r10-t3-d0-own-pattern-sh", [("a", "100 0 d0 0 0 100 100 re W n /Pattern cs /Gp scn 0 0 100 100 re f"), ("b", TRI0)], "0 1 0 rg " + BT,
   fres="/Resources << /Pattern << /Gp 6 0 R >> >>", extra=["<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >> >>" % f_rg])
t3("r10-t3-d1-page-pattern-scaled", [("a", SQ), ("b", "100 0 0 0 100 100 d1 0 0 m 100 0 l 50 100 l f")], "/Pattern cs /Pa scn BT /T 25 Tf 10 80 Td (ABABABA) Tj ET",
   pres="/Pattern << /Pa 6 0 R >>", extra=["<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 190 0] /Function %s >> >>" % f_rg])
t3("r10-t3-d0-page-pattern-tr2", [("a", "100 0 d0 10 10 80 80 re f"), ("b", TRI0)], "/Pattern cs /Pa scn 0 0 1 RG 3 w 2 Tr " + BT,
   pres="/Pattern << /Pa 6 0 R >>", extra=["<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 190 0] /Function %s >> >>" % f_rg])
ROT = "[0 0.01 -0.01 0 0 0]"
ROT30 = "[0.00866 0.005 -0.005 0.00866 0 0]"
for nm, fm in (("rot90", ROT), ("rot30", ROT30), ("rot30-translate", "[0.00866 0.005 -0.005 0.00866 0.2 0.1]")):
    for st, ops in (("tz50", "50 Tz"), ("ts10", "10 Ts"), ("tz150-ts-8", "150 Tz -8 Ts"), ("tz50-ts10-tc5", "50 Tz 10 Ts 5 Tc")):
        t3("r10-t3-%s-%s" % (nm, st), [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf %s 60 90 Td (ABAB) Tj ET" % ops, fm=fm)
    t3("r10-t3-%s-tj" % nm, [("a", SQ), ("b", TRI0)], "BT /T 30 Tf 70 Tz 4 Ts 60 90 Td [(A) -400 (B) 300 (AB)] TJ ET", fm=fm)
    t3("r10-t3-%s-tm-rot" % nm, [("a", SQ), ("b", TRI0)], "BT /T 1 Tf 0 30 -30 0 120 40 Tm 60 Tz 6 Ts (ABAB) Tj ET", fm=fm)
# nested: a glyph shows text of another Type 3 font (on the font's resources or the page's)
INNER = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /x 8 0 R >> /Encoding << /Differences [88 /x] >> /FirstChar 88 /LastChar 88 /Widths [100] >>"
INNERP = stream("", "100 0 0 0 100 100 d1 0 0 50 50 re f 50 50 50 50 re f")
for nm, outer_a, fres, pres, col in (
        ("font-res", "100 0 d0 BT /I 50 Tf 0 0 Td (XX) Tj ET", "/Resources << /Font << /I 6 0 R >> >>", "", "1 0 0 rg "),
        ("page-res", "100 0 d0 BT /I 50 Tf 0 0 Td (XX) Tj ET", "", "/I 6 0 R", "1 0 0 rg "),
        ("colour-set", "100 0 d0 0 0 1 rg BT /I 50 Tf 0 0 Td (XX) Tj ET", "/Resources << /Font << /I 6 0 R >> >>", "", "1 0 0 rg "),
        ("d1-outer", "100 0 0 0 100 100 d1 BT /I 50 Tf 0 50 Td (XX) Tj ET", "/Resources << /Font << /I 6 0 R >> >>", "", "0 0.6 0 rg "),
        ("tr1-inherited", "100 0 d0 BT /I 50 Tf 0 0 Td (XX) Tj ET", "/Resources << /Font << /I 6 0 R >> >>", "", "1 0 0 rg 0 0 1 RG 3 w 1 Tr "),
        ("tz-inherited", "100 0 d0 BT /I 50 Tf 0 0 Td (XX) Tj ET", "/Resources << /Font << /I 6 0 R >> >>", "", "50 Tz 1 0 0 rg ")):
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 9 0 R /b 7 0 R >> "
            "/Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] %s >>" % fres)
    content = col + "BT /T 40 Tf 20 80 Td (ABAB) Tj ET" if not col.startswith("50 Tz") else "1 0 0 rg BT 50 Tz /T 40 Tf 20 80 Td (ABAB) Tj ET"
    P("r10-t3-nested-" + nm, content, "<< /Font << /T 5 0 R %s >> >>" % pres, [font, INNER, stream("", TRI0), INNERP, stream("", outer_a)])

# ---------------------------------------------------------------- CFF fonts
try:
    from cff import CFF, write_index, enc_dict
    base = CFF(otf_table(NIMBUS, b'CFF '))
    SIDG = {sd: g for g, sd in enumerate(base.sids)}
    gA = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    def cid_build(c, fdsel, privs):
        # a CID-keyed program: FDSelect format 3 from fdsel (list of (first gid, fd)), one private
        # dictionary and subroutine INDEX of its own for each font dictionary (privs: list of (dict, subrs))
        top = dict(c.top)
        for k in (15, 16, 17, 18, 1230, 1234, 1236, 1237): top.pop(k, None)
        strings = list(c.strings) + [b'Adobe', b'Identity']
        top = {1230: [391 + len(strings) - 2, 391 + len(strings) - 1, 0], **top}
        n = len(c.charstrings); top[1234] = [n]
        charset = b'\x00' + b''.join(struct.pack('>H', g) for g in range(1, n))
        fdselect = b'\x03' + struct.pack('>H', len(fdsel)) + b''.join(struct.pack('>HB', g, k) for g, k in fdsel) + struct.pack('>H', n)
        pbs = []
        for pd, subrs in privs:
            pd = dict(pd); pd.pop(19, None)
            sb = write_index(subrs) if subrs else b''
            pb = enc_dict(pd)
            if subrs:
                pd[19] = [0]; pb = enc_dict(pd, (19,)); pd[19] = [len(pb)]; pb = enc_dict(pd, (19,))
            pbs.append((pb, sb))
        fixed = (15, 16, 17, 18, 1236, 1237)
        for _ in range(3):
            top.setdefault(15, [0]); top.setdefault(17, [0]); top.setdefault(1236, [0]); top.setdefault(1237, [0])
            head = c.hdr + write_index(c.names)
            tb = write_index([enc_dict(top, fixed)])
            off = len(head) + len(tb) + len(write_index(strings)) + len(write_index(c.gsubrs))
            o_charset = off; off += len(charset)
            o_fdselect = off; off += len(fdselect)
            o_cs = off; cs = write_index(c.charstrings); off += len(cs)
            o_fdarray = off
            fdarr = write_index([enc_dict({18: [len(pb), 0]}, (18,)) for pb, sb in pbs]); off += len(fdarr)
            po = []
            for pb, sb in pbs: po.append(off); off += len(pb) + len(sb)
            fdarr = write_index([enc_dict({18: [len(pb), po[k]]}, (18,)) for k, (pb, sb) in enumerate(pbs)])
            top[15] = [o_charset]; top[17] = [o_cs]; top[1236] = [o_fdarray]; top[1237] = [o_fdselect]
        return head + write_index([enc_dict(top, fixed)]) + write_index(strings) + write_index(c.gsubrs) + charset + fdselect + cs + fdarr + b''.join(pb + sb for pb, sb in pbs)
    cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>")
    def cidpdf(name, prog, gids=gA):
        P(name, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in gids), "<< /Font << /F 5 0 R >> >>",
          ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
           fd % 4, stream("/Subtype /CIDFontType0C", prog), cidd])
    pv = base.private; sub = base.subrs
    n = len(base.charstrings)
    # every glyph used in a font dictionary after the first; the first has no subroutines
    sel = [(0, 0), (1, 1), (n // 3, 2), (2 * n // 3, 1)]
    cidpdf("r10-cff-cid-fds-own-subrs", cid_build(base, sel, [(pv, []), (pv, sub), (pv, sub)]))
    cidpdf("r10-cff-cid-fds-own-subrs-first-only", cid_build(base, sel, [(pv, sub), (pv, []), (pv, [])]))
    # one dictionary for all; three taking turns every seven glyphs; widths of their own in each (/W rules)
    cidpdf("r10-cff-cid-fds-one-fd", cid_build(base, [(0, 0)], [(pv, sub)]))
    cidpdf("r10-cff-cid-fds-many-ranges", cid_build(base, [(g, (g // 7) % 3) for g in range(0, n, 7)], [(pv, sub)] * 3))
    cidpdf("r10-cff-cid-fds-widths", cid_build(base, sel, [(pv, sub), ({**pv, 20: [300], 21: [100]}, sub), ({**pv, 20: [900]}, sub)]))
    # CID charset in format 2
    cp = base.build(cid=True, fds=3, ranges=True)
    cidpdf("r10-cff-cid-charset2", cp)
    cids = [0] + [g + 300 for g in range(1, n)]
    cidpdf("r10-cff-cid-charset2-offset", base.build(cid=True, fds=2, ranges=True, cids=cids), [g + 300 for g in gA])
    # plain program, charset format 2 (ranges of two-byte counts), padded to format 0's length
    from cff import read_index, parse_dict
    def charset_f2(prog):
        p = prog[2]; _, p = read_index(prog, p); tops, p = read_index(prog, p); top = parse_dict(tops[0])
        off = top[15][0]; nn = len(read_index(prog, top[17][0])[0]); old = 1 + 2 * (nn - 1)
        vals = [struct.unpack('>H', prog[off + 1 + 2 * i: off + 3 + 2 * i])[0] for i in range(nn - 1)]
        o = b'\x02'; g = 0
        while g < len(vals):
            e = g
            while e + 1 < len(vals) and vals[e + 1] == vals[e] + 1: e += 1
            o += struct.pack('>HH', vals[g], e - g); g = e + 1
        assert len(o) <= old
        return prog[:off] + o + b'\x00' * (old - len(o)) + prog[off + old:]
    plain = base.build()
    FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>"
    for nm, enc, fl in (("std", "", 34), ("win", "/Encoding /WinAnsiEncoding", 34), ("symbolic", "", 4)):
        P("r10-cff-charset2-" + nm, "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [FONT % enc, fd % fl, stream("/Subtype /Type1C", charset_f2(plain))])
    # a custom built-in encoding (format 0) under /Differences, with and without a base encoding
    custom = bytes([0x00, 8]) + bytes([65, 66, 67, 68, 69, 70, 71, 72])  # codes 65.. for glyphs 1..8
    pc = base.build(encoding=custom)
    for nm, enc, fl in (("diff", "/Encoding << /Differences [66 /Z /eacute] >>", 4), ("diff-nonsym", "/Encoding << /Differences [66 /Z /eacute] >>", 32),
                        ("diff-win", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /Z] >>", 4),
                        ("diff-win-nonsym", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /Z] >>", 32),
                        ("none-sym", "", 4), ("none-nonsym", "", 32), ("win-sym", "/Encoding /WinAnsiEncoding", 4)):
        P("r10-cff-custom-enc-" + nm, "BT /F 22 Tf 10 100 Td (ABCDEFGH \\351 Hello) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [FONT % enc, fd % fl, stream("/Subtype /Type1C", pc)])
    # widths from the program's nominal and default widths (no /Widths), and /Widths partial
    for nm, pd in (("nominal-plus-200", {**pv, 21: [707]}), ("default-300", {**pv, 20: [300]}), ("asis", pv)):
        c2 = CFF(otf_table(NIMBUS, b'CFF ')); c2.private = pd
        prog = c2.build()
        for fk, fl in (("nonsym", 32), ("sym", 4)):
            P("r10-cff-widths-%s-%s" % (nm, fk), "BT /F 22 Tf 10 100 Td (Hello AVAZ iii) Tj ET", "<< /Font << /F 5 0 R >> >>",
              [FONT % "", fd % fl, stream("/Subtype /Type1C", prog)])
    P("r10-cff-widths-partial", "BT /F 22 Tf 10 100 Td (Hello AVAZ iii) Tj ET", "<< /Font << /F 5 0 R >> >>",
      [FONT % "/FirstChar 72 /LastChar 80 /Widths [900 0 0 0 0 0 0 0 900]", fd % 32, stream("/Subtype /Type1C", plain)])
    # the OpenType program with its cmap turned: A..Z map to the glyphs of z..a
    otf = open(NIMBUS, 'rb').read()
    nt = struct.unpack('>H', otf[4:6])[0]; tabs = {}
    for i in range(nt):
        t, cs_, off, ln = struct.unpack('>4sIII', otf[12 + 16 * i: 28 + 16 * i]); tabs[t] = otf[off:off + ln]
    def cmap4(mapping):
        segs = sorted(mapping.items())
        ends = [c for c, g in segs] + [0xFFFF]; starts = [c for c, g in segs] + [0xFFFF]
        deltas = [(g - c) & 0xFFFF for c, g in segs] + [1]
        sc = len(ends)
        body_ = struct.pack('>HHHH', sc * 2, 2 * 2 ** (sc.bit_length() - 1), sc.bit_length() - 1, 2 * sc - 2 * 2 ** (sc.bit_length() - 1))
        body_ += b''.join(struct.pack('>H', e) for e in ends) + b'\0\0' + b''.join(struct.pack('>H', s) for s in starts)
        body_ += b''.join(struct.pack('>H', d) for d in deltas) + b'\0\0' * sc
        sub4 = struct.pack('>HHH', 4, 6 + len(body_), 0) + body_
        return struct.pack('>HH', 0, 2) + struct.pack('>HHI', 3, 1, 20) + struct.pack('>HHI', 1, 0, 20) + sub4
    # standard strings: space 1, A..Z 34..59, a..z 66..91
    turned = {0x20: SIDG[1]}
    for i in range(26):
        turned[0x41 + i] = SIDG[91 - i]; turned[0x61 + i] = SIDG[59 - i]
    def otf_with(tables):
        tags = sorted(tables); nn = len(tags)
        out_ = struct.pack('>IHHHH', 0x4F54544F, nn, 16 * 2 ** (nn.bit_length() - 1), nn.bit_length() - 1, nn * 16 - 16 * 2 ** (nn.bit_length() - 1))
        off = 12 + 16 * nn; dir_ = b''; data = b''
        for t in tags:
            d = tables[t]; dir_ += struct.pack('>4sIII', t, 0, off + len(data), len(d)); data += d + b'\0' * (-len(d) % 4)
        return out_ + dir_ + data
    otf2 = otf_with({**tabs, b'cmap': cmap4(turned)})
    for nm, enc, fl in (("win-nonsym", "/Encoding /WinAnsiEncoding", 32), ("none-nonsym", "", 32), ("none-sym", "", 4),
                        ("diff-nonsym", "/Encoding << /Differences [72 /Z] >>", 32), ("diff-sym", "/Encoding << /Differences [72 /Z] >>", 4),
                        ("win-sym", "/Encoding /WinAnsiEncoding", 4)):
        P("r10-cff-otf-cmap-" + nm, "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [FONT % enc, (fd % fl), stream("/Subtype /OpenType", otf2)])
        P("r10-cff-otf-cmap-tt-" + nm, "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>",
          [(FONT % enc).replace("/Type1", "/TrueType"), (fd % fl), stream("/Subtype /OpenType", otf2)])
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r10 probes skipped:", e)

# ---------------------------------------------------------------- widgets: multiline text fields drawn from their values
dr = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /TiRo << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>"
need = dr + " /NeedAppearances true"
for nm, v, da, extra in (("words", "(one two three four five six seven eight nine ten)", "(/Helv 9 Tf 0 g)", ""),
                         ("breaks-cr", "(first\\rsecond\\rthird)", "(/Helv 9 Tf 0 g)", ""),
                         ("breaks-lf", "(first\\nsecond\\nthird)", "(/Helv 9 Tf 0 g)", ""),
                         ("breaks-crlf", "(first\\r\\nsecond\\r\\nthird)", "(/Helv 9 Tf 0 g)", ""),
                         ("long-word", "(Supercalifragilisticexpialidocious and more)", "(/Helv 10 Tf 0 g)", ""),
                         ("auto", "(one two three four five six seven eight nine ten eleven twelve)", "(/Helv 0 Tf 0 g)", ""),
                         ("auto-short", "(one two)", "(/Helv 0 Tf 0 g)", ""),
                         ("big", "(one two three four five six)", "(/Helv 14 Tf 0 g)", ""),
                         ("q1", "(one two three four five six seven)", "(/Helv 9 Tf 0 g)", "/Q 1"),
                         ("q2", "(one two three four five six seven)", "(/Helv 9 Tf 0 g)", "/Q 2"),
                         ("border", "(one two three four five six seven)", "(/Helv 9 Tf 0 g)", "/MK << /BC [1 0 0] /BG [0.9 0.9 1] >> /BS << /W 3 >>"),
                         ("times", "(one two three four five six seven eight)", "(/TiRo 10 Tf 0 0 1 rg)", ""),
                         ("tl", "(one two three four five six seven eight)", "(/Helv 9 Tf 14 TL 0 g)", ""),
                         ("overflow", "(one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen)", "(/Helv 12 Tf 0 g)", "")):
    widget_pdf("r10-w-tx-multi-" + nm, "/FT /Tx /T (a) /Ff 4096 /V %s /DA %s %s" % (v, da, extra), acro=need)
    if nm in ("words", "breaks-cr", "auto"):
        widget_pdf("r10-w-tx-multi-noneed-" + nm, "/FT /Tx /T (a) /Ff 4096 /V %s /DA %s %s" % (v, da, extra), acro=dr)
        widget_pdf("r10-w-tx-single-" + nm, "/FT /Tx /T (a) /V %s /DA %s %s" % (v, da, extra), acro=need)

# ---------------------------------------------------------------- page trees with a font among the kids
for nm, kids, count in (("font-first", "[5 0 R 3 0 R]", 2), ("font-last", "[3 0 R 5 0 R]", 2), ("font-count1", "[5 0 R 3 0 R]", 1)):
    objs = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
    objs[1] = "<< /Type /Pages /Kids %s /Count %d >>" % (kids, count)
    save("r10-tree-" + nm, build(objs)[0])

# ---------------------------------------------------------------- fax strips written one after another
if os.path.isdir(TIF):
    import subprocess
    for comp in ("g4", "g3:1d", "g3:2d"):
        p = os.path.join(TIF, 'strips_%s.tif' % comp.replace(':', '_'))
        subprocess.run(["tiffcp", "-c", comp, "-r", "25", os.path.join(TIF, 'src.tif'), p], check=True)
        b = open(p, 'rb').read(); e = '<' if b[:2] == b'II' else '>'
        off = struct.unpack(e + 'I', b[4:8])[0]; n = struct.unpack(e + 'H', b[off:off+2])[0]; tags = {}
        for i in range(n):
            t, ty, cnt, val = struct.unpack(e + 'HHII', b[off+2+12*i: off+14+12*i])
            if cnt == 1:
                if ty == 3: val = val & 0xffff if e == '<' else val >> 16
                tags[t] = [val]
            else:
                sz = 4 if ty == 4 else 2
                tags[t] = list(struct.unpack(e + ('I' if sz == 4 else 'H') * cnt, b[val:val + sz * cnt]))
        data = b"".join(b[o:o + c] for o, c in zip(tags[273], tags[279]))
        k = {"g4": "-1", "g3:1d": "0", "g3:2d": "1"}[comp]
        cc("r10-cc-strips-" + comp.replace(':', '-'), data, parms="<< /K %s %s >>" % (k, C))
        cc("r10-cc-strips-eob-false-" + comp.replace(':', '-'), data, parms="<< /K %s %s /EndOfBlock false >>" % (k, C))

# ---------------------------------------------------------------- more damaged tables
out, offs = body(BODY); x = len(out)
save("r10-xr-obj0-in-use", out + b"xref\n0 6\n" + rows(offs, free=b"0000000000 00000 n \n") + tr(6, x))
save("r10-xr-no-free-entry-from-0", out + b"xref\n0 5\n" + rows(offs, free=b"") + tr(6, x))
save("r10-xr-swapped-4-5", out + b"xref\n0 6\n" + rows(offs[:3] + [offs[4], offs[3]]) + tr(6, x))
save("r10-xr-size-large", out + b"xref\n0 6\n" + rows(offs) + tr(60, x))
save("r10-xr-root-free", out + b"xref\n0 6\n" + free_at(rows(offs), 1) + tr(6, x))
save("r10-xr-keyword-spaces", out + b"xref   \n0 6   \n" + rows(offs) + tr(6, x))
save("r10-xr-comment-before-rows", out + b"xref\n%comment\n0 6\n" + rows(offs) + tr(6, x))
save("r10-xr-trailer-same-line", out + b"xref\n0 6\n" + rows(offs) + b"trailer << /Size 6 /Root 1 0 R >> startxref %d %%%%EOF\n" % x)
save("r10-xr-rows-cr-space", out + b"xref\n0 6\n" + rows(offs, b"%010d 00000 n \r", b"0000000000 65535 f \r") + tr(6, x))
save("r10-xr-startxref-to-whitespace", out + b"\n\n\nxref\n0 6\n" + rows(offs) + tr(6, x))
save("r10-xr-entries-point-to-space", out + b"xref\n0 6\n" + rows([o - 1 for o in offs]) + tr(6, x))
save("r10-xr-entries-one-late", out + b"xref\n0 6\n" + rows([o + 1 for o in offs]) + tr(6, x))

# ---------------------------------------------------------------- cross-reference streams under Flate and predictors
def xstm_flate(name, w=(1, 4, 2), predictor=None, columns=None, damage=None, objstm_missing=False):
    out, offs = body(BODY); x = len(out)
    ents = [(0, 0, 255)] + [(1, o, 0) for o in offs] + [(1, x, 0)]
    rows_ = [b"".join(v.to_bytes(n, 'big') for v, n in zip(e, w) if n) for e in ents]
    if predictor:
        cols = columns or sum(w); prev = bytes(cols); data = b""
        for r in rows_:
            r = (r + bytes(cols))[:cols]
            data += b"\x02" + bytes((a - b) & 255 for a, b in zip(r, prev)); prev = r
    else:
        data = b"".join(rows_)
    z = zlib.compress(data)
    if damage == "cut": z = z[:len(z) * 2 // 3]
    if damage == "checksum": z = z[:-4] + bytes(4)
    if damage == "garbage": z = z[:len(z) // 2] + b"\xff" * 8 + z[len(z) // 2 + 8:]
    parms = b"/DecodeParms << /Predictor %d /Columns %d >> " % (predictor, columns or sum(w)) if predictor else b""
    out += b"6 0 obj\n<< /Type /XRef /Size 7 /W [%s] /Root 1 0 R /Filter /FlateDecode %s/Length %d >>\nstream\n" % (
        b" ".join(b"%d" % n for n in w), parms, len(z)) + z + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x
    save(name, out)
xstm_flate("r10-xr-xstm-flate")
xstm_flate("r10-xr-xstm-png-up", predictor=12)
xstm_flate("r10-xr-xstm-png-up-columns-short", predictor=12, columns=5)
xstm_flate("r10-xr-xstm-png-up-columns-long", predictor=12, columns=9)
xstm_flate("r10-xr-xstm-flate-cut", damage="cut")
xstm_flate("r10-xr-xstm-flate-checksum", damage="checksum")
xstm_flate("r10-xr-xstm-flate-garbage", damage="garbage")
xstm_flate("r10-xr-xstm-png-up-checksum", predictor=12, damage="checksum")
# object 5 (the font) said to be in an object stream that does not exist
out, offs = body(BODY); x = len(out)
ents = [(0, 0, 255)] + [(1, o, 0) for o in offs[:4]] + [(2, 9, 0), (1, x, 0)]
data = b"".join(a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in ents)
save("r10-xr-xstm-objstm-missing", out + b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x)

# ---------------------------------------------------------------- widgets: borders and values
for nm, entries in (("comb-bw2", "/FT /Tx /Ff 16777216 /MaxLen 6 /V (ABC123) /DA (/Helv 12 Tf 0 g) /BS << /W 2 >>"),
                    ("comb-bw2-bc", "/FT /Tx /Ff 16777216 /MaxLen 6 /V (ABC123) /DA (/Helv 12 Tf 0 g) /BS << /W 2 >> /MK << /BC [0 0 1] >>"),
                    ("q1-bw3", "/FT /Tx /V (Centred) /Q 1 /DA (/Helv 12 Tf 0 g) /BS << /W 3 >>"),
                    ("q2-bw3", "/FT /Tx /V (Right) /Q 2 /DA (/Helv 12 Tf 0 g) /BS << /W 3 >>"),
                    ("auto-bw3", "/FT /Tx /V (Auto sized value) /DA (/Helv 0 Tf 0 g) /BS << /W 3 >>"),
                    ("auto-bw3-bc", "/FT /Tx /V (Auto sized value) /DA (/Helv 0 Tf 0 g) /BS << /W 3 >> /MK << /BC [1 0 0] >>"),
                    ("bw1-bc", "/FT /Tx /V (Value 42) /DA (/Helv 12 Tf 0 g) /MK << /BC [1 0 0] >>"),
                    ("bw4-bg", "/FT /Tx /V (Value 42) /DA (/Helv 12 Tf 0 g) /BS << /W 4 >> /MK << /BG [0.9 0.9 0.5] >>"),
                    ("utf16", "/FT /Tx /V (\xfe\xff\x00C\x00a\x00f\x00\xe9\x00 \x20\x22\x00 \x00\xdf) /DA (/Helv 12 Tf 0 g)"),
                    ("pdfdoc", "/FT /Tx /V (Caf\xe9 \x80 \x93quote\x94) /DA (/Helv 12 Tf 0 g)"),
                    ("da-tz-tc", "/FT /Tx /V (Spaced out) /DA (/Helv 12 Tf 2 Tc 80 Tz 0 0 1 rg)"),
                    ("da-parent", "/FT /Tx /V (From the form) "),
                    ("maxlen-no-comb", "/FT /Tx /MaxLen 4 /V (ABCDEFG) /DA (/Helv 12 Tf 0 g)"),
                    ("cb-ca-check", "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 0 1 rg) /MK << /CA (4) /BC [0 0 0] >>"),
                    ("cb-ca-cross", "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 1 0 0 rg) /MK << /CA (8) /BC [0 0 0] >>"),
                    ("cb-ca-star", "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 12 Tf 0 g) /MK << /CA (H) /BG [1 1 0.8] >>"),
                    ("radio-ca-dot", "/FT /Btn /Ff 49152 /V /A /AS /A /DA (/ZaDb 0 Tf 0 0 1 rg) /MK << /CA (l) /BC [0 0 0] >>"),
                    ("list-sel", "/FT /Ch /T (a) /Opt [(One) (Two) (Three) (Four)] /V (Three) /DA (/Helv 10 Tf 0 g)"),
                    ("list-top", "/FT /Ch /T (a) /Opt [(One) (Two) (Three) (Four) (Five) (Six)] /V (Six) /TI 3 /DA (/Helv 10 Tf 0 g)"),
                    ("combo-edit", "/FT /Ch /Ff 393216 /T (a) /Opt [(One) (Two)] /V (Typed) /DA (/Helv 12 Tf 0 g)")):
    acro = need.replace("/NeedAppearances true", "/NeedAppearances true /DA (/Helv 10 Tf 0 0.5 0 rg)") + " /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >>"
    acro = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >> /NeedAppearances true /DA (/Helv 10 Tf 0 0.5 0 rg)"
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /Rect [40 80 160 120] /P 3 0 R /T (f) %s >>" % entries, "<< /Fields [5 0 R] %s >>" % acro]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save("r10-w2-" + nm, build(objs)[0])

# ---------------------------------------------------------------- axial shadings: functions and matrices
def ax(name, extra="", fn=f_rg, co="[40 0 160 0]", pre="", paint="/Sh sh", cs="/DeviceRGB", objs=()):
    P(name, pre + "q 20 20 160 160 re W n " + paint + " Q", "<< /Shading << /Sh 5 0 R >> >>",
      ["<< /ShadingType 2 /ColorSpace %s /Coords %s /Function %s %s >>" % (cs, co, fn, extra)] + list(objs))
ax("r10-ax2-n-half", fn="<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 0.5 >>")
ax("r10-ax2-n-3", fn="<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 3 >>")
ax("r10-ax2-out-of-range", fn="<< /FunctionType 2 /Domain [0 1] /C0 [2 -1 0] /C1 [-1 2 1.5] /N 1 >>")
ax("r10-ax2-range-clip", fn="<< /FunctionType 2 /Domain [0 1] /Range [0 0.5 0 1 0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")
ax("r10-ax2-f3-encode-reversed", fn="<< /FunctionType 3 /Domain [0 1] /Functions [%s %s] /Bounds [0.5] /Encode [1 0 1 0] >>" % (E("1 0 0", "0 1 0"), E("0 1 0", "0 0 1")))
ax("r10-ax2-f3-domain-2", extra="/Domain [0 2]", fn="<< /FunctionType 3 /Domain [0 2] /Functions [%s %s] /Bounds [1] /Encode [0 1 0 1] >>" % (E("1 0 0", "0 1 0"), E("0 1 0", "0 0 1")))
ax("r10-ax2-domain-zero", extra="/Domain [0.5 0.5] /Extend [true true]")
ax("r10-ax2-coords-reversed", co="[160 0 40 0]", extra="/Extend [true false]")
ax("r10-ax2-coords-huge", co="[-100000 0 100000 0]")
ax("r10-ax2-coords-tiny", co="[99.99 0 100.01 0]", extra="/Extend [true true]")
ax("r10-ax2-rotated-ctm", pre="0.7071 0.7071 -0.7071 0.7071 100 -41.4 cm ", extra="/Extend [true true]")
ax("r10-ax2-skewed-ctm", pre="1 0 0.5 1 -50 0 cm ", extra="/Extend [true true]")
ax("r10-ax2-bbox-ctm", pre="0.5 0 0 0.5 50 50 cm ", extra="/BBox [60 60 140 140] /Extend [true true]")
ax("r10-ax2-sampled-order3", fn=stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8 /Order 3", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff"))
ax("r10-ax2-sampled-encode", fn=stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8 /Encode [2 0]", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff"))
ax("r10-ax2-sampled-decode", fn=stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Decode [1 0 1 0 1 0]", b"\xff\x00\x00\x00\x00\xff"))
ax("r10-ax2-lab", cs="[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]", fn="<< /FunctionType 2 /Domain [0 1] /C0 [30 60 40] /C1 [80 -40 -30] /N 1 >>")
ax("r10-ax2-calrgb", cs="[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]")
ax("r10-ax2-indexed-fn", cs="[/Indexed /DeviceRGB 2 <ff000000ff000000ff>]", fn="<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [2] /N 1 >>")
ax("r10-ax2-sep", cs="[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>]", fn="<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
# shading patterns in forms with matrices, nested
SP = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s /Extend [true true] >> >>" % f_rg
for nm, fm, pm, outer in (("form-scaled", "[0.5 0 0 0.5 0 0]", "", "q 1 0 0 1 20 20 cm /Fm Do Q"),
                          ("form-scaled-pmatrix", "[0.5 0 0 0.5 0 0]", "/Matrix [2 0 0 2 0 0]", "q /Fm Do Q"),
                          ("form-rotated", "[0 1 -1 0 200 0]", "", "q /Fm Do Q"),
                          ("page-cm-form", "[1 0 0 1 0 0]", "", "q 0.5 0 0 0.5 50 50 cm /Fm Do Q")):
    pat = SP.replace(">> >>", ">> %s >>" % pm) if pm else SP
    P("r10-pat2-" + nm, outer, "<< /XObject << /Fm 5 0 R >> >>",
      [stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix %s /Resources << /Pattern << /Pa 6 0 R >> >>" % fm, "/Pattern cs /Pa scn 10 10 180 180 re f"), pat])
P("r10-pat2-nested-forms", "q 0.5 0 0 0.5 0 0 cm /Fo Do Q", "<< /XObject << /Fo 5 0 R >> >>",
  [stream("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /XObject << /Fm 6 0 R >> >>", "q 2 0 0 2 0 0 cm /Fm Do Q"),
   stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0.5 0 0 0.5 50 50] /Resources << /Pattern << /Pa 7 0 R >> >>", "/Pattern cs /Pa scn 10 10 180 180 re f"), SP])
P("r10-pat2-rotate-page", "/Pattern cs /Pa scn 10 10 180 180 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SP], page_extra="/Rotate 90")
P("r10-pat2-cropbox", "/Pattern cs /Pa scn 10 10 180 180 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SP], page_extra="/CropBox [50 50 150 150]")
P("r10-pat2-t3-in-form", "q /Fm Do Q", "<< /XObject << /Fm 5 0 R >> >>",
  [stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0.8 0 0 0.8 20 20] /Resources << /Pattern << /Pa 6 0 R >> /Font << /T 7 0 R >> >>",
          "/Pattern cs /Pa scn BT /T 60 Tf 10 60 Td (ABA) Tj ET"), SP,
   "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 8 0 R /b 8 0 R >> /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] >>",
   stream("", "100 0 d0 10 10 80 80 re f")])

# ---------------------------------------------------------------- Type 3 odd procedures
t3("r10-t3-comment-before-d0", [("a", "% a comment\n  100 0 d0 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT)
t3("r10-t3-q-before-d1", [("a", "q 100 0 0 0 100 100 d1 10 10 80 80 re f Q"), ("b", TRI0)], "1 0 0 rg " + BT)
t3("r10-t3-no-d0", [("a", "10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT)
t3("r10-t3-zero-size", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 0 Tf 20 80 Td (ABAB) Tj ET")
t3("r10-t3-negative-size", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T -40 Tf 120 80 Td (ABAB) Tj ET")
t3("r10-t3-charproc-dict", [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT)
p = os.path.join(D, 'r10-t3-charproc-dict.pdf'); data = open(p, 'rb').read()
open(p, 'wb').write(data.replace(b"/CharProcs << /a 6 0 R", b"/CharProcs << /a << /Foo 1 >>"))
t3("r10-t3-charproc-missing", [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT)
p = os.path.join(D, 'r10-t3-charproc-missing.pdf'); data = open(p, 'rb').read()
open(p, 'wb').write(data.replace(b"/CharProcs << /a 6 0 R", b"/CharProcs << /a 99 0 R"))
t3("r10-t3-tr3-invisible-then-fill", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 40 Tf 3 Tr 20 80 Td (AB) Tj 0 Tr (AB) Tj ET")
t3("r10-t3-d0-gs-ca", [("a", "100 0 d0 /G gs 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /ExtGState << /G << /ca 0.3 >> >> >>")
t3("r10-t3-fm-singular", [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT, fm="[0.01 0 0.01 0 0 0]")
t3("r10-t3-widths-ref", [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT, widths="6 0 R", extra=["[150 60]"])
t3("r10-t3-firstchar-past", [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT, first=66, last=67)

# ---------------------------------------------------------------- CFF odd programs
try:
    plain = base.build()
    FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>"
    TXT2 = "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET"
    P("r10-cff2-ff3-no-subtype", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "", fd % 32, stream("", plain)])
    P("r10-cff2-hdrsize-5", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "", fd % 32, stream("/Subtype /Type1C", plain[:2] + b"\x05" + plain[3:4] + b"\x00" + plain[4:])])
    cidp = base.build(cid=True, fds=1)
    P("r10-cff2-cid-program-simple-font", "BT /F 22 Tf 10 100 Td (ABC\\1\\2\\3) Tj ET", "<< /Font << /F 5 0 R >> >>", [FONT % "", fd % 4, stream("/Subtype /Type1C", cidp)])
    P("r10-cff2-cid-program-simple-font-win", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "/Encoding /WinAnsiEncoding", fd % 32, stream("/Subtype /Type1C", cidp)])
    cidd2 = cidd.replace("/DW 600", "/DW 600 /CIDToGIDMap /Identity")
    P("r10-cff2-cid-otf", "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in gA), "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
       fd % 4, stream("/Subtype /OpenType", otf2), cidd2])
    P("r10-cff2-cid-missing-cids", "BT /F 22 Tf 10 100 Td <%s0fff%s> Tj ET" % (''.join('%04x' % (g + 300) for g in gA[:4]), ''.join('%04x' % (g + 300) for g in gA[4:])), "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
       fd % 4, stream("/Subtype /CIDFontType0C", base.build(cid=True, fds=2, ranges=True, cids=[0] + [g + 300 for g in range(1, len(base.charstrings))])), cidd])
    P("r10-cff2-std-encoding-name", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "/Encoding /StandardEncoding", fd % 32, stream("/Subtype /Type1C", plain)])
    P("r10-cff2-macexpert", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "/Encoding /MacExpertEncoding", fd % 32, stream("/Subtype /Type1C", plain)])
    P("r10-cff2-fontset-two", TXT2, "<< /Font << /F 5 0 R >> >>", [FONT % "", fd % 32, stream("/Subtype /Type1C", plain)])
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff2 r10 probes skipped:", e)

# ---------------------------------------------------------------- fax odd parameters
if os.path.isdir(TIF):
    cc("r10-cc2-rows-0", G4, parms="<< /K -1 %s /Rows 0 >>" % C)
    cc("r10-cc2-k-real", G4, parms="<< /K -1.0 %s >>" % C)
    cc("r10-cc2-columns-ref", G4, parms="<< /K -1 /Columns 6 0 R >>", extra=["%d" % W])
    cc("r10-cc2-bi1-not-bool", G4, parms="<< /K -1 %s /BlackIs1 1 >>" % C)
    cc("r10-cc2-eob-true-height-more", G4, parms="<< /K -1 %s /EndOfBlock true >>" % C, hw=(W, H + 30))
    cc("r10-cc2-smask", G4, "/BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", filt="/FlateDecode", parms="null",
       extra=[stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 %s >>" % (W, H, C), G4)])
    p = os.path.join(D, 'r10-cc2-smask.pdf')
    objs = page("0 0 1 rg 0 0 200 40 re f q 180 0 0 86 10 60 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                [stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", b"\xff\x00\x00\x00\x80\x00"),
                 stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 %s >>" % (W, H, C), G4)])
    save("r10-cc2-smask", build(objs)[0])
    objs = page("0 0 1 rg 0 0 200 40 re f q 180 0 0 86 10 60 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                [stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 6 0 R", b"\xff\x00\x00\x00\x80\x00"),
                 stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 %s >>" % (W, H, C), G4)])
    save("r10-cc2-explicit-mask", build(objs)[0])
