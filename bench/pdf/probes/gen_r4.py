# Probe PDFs of readings the other generators do not write: Type 3 text
# modes, forms and patterns; hand-written Type 2 charstrings (flex forms,
# arithmetic, widths, hint masks, subroutine biases), font matrices and the
# predefined charset; fax images at row edges, with end-of-block and inside
# a Flate chain; mesh and function-based shadings; widget fields drawn from
# their values; more damaged cross-reference tables. Into the folder given
# (default probes/).
import os, struct, sys, zlib
from pdfgen import *
from cff import CFF, t2, op
D = start(sys.argv)
TIF = os.path.join(D, 'tif')
helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"

# ---------------- Type 3
t3("t3-tr3", [("a", sq), ("b", tri)], "BT 3 Tr /T 60 Tf 20 60 Td (ABA) Tj 0 Tr (B) Tj ET")
t3("t3-tr7-after", [("a", sq), ("b", tri)], "BT 7 Tr /T 60 Tf 20 60 Td (AB) Tj ET 0 0 1 rg 0 0 200 200 re f BT /T 40 Tf 20 150 Td (A) Tj ET")
t3("t3-fm-rot30", [("a", sq), ("b", tri)], "BT /T 60 Tf 60 40 Td 0 0 1 rg (ABA) Tj ET", fm="[0.00866 0.005 -0.005 0.00866 0 0]")
t3("t3-bbox-zero", [("a", sq), ("b", tri)], "BT /T 60 Tf 20 60 Td 0 0 1 rg (ABA) Tj ET", bbox="[0 0 0 0]")
t3("t3-tz-big", [("a", sq), ("b", tri)], "BT /T 30 Tf 250 Tz 20 60 Td (ABA) Tj ET")
t3("t3-tz-tiny", [("a", sq), ("b", tri)], "BT /T 60 Tf 5 Tz 20 60 Td (ABABABAB) Tj 100 Tz (A) Tj ET")
t3("t3-tc-neg", [("a", sq), ("b", tri)], "BT /T 40 Tf -30 Tc 20 60 Td (ABABA) Tj ET")
t3("t3-tc-big", [("a", sq), ("b", tri)], "BT /T 20 Tf 40 Tc 10 60 Td (ABAB) Tj ET")
t3("t3-d1-stroke-colour", [("a", "100 0 0 0 100 100 d1 1 0 0 RG 8 w 10 10 80 80 re S"), ("b", tri)], "BT 0 0 1 RG 0 1 0 rg /T 60 Tf 20 60 Td (AB) Tj ET")
t3("t3-d1-gray", [("a", "100 0 0 0 100 100 d1 0.5 g 10 10 80 80 re f"), ("b", "100 0 0 0 100 100 d1 1 0 0 0 k 0 0 m 100 0 l 50 100 l f")], "BT 0 0 1 rg /T 60 Tf 20 60 Td (AB) Tj ET")
t3("t3-unbalanced-q", [("a", "100 0 d0 q q 1 0 0 rg 2 0 0 2 0 0 cm 0 0 40 40 re f"), ("b", tri)], "BT /T 40 Tf 20 60 Td (AB) Tj ET 0 0 1 rg 150 150 30 30 re f")
t3("t3-missing-proc", [("a", sq)], "BT /T 40 Tf 20 60 Td 0 0 1 rg (ABA) Tj ET")
t3("t3-other-font", [("a", "100 0 d0 BT /H 40 Tf 0 10 Td (Hx) Tj ET"), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (AB) Tj ET", fres="/Resources << /Font << /H 6 0 R >> >>", extra=[helv])
t3("t3-other-font-pageres", [("a", "100 0 d0 BT /H 40 Tf 0 10 Td (Hx) Tj ET"), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (AB) Tj ET", pres="/Font << /T 5 0 R /H 6 0 R >>", extra=[helv])
# A Type 3 font inside a form and inside a tiling pattern cell.
t3("t3-in-form", [("a", sq), ("b", tri)], "q 1 0 0 1 10 20 cm /Fm Do Q", pres="/XObject << /Fm 6 0 R >>",
   extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 200 150] /Resources << /Font << /T 5 0 R >> >>", "BT 0 0 1 rg /T 50 Tf 10 40 Td (ABA) Tj ET")])
t3("t3-in-form-nores", [("a", sq), ("b", tri)], "q 1 0 0 1 10 20 cm /Fm Do Q", pres="/XObject << /Fm 6 0 R >>",
   extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 200 150]", "BT 0 0 1 rg /T 50 Tf 10 40 Td (ABA) Tj ET")])
t3("t3-in-tiling", [("a", sq), ("b", tri)], "/Pattern cs /Pt scn 10 10 180 180 re f", pres="/Pattern << /Pt 6 0 R >>",
   extra=[stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << /Font << /T 5 0 R >> >>", "BT 1 0 0 rg /T 20 Tf 5 10 Td (AB) Tj ET")])
t3("t3-in-tiling-uncoloured", [("a", sq), ("b", tri)], "/Pattern cs /Pt scn 10 10 180 180 re f".replace("/Pattern cs /Pt scn", "[/Pattern /DeviceRGB] cs 0 0.6 0 /Pt scn"), pres="/Pattern << /Pt 6 0 R >>",
   extra=[stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << /Font << /T 5 0 R >> >>", "BT /T 20 Tf 5 10 Td (AB) Tj ET")])
t3("t3-tr4-clip-fill", [("a", sq), ("b", tri)], "BT 4 Tr 0 0 1 rg 1 0 0 RG 2 w /T 60 Tf 20 60 Td (AB) Tj ET 0 1 0 rg 0 0 200 200 re f")
t3("t3-hscale-tj", [("a", sq), ("b", tri)], "BT /T 40 Tf 150 Tz 10 60 Td [(A) 1000 (B) -2000 (A)] TJ ET")

# ---------------- CFF with hand-written charstrings
cffp = otf_table(NIMBUS, b'CFF ')
RMOVE, HMOVE, VMOVE, RLINE, HLINE, VLINE, RRCURVE, END = op(21), op(22), op(4), op(5), op(6), op(7), op(8), op(14)
NOM = 507
def w(width): return width - NOM
box = t2(0, 500, RLINE, 500, 0, RLINE, 0, -500, RLINE)   # after a moveto to the lower-left corner
def cff_custom(name, glyphs, text="(ABCD) Tj", prep=None, **build):
    c = CFF(cffp)
    sid_gid = {sd: g for g, sd in enumerate(c.sids)}
    cs = list(c.charstrings)
    for ch, prog in glyphs.items(): cs[sid_gid[34 + ord(ch) - ord('A')]] = prog
    c.charstrings = cs
    if prep: prep(c)
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FontDescriptor 6 0 R >>"
    P(name, "BT /F 30 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream("/Subtype /Type1C", c.build(**build))])
flexes = {
    'A': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 100, 60, 100, 0, 50, 0, 50, 0, 100, 0, 100, -60, 50, op(12, 35), 0, -400, RLINE, END),
    'B': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 100, 100, 80, 50, 50, 100, 100, op(12, 34), 0, -400, RLINE, END),
    'C': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 100, 40, 100, 30, 50, 50, 100, -30, 100, op(12, 36), 0, -400, RLINE, END),
    'D': t2(w(700), 100, 100, RMOVE, 0, 400, RLINE, 100, 60, 100, 20, 50, 0, 50, 0, 100, -20, 100, op(12, 37), 0, -400, RLINE, END),
}
cff_custom("cff-t2-flex", flexes)
arith = {
    # 900 2 div: a box 450 wide; put/get; ifelse picks by comparison; add, sub, neg, mul, abs, exch, dup, index, roll, drop
    'A': t2(w(700), 100, 100, RMOVE, 0, 500, RLINE, 900, 2, op(12, 12), 0, RLINE, 0, 250, 2, op(12, 24), op(12, 14), RLINE, END),
    'B': t2(w(700), 100, 100, RMOVE, 400, 0, op(12, 20), 0, op(12, 21), 0, RLINE, 0, 500, RLINE, 0, op(12, 21), op(12, 14), 0, RLINE, END),
    'C': t2(w(700), 100, 100, RMOVE, 0, 300, 500, 200, 100, op(12, 22), RLINE, 300, 500, 100, 200, op(12, 22), 0, RLINE, 0, -200, RLINE, END),
    'D': t2(w(700), 100, 100, RMOVE, -400, op(12, 9), 0, op(12, 28), 7, op(12, 18), op(12, 27), op(12, 10), 2, op(12, 12), RLINE, 400, 300, 2, 1, op(12, 30), op(12, 28), op(12, 18), 0, RLINE, -400, op(12, 9), op(12, 14), 0, op(12, 28), RLINE, END),
}
cff_custom("cff-t2-arith", arith)
widths = {
    'A': t2(w(400), 100, 100, RMOVE, 0, 500, RLINE, 200, 0, RLINE, 0, -500, RLINE, END),
    'B': t2(w(900), 100, HMOVE, 0, 500, RLINE, 600, 0, RLINE, 0, -500, RLINE, END),
    'C': t2(w(300), 200, VMOVE, 0, 300, RLINE, 200, 0, RLINE, 0, -300, RLINE, END),
    'D': t2(w(800), 0, 50, 400, 50, op(1), 100, 50, op(3), 100, 100, RMOVE, 0, 500, RLINE, 500, 0, RLINE, END),
    'E': t2(w(1000), END),
}
cff_custom("cff-t2-widths", widths, text="(AEBCDAE) Tj")
HSTEMHM, VSTEMHM, HINTMASK, CNTRMASK = op(18), op(23), op(19), op(20)
hints = {
    # 4 horizontal stems, 5 vertical ones implied before the hintmask: 9 stems, two mask bytes
    'A': t2(w(700), 100, 20, 100, 20, 100, 20, 100, 20, HSTEMHM, 100, 20, 100, 20, 100, 20, 100, 20, 50, 20, HINTMASK) + b'\xff\x80' + t2(100, 100, RMOVE, 0, 500, RLINE, 500, 0, RLINE, 0, -500, RLINE, END),
    # the same with a cntrmask first and a hintmask between segments
    'B': t2(w(700), 100, 20, 100, 20, 100, 20, 100, 20, HSTEMHM, 100, 20, 100, 20, 100, 20, 100, 20, 50, 20, CNTRMASK) + b'\xf0\x00' + t2(100, 100, RMOVE, 0, 500, RLINE, HINTMASK) + b'\x0f\x80' + t2(500, 0, RLINE, 0, -500, RLINE, END),
    # one stem and a hintmask right after it with its vstem implied: one byte
    'C': t2(w(700), 100, 20, HSTEMHM, 300, 20, HINTMASK) + b'\xc0' + t2(100, 100, RMOVE, 0, 500, RLINE, 500, 0, RLINE, 0, -500, RLINE, END),
    # eight stems exactly: one byte; width before hstem with odd count
    'D': t2(w(700), 100, 20, 100, 20, 100, 20, 100, 20, op(1), 100, 20, 100, 20, 100, 20, 100, 20, op(3), HINTMASK) + b'\xff' + t2(100, 100, RMOVE, 0, 500, RLINE, 500, 0, RLINE, 0, -500, RLINE, END),
}
    # the width before vstems implied by the first hintmask, and before vstemhm
hints['E'] = t2(w(900), 100, 20, 300, 20, HINTMASK) + b'\xc0' + t2(100, 100, RMOVE, 0, 500, RLINE, 700, 0, RLINE, 0, -500, RLINE, END)
hints['F'] = t2(w(400), 100, 20, VSTEMHM, 100, 100, RMOVE, 0, 500, RLINE, 200, 0, RLINE, 0, -500, RLINE, END)
hints['G'] = t2(w(600), 100, 20, op(3), 100, 100, RMOVE, 0, 500, RLINE, 300, 0, RLINE, 0, -500, RLINE, END)
cff_custom("cff-t2-hintmask", hints, text="(ABCDEFGAGFE) Tj")
def bias_case(name, count, index, local):
    def prep(c):
        subrs = [b'\x0b'] * count
        subrs[index] = box + b'\x0b'
        if local: c.subrs = subrs
        else: c.gsubrs = subrs
    bias = 107 if count < 1240 else 1131 if count < 33900 else 32768
    call = op(10) if local else op(29)
    glyph = t2(w(700), 100, 100, RMOVE, index - bias) + call + END
    cff_custom(name, {'A': glyph, 'B': glyph}, text="(AB) Tj", prep=prep)
bias_case("cff-bias-1239-g", 1239, 1200, False)
bias_case("cff-bias-1240-g", 1240, 1200, False)
bias_case("cff-bias-1240-l", 1240, 5, True)
bias_case("cff-bias-33900-g", 33900, 33000, False)
bias_case("cff-bias-33899-l", 33899, 200, True)
plain = {'A': t2(w(700), 100, 100, RMOVE) + box + END, 'B': t2(w(700), 100, 100, RMOVE, 250, 0, RLINE, 0, 250, RLINE, -250, 0, RLINE, END)}
def top_fm(m):
    def prep(c): c.top[1207] = m
    return prep
cff_custom("cff-fm-half", plain, text="(ABAB) Tj", prep=top_fm([0.0005, 0, 0, 0.0005, 0, 0]))
cff_custom("cff-fm-skew", plain, text="(ABAB) Tj", prep=top_fm([0.001, 0, 0.0004, 0.001, 0, 0]))
cff_custom("cff-fm-2048", plain, text="(ABAB) Tj", prep=top_fm([0.00048828125, 0, 0, 0.00048828125, 0, 0]))
# CID-keyed with the font matrix in the font dictionaries
c = CFF(cffp)
sid_gid = {sd: g for g, sd in enumerate(c.sids)}
gA = [sid_gid[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
def cidfont(name, prog, gids):
    cidd = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>"
    font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
    P(name, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in gids), "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype /CIDFontType0C", prog), cidd])
cidfont("cff-cid-fd-fm", c.build(cid=True, fds=2, fd_extra={1207: [0.0015, 0, 0, 0.0015, 0, 0]}), gA)
c.top[1207] = [1.0, 0, 0, 1.0, 0, 0]
cidfont("cff-cid-top1-fd-fm", c.build(cid=True, fds=2, fd_extra={1207: [0.001, 0, 0, 0.001, 0, 0]}), gA)
c.top[1207] = [0.002, 0, 0, 0.002, 0, 0]
cidfont("cff-cid-top-fm-only", c.build(cid=True, fds=1), gA)
# the predefined ISOAdobe charset: glyph i is SID i (0 to 228)
def iso(c):
    sid_gid = {sd: g for g, sd in enumerate(c.sids)}
    empty = t2(w(500), END)
    c.charstrings = [c.charstrings[sid_gid[s]] if s in sid_gid else empty for s in range(229)]
    c.sids = list(range(229))
cff_custom("cff-charset-iso", {}, text="(Hello AVA) Tj", prep=iso, iso_charset=True)
# built-in encodings: codes 65.. name glyphs 40.. (format 0), ranges (format 1), supplements
def builtin(name, enc, flags, pdf_enc=""):
    c = CFF(cffp)
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>" % pdf_enc
    P(name, "BT /F 22 Tf 10 100 Td (ABCDEFG abc) Tj ET", "<< /Font << /F 5 0 R >> >>", [font, fd % flags, stream("/Subtype /Type1C", c.build(encoding=enc))])
fmt0 = bytes([0, 100]) + bytes((65 + i) % 256 if i < 60 else 200 + i % 50 for i in range(100))
fmt1 = bytes([1, 2, 97, 9, 65, 20])
sup = bytes([0x80, 3, 65, 66, 67]) + bytes([2, 32, 0, 40, 98, 0, 41])
for nm, enc in (("fmt0", fmt0), ("fmt1", fmt1), ("sup", sup)):
    builtin("cff-builtin-%s-symbolic" % nm, enc, 4)
    builtin("cff-builtin-%s-nonsymbolic" % nm, enc, 32)
    builtin("cff-builtin-%s-diff" % nm, enc, 4, "/Encoding << /Differences [66 /Z] >>")

# ---------------- CCITT
EW, EH = 61, 40
def cc(name, src, dp, W=EW, H=EH, imdict="/ColorSpace /DeviceGray", content="q 180 0 0 118 10 40 cm /Im Do Q", filt="/Filter /CCITTFaxDecode", data=None, parms=None):
    d = data if data is not None else tiff_strip(os.path.join(TIF, src + '.tif'))[0]
    dps = parms or "/DecodeParms << /Columns %d /Rows %d %s >>" % (W, H, dp)
    P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream("/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 %s %s %s" % (W, H, imdict, filt, dps), d)])
for src, k, extra in (("e_g3_1d", 0, ""), ("e_g3_1d_fill", 0, "/EncodedByteAlign true"), ("e_g3_2d", 1, ""), ("e_g3_2d_fill", 1, "/EncodedByteAlign true"), ("e_g4", -1, "")):
    cc("cc-edge-" + src[2:], src, "/K %d %s" % (k, extra))
    cc("cc-edge-" + src[2:] + "-mask-bi1", src, "/K %d /BlackIs1 true %s" % (k, extra), imdict="/ImageMask true", content="1 0 0 rg q 180 0 0 118 10 40 cm /Im Do Q")
    cc("cc-edge-" + src[2:] + "-mask-bi1-dec", src, "/K %d /BlackIs1 true %s" % (k, extra), imdict="/ImageMask true /Decode [1 0]", content="0 0 1 rg q 180 0 0 118 10 40 cm /Im Do Q")
    cc("cc-edge-" + src[2:] + "-decode", src, "/K %d %s" % (k, extra), imdict="/ColorSpace /DeviceGray /Decode [1 0]")
g4 = tiff_strip(os.path.join(TIF, 'e_g4.tif'))[0]
cc("cc-g4-eofb", None, "/K -1", data=g4 + b'\x00\x10\x01')
cc("cc-g4-eofb-false", None, "/K -1 /EndOfBlock false", data=g4 + b'\x00\x10\x01')
cc("cc-g4-eofb-junk", None, "/K -1", data=g4 + b'\x00\x10\x01' + b'\xff' * 20)
cc("cc-g4-flate", None, "", data=zlib.compress(g4), filt="/Filter [/FlateDecode /CCITTFaxDecode]", parms="/DecodeParms [null << /K -1 /Columns %d /Rows %d >>]" % (EW, EH))
cc("cc-g4-flate-dp-one", None, "", data=zlib.compress(g4), filt="/Filter [/FlateDecode /CCITTFaxDecode]", parms="/DecodeParms [<< >> << /K -1 /Columns %d >>]" % EW)
cc("cc-g4-rows-more", None, "/K -1", data=g4, parms="/DecodeParms << /K -1 /Columns %d /Rows %d >>" % (EW, EH + 20))
cc("cc-g4-height-less", None, "", data=g4, H=EH - 10, parms="/DecodeParms << /K -1 /Columns %d >>" % EW)
cc("cc-g4-no-columns", None, "", data=g4, parms="/DecodeParms << /K -1 >>")
for wd in (64, 48):
    cc("cc-g4-columns%d-width56" % wd, "w%d_g4" % wd, "", W=56, parms="/DecodeParms << /K -1 /Columns %d >>" % wd)
g3 = tiff_strip(os.path.join(TIF, 'e_g3_2d.tif'))[0]
cc("cc-g3-rtc", None, "/K 1 /EndOfLine true", data=g3 + b'\x00\x18\x00\x30\x01\x00\x18\x00\x30\x01\x00\x18\x00\x30')

# ---------------- shadings: meshes, function-based, in forms and annotations
class Bits:
    def __init__(self): self.v = 0; self.n = 0; self.out = bytearray()
    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.v = (self.v << 1) | ((value >> i) & 1); self.n += 1
            if self.n == 8: self.out.append(self.v); self.v = 0; self.n = 0
    def align(self):
        while self.n: self.put(0, 1)
    def done(self): self.align(); return bytes(self.out)
def q(x, lo, hi, bits): return max(0, min((1 << bits) - 1, int(round((x - lo) / (hi - lo) * ((1 << bits) - 1)))))
def mesh(name, stype, verts, bpc=16, ncomp=3, flags=True, extra="", cs="/DeviceRGB", dec=None, func="", pattern=False, per_vertex_align=False, vpr=None):
    dec = dec or [0, 200, 0, 200] + [0, 1] * ncomp
    b = Bits()
    for v in verts:
        if flags and v[0] is not None: b.put(v[0], 8)
        pts, cols = v[1], v[2]
        for (x, y) in pts: b.put(q(x, dec[0], dec[1], bpc), bpc); b.put(q(y, dec[2], dec[3], bpc), bpc)
        for col in cols:
            for i, cv in enumerate(col): b.put(q(cv, dec[4 + 2*i], dec[5 + 2*i], 8), 8)
        if stype in (4, 5): b.align()
    hdr = "/ShadingType %d /ColorSpace %s /BitsPerCoordinate %d /BitsPerComponent 8 %s /Decode [%s] %s %s" % (stype, cs, bpc, "/BitsPerFlag 8" if flags else "/VerticesPerRow %d" % vpr, " ".join(str(x) for x in dec), func, extra)
    if pattern:
        P(name, "/Pattern cs /Pa scn 10 10 180 180 re f", "<< /Pattern << /Pa 6 0 R >> >>", [stream(hdr, b.done()), "<< /PatternType 2 /Shading 5 0 R /Matrix [0.8 0.2 -0.2 0.8 30 10] >>"])
    else:
        P(name, "q 10 10 180 180 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>", [stream(hdr, b.done())])
R, G, B_, Y = (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)
tri4 = [(0, [(20, 20)], [R]), (0, [(180, 30)], [G]), (0, [(60, 180)], [B_]), (1, [(190, 170)], [Y]), (2, [(120, 195)], [R]), (0, [(10, 100)], [G]), (0, [(40, 190)], [B_]), (0, [(15, 195)], [Y])]
mesh("sh4-flags", 4, tri4)
mesh("sh4-bpc32", 4, tri4, bpc=32)
mesh("sh4-bpc8", 4, tri4, bpc=8)
mesh("sh4-decode-wide", 4, tri4, dec=[-100, 300, -100, 300, 0, 1, 0, 1, 0, 1])
mesh("sh4-decode-colour", 4, tri4, dec=[0, 200, 0, 200, 1, 0, 0, 1, 0, 0.5])
mesh("sh4-function", 4, [(f, p, [(c[0] * 0.5 + c[2] * 0.5,)]) for f, p, c in [(v[0], v[1], v[2][0]) for v in tri4]], ncomp=1, func="/Function %s" % f_rg, dec=[0, 200, 0, 200, 0, 1])
mesh("sh4-pattern", 4, tri4, pattern=True)
mesh("sh4-odd-bpc", 4, tri4, bpc=12)
lat = [(None, [(20 + 80 * i, 20 + 80 * j + (15 if i == 1 else 0))], [((i / 2), (j / 2), 1 - i / 2)]) for j in range(3) for i in range(3)]
mesh("sh5-lattice", 5, lat, flags=False, vpr=3)
mesh("sh5-lattice-function", 5, [(None, p, [((c[0] + c[1]) / 2,)]) for _, p, (c,) in lat], flags=False, vpr=3, ncomp=1, func="/Function %s" % f_rg, dec=[0, 200, 0, 200, 0, 1])
def edge_pts(a, b):
    return [a, (a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3), (a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3), b]
def patch(c0, c3, off, bulge=0):
    # the 12 boundary points from corner c0 up to c3, across by off, back down, and round
    c6 = (c3[0] + off[0], c3[1] + off[1]); c9 = (c0[0] + off[0], c0[1] + off[1])
    e1, e2, e3, e4 = edge_pts(c0, c3), edge_pts(c3, c6), edge_pts(c6, c9), edge_pts(c9, c0)
    e2 = [e2[0], (e2[1][0], e2[1][1] + bulge), (e2[2][0], e2[2][1] + bulge), e2[3]]
    return e1 + e2[1:] + e3[1:] + e4[1:3]
def inner(c0, c3, off):
    c6 = (c3[0] + off[0], c3[1] + off[1]); c9 = (c0[0] + off[0], c0[1] + off[1])
    p = lambda u, v: (c0[0] + (c9[0] - c0[0]) * u + (c3[0] - c0[0]) * v, c0[1] + (c9[1] - c0[1]) * u + (c3[1] - c0[1]) * v)
    return [p(1/3, 1/3), p(1/3, 2/3), p(2/3, 2/3), p(2/3, 1/3)]
def coons(tensor, flag_seq):
    # a first patch, then one patch for each flag in flag_seq sharing the edge the flag names
    first = patch((30, 30), (30, 100), (70, 0), bulge=15)
    cols = [R, G, B_, Y]
    out = [(0, first + (inner((30, 30), (30, 100), (70, 0)) if tensor else []), cols)]
    prev, prevc = first, cols
    for f in flag_seq:
        e = {1: prev[3:7], 2: prev[6:10], 3: prev[9:12] + prev[0:1]}[f]
        ec = {1: prevc[1:3], 2: prevc[2:4], 3: [prevc[3], prevc[0]]}[f]
        a, bb = e[0], e[3]
        # the new patch lies on the far side of the shared edge
        dx, dy = bb[0] - a[0], bb[1] - a[1]
        off = (dy * 0.8, -dx * 0.8) if f != 1 else (-dy * 0.8, dx * 0.8)
        full = e + patch(a, bb, off)[4:]
        newc = ec + [Y if f % 2 else R, B_]
        out.append((f, full[4:] + (inner(a, bb, off) if tensor else []), newc[2:]))
        prev, prevc = full, newc
    return out
for tensor, t in ((False, 6), (True, 7)):
    mesh("sh%d-flag0" % t, t, coons(tensor, []))
    mesh("sh%d-flags123" % t, t, coons(tensor, [1, 2, 3]))
    mesh("sh%d-flags-2-2" % t, t, coons(tensor, [2, 2]))
    mesh("sh%d-function" % t, t, [(f, p, [((c[0] + c[2]) / 2,) for c in cs]) for f, p, cs in coons(tensor, [2, 1])], ncomp=1, func="/Function %s" % f_rg, dec=[0, 200, 0, 200, 0, 1])
    mesh("sh%d-pattern" % t, t, coons(tensor, [2]), pattern=True)
    mesh("sh%d-bpc32" % t, t, coons(tensor, [1]), bpc=32)
f2in = stream("/FunctionType 4 /Domain [0 2 0 2] /Range [0 1 0 1 0 1]", "{ 2 div exch 2 div 0.5 }")
sh_page("sh1-matrix", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0 2] /Matrix [80 0 0 80 20 20] /Function 7 0 R >>", ["<< >>", f2in])
sh_page("sh1-matrix-rot", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0 2] /Matrix [56 56 -56 56 100 10] /Function 7 0 R >>", ["<< >>", f2in])
sh_page("sh1-nodomain", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [150 0 0 150 20 20] /Function 7 0 R >>", ["<< >>", f2in])
sh_page("sh1-fn-array", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [160 0 0 160 20 20] /Function [7 0 R 8 0 R 7 0 R] >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }"), stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ exch pop }")])
sh_page("sh1-pattern", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0 2] /Matrix [80 0 0 80 0 0] /Function 7 0 R >>", ["<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 20 20] >>", f2in], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
sh_page("sh1-bbox-bg", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 100 50 50] /Function 7 0 R /Background [0.2 0.2 0.2] >>", ["<< /PatternType 2 /Shading 5 0 R >>", stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 }")], paint="/Pattern cs /Pa scn 0 0 200 200 re f")
lin = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s /Extend [true true] >>" % f_rg
ap = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0.7 0.7 -0.7 0.7 50 0] /Resources << /Shading << /S 5 0 R >> >>", "q 0 0 100 100 re W n /S sh Q")
objs = page("", "<< >>", [lin, "<< >>", ap, "<< /Type /Annot /Subtype /Square /Rect [40 40 160 160] /AP << /N 7 0 R >> /F 4 >>"], page_extra="/Annots [8 0 R]")
save("sh-annot-matrix", build(objs)[0])
P("sh-in-clipped-form", "q 1 0 0 1 20 30 cm /Fm Do Q", "<< /XObject << /Fm 6 0 R >> >>", [lin, stream("/Type /XObject /Subtype /Form /BBox [10 10 120 90] /Matrix [1 0 0 1 10 0] /Resources << /Shading << /S 5 0 R >> >>", "0 0 m 100 100 l 100 0 l h W n /S sh")])
P("sh-form-bbox-only", "/Fm Do", "<< /XObject << /Fm 6 0 R >> >>", [lin, stream("/Type /XObject /Subtype /Form /BBox [30 30 170 120] /Resources << /Shading << /S 5 0 R >> >>", "/S sh")])
sh_page("ax-antialias", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function %s /AntiAlias true >>" % f_rg)
sh_page("ax-devicen", "<< /ShadingType 2 /ColorSpace [/DeviceN [/Cyan /Spot] /DeviceCMYK 7 0 R] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0] /N 1 >> >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ exch 0 3 1 roll 0 }")])
sh_page("ax-separation-t4", "<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceRGB 7 0 R] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>", ["<< >>", stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 1 exch sub exch 0.5 }")])
sh_page("ax-indexed-hival", "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [3] /N 1 >> >>")
sh_page("rad-indexed", "<< /ShadingType 3 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /Coords [100 100 0 100 100 80] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")
sh_page("pat-bg-fill", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] /Function %s /Background [0 1 0] >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R >>"], paint="/Pattern cs /Pa scn 30 30 140 140 re f")
sh_page("pat-rad-bg-fill", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 50] /Function %s /Background [1 1 0] >>" % f_rg, ["<< /PatternType 2 /Shading 5 0 R >>"], paint="/Pattern cs /Pa scn 30 30 140 140 re f")

# ---------------- widgets drawn from their values
dr = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >>"
need = dr + " /NeedAppearances true"
widget_pdf("w-tx-da-font-missing", "/FT /Tx /T (a) /V (Missing font) /DA (/Cour 12 Tf 0 0 1 rg)", acro=need)
widget_pdf("w-tx-q1-need", "/FT /Tx /T (a) /V (Mid) /Q 1 /DA (/Helv 12 Tf 0 g)", acro=need)
widget_pdf("w-tx-q2-need", "/FT /Tx /T (a) /V (Right) /Q 2 /DA (/Helv 12 Tf 0 g)", acro=need)
widget_pdf("w-tx-comb-short", "/FT /Tx /T (a) /Ff 16777216 /MaxLen 8 /V (ABC) /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >>", acro=need)
widget_pdf("w-tx-auto-need", "/FT /Tx /T (a) /V (Auto sized text in a box) /DA (/Helv 0 Tf 0 0 1 rg)", acro=need)
widget_pdf("w-tx-multi-need", "/FT /Tx /T (a) /Ff 4096 /V (one two three four five six seven eight) /DA (/Helv 9 Tf 0 g)", acro=need)
widget_pdf("w-tx-password", "/FT /Tx /T (a) /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g)", acro=need)
widget_pdf("w-ch-list-i", "/FT /Ch /T (a) /Opt [(One) (Two) (Three)] /V (Two) /I [1] /DA (/Helv 10 Tf 0 g)", acro=need)
widget_pdf("w-ch-list-multi", "/FT /Ch /Ff 2097152 /T (a) /Opt [(One) (Two) (Three)] /V [(One) (Three)] /I [0 2] /DA (/Helv 10 Tf 0 g)", acro=need)
widget_pdf("w-ch-combo-need", "/FT /Ch /Ff 131072 /T (a) /Opt [[(e1) (Export one)] [(e2) (Export two)]] /V (e2) /DA (/Helv 12 Tf 0 g)", acro=need)
for style, bs in (("dashed", "/S /D /D [3 2] /W 2"), ("beveled", "/S /B /W 3"), ("inset", "/S /I /W 3"), ("underline", "/S /U /W 2"), ("solid", "/S /S /W 3")):
    widget_pdf("w-bs-" + style, "/FT /Tx /T (a) /V (Border) /DA (/Helv 12 Tf 0 g) /BS << %s >> /MK << /BC [1 0 0] /BG [0.9 0.9 1] >>" % bs, acro=need)
icon = stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0.6 0 rg 0 0 20 20 re f 1 1 0 rg 5 5 10 10 re f")
for tp in (0, 1, 2, 3, 4, 5, 6):
    widget_pdf("w-pb-icon-tp%d" % tp, "/FT /Btn /Ff 65536 /T (a) /DA (/Helv 10 Tf 0 g) /MK << /BG [0.8 0.8 0.8] /BC [0 0 0] /CA (Push) /I 8 0 R /TP %d >>" % tp, acro=need, ap_extra_objs=[icon])
widget_pdf("w-pb-caption", "/FT /Btn /Ff 65536 /T (a) /DA (/Helv 12 Tf 0 0 1 rg) /MK << /BG [1 1 0] /CA (Press) >>", acro=need)
widget_pdf("w-cb-no-ap-need", "/FT /Btn /T (a) /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 1 0 0 rg) /MK << /BC [0 0 1] >>", acro=need)
widget_pdf("w-tx-stale-noneed", "/FT /Tx /T (a) /V (New value) /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >>", acro=dr, ap_content="/Tx BMC BT /Helv 12 Tf 0 g 2 10 Td (Old) Tj ET EMC")
widget_pdf("w-hidden-need", "/FT /Tx /T (a) /F 2 /V (Hidden) /DA (/Helv 12 Tf 0 g)", acro=need)
widget_pdf("w-noview-need", "/FT /Tx /T (a) /F 32 /V (NoView) /DA (/Helv 12 Tf 0 g)", acro=need)
widget_pdf("w-tx-rect-reversed-need", "/FT /Tx /T (a) /V (Reversed) /DA (/Helv 12 Tf 0 g)", acro=need)
p = os.path.join(D, 'w-tx-rect-reversed-need.pdf'); data = open(p, 'rb').read()
open(p, 'wb').write(data.replace(b'/Rect [50 80 150 120]', b'/Rect [150 120 50 80]'))

# ---------------- damaged cross-reference tables
base_objs = page("1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f", "<< /Font << /F 5 0 R >> >>", [helv])
good, offs, x = build(base_objs)
def table(rows, trailer=b"/Size 6 /Root 1 0 R", body=None, startx=None):
    b = body if body is not None else good[:x]
    return b + b"xref\n" + rows + b"trailer\n<< " + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % (startx if startx is not None else len(b))
ent = lambda o, g=0, t=b"n", end=b" \n": b"%010d %05d " % (o, g) + t + end
save("x-entries-21", table(b"0 6\n" + ent(0, 65535, b"f", b" \r\n") + b"".join(ent(o, end=b" \r\n") for o in offs)))
save("x-entries-19-cr", table(b"0 6\n" + ent(0, 65535, b"f", b"\r") + b"".join(ent(o, end=b"\r") for o in offs)))
save("x-no-free-entry", table(b"0 5\n" + b"".join(ent(o) for o in offs)))
save("x-two-subsections", table(b"0 3\n" + ent(0, 65535, b"f") + ent(offs[0]) + ent(offs[1]) + b"3 3\n" + b"".join(ent(o) for o in offs[2:])))
save("x-free-live", table(b"0 6\n" + ent(0, 65535, b"f") + ent(offs[0]) + ent(offs[1]) + ent(offs[2]) + ent(offs[3], 1, b"f") + ent(offs[4])))
save("x-prev-into-object", table(b"0 6\n" + ent(0, 65535, b"f") + b"".join(ent(o) for o in offs), trailer=b"/Size 6 /Root 1 0 R /Prev %d" % (offs[3] + 20)))
garbage = b"xref\n0 2\nGARBAGEGARBAGE\ntrailer\n<< /Size 6 >>\n"
save("x-prev-garbage-table", good[:x] + garbage + b"xref\n0 6\n" + ent(0, 65535, b"f") + b"".join(ent(o) for o in offs) + b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (x, x + len(garbage)))
save("x-startxref-to-obj", good.replace(b"startxref\n%d" % x, b"startxref\n%d" % offs[2]))
# object streams: objects 3 (page), 4 (contents, as a stream it stays outside), 5 (font) compressed
def objstm_pdf(name, n_lie=None, self_ref=False, index=None, ext_self=False):
    objs = [o.encode('latin-1') if isinstance(o, str) else o for o in base_objs]
    comp = {1: objs[0], 2: objs[1], 5: objs[4]}
    hdr = b""; body = b""
    for num, o in comp.items():
        hdr += b"%d %d " % (num, len(body)); body += o + b"\n"
    N = n_lie if n_lie is not None else len(comp)
    stm_num = 6
    extra = b" /Extends 6 0 R" if ext_self else b""
    out = b"%PDF-1.7\n"; off = {}
    for num in (3, 4):
        off[num] = len(out); out += b"%d 0 obj\n" % num + objs[num - 1] + b"\nendobj\n"
    off[6] = len(out)
    out += b"6 0 obj\n" + stream(b"/Type /ObjStm /N %d /First %d" % (N, len(hdr)) + extra, hdr + body) + b"\nendobj\n"
    xo = len(out)
    rows = b""
    entries = {0: (0, 0, 65535)}
    for i, num in enumerate(comp): entries[num] = (2, 6 if not self_ref or num != 5 else 6, i)
    if self_ref: entries[6] = (2, 6, 0)
    else: entries[6] = (1, off[6], 0)
    entries[3] = (1, off[3], 0); entries[4] = (1, off[4], 0); entries[7] = (1, xo, 0)
    for num in range(8):
        t, a, b2 = entries[num]; rows += bytes([t]) + a.to_bytes(4, 'big') + b2.to_bytes(2, 'big')
    idx = b""
    if index: 
        idx = b" /Index [%s]" % index.encode()
    out += b"7 0 obj\n" + stream(b"/Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R" + idx, rows) + b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xo
    save(name, out)
objstm_pdf("x-objstm-ok")
objstm_pdf("x-objstm-n-more", n_lie=7)
objstm_pdf("x-objstm-n-less", n_lie=2)
objstm_pdf("x-objstm-self", self_ref=True)
objstm_pdf("x-objstm-extends-self", ext_self=True)
objstm_pdf("x-xrefstm-index", index="0 8")
objstm_pdf("x-xrefstm-index-split", index="0 4 4 4")
objstm_pdf("x-xrefstm-index-wrong", index="1 8")
# an object the table puts at another object's place; an update without /Root
save("x-objnum-mismatch", table(b"0 6\n" + ent(0, 65535, b"f") + ent(offs[0]) + ent(offs[1]) + ent(offs[2]) + ent(offs[4]) + ent(offs[3])))
upd = good + b"4 0 obj\n" + stream("", "0 1 0 rg 20 20 160 160 re f") + b"\nendobj\n"
save("x-update-no-root", upd + b"xref\n4 1\n%010d 00000 n \ntrailer\n<< /Size 6 /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (len(good), x, len(upd)))
# hybrid: a classic table for the page objects and /XRefStm naming a stream for the compressed font
def hybrid(name, xrefstm_shift=0, drop_stream=False):
    objs = [o.encode('latin-1') if isinstance(o, str) else o for o in base_objs]
    out = b"%PDF-1.5\n"; off = {}
    for num in (1, 2, 3, 4):
        off[num] = len(out); out += b"%d 0 obj\n" % num + objs[num - 1] + b"\nendobj\n"
    hdr = b"5 0 "
    off[6] = len(out); out += b"6 0 obj\n" + stream(b"/Type /ObjStm /N 1 /First %d" % len(hdr), hdr + objs[4]) + b"\nendobj\n"
    rows = b"".join(bytes([t]) + a.to_bytes(4, 'big') + c.to_bytes(2, 'big') for t, a, c in ((2, 6, 0),))
    off[7] = len(out)
    if not drop_stream:
        out += b"7 0 obj\n" + stream(b"/Type /XRef /Size 8 /W [1 4 2] /Index [5 1]", rows) + b"\nendobj\n"
    xo = len(out)
    out += b"xref\n0 8\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % off[n] for n in (1, 2, 3, 4)) + b"0000000000 65535 f \n" + b"%010d 00000 n \n" % off[6] + b"%010d 00000 n \n" % off[7]
    out += b"trailer\n<< /Size 8 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (off[7] + xrefstm_shift, xo)
    save(name, out)
hybrid("x-hybrid-ok")
hybrid("x-hybrid-xrefstm-off", xrefstm_shift=7)
hybrid("x-hybrid-xrefstm-missing", drop_stream=True)
# Type 3 glyphs drawn by inline images of each filter, by fax image masks inline and as forms' images
mask8 = bytes([0x18, 0x3c, 0x7e, 0xff, 0xff, 0x7e, 0x3c, 0x18])
def inl(filt, data, extra=""):
    return "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm BI /IM true /W 8 /H 8 %s %s ID " % (filt, extra) + data.decode('latin-1') + " EI Q"
rl = bytes([7]) + mask8 + bytes([128])
a85 = __import__('base64').a85encode(mask8).decode() + "~>"
t3("t3-inline-ahx", [("a", inl("/F /AHx", (mask8.hex() + ">").encode())), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-a85", [("a", inl("/F /A85", a85.encode())), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-rl", [("a", inl("/F /RL", rl)), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-fl", [("a", inl("/F /Fl", zlib.compress(mask8))), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-chain", [("a", inl("/F [/AHx /Fl]", (zlib.compress(mask8).hex() + ">").encode())), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-decode", [("a", inl("/D [1 0]", mask8)), ("b", tri)], "BT 0 0 1 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-named-cs", [("a", "100 0 d0 q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /C0 /BPC 8 ID \x00\x01\x01\x00 EI Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (ABA) Tj ET",
   fres="/Resources << /ColorSpace << /C0 [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>")
t3("t3-inline-named-cs-page", [("a", "100 0 d0 q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /C0 /BPC 8 ID \x00\x01\x01\x00 EI Q"), ("b", tri)], "BT /T 60 Tf 20 60 Td (ABA) Tj ET",
   pres="/ColorSpace << /C0 [/Indexed /DeviceRGB 1 <ff000000ff00>] >>")
t3("t3-inline-ccitt", [("a", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm BI /IM true /W %d /H %d /F /CCF /DP << /K -1 /Columns %d >> ID " % (EW, EH, EW) + g4.decode('latin-1') + " EI Q"), ("b", tri)], "BT 0 0.5 0 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-inline-ccitt-bi1", [("a", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm BI /IM true /W %d /H %d /D [1 0] /F /CCF /DP << /K -1 /Columns %d /BlackIs1 true >> ID " % (EW, EH, EW) + g4.decode('latin-1') + " EI Q"), ("b", tri)], "BT 0 0.5 0 rg /T 60 Tf 20 60 Td (ABA) Tj ET")
t3("t3-xobj-ccitt", [("a", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm /M Do Q"), ("b", tri)], "BT 0.6 0 0 rg /T 60 Tf 20 60 Td (ABA) Tj ET", fres="/Resources << /XObject << /M 6 0 R >> >>",
   extra=[stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>" % (EW, EH, EW), g4)])
# more shading patterns and axial readings
sh_page("pat-matrix-flip", lin, ["<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 -1 0 200] >>"], paint="/Pattern cs /Pa scn 20 20 160 160 re f")
sh_page("pat-matrix-singular", lin, ["<< /PatternType 2 /Shading 5 0 R /Matrix [0 0 0 0 0 0] >>"], paint="0 1 0 rg 10 10 30 30 re f /Pattern cs /Pa scn 20 20 160 160 re f")
P("pat-text-tr2", "BT /Pattern cs /Pa scn /Pattern CS /Pa SCN 3 w 2 Tr /H 70 Tf 10 80 Td (Ox) Tj ET", "<< /Pattern << /Pa 6 0 R >> /Font << /H 7 0 R >> >>", [lin, "<< /PatternType 2 /Shading 5 0 R >>", helv])
P("pat-in-tiling", "/Pattern cs /Pt scn 10 10 180 180 re f", "<< /Pattern << /Pt 6 0 R >> >>", [lin, stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 /Resources << /Pattern << /Ps 7 0 R >> >>", "/Pattern cs /Ps scn 5 5 40 40 re f"), "<< /PatternType 2 /Shading 5 0 R /Matrix [0.25 0 0 0.25 0 0] >>"])
sh_page("ax-fn-sampled-array", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function [7 0 R 8 0 R 7 0 R] >>", ["<< >>", stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", b"\x00\xff"), stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", b"\xff\x00\xff")])
sh_page("ax-domain-wider", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Domain [0 2] /Function %s /Extend [true true] >>" % f_rg)
sh_page("ax-lab", "<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [30 60 -40] /C1 [90 -50 60] /N 1 >> >>")
sh_page("ax-calrgb", "<< /ShadingType 2 /ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>] /Coords [20 0 180 0] /Function %s >>" % f_rg)
sh_page("ax-pattern-stroke-wide", lin, ["<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 0 0] >>"], paint="/Pattern CS /Pa SCN 20 w 1 J 30 30 m 170 170 l 170 30 l S")
P("sh-in-smask-bc", "q /G gs 0 0 1 rg 0 0 200 200 re f Q", "<< /ExtGState << /G 6 0 R >> >>", [lin, "<< /SMask << /S /Luminosity /G 7 0 R /BC [0.5] >> >>", stream("/Type /XObject /Subtype /Form /BBox [20 20 180 180] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Shading << /S 8 0 R >> >>", "/S sh"), "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"])
# widgets: a turned page with NoRotate, an empty box, appearances leaning on /DR
widget_pdf("w-norotate", "/FT /Btn /Ff 65536 /T (a) /F 20 /AP << /N 7 0 R >>")
p = os.path.join(D, 'w-norotate.pdf'); data = open(p, 'rb').read()
open(p, 'wb').write(data.replace(b'/MediaBox [0 0 200 200]', b'/MediaBox [0 0 200 200] /Rotate 90'))
widget_pdf("w-mk-r270-ap", "/FT /Btn /Ff 65536 /T (a) /MK << /R 270 >> /AP << /N 7 0 R >>", ap_dict=" /Matrix [0 -1 1 0 0 0]")
widget_pdf("w-ap-bbox-zero", "/FT /Btn /Ff 65536 /T (a) /AP << /N 7 0 R >>", ap_dict=" /BBox [0 0 0 0]")
widget_pdf("w-ap-font-from-dr", "/FT /Tx /T (a) /V (Hi) /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >>", acro=dr, ap_content="/Tx BMC BT /Helv 14 Tf 0 0 1 rg 2 12 Td (From DR) Tj ET EMC")
widget_pdf("w-sig-ap", "/FT /Sig /T (s) /AP << /N 7 0 R >>")
widget_pdf("w-radio-kids", "/Parent 8 0 R /AS /B /AP << /N << /B 9 0 R /Off 10 0 R >> >>", parent="<< /FT /Btn /Ff 49152 /T (r) /V /A /Kids [5 0 R] >>",
           ap_extra_objs=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "1 0 0 rg 0 0 100 40 re f"), stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]", "0 1 0 rg 0 0 100 40 re f")])
# a note that does not turn with a page turned three quarters
objs = page("", "<< >>", [stream("/Type /XObject /Subtype /Form /BBox [0 0 20 30]", "1 1 0 rg 0 0 20 30 re f 0 0 1 rg 2 2 8 20 re f"), "<< /Type /Annot /Subtype /Text /Rect [50 80 70 110] /F 28 /AP << /N 5 0 R >> >>"], page_extra="/Annots [6 0 R] /Rotate 270")
save("w-note-norotate-270", build(objs)[0])
# Type 3 text state: a negative size, a font matrix that moves, rise with lines, quotes, size 0, a gs font
t3("t3-size-neg", [("a", sq), ("b", tri)], "BT /T -40 Tf 120 80 Td (ABA) Tj ET")
t3("t3-fm-translate", [("a", sq), ("b", tri)], "BT /T 40 Tf 20 60 Td (ABA) Tj ET", fm="[0.01 0 0 0.01 0.3 0.2]")
t3("t3-lines-quotes", [("a", sq), ("b", tri)], "BT /T 20 Tf 30 TL 5 Ts 20 150 Td (AB) Tj T* (BA) ' 10 2 (AAB) \" ET")
t3("t3-size-zero", [("a", sq), ("b", tri)], "BT /T 0 Tf 20 60 Td (ABA) Tj /T 30 Tf (B) Tj ET")
t3("t3-gs-font", [("a", sq), ("b", tri)], "/G gs BT 20 60 Td (ABA) Tj ET", pres="/ExtGState << /G << /Font [5 0 R 30] >> >>")
t3("t3-tm-scale-neg", [("a", sq), ("b", tri)], "BT /T 30 Tf -1 0 0 1 150 60 Tm (ABA) Tj ET")
# fax parameters that disagree with the data: end-of-line flags either way, K of the wrong sign, a /Decode on a gray image
g3e = tiff_strip(os.path.join(TIF, 'e_g3_2d.tif'))[0]
g3f = tiff_strip(os.path.join(TIF, 'e_g3_2d_fill.tif'))[0]
cc("cc-g3-2d-eol-false", None, "/K 1 /EndOfLine false", data=g3e)
cc("cc-g3-2d-fill-no-align", None, "/K 1 /EndOfLine true", data=g3f)
cc("cc-g3-2d-align-no-eol", None, "/K 1 /EncodedByteAlign true", data=g3f)
cc("cc-g4-eol-true", None, "/K -1 /EndOfLine true", data=g4)
cc("cc-g4-align", None, "/K -1 /EncodedByteAlign true", data=g4)
cc("cc-g3-k-big", None, "/K 50 /EndOfLine true", data=g3e)
