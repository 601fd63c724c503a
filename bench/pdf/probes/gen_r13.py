# Readings of the same classes from other sides, one a file (named
# r13-<class>-...): Type 3 (glyphs drawing colour images inline and as
# XObjects, image masks with /Decode, d1 glyphs whose colour operators are
# ignored, text in the clipping modes 4 to 7); CFF (Type1C programs with a
# built-in encoding under /Differences, CID-keyed programs under Identity-H
# with a /CIDToGIDMap, flex and hflex in subroutines, endchar with four accent
# arguments, the expert charsets); fax images (/EncodedByteAlign in Group 3
# one-dimensional codes and Group 4, /DamagedRowsBeforeError, data short of
# /Rows, widths that are no whole number of bytes, a /Decode under a soft
# mask); axial and radial shadings (one /Extend side with t beyond it,
# function arrays whose members have other ranges, Lab, ICCBased of one
# component, Indexed, /BBox); shading patterns (text filled in mode 0 and
# stroked in mode 1, a singular /Matrix, a tiling cell painting a shading
# pattern, page /Rotate and /UserUnit); widgets (appearance boxes away from
# the origin under a /Matrix, /MK /R with an oblong box, hidden and
# print-only flags, /AS naming no state of /N, multiline text at auto size);
# damaged tables (rows of 19 or 21 bytes, offsets a few bytes off, /Size below
# the objects used, /Prev loops, a cross-reference stream whose predictor
# /Columns lie); then Type 3 glyphs stroking in the text's line state, bitmap
# fonts under each filter, glyphs of images with soft masks, CFF curve
# operators, endchar and widths in subroutines and odd programs, PostScript
# functions, field values in UTF-16 and PDFDocEncoding, a page-sized scan,
# scans past the pixel limit of one image, streams of many failing operators.
import os, struct, subprocess, zlib
from pdfgen import *
D = start(sys.argv)

HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
ZADB = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"

# ---------------------------------------------------------------- Type 3
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
SQ = "100 0 0 0 100 100 d1 10 10 80 80 re f"
TRI0 = "100 0 d0 0 0 m 100 0 l 50 100 l f"
RGB4 = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0] * 4).decode('latin-1')
MASK8 = bytes([0xf0, 0x90, 0x90, 0xf0, 0x0f, 0x09, 0x09, 0x0f]).decode('latin-1')
IMG_RGB = stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB", RGB4)
IMG_MASK = "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true %s"
for kind, setw in (("d0", "100 0 d0"), ("d1", "100 0 0 0 100 100 d1")):
    t3("r13-t3-%s-inline-rgb" % kind, [("a", "%s q 80 0 0 80 10 10 cm BI /W 4 /H 4 /BPC 8 /CS /RGB ID %s EI Q" % (setw, RGB4)), ("b", TRI0)], "0 0 1 rg " + BT)
    t3("r13-t3-%s-xobject-rgb" % kind, [("a", "%s q 80 0 0 80 10 10 cm /I Do Q" % setw), ("b", TRI0)], "0 0 1 rg " + BT,
       fres="/Resources << /XObject << /I 6 0 R >> >>", extra=[IMG_RGB])
    for dec in ("", "/Decode [1 0]", "/Decode [0 1]"):
        t = dec.replace("/Decode [", "-decode").replace(" ", "").replace("]", "") or "-plain"
        t3("r13-t3-%s-inline-mask%s" % (kind, t), [("a", "%s q 80 0 0 80 10 10 cm BI /W 8 /H 8 /IM true %s ID %s EI Q" % (setw, dec.replace("/Decode", "/D"), MASK8)), ("b", TRI0)],
           "1 0 0 rg " + BT)
        t3("r13-t3-%s-xobject-mask%s" % (kind, t), [("a", "%s q 80 0 0 80 10 10 cm /I Do Q" % setw), ("b", TRI0)], "1 0 0 rg " + BT,
           fres="/Resources << /XObject << /I 6 0 R >> >>", extra=[stream(IMG_MASK % dec, MASK8)])
# d1 glyphs whose colour operators are to be ignored, each kind of operator
for nm, ops in (("rg", "0 0 1 rg"), ("g", "0.5 g"), ("k", "0 1 0 0 k"), ("cs-sc", "/DeviceRGB cs 0 1 0 sc"), ("cs-scn", "/DeviceGray cs 0.3 scn"),
                ("RG-stroke", "0 1 0 RG 6 w"), ("gs-ca", "/G gs")):
    fres = "/Resources << /ExtGState << /G << /ca 0.3 >> >> >>" if "gs" in nm else ""
    t3("r13-t3-d1-ignores-%s" % nm, [("a", "100 0 0 0 100 100 d1 %s 10 10 80 80 re f 20 20 m 80 80 l S" % ops), ("b", TRI0)], "1 0 0 rg 0 0 0 RG " + BT, fres=fres)
    t3("r13-t3-d1-ignores-%s-tr1" % nm, [("a", "100 0 0 0 100 100 d1 %s 4 w 10 10 80 80 re S" % ops), ("b", TRI0)], "1 0 0 rg 0 1 0 RG 1 Tr " + BT, fres=fres)
# Type 3 text in the clipping modes, then paint through the clip
for tr in (4, 5, 6, 7):
    for kind, a in (("d1", SQ), ("d0-coloured", "100 0 d0 0 0 1 rg 10 10 80 80 re f")):
        t3("r13-t3-clip-tr%d-%s" % (tr, kind), [("a", a), ("b", TRI0)],
           "0.9 0.9 0.9 rg 0 0 200 200 re f 1 0 0 rg 0 1 0 RG BT /T 40 Tf %d Tr 20 80 Td (ABAB) Tj ET 0 0.6 0 rg 0 0 200 120 re f" % tr)
    t3("r13-t3-clip-tr%d-q" % tr, [("a", SQ), ("b", TRI0)],
       "q 1 0 0 rg BT /T 40 Tf %d Tr 20 80 Td (ABAB) Tj ET 0 0 1 rg 0 0 200 200 re f Q 0 0 0 rg 0 0 20 20 re f" % tr)

# ---------------------------------------------------------------- CFF
try:
    from cff import CFF, t2, op
    cffp = otf_table(NIMBUS, b'CFF ')
    base = CFF(cffp)
    SIDG = {sd: g for g, sd in enumerate(base.sids)}
    NOM = 507
    def w(width): return width - NOM
    RMOVE, RLINE, END = op(21), op(5), op(14)
    FD = ("<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags %d /FontBBox [-168 -281 1031 924] /ItalicAngle 0 "
          "/Ascent 700 /Descent -200 /CapHeight 662 /StemV 80 /FontFile3 7 0 R >>")
    def simple(name, prog, enc="", flags=4, text="(ABCD) Tj", first=65, widths="[700 700 700 700]"):
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FirstChar %d /LastChar %d /Widths %s /FontDescriptor 6 0 R >>" % (enc, first, first + len(widths.split()) - 1, widths)
        P(name, "BT /F 30 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, FD % flags, stream("/Subtype /Type1C", prog)])
    # a built-in encoding (format 0) mapping A..D to the glyphs of W X Y Z, /Differences over it
    gWXYZ = [SIDG[sd] for sd in (56, 57, 58, 59)]
    def enc0(pairs):
        # format 0 covers glyphs 1..n in order; give each of them a code, the ones we care for their own
        n = max(pairs.values())
        codes = [0] * n
        used = set(pairs)
        free = (c for c in range(128, 256) if c not in used)
        for g in range(1, n + 1): codes[g - 1] = next(free)
        for c, g in pairs.items(): codes[g - 1] = c
        return bytes([0, n]) + bytes(codes)
    # format 1 (ranges): codes 65.. to the four glyphs when they are consecutive; here one range each
    def enc1(pairs):
        items = sorted(pairs.items(), key=lambda kv: kv[1])
        # format 1 assigns codes to glyphs 1.. in order: pad with ranges of unused codes
        out = []; g = 1; free = (c for c in range(128, 256) if c not in pairs)
        for c, gid in items:
            while g < gid:
                out.append((next(free), 0)); g += 1
            out.append((c, 0)); g += 1
        return bytes([1, len(out)]) + b"".join(bytes([c, l]) for c, l in out)
    pairs = dict(zip(range(65, 69), gWXYZ))
    if max(gWXYZ) <= 255:
        for nm, e in (("f0", enc0), ("f1", enc1)):
            prog = base.build(encoding=e(pairs))
            for fl in (4, 32):
                simple("r13-cff-builtin-%s-flags%d" % (nm, fl), prog, flags=fl)
                simple("r13-cff-builtin-%s-flags%d-diff" % (nm, fl), prog, enc="/Encoding << /Type /Encoding /Differences [66 /O /Q] >>", flags=fl)
                simple("r13-cff-builtin-%s-flags%d-diff-base" % (nm, fl), prog, enc="/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [66 /O] >>", flags=fl)
                simple("r13-cff-builtin-%s-flags%d-diff-missing" % (nm, fl), prog, enc="/Encoding << /Type /Encoding /Differences [66 /nosuchglyph] >>", flags=fl)
    # CID-keyed under Identity-H: a /CIDToGIDMap stream that would send the CIDs elsewhere (ignored for CFF)
    gA = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    hexs = ''.join('%04x' % g for g in gA)
    def type0(name, prog, c2g="", text=None, cids=None):
        cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 %s >>" % c2g)
        extra = []
        if c2g.startswith("/CIDToGIDMap 9"):
            m = bytearray(2 * 1200)
            for c in range(1200): m[2 * c: 2 * c + 2] = struct.pack('>H', (c + 3) % len(base.charstrings))
            extra = [stream("", bytes(m))]
        P(name, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % (text or hexs), "<< /Font << /F 5 0 R >> >>",
          ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
           FD % 4, stream("/Subtype /CIDFontType0C", prog), cidd] + extra)
    cidp = base.build(cid=True, fds=1)
    type0("r13-cff-cid-c2g-identity", cidp, "/CIDToGIDMap /Identity")
    type0("r13-cff-cid-c2g-stream", cidp, "/CIDToGIDMap 9 0 R")
    # CIDs that are not glyph indexes: CID = gid + 100, the text in CIDs, with and without a map
    cids = [0] + [g + 100 for g in range(1, len(base.charstrings))]
    cidq = base.build(cid=True, fds=1, cids=cids)
    txt = ''.join('%04x' % (g + 100) for g in gA)
    type0("r13-cff-cid-offset", cidq, "", text=txt)
    type0("r13-cff-cid-offset-c2g-stream", cidq, "/CIDToGIDMap 9 0 R", text=txt)
    type0("r13-cff-cid-offset-c2g-identity", cidq, "/CIDToGIDMap /Identity", text=txt)
    # flex operators inside subroutines and at odd depths
    def custom(name, glyphs, prep=None, text="(ABCD) Tj"):
        c = CFF(cffp)
        cs = list(c.charstrings)
        for ch, prog in glyphs.items(): cs[SIDG[34 + ord(ch) - ord('A')]] = prog
        c.charstrings = cs
        if prep: prep(c)
        simple(name, c.build(), text=text)
    FLEX = (200, 0, 50, 50, 50, 50, 50, -50, 50, -50, 50, 0, 50, op(12, 35))
    HFLEX = (200, 50, 50, 50, 50, 50, 50, op(12, 34))
    HFLEX1 = (200, 50, 50, 50, 50, 50, 50, -50, 50, op(12, 36))
    FLEX1 = (50, 50, 50, 50, 50, 0, 50, -50, 50, -50, 200, op(12, 37))
    for nm, fl in (("flex", FLEX), ("hflex", HFLEX), ("hflex1", HFLEX1), ("flex1", FLEX1)):
        custom("r13-cff-%s-inline" % nm, {'A': t2(w(700), 50, 100, RMOVE, *fl, 0, -300, RLINE, END)})
        def prep(c, fl=fl):
            c.subrs = [t2(*fl, op(11))]
        custom("r13-cff-%s-subr" % nm, {'A': t2(w(700), 50, 100, RMOVE, -107, op(10), 0, -300, RLINE, END)}, prep=prep)
        # flex arguments split between the glyph and a global subroutine
        custom("r13-cff-%s-split-gsubr" % nm, {'A': t2(w(700), 50, 100, RMOVE, *fl[:len(fl) // 2], -106, op(29), 0, -300, RLINE, END)},
               prep=lambda c, fl=fl: setattr(c, 'gsubrs', [op(11), t2(*fl[len(fl) // 2:], op(11))]))
    # endchar with four accent arguments (and a width), the accent and base by standard code
    for nm, args in (("aacute", (0, 150, 0, 97, 194)), ("Aring", (0, 180, 200, 65, 202)), ("width", (w(700), 0, 150, 0, 97, 194)),
                     ("base-missing", (0, 150, 0, 200, 194)), ("accent-missing", (0, 150, 0, 97, 250))):
        custom("r13-cff-seac-%s" % nm, {'A': t2(*args, END)}, text="(AABB) Tj")
    # expert charsets: the predefined expert and expert subset charsets name the glyphs
    for nm, cs_id, names in (("expert", 1, "/exclamsmall /Hungarumlautsmall /dollaroldstyle /dollarsuperior"),
                             ("expert-subset", 2, "/dollaroldstyle /dollarsuperior /parenleftsuperior /parenrightsuperior")):
        # the Top DICT's charset operand becomes the predefined id (written at the offset's width, so nothing moves)
        import cff as _c
        bld = base.build()
        parsed = CFF(bld)
        tb = _c.write_index([_c.enc_dict({**parsed.top, 15: [cs_id]}, (15, 16, 17, 18, 1236, 1237))])
        head = bld[:bld[2]] + _c.write_index(parsed.names)
        p = len(head); _, q = _c.read_index(bld, p)
        if len(tb) == q - p:
            prog = head + tb + bld[q:]
            simple("r13-cff-charset-%s" % nm, prog, enc="/Encoding << /Type /Encoding /Differences [65 %s] >>" % names)
            simple("r13-cff-charset-%s-std" % nm, prog)
            simple("r13-cff-charset-%s-nonsymbolic" % nm, prog, flags=32)
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r13 probes skipped:", e)

# ---------------------------------------------------------------- fax images
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    from PIL import Image
    im = Image.open(os.path.join(TIF, 'src.tif')).convert('1')
    W, H = im.size
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    K1 = tiff_strip(os.path.join(TIF, 'g3_1d.tif'))[0]
    K2 = tiff_strip(os.path.join(TIF, 'g3_2d.tif'))[0]
    K2F = tiff_strip(os.path.join(TIF, 'g3_2d_fill.tif'))[0]
    def cc(name, data, parms, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray", hw=None, extra=(),
           content="0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q"):
        w_, h_ = hw or (W, H)
        imd = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /CCITTFaxDecode /DecodeParms %s %s" % (w_, h_, parms, dict_extra)
        P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream(imd, data)] + list(extra))
    C = "/Columns %d" % W
    # G3 1D with fill bits before each end-of-line (tiffcp's fill), declared aligned or not
    fillp = os.path.join(TIF, 'g3_1d_fill.tif')
    if subprocess.call(["tiffcp", "-c", "g3:1d:fill", "-r", "97", os.path.join(TIF, 'src.tif'), fillp]) == 0:
        K1F = tiff_strip(fillp)[0]
        for eba in ("true", "false"):
            for eol in ("", "/EndOfLine true"):
                cc("r13-cc-g3-1d-fill-eba-%s%s" % (eba, "-eol" if eol else ""), K1F, "<< /K 0 %s /EncodedByteAlign %s %s >>" % (C, eba, eol))
    for eba in ("true", "false"):
        cc("r13-cc-g3-1d-nofill-eba-%s" % eba, K1, "<< /K 0 %s /EncodedByteAlign %s >>" % (C, eba))
        cc("r13-cc-g4-eba-%s" % eba, G4, "<< /K -1 %s /EncodedByteAlign %s >>" % (C, eba))
        cc("r13-cc-g3-2d-fill-eba-%s" % eba, K2F, "<< /K 4 %s /EncodedByteAlign %s >>" % (C, eba))
    # damaged rows: bytes overwritten in the middle of the data
    def damaged(d, at):
        b = bytearray(d); i = len(b) * at // 100
        b[i:i + 6] = b"\xff\x00\xaa\x55\x00\x00"
        return bytes(b)
    for nm, data, k in (("k0", K1, 0), ("k2", K2, 4)):
        for drbe in (0, 1, 5, 50):
            cc("r13-cc-damaged-%s-drbe%d" % (nm, drbe), damaged(data, 40), "<< /K %d %s /EndOfLine true /DamagedRowsBeforeError %d >>" % (k, C, drbe))
        cc("r13-cc-damaged-%s-noeol-drbe5" % nm, damaged(data, 40), "<< /K %d %s /DamagedRowsBeforeError 5 >>" % (k, C))
    cc("r13-cc-damaged-g4", damaged(G4, 40), "<< /K -1 %s >>" % C)
    # data short of /Rows: what decoded is drawn
    for nm, data, k in (("g4", G4, -1), ("k0", K1, 0), ("k2", K2, 4)):
        for frac in (50, 80):
            cc("r13-cc-short-%s-%d" % (nm, frac), data[:len(data) * frac // 100], "<< /K %d %s /Rows %d >>" % (k, C, H))
            cc("r13-cc-short-%s-%d-norows" % (nm, frac), data[:len(data) * frac // 100], "<< /K %d %s >>" % (k, C))
        cc("r13-cc-rows-more-%s" % nm, data, "<< /K %d %s /Rows %d >>" % (k, C, H + 30), hw=(W, H + 30))
    # widths that are no whole number of bytes
    for wd in (13, 77, 250):
        src = Image.new('1', (wd, 30), 1)
        for y in range(30):
            for x_ in range(wd):
                if (x_ + y) % 7 < 2 or x_ == wd - 1 or y == 29: src.putpixel((x_, y), 0)
        sp = os.path.join(TIF, 'w%d_src.tif' % wd); src.save(sp)
        for c in ("g4", "g3:1d", "g3:2d"):
            out = os.path.join(TIF, 'w%d_%s.tif' % (wd, c.replace(':', '_')))
            if subprocess.call(["tiffcp", "-c", c, "-r", "30", sp, out]) == 0:
                k = {"g4": -1, "g3:1d": 0, "g3:2d": 2}[c]
                data = tiff_strip(out)[0]
                cc("r13-cc-cols%d-%s" % (wd, c.replace(':', '')), data, "<< /K %d /Columns %d >>" % (k, wd), hw=(wd, 30))
                cc("r13-cc-cols%d-%s-mask" % (wd, c.replace(':', '')), data, "<< /K %d /Columns %d >>" % (k, wd), dict_extra="/ImageMask true", hw=(wd, 30))
    # a /Decode under a soft mask (a gray ramp)
    ramp = bytes((x_ * 255) // (W - 1) for _ in range(8) for x_ in range(W))
    SM = stream("/Type /XObject /Subtype /Image /Width %d /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray" % W, ramp)
    for dec in ("", "/Decode [1 0]"):
        t = "-decode10" if dec else ""
        cc("r13-cc-smask%s" % t, G4, "<< /K -1 %s >>" % C, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray /SMask 6 0 R %s" % dec, extra=[SM])
        cc("r13-cc-smask%s-bi1" % t, G4, "<< /K -1 %s /BlackIs1 true >>" % C, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray /SMask 6 0 R %s" % dec, extra=[SM])
        cc("r13-cc-smask%s-rgb-indexed" % t, G4, "<< /K -1 %s >>" % C,
           dict_extra="/BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff0000ffffff>] /SMask 6 0 R %s" % dec, extra=[SM])

# ---------------------------------------------------------------- axial and radial shadings
def shp(name, sh, paint="q 20 20 160 160 re W n /Sh sh Q", extra=(), pat="", page_extra=""):
    P(name, "0.9 0.9 0.9 rg 0 0 200 200 re f " + paint, "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> >>",
      [sh, "<< /PatternType 2 /Shading 5 0 R %s >>" % pat] + list(extra), page_extra=page_extra)
AX = "<< /ShadingType 2 /ColorSpace %s /Coords %s /Function %s %s >>"
RA = "<< /ShadingType 3 /ColorSpace %s /Coords %s /Function %s %s >>"
for nm, ext in (("tf", "[true false]"), ("ft", "[false true]")):
    for dom in ("", "/Domain [0.2 0.8]"):
        t = "-domain" if dom else ""
        shp("r13-ax-extend-%s%s" % (nm, t), AX % ("/DeviceRGB", "[70 0 130 0]", f_rg, "/Extend %s %s" % (ext, dom)))
        shp("r13-ax-extend-%s%s-pattern" % (nm, t), AX % ("/DeviceRGB", "[70 0 130 0]", f_rg, "/Extend %s %s" % (ext, dom)), paint="/Pattern cs /Pa scn 20 20 160 160 re f")
        shp("r13-ra-extend-%s%s" % (nm, t), RA % ("/DeviceRGB", "[100 100 20 100 100 60]", f_rg, "/Extend %s %s" % (ext, dom)))
        shp("r13-ra-extend-%s%s-offset" % (nm, t), RA % ("/DeviceRGB", "[80 100 10 120 100 50]", f_rg, "/Extend %s %s" % (ext, dom)))
    shp("r13-ax-extend-%s-reversed-coords" % nm, AX % ("/DeviceRGB", "[130 0 70 0]", f_rg, "/Extend %s" % ext))
ONE = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 %s >>"
for nm, fs in (("ranges", [ONE % (0, 1, "/Range [0 0.5]"), ONE % (1, 0, "/Range [0 1]"), ONE % (0, 0, "")]),
               ("over-one", [ONE % (0, 2, ""), ONE % (-1, 1, ""), ONE % (0.5, 0.5, "")]),
               ("over-one-range", [ONE % (0, 2, "/Range [0 1]"), ONE % (-1, 1, "/Range [0 1]"), ONE % (0.5, 0.5, "/Range [0 1]")]),
               ("mixed-types", ["<< /FunctionType 4 /Domain [0 1] /Range [0 1] /Length 5 >>".replace("/Length 5", "") , ONE % (1, 0, ""), ONE % (0, 1, "")])):
    if "mixed" in nm:
        shp("r13-ax-fnarray-%s" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", "[7 0 R %s %s]" % (fs[1], fs[2]), ""),
            extra=[stream("/FunctionType 4 /Domain [0 1] /Range [0 0.6]", "{ 0.5 mul }")])
        continue
    shp("r13-ax-fnarray-%s" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", "[%s]" % " ".join(fs), ""))
    shp("r13-ra-fnarray-%s" % nm, RA % ("/DeviceRGB", "[100 100 0 100 100 80]", "[%s]" % " ".join(fs), ""))
LAB = "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]"
for nm, cs, fn in (("lab", LAB, "<< /FunctionType 2 /Domain [0 1] /C0 [20 80 -60] /C1 [90 -50 70] /N 1 >>"),
                   ("lab-norange", "[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "<< /FunctionType 2 /Domain [0 1] /C0 [20 80 -60] /C1 [90 -50 70] /N 1 >>"),
                   ("icc1", "[/ICCBased 7 0 R]", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"),
                   ("icc1-rgbfn", "[/ICCBased 7 0 R]", f_rg),
                   ("indexed", "[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [3] /N 1 >>"),
                   ("indexed-fraction", "[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")):
    extra = [stream("/N 1 /Alternate /DeviceGray", b"")] if "icc" in nm else []
    shp("r13-ax-cs-%s" % nm, AX % (cs, "[20 0 180 0]", fn, ""), extra=extra)
    shp("r13-ax-cs-%s-pattern" % nm, AX % (cs, "[20 0 180 0]", fn, ""), paint="/Pattern cs /Pa scn 20 20 160 160 re f", extra=extra)
    shp("r13-ra-cs-%s" % nm, RA % (cs, "[100 100 0 100 100 80]", fn, ""), extra=extra)
for nm, bb in (("inside", "[50 50 150 150]"), ("reversed", "[150 150 50 50]"), ("outside", "[300 300 400 400]"), ("partial", "[0 0 100 300]")):
    shp("r13-ax-bbox-%s-sh" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", f_rg, "/BBox %s /Extend [true true]" % bb))
    shp("r13-ax-bbox-%s-pattern" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", f_rg, "/BBox %s /Extend [true true]" % bb), paint="/Pattern cs /Pa scn 0 0 200 200 re f")
    shp("r13-ax-bbox-%s-pattern-matrix" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", f_rg, "/BBox %s /Extend [true true]" % bb), paint="/Pattern cs /Pa scn 0 0 200 200 re f",
        pat="/Matrix [0.5 0 0 0.5 50 50]")
    shp("r13-ra-bbox-%s-sh" % nm, RA % ("/DeviceRGB", "[100 100 0 100 100 90]", f_rg, "/BBox %s /Extend [true true]" % bb))

# ---------------------------------------------------------------- shading patterns
AXS = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s >>" % f_rg
SPD = "<< /PatternType 2 /Shading 6 0 R %s >>"
RES = "<< /Pattern << /Pa 5 0 R >> /Font << /F 7 0 R >> >>"
for tr, paint in ((0, "/Pattern cs /Pa scn"), (1, "/Pattern CS /Pa SCN 2 w"), (2, "/Pattern cs /Pa scn /Pattern CS /Pa SCN 2 w")):
    for nm, pm in (("plain", ""), ("matrix", "/Matrix [0.5 0 0 0.5 50 0]"), ("singular", "/Matrix [1 0 1 0 0 0]"), ("zero", "/Matrix [0 0 0 0 0 0]")):
        P("r13-sp-text-tr%d-%s" % (tr, nm), "%s BT /F 60 Tf %d Tr 10 80 Td (Text) Tj ET" % (paint, tr), RES, [SPD % pm, AXS, HELV])
    P("r13-sp-text-tr%d-tm" % tr, "%s BT /F 30 Tf %d Tr 2 0 0 2 10 80 Tm (Text) Tj ET" % (paint, tr), RES, [SPD % "", AXS, HELV])
for nm, pm in (("singular", "/Matrix [1 2 2 4 0 0]"), ("zero", "/Matrix [0 0 0 0 0 0]")):
    P("r13-sp-fill-%s" % nm, "0.9 0.9 0 rg 0 0 200 200 re f /Pattern cs /Pa scn 20 20 160 160 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % pm, AXS])
    P("r13-sp-stroke-%s" % nm, "0.9 0.9 0 rg 0 0 200 200 re f /Pattern CS /Pa SCN 10 w 20 20 160 160 re S", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % pm, AXS])
# a tiling pattern whose cell paints with a shading pattern
for nm, tm, sm in (("plain", "", ""), ("tiling-matrix", "/Matrix [0.5 0 0 0.5 0 0]", ""), ("shading-matrix", "", "/Matrix [0.25 0 0 0.25 0 0]"),
                   ("both-matrix", "/Matrix [2 0 0 2 10 10]", "/Matrix [0.5 0 0 0.5 0 0]")):
    cell = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 %s /Resources << /Pattern << /S 6 0 R >> >>" % tm,
                  "/Pattern cs /S scn 5 5 40 40 re f")
    P("r13-sp-nested-%s" % nm, "/Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 5 0 R >> >>",
      [cell, "<< /PatternType 2 /Shading 7 0 R %s >>" % sm, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 50 0] /Function %s >>" % f_rg])
    cell_sh = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 %s /Resources << /Shading << /S 7 0 R >> >>" % tm,
                     "q 5 5 40 40 re W n /S sh Q")
    P("r13-sp-nested-sh-%s" % nm, "/Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 5 0 R >> >>",
      [cell_sh, "<< >>", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 50 0] /Function %s >>" % f_rg])
# pattern space under a page /Rotate and /UserUnit
for rot in (0, 90, 180, 270):
    for uu in ("", "/UserUnit 2"):
        t = "-uu2" if uu else ""
        pe = "/Rotate %d %s" % (rot, uu)
        P("r13-sp-rotate%d%s" % (rot, t), "/Pattern cs /Pa scn 20 20 160 100 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % "", AXS], page_extra=pe)
        P("r13-sp-rotate%d%s-matrix" % (rot, t), "/Pattern cs /Pa scn 20 20 160 100 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % "/Matrix [0.5 0 0 0.5 20 10]", AXS], page_extra=pe)
        P("r13-sp-rotate%d%s-media" % (rot, t), "/Pattern cs /Pa scn 20 20 160 100 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % "", AXS],
          media="[10 20 210 170]", page_extra=pe)
        tile = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << >>", "1 0 0 rg 0 0 20 20 re f 0 0 1 rg 20 20 20 20 re f")
        P("r13-tp-rotate%d%s" % (rot, t), "/Pattern cs /Pa scn 10 10 170 120 re f", "<< /Pattern << /Pa 5 0 R >> >>", [tile], media="[5 5 205 155]", page_extra=pe)

# ---------------------------------------------------------------- widgets
DR = "/DR << /Font << /Helv %s /ZaDb %s >> >>" % (HELV, ZADB)
def wpdf(name, entries, extra=(), need=True, rect="[40 80 160 120]", page_extra="", dr=DR, media="[0 0 200 200]"):
    objs = page("0.9 0.9 0.9 rg 0 0 200 200 re f", "<< >>", media=media, page_extra=page_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /Rect %s /P 3 0 R /T (f) %s >>" % (rect, entries),
             "<< /Fields [5 0 R] %s %s >>" % (dr, "/NeedAppearances true" if need else "")] + list(extra)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
def ap(bbox, matrix="", content=None):
    x0, y0, x1, y1 = [float(v) for v in bbox.strip("[]").split()]
    content = content or "0 0 1 rg %g %g %g %g re f 1 1 0 rg %g %g %g %g re f" % (x0, y0, x1 - x0, y1 - y0, x0 + 2, y0 + 2, (x1 - x0) / 3, (y1 - y0) / 2)
    return stream("/Type /XObject /Subtype /Form /BBox %s %s /Resources << >>" % (bbox, ("/Matrix " + matrix) if matrix else ""), content)
for nm, bb, m in (("offset", "[100 200 220 240]", ""), ("offset-translate", "[100 200 220 240]", "[1 0 0 1 -100 -200]"),
                  ("negative", "[-60 -20 60 20]", ""), ("offset-scale", "[10 10 70 30]", "[2 0 0 2 0 0]"),
                  ("offset-rot90", "[10 20 50 140]", "[0 1 -1 0 0 0]"), ("offset-rot180", "[10 20 130 60]", "[-1 0 0 -1 0 0]"),
                  ("offset-rot270", "[10 20 50 140]", "[0 -1 1 0 0 0]"), ("offset-skew", "[10 20 130 60]", "[1 0 0.5 1 0 0]"),
                  ("offset-rot45", "[0 0 100 40]", "[0.7071 0.7071 -0.7071 0.7071 0 0]")):
    wpdf("r13-w-apbox-%s" % nm, "/FT /Tx /V (x) /AP << /N 7 0 R >>", [ap(bb, m)], need=False)
    wpdf("r13-w-apbox-%s-cb" % nm, "/FT /Btn /V /Yes /AS /Yes /AP << /N << /Yes 7 0 R /Off 8 0 R >> >>", [ap(bb, m), ap(bb, m, "1 0 0 rg 0 0 5 5 re f")], need=False)
    wpdf("r13-w-apbox-%s-rect-tall" % nm, "/FT /Tx /V (x) /AP << /N 7 0 R >>", [ap(bb, m)], need=False, rect="[80 30 120 170]")
# /MK /R with a stored appearance made for the turned box (an oblong box)
for r in (90, 180, 270):
    turned = r in (90, 270)
    rect = "[80 30 120 170]" if turned else "[30 80 170 120]"
    bb = "[0 0 140 40]"
    m = {90: "[0 1 -1 0 40 0]", 180: "[-1 0 0 -1 140 40]", 270: "[0 -1 1 0 0 140]"}[r]
    body = "0 0 1 rg 0 0 140 40 re f 1 0 0 rg 0 0 20 40 re f BT /Helv 12 Tf 0 g 30 14 Td (Turned) Tj ET"
    apx = stream("/Type /XObject /Subtype /Form /BBox %s /Matrix %s /Resources << /Font << /Helv 9 0 R >> >>" % (bb, m), body)
    wpdf("r13-w-mkr%d-ap-matrix" % r, "/FT /Tx /V (Turned) /MK << /R %d >> /AP << /N 7 0 R >> /DA (/Helv 12 Tf 0 g)" % r, [apx, "<< >>", HELV], need=False, rect=rect)
    apn = stream("/Type /XObject /Subtype /Form /BBox %s /Resources << /Font << /Helv 9 0 R >> >>" % bb, body)
    wpdf("r13-w-mkr%d-ap-no-matrix" % r, "/FT /Tx /V (Turned) /MK << /R %d >> /AP << /N 7 0 R >> /DA (/Helv 12 Tf 0 g)" % r, [apn, "<< >>", HELV], need=False, rect=rect)
    for kind, e in (("tx", "/FT /Tx /V (Turned text) /DA (/Helv 12 Tf 0 g)"), ("tx-multi", "/FT /Tx /Ff 4096 /V (Turned text on lines) /DA (/Helv 0 Tf 0 g)"),
                    ("push", "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g)"), ("cb", "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g)")):
        mk = "/MK << /R %d /BC [1 0 0] /BG [1 1 0.8] %s >>" % (r, "/CA (Push)" if kind == "push" else "/CA (4)" if kind == "cb" else "")
        wpdf("r13-w-mkr%d-gen-%s" % (r, kind), "%s %s" % (e, mk), rect=rect)
# hidden and print-only flags on stored and generated appearances
for f in (0, 2, 4, 6, 1, 5, 36):
    wpdf("r13-w-flag%d-ap" % f, "/FT /Tx /F %d /V (Shown) /AP << /N 7 0 R >>" % f, [ap("[0 0 120 40]")], need=False)
    wpdf("r13-w-flag%d-gen" % f, "/FT /Tx /F %d /V (Shown) /DA (/Helv 12 Tf 0 g) /MK << /BC [1 0 0] >>" % f)
    wpdf("r13-w-flag%d-push" % f, "/FT /Btn /Ff 65536 /F %d /DA (/Helv 12 Tf 0 g) /MK << /CA (Push) /BG [0.8 0.8 1] >>" % f)
# /AS naming a state /N lacks
ON = ap("[0 0 120 40]")
OFF = ap("[0 0 120 40]", "", "1 0 0 rg 5 5 30 30 re f")
for nm, e in (("as-missing", "/V /Yes /AS /Maybe"), ("as-missing-v-off", "/V /Off /AS /Maybe"), ("as-missing-no-v", "/AS /Maybe"),
              ("as-off-missing", "/V /Off /AS /Off /AP << /N << /Yes 7 0 R >> >>"), ("as-missing-d", "/V /Yes /AS /Maybe /AP << /N << /Yes 7 0 R /Off 8 0 R >> /D << /Maybe 8 0 R >> >>")):
    apd = "" if "/AP" in e else "/AP << /N << /Yes 7 0 R /Off 8 0 R >> >>"
    wpdf("r13-w-%s" % nm, "/FT /Btn %s %s /MK << /CA (4) /BC [0 0 1] >> /DA (/ZaDb 0 Tf 0 g)" % (e, apd), [ON, OFF], need=False)
    wpdf("r13-w-%s-need" % nm, "/FT /Btn %s %s /MK << /CA (4) /BC [0 0 1] >> /DA (/ZaDb 0 Tf 0 g)" % (e, apd), [ON, OFF])
    wpdf("r13-w-%s-radio" % nm, "/FT /Btn /Ff 49152 %s %s /MK << /CA (l) /BC [0 0 1] >> /DA (/ZaDb 0 Tf 0 g)" % (e, apd), [ON, OFF], need=False)
# multiline text at auto size
LONG = "The quick brown fox jumps over the lazy dog and keeps running far away"
for nm, v, rect in (("short", "Two words", "[30 60 170 140]"), ("long", LONG, "[30 60 170 140]"), ("breaks", "one\\rtwo\\rthree\\rfour", "[30 60 170 140]"),
                    ("long-small", LONG, "[30 90 170 110]"), ("one-word-wide", "Supercalifragilistic", "[30 60 90 140]"), ("empty", "", "[30 60 170 140]")):
    for da in ("/Helv 0 Tf 0 g", "0 g /Helv 0 Tf", "/Helv 0 Tf 0 0 1 rg 0 Tz"):
        t = {"/Helv 0 Tf 0 g": "", "0 g /Helv 0 Tf": "-colour-first", "/Helv 0 Tf 0 0 1 rg 0 Tz": "-tz"}[da]
        wpdf("r13-w-multi-auto-%s%s" % (nm, t), "/FT /Tx /Ff 4096 /V (%s) /DA (%s) /MK << /BC [0 0 0] >>" % (v, da), rect=rect)
    wpdf("r13-w-multi-auto-%s-q1" % nm, "/FT /Tx /Ff 4096 /Q 1 /V (%s) /DA (/Helv 0 Tf 0 g) /MK << /BC [0 0 0] >>" % v, rect=rect)
    wpdf("r13-w-multi-auto-%s-bs5" % nm, "/FT /Tx /Ff 4096 /V (%s) /DA (/Helv 0 Tf 0 g) /BS << /W 5 >> /MK << /BC [0 0 0] >>" % v, rect=rect)

# ---------------------------------------------------------------- damaged tables
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    return out, offs
def tr(size, x, extra=b""):
    return b"trailer\n<< /Size %d /Root 1 0 R " % size + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
lf, offs = body(BODY)
x = len(lf)
for nm, fmt in (("19-lf", b"%010d %05d n\n"), ("19-cr", b"%010d %05d n\r"), ("19-space", b"%010d %05d n "), ("21-crlf", b"%010d %05d n \r\n"),
                ("21-spaces", b"%010d %05d n  \n"), ("19-cr-free", None)):
    if fmt is None:
        rows = b"0000000000 65535 f\r" + b"".join(b"%010d %05d n\r" % (o, 0) for o in offs)
    else:
        rows = (fmt % (0, 65535)).replace(b" n", b" f") + b"".join(fmt % (o, 0) for o in offs)
    save("r13-xr-rows-%s" % nm, lf + b"xref\n0 6\n" + rows + tr(6, x))
    # the same rows with every offset 3 bytes off
    rows_off = (fmt or b"%010d %05d n\r") % (0, 65535)
    rows_off = rows_off.replace(b" n", b" f") + b"".join((fmt or b"%010d %05d n\r") % (o + 3, 0) for o in offs)
    save("r13-xr-rows-%s-off3" % nm, lf + b"xref\n0 6\n" + rows_off + tr(6, x))
def rows(delta):
    return b"0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % (o + delta(i)) for i, o in enumerate(offs))
for nm, dl in (("plus2", lambda i: 2), ("minus2", lambda i: -2), ("minus5", lambda i: -5), ("plus8", lambda i: 8), ("mixed", lambda i: (-3, 4, 0, -1, 6)[i]),
               ("into-prev", lambda i: -12 if i == 3 else 0), ("content-only-plus4", lambda i: 4 if i == 3 else 0)):
    save("r13-xr-offset-%s" % nm, lf + b"xref\n0 6\n" + rows(dl) + tr(6, x))
for size in (1, 3, 4, 5):
    save("r13-xr-size-%d" % size, lf + b"xref\n0 6\n" + rows(lambda i: 0) + tr(size, x))
    save("r13-xr-size-%d-table-short" % size, lf + b"xref\n0 %d\n" % size + rows(lambda i: 0)[:20 * size] + tr(size, x))
# /Prev loops: a table pointing at itself, two tables pointing at each other, an update pointing at itself
save("r13-xr-prev-self", lf + b"xref\n0 6\n" + rows(lambda i: 0) + tr(6, x, b"/Prev %d " % x))
upd = lf + b"xref\n0 6\n" + rows(lambda i: 0) + tr(6, x)
o4 = len(upd)
upd2 = upd + b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
x2 = len(upd2)
save("r13-xr-prev-update-loop", upd2 + b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + tr(6, x2, b"/Prev %d " % x2))
t1 = lf + b"xref\n0 6\n" + rows(lambda i: 0) + b"trailer\n<< /Size 6 /Root 1 0 R /Prev XXXXXXXX >>\nstartxref\n%d\n%%%%EOF\n" % x
o4b = len(t1)
t2b = t1 + b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
x3 = len(t2b)
t2b += b"xref\n4 1\n%010d 00000 n \n" % o4b + tr(6, x3, b"/Prev %d " % x)
save("r13-xr-prev-two-loop", t2b.replace(b"XXXXXXXX", b"%-8d" % x3))
# a cross-reference stream under a PNG predictor whose /Columns lie
def xrefstream(name, cols_decl, cols_real=7, pred=12):
    out, of = body(BODY)
    xs = len(out)
    ents = [(0, 0, 65535)] + [(1, o, 0) for o in of] + [(1, xs, 0)]
    raw = [a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in ents]
    prev = bytes(cols_real); data = b""
    for r in raw:
        if pred == 12:
            data += b"\x02" + bytes((r[i] - prev[i]) & 255 for i in range(cols_real)); prev = r
        else:
            data += b"\x00" + r
    d = zlib.compress(data)
    out += b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /DecodeParms << /Predictor %d /Columns %d >> /Length %d >>\nstream\n" % (pred, cols_decl, len(d)) + d + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xs
    save(name, out)
for nm, c, p in (("right", 7, 12), ("cols5", 5, 12), ("cols8", 8, 12), ("cols1", 1, 12), ("cols14", 14, 12), ("none-cols5", 5, 10), ("cols0", 0, 12)):
    xrefstream("r13-xr-stream-pred-%s" % nm, c, 7, p)

# ---------------------------------------------------------------- more sides
# Type 3 glyphs that inherit the line state, dash and stroke colour of the text
for nm, pre, proc in (("lw", "8 w", "100 0 0 0 100 100 d1 20 20 60 60 re S"), ("lw-d0", "8 w", "100 0 d0 0 0 1 RG 20 20 60 60 re S"),
                      ("dash", "4 w [6 4] 0 d", "100 0 0 0 100 100 d1 20 20 60 60 re S"), ("join", "12 w 1 j", "100 0 0 0 100 100 d1 20 20 m 50 80 l 80 20 l S"),
                      ("cap", "12 w 1 J", "100 0 0 0 100 100 d1 20 50 m 80 50 l S"), ("miter", "12 w 0 j 1 M", "100 0 0 0 100 100 d1 20 20 m 50 80 l 80 20 l S")):
    for tr in (0, 1, 2):
        t3("r13-t3-inherit-%s-tr%d" % (nm, tr), [("a", proc), ("b", TRI0)], "1 0 0 rg 0 0 1 RG %s BT /T 60 Tf %d Tr 20 60 Td (AB) Tj ET" % (pre, tr))
# a glyph drawing a form without resources of its own (the font's or the page's)
FORM_NR = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "/G0 gs 10 10 80 80 re f")
for where in ("font", "page"):
    gsres = "/ExtGState << /G0 << /ca 0.4 >> >> /XObject << /X 6 0 R >>"
    t3("r13-t3-form-no-res-%s" % where, [("a", "100 0 d0 0 0 1 rg /X Do"), ("b", TRI0)], "1 0 0 rg " + BT,
       fres="/Resources << %s >>" % gsres if where == "font" else "", pres=gsres if where == "page" else "", extra=[FORM_NR])

try:
    HMOVE, VMOVE, HLINE, VLINE, RRC = op(22), op(4), op(6), op(7), op(8)
    HHC, VVC, HVC, VHC, RCL, RLC = op(27), op(26), op(31), op(30), op(24), op(25)
    CURVES = {
        'A': t2(w(700), 100, 100, RMOVE, 30, 0, 100, 100, 0, 100, VVC, 100, 0, 100, -100, 0, -100, VVC, END),     # vvcurveto plain, then dx1 first
        'B': t2(w(700), 100, 100, RMOVE, 50, 30, 100, 100, 100, HHC, 0, -100, -100, 0, -100, HHC, END),              # hhcurveto with dy1 first
        'C': t2(w(700), 100, 100, RMOVE, 100, 100, 100, 100, 100, 100, -100, -100, 30, HVC, -200, 0, RLINE, END),   # hvcurveto, 8 args and a final dx
        'D': t2(w(700), 100, 100, RMOVE, 100, 100, 100, 100, 100, 100, -100, -100, HVC, -100, -100, 0, 0, HLINE, END),
    }
    CURVES2 = {
        'A': t2(w(700), 100, 100, RMOVE, 100, 100, 100, 100, 100, 100, 100, -100, 30, VHC, END),                     # vhcurveto, 9 args
        'B': t2(w(700), 100, 100, RMOVE, 100, 100, 50, 50, 50, 50, 100, 0, 100, 0, -100, -100, -100, -100, RCL, END),  # rcurveline: two curves then a line
        'C': t2(w(700), 100, 100, RMOVE, 100, 0, 0, 100, 0, 100, 100, 100, 100, 0, 100, -100, RLC, END),            # rlinecurve: two lines then a curve
        'D': t2(w(700), 100, 100, RMOVE, 400, HLINE, 100, VLINE) + t2(100, 100, 100, 100, 100, HVC, END),            # hlineto alternating, curve with odd count
    }
    custom("r13-cff-curves-1", CURVES)
    custom("r13-cff-curves-2", CURVES2)
    # glyphs ending inside a subroutine (endchar there, no return), a subroutine calling another
    BOXP = t2(0, 400, RLINE, 400, 0, RLINE, 0, -400, RLINE)
    def prep_end(c):
        c.subrs = [BOXP + END, t2(-106, op(10), op(11)), t2(0, 200, RLINE, op(11))]
    custom("r13-cff-endchar-in-subr", {'A': t2(w(700), 100, 100, RMOVE, -107, op(10)), 'B': t2(w(700), 100, 100, RMOVE, -105, op(10), 300, 0, RLINE, END),
                                       'C': t2(w(700), 100, 100, RMOVE, -106, op(10), 400, 0, RLINE, END)}, prep=prep_end)
    def prep_gend(c):
        c.gsubrs = [t2(w(700), 100, 100, RMOVE) + BOXP + END]
    custom("r13-cff-endchar-in-gsubr-width", {'A': t2(-107, op(29)), 'B': t2(-107, op(29))}, prep=prep_gend)
    # the width given by the first stack-clearing operator inside a subroutine
    def prep_w(c):
        c.subrs = [t2(w(300), 100, 100, RMOVE, op(11))]
    custom("r13-cff-width-in-subr", {'A': t2(-107, op(10)) + BOXP + END, 'B': t2(-107, op(10)) + BOXP + END}, prep=prep_w, text="(ABAB) Tj")
    # encodings named on a Type1C program: MacRoman and WinAnsi codes above 127
    for encn in ("/MacRomanEncoding", "/WinAnsiEncoding", "/MacExpertEncoding"):
        for fl in (32, 4):
            simple("r13-cff-named-%s-%d" % (encn[1:], fl), base.build(), enc="/Encoding %s" % encn, flags=fl, text="<414280818a8e9fa5c9e9f6> Tj",
                   first=65, widths="[%s]" % " ".join(["500"] * 180))
    # CID-keyed under Identity-V
    P("r13-cff-cid-identity-v", "BT /F 22 Tf 100 180 Td <%s> Tj ET" % hexs, "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-V /DescendantFonts [8 0 R] >>",
       FD % 4, stream("/Subtype /CIDFontType0C", cidp),
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>"])
    P("r13-cff-cid-identity-v-w2", "BT /F 22 Tf 100 180 Td <%s> Tj ET" % hexs, "<< /Font << /F 5 0 R >> >>",
      ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-V /DescendantFonts [8 0 R] >>",
       FD % 4, stream("/Subtype /CIDFontType0C", cidp),
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 /DW2 [800 -1200] >>"])
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r13 more probes skipped:", e)

# shadings: PostScript functions with the stack and conversion operators, a Pattern colour space
for nm, prog in (("index", "{ dup 1 index mul exch 0.5 }"), ("roll", "{ 0 1 3 -1 roll }"), ("ifelse", "{ dup 0.5 gt { 1 0 } { 0 1 } ifelse 3 -1 roll }"),
                 ("cvi", "{ 4 mul cvi 4 div dup dup }"), ("bitshift", "{ 255 mul cvi 1 bitshift 255 div dup 1 exch sub 0.5 }"),
                 ("copy-pop", "{ dup 2 copy pop pop 1 exch sub 0 }"), ("truncate-round", "{ 3 mul round 3 div dup 5 mul truncate 5 div 0.5 }"),
                 ("exp-ln", "{ dup 2 exp exch 0.1 add ln -2.3 div 0.3 }"), ("if", "{ dup 0.3 lt { pop 0 } if dup dup }"),
                 ("idiv-mod", "{ 100 mul cvi dup 30 idiv 3 div exch 30 mod 30 div 0.5 }"), ("not-and", "{ dup 0.5 gt exch dup 0.8 lt 3 -1 roll and { 1 } { 0 } ifelse dup 0.5 }"),
                 ("neg-abs", "{ 0.5 sub abs 2 mul dup neg 1 add 0.2 }"), ("sqrt", "{ sqrt dup dup mul 0.5 }"), ("floor-ceiling", "{ dup 4 mul floor 4 div exch 4 mul ceiling 4 div 0.5 }")):
    shp("r13-fn4-%s" % nm, AX % ("/DeviceRGB", "[20 0 180 0]", "7 0 R", ""), extra=[stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", prog)])
shp("r13-ax-cs-pattern", AX % ("/Pattern", "[20 0 180 0]", f_rg, ""))
shp("r13-ax-cs-pattern-rgb", AX % ("[/Pattern /DeviceRGB]", "[20 0 180 0]", f_rg, ""))

# widgets: a stored appearance whose content names fonts or states without /Resources of its own
for nm, apd, ents in (("no-res-font", "/Type /XObject /Subtype /Form /BBox [0 0 120 40]", "/FT /Tx /V (x) /DA (/Helv 12 Tf 0 g)"),
                      ("no-res-font-need", "/Type /XObject /Subtype /Form /BBox [0 0 120 40]", "/FT /Tx /V (x) /DA (/Helv 12 Tf 0 g)"),
                      ("empty-res-font", "/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "/FT /Tx /V (x) /DA (/Helv 12 Tf 0 g)")):
    body = "0 0 1 rg 0 0 120 40 re f BT /Helv 14 Tf 1 1 0 rg 5 12 Td (Stored) Tj ET"
    wpdf("r13-w-ap-%s" % nm, "%s /AP << /N 7 0 R >>" % ents, [stream(apd, body)], need=nm.endswith("need"))
# check boxes whose state stream is null or no stream
for nm, n in (("null", "/Yes null /Off 8 0 R"), ("dict", "/Yes << /A 1 >> /Off 8 0 R"), ("ref-missing", "/Yes 99 0 R /Off 8 0 R")):
    wpdf("r13-w-state-%s" % nm, "/FT /Btn /V /Yes /AS /Yes /AP << /N << %s >> >> /MK << /CA (4) /BC [0 0 1] >> /DA (/ZaDb 0 Tf 0 g)" % n, [ON, OFF], need=False)
    wpdf("r13-w-state-%s-need" % nm, "/FT /Btn /V /Yes /AS /Yes /AP << /N << %s >> >> /MK << /CA (4) /BC [0 0 1] >> /DA (/ZaDb 0 Tf 0 g)" % n, [ON, OFF])
# single-line fields at auto size in tall and short boxes
for nm, rect in (("tall", "[30 40 170 160]"), ("short", "[30 95 170 105]"), ("narrow", "[30 80 60 120]")):
    wpdf("r13-w-auto-%s" % nm, "/FT /Tx /V (Auto sized) /DA (/Helv 0 Tf 0 g) /MK << /BC [0 0 0] >>", rect=rect)
    wpdf("r13-w-auto-%s-comb" % nm, "/FT /Tx /Ff 16777216 /MaxLen 5 /V (ABC) /DA (/Helv 0 Tf 0 g) /MK << /BC [0 0 0] >>", rect=rect)
    wpdf("r13-w-auto-%s-combo" % nm, "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /V (Two) /DA (/Helv 0 Tf 0 g) /MK << /BC [0 0 0] >>", rect=rect)

# ---------------------------------------------------------------- as writers leave them
# bitmap Type 3 fonts of the kind TeX and PostScript converters write: inline
# masks under each filter, font matrices of one unit and flipped ones
import base64
def ahx(b): return b.hex().encode() + b">"
def a85(b): return base64.a85encode(b) + b"~>"
GLYPH = bytes([0b11111111, 0b10000001, 0b10111101, 0b10100101, 0b10100101, 0b10111101, 0b10000001, 0b11111111])
for nm, flt, data in (("none", "", GLYPH), ("ahx", "/F /AHx", ahx(GLYPH)), ("a85", "/F /A85", a85(GLYPH)), ("fl", "/F /Fl", zlib.compress(GLYPH)),
                      ("ahx-fl", "/F [/AHx /Fl]", ahx(zlib.compress(GLYPH))), ("rl", "/F /RL", bytes([7]) + GLYPH + b"\x80")):
    d = data.decode('latin-1')
    for fmn, fm, proc in (("unit", "[1 0 0 1 0 0]", "8 0 0 0 8 8 d1 q 8 0 0 8 0 0 cm BI /IM true /W 8 /H 8 %s ID %s EI Q"),
                          ("flipped", "[1 0 0 -1 0 0]", "8 0 0 -8 8 0 d1 q 8 0 0 -8 0 0 cm BI /IM true /W 8 /H 8 /D [1 0] %s ID %s EI Q")):
        t3("r13-t3-bitmap-%s-%s" % (nm, fmn), [("a", proc % (flt, d)), ("b", TRI0.replace("100 0 d0", "8 0 d0").replace("100", "8").replace("50", "4"))],
           "0 0 0.6 rg BT /T 4 Tf 20 80 Td (ABAB) Tj ET", fm=fm, widths="[8 8]", bbox="[0 -8 8 8]")
# vector Type 3 glyphs with an empty d1 box and code 32 drawn by a glyph of nothing
t3("r13-t3-d1-zero-box", [("a", "100 0 0 0 0 0 d1 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT)
t3("r13-t3-space-glyph", [("a", SQ), ("space", "50 0 d0")], "1 0 0 rg BT /T 40 Tf 10 Tw 20 80 Td (A A A) Tj ET",
   enc="<< /Type /Encoding /Differences [32 /space 65 /a] >>", widths=" ".join(["[50"] + ["0"] * 32 + ["100]"]), first=32, last=65)

# field values in UTF-16, in PDFDocEncoding above 127, and with line ends of each kind
for nm, v in (("utf16", "<FEFF00480065006C006C006F0020005700F60072006C0064>"), ("utf16-le-bom", "<FFFE480065006C006C006F00>"),
              ("pdfdoc-high", "(Caf\\351 \\223quoted\\224 \\200)"), ("utf8-bom", "<EFBBBF48C3A96C6C6F>"),
              ("crlf", "(one\\r\\ntwo\\nthree)"), ("tab", "(a\\tb)")):
    for multi in ("", "/Ff 4096"):
        wpdf("r13-w-value-%s%s" % (nm, "-multi" if multi else ""), "/FT /Tx %s /V %s /DA (/Helv 11 Tf 0 g) /MK << /BC [0 0 1] >>" % (multi, v),
             rect="[20 60 180 140]" if multi else "[20 80 180 120]")
    wpdf("r13-w-value-%s-combo" % nm, "/FT /Ch /Ff 131072 /Opt [%s (Two)] /V %s /DA (/Helv 11 Tf 0 g) /MK << /BC [0 0 1] >>" % (v, v))
# a scan: a page-sized Group 4 image drawn small, with /Interpolate
if os.path.isdir(TIF):
    big = Image.new('1', (1700, 2200), 1)
    from PIL import ImageDraw
    dr = ImageDraw.Draw(big)
    for i in range(0, 2200, 40): dr.line((100, i, 1600, i), fill=0, width=3)
    dr.rectangle((300, 300, 1400, 900), fill=0); dr.ellipse((400, 1200, 1300, 2000), outline=0, width=25)
    bp = os.path.join(TIF, 'big.tif'); big.save(bp)
    bo = os.path.join(TIF, 'big_g4.tif')
    if subprocess.call(["tiffcp", "-c", "g4", "-r", "2200", bp, bo]) == 0:
        BG4 = tiff_strip(bo)[0]
        for nm, ex in (("plain", ""), ("interp", "/Interpolate true"), ("mask", "/ImageMask true"), ("mask-interp", "/ImageMask true /Interpolate true")):
            dx = ("/BitsPerComponent 1 /ColorSpace /DeviceGray " if "mask" not in nm else "") + ex
            cc("r13-cc-scan-%s" % nm, BG4, "<< /K -1 /Columns 1700 >>", dict_extra=dx, hw=(1700, 2200), content="0 0 1 rg q 154 0 0 200 23 0 cm /Im Do Q")

# glyphs that draw an image with a soft mask (colour glyphs as some writers store them)
SMK = stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", bytes([0, 255, 255, 0] * 4))
IMG_SM = stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 7 0 R", RGB4)
for kind, setw in (("d0", "100 0 d0"), ("d1", "100 0 0 0 100 100 d1")):
    t3("r13-t3-%s-image-smask" % kind, [("a", "%s q 80 0 0 80 10 10 cm /I Do Q" % setw), ("b", TRI0)], "0 0 1 rg " + BT,
       fres="/Resources << /XObject << /I 6 0 R >> >>", extra=[IMG_SM, SMK])
    t3("r13-t3-%s-form-image-smask" % kind, [("a", "%s /X Do" % setw), ("b", TRI0)], "0 0 1 rg " + BT,
       fres="/Resources << /XObject << /X 8 0 R >> >>",
       extra=[IMG_SM, SMK, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /I 6 0 R >> >>", "q 80 0 0 80 10 10 cm /I Do Q")])
try:
    # CFF programs filed and built oddly: a CID-keyed program under a simple font, a header
    # longer than four bytes, a subroutine index out of range, too many arguments
    simple("r13-cff-cid-under-type1", cidp, text="(ABCD) Tj")
    simple("r13-cff-cid-under-type1-diff", cidp, enc="/Encoding << /Type /Encoding /Differences [65 /W /X] >>")
    # a header of six bytes: the program rebuilt from its parts behind it
    c = CFF(cffp); c.hdr = bytes([1, 0, 6, 4, 0, 0])
    simple("r13-cff-header-6", c.build())
    custom("r13-cff-subr-out-of-range", {'A': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 90, op(10), 400, 0, RLINE, END)})
    custom("r13-cff-stack-49", {'A': t2(w(700), 100, 100, RMOVE, *([10, 0] * 24 + [10]), RLINE, END)})
    custom("r13-cff-no-endchar", {'A': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 400, 0, RLINE, 0, -400, RLINE)})
    custom("r13-cff-return-in-glyph", {'A': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 400, 0, RLINE, op(11), 0, -400, RLINE, END)})
    custom("r13-cff-moveto-open-paths", {'A': t2(w(700), 100, 100, RMOVE, 0, 300, RLINE, 300, 0, RLINE, 50, 50, RMOVE, 0, 200, RLINE, 200, 0, RLINE, END)})
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r13 odd probes skipped:", e)

# scans past the renderer's pixel limit of one image (7200 x 9400 samples on an A4 page)
if os.path.isdir(TIF):
    import io
    W2, H2 = 7200, 9400
    huge = Image.new('1', (W2, H2), 1); dh = ImageDraw.Draw(huge)
    for i in range(0, H2, 400): dh.rectangle((200, i, W2 - 200, i + 120), fill=0)
    dh.ellipse((1000, 1000, 6000, 8000), outline=0, width=200)
    hp = os.path.join(TIF, 'huge.tif'); huge.save(hp)
    ho = os.path.join(TIF, 'huge_g4.tif')
    if subprocess.call(["tiffcp", "-c", "g4", "-r", str(H2), hp, ho]) == 0:
        HG4 = tiff_strip(ho)[0]
        A4 = "[0 0 595 842]"
        def huge_page(name, dict_, data):
            P(name, "0 0 1 rg q 595 0 0 842 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
              [stream("/Type /XObject /Subtype /Image /Width %d /Height %d %s" % (W2, H2, dict_), data)], media=A4)
        G4P = "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>" % W2
        huge_page("r13-cc-past-limit-g4", "/BitsPerComponent 1 /ColorSpace /DeviceGray " + G4P, HG4)
        huge_page("r13-cc-past-limit-g4-mask", "/ImageMask true " + G4P, HG4)
        huge_page("r13-cc-past-limit-flate-1bit", "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode", zlib.compress(huge.tobytes()))
        jb = io.BytesIO(); huge.convert('L').save(jb, 'JPEG', quality=50)
        huge_page("r13-cc-past-limit-jpeg", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode", jb.getvalue())
        # the same Group 4 rows as a JBIG2 generic region coded with MMR
        def u32(v): return struct.pack('>I', v)
        def seg(num, typ, data): return u32(num) + bytes([typ, 0, 1]) + u32(len(data)) + data
        jb2 = (seg(0, 48, u32(W2) + u32(H2) + u32(0) + u32(0) + b"\0\0\0") +
               seg(1, 39, u32(W2) + u32(H2) + u32(0) + u32(0) + b"\0" + b"\x01" + HG4) + seg(2, 49, b""))
        huge_page("r13-cc-past-limit-jbig2", "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", jb2)

# content streams with many operators that fail (150, then a fill): names the
# resources lack, operands of another type, too few operands, unknown operators
for nm, bad in (("do-missing", "/Nope Do"), ("gs-missing", "/Nope gs"), ("sh-missing", "/Nope sh"), ("cs-missing", "/Nope cs 0.5 scn"),
                ("tf-missing", "BT /Nope 12 Tf (x) Tj ET"), ("w-name", "/x w"), ("d-number", "3 0 d"), ("scn-name", "/P scn"),
                ("m-name", "/x 5 m"), ("tj-number", "BT 5 TJ ET"), ("re-three", "1 2 3 re f"), ("rg-two", "1 0 rg"), ("cm-five", "1 0 0 1 0 cm"),
                ("unknown-op", "1 2 zz")):
    P("r13-ops-failing-%s" % nm, (bad + "\n") * 150 + "1 0 0 rg 20 20 160 160 re f", "<< >>")
    P("r13-ops-failing-%s-in-form" % nm, "/X Do 0 0 1 rg 0 0 20 20 re f", "<< /XObject << /X 5 0 R >> >>",
      [stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", (bad + "\n") * 150 + "1 0 0 rg 20 20 160 160 re f")])
