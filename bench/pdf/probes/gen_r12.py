# Readings of the same classes from other sides, one a file (named
# r12-<class>-...): Type 3 (glyphs showing other Type 3 fonts and themselves,
# Type 3 text in pattern cells and soft masks, resources on the font against
# the page's, skewed and turned font matrices, /Widths against the d0 width,
# invisible text and Tz, codes naming no procedure, /Differences with gaps);
# CFF (CID-keyed programs of several font dictionaries, the whole OpenType
# file under a Type0 font, hint masks after odd stem counts, global
# subroutines at each bias, dotsection, a Top DICT without FontBBox or
# FontMatrix); fax images (pure two-dimensional codes with /EndOfBlock false
# and /Rows, /BlackIs1 with a /Decode, masks with a /Decode, inline fax images
# under abbreviated names, one column); axial shadings (other domains,
# functions of one output per component, stitching with reversed /Encode and
# equal /Bounds, fractional exponents, /Background under sh, /AntiAlias);
# shading patterns (under a form's /Matrix, uncoloured tilings under Indexed
# and Separation bases, stroked, text in mode 2, /ExtGState of the pattern);
# widgets (/DA fonts /DR lacks, /MK /BG of each length, border styles of
# buttons, hidden and no-view flags, /D appearances, combs and quadding on
# turned fields, list boxes scrolled by /TI); damaged tables (subsection
# counts that lie, free entries for objects in use, generations that differ,
# cross-reference streams with /W [1 2 0] or /Index past /Size, a /XRefStm
# pointing wrong, a stale first-page table of a linearised file); then fields
# whose parents hold their entries, Type 3 codes outside the width range and
# glyphs in appearances, function-based and radial patterns under forms.
import os, struct, subprocess, zlib
from pdfgen import *
D = start(sys.argv)

HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
ZADB = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"

# ---------------------------------------------------------------- Type 3
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
SQ = "100 0 0 0 100 100 d1 10 10 80 80 re f"
TRI0 = "100 0 d0 0 0 m 100 0 l 50 100 l f"
# font 5 (/T), extra objects from 6 on, then the procedures
T3B = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a %d 0 R >> "
       "/Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [100] %s >>")
# a glyph showing a glyph of a second Type 3 font (object 6, its procedure 7)
t3("r12-t3-calls-other", [("a", "100 0 d0 BT /U 1 Tf (A) Tj ET"), ("b", TRI0)], "1 0 0 rg " + BT,
   fres="/Resources << /Font << /U 6 0 R >> >>", extra=[T3B % (7, ""), stream("", "100 0 0 0 100 100 d1 20 20 60 60 re f")])
# a glyph showing the glyph of a font that shows the first font again (a cycle of two)
t3("r12-t3-cycle-two", [("a", "100 0 d0 10 10 30 30 re f BT /U 1 Tf (A) Tj ET"), ("b", TRI0)], "1 0 0 rg " + BT,
   fres="/Resources << /Font << /U 6 0 R >> >>",
   extra=[T3B % (7, "/Resources << /Font << /T 5 0 R >> >>"), stream("", "100 0 d0 60 60 30 30 re f BT /T 1 Tf (A) Tj ET")])
t3("r12-t3-self", [("a", "100 0 d0 10 10 80 80 re f BT /T 0.5 Tf (A) Tj ET"), ("b", TRI0)], "1 0 0 rg " + BT,
   fres="/Resources << /Font << /T 5 0 R >> >>")
# Type 3 text inside a tiling pattern's cell and inside a soft mask's group
PAT_T3 = stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 /Resources << /Font << /T 5 0 R >> >>",
                "0 0 1 rg BT /T 30 Tf 5 10 Td (A) Tj ET")
t3("r12-t3-in-pattern", [("a", SQ), ("b", TRI0)], "/Pattern cs /P scn 10 10 180 180 re f", pres="/Pattern << /P 6 0 R >>", extra=[PAT_T3])
SMASK_T3 = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Font << /T 5 0 R >> >>",
                  "1 g BT /T 60 Tf 20 60 Td (AB) Tj ET")
t3("r12-t3-in-smask", [("a", SQ), ("b", TRI0)], "/G gs 0 0 1 rg 0 0 200 200 re f",
   pres="/ExtGState << /G << /SMask << /S /Luminosity /G 6 0 R >> >> >>", extra=[SMASK_T3])
# resources: on the font only, on the page only, on both (the font's name another form)
GREEN = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0.6 0 rg 10 10 80 80 re f")
BLUE = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 1 rg 30 30 40 40 re f")
t3("r12-t3-res-font-only", [("a", "100 0 d0 /X Do"), ("b", TRI0)], BT, fres="/Resources << /XObject << /X 6 0 R >> >>", extra=[GREEN])
t3("r12-t3-res-page-only", [("a", "100 0 d0 /X Do"), ("b", TRI0)], BT, pres="/XObject << /X 6 0 R >>", extra=[GREEN])
t3("r12-t3-res-both", [("a", "100 0 d0 /X Do"), ("b", TRI0)], BT, fres="/Resources << /XObject << /X 6 0 R >> >>",
   pres="/XObject << /X 7 0 R >>", extra=[GREEN, BLUE])
t3("r12-t3-res-font-lacks-name", [("a", "100 0 d0 /X Do"), ("b", TRI0)], BT, fres="/Resources << /XObject << /Y 6 0 R >> >>",
   pres="/XObject << /X 7 0 R >>", extra=[GREEN, BLUE])
# font matrices that skew and turn
for nm, fm in (("skew-x", "[0.01 0 0.005 0.01 0 0]"), ("skew-y", "[0.01 0.004 0 0.01 0 0]"), ("rot90", "[0 0.01 -0.01 0 0 0]"),
               ("rot45", "[0.00707 0.00707 -0.00707 0.00707 0 0]"), ("rot180", "[-0.01 0 0 -0.01 0 0]"), ("rot30-scaled", "[0.0173 0.01 -0.005 0.00866 0 0]")):
    t3("r12-t3-fm-" + nm, [("a", SQ.replace("10 10 80 80", "10 10 40 80")), ("b", TRI0.replace("50 100", "10 100"))],
       "1 0 0 rg BT /T 30 Tf 60 90 Td (ABAB) Tj ET", fm=fm)
# /Widths rules over the d0 and d1 widths
for nm, w, a, b in (("widths-less", "[50 50]", "100 0 d0 10 10 30 80 re f", TRI0), ("widths-more", "[200 200]", "100 0 d0 10 10 30 80 re f", TRI0),
                    ("widths-zero", "[0 0]", "100 0 d0 10 10 30 80 re f", TRI0), ("widths-d1-wider", "[60 60]", "150 0 0 0 100 100 d1 10 10 30 80 re f", "150 0 d0 0 0 m 60 0 l 30 100 l f"),
                    ("widths-negative", "[-50 -50]", "100 0 d0 10 10 30 80 re f", TRI0), ("widths-short", "[80]", "100 0 d0 10 10 30 80 re f", TRI0)):
    t3("r12-t3-" + nm, [("a", a), ("b", b)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABABAB) Tj ET", widths=w)
# invisible text and horizontal scaling
t3("r12-t3-tr3", [("a", SQ), ("b", TRI0)], "1 0 0 rg 3 Tr " + BT)
t3("r12-t3-tr3-d0-coloured", [("a", "100 0 d0 0 0 1 rg 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg 3 Tr " + BT)
t3("r12-t3-tr3-then-0", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 40 Tf 3 Tr 20 120 Td (AB) Tj 0 Tr (AB) Tj ET")
t3("r12-t3-tr7-then-fill", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 40 Tf 7 Tr 20 80 Td (ABAB) Tj ET 0 0 1 rg 0 0 200 200 re f")
for tz in (50, 200):
    t3("r12-t3-tz%d" % tz, [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf %d Tz 10 80 Td (ABAB) Tj ET" % tz)
    t3("r12-t3-tz%d-tj" % tz, [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf %d Tz 10 80 Td [(AB) -400 (AB)] TJ ET" % tz)
    t3("r12-t3-tz%d-rot" % tz, [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf %d Tz 10 80 Td (ABAB) Tj ET" % tz, fm="[0 0.01 -0.01 0 0 0]")
# codes without a procedure, and /Differences with gaps
ENCG = "<< /Type /Encoding /Differences [65 /a 67 /b] >>"
t3("r12-t3-code-no-proc", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ACBA) Tj ET",
   enc="<< /Type /Encoding /Differences [65 /a /b /c] >>", widths="[100 100 100]", last=67)
t3("r12-t3-code-no-name", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ADBA) Tj ET", widths="[100 100 100 100]", last=68)
t3("r12-t3-code-notdef-proc", [("a", SQ), ("b", TRI0), (".notdef", "100 0 d0 40 40 20 20 re f")], "1 0 0 rg BT /T 30 Tf 10 80 Td (ADBA) Tj ET",
   widths="[100 100 100 100]", last=68)
t3("r12-t3-diff-gaps", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABCA) Tj ET", enc=ENCG, widths="[100 100 100]", last=67)
t3("r12-t3-diff-gaps-base", [("a", SQ), ("b", TRI0), ("B", "100 0 d0 40 0 20 100 re f")], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABCA) Tj ET",
   enc="<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /a 67 /b] >>", widths="[100 100 100]", last=67)
t3("r12-t3-diff-restart", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABCA) Tj ET",
   enc="<< /Type /Encoding /Differences [65 /a /b 66 /a] >>", widths="[100 100 100]", last=67)
t3("r12-t3-diff-name-number", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABCA) Tj ET",
   enc="<< /Type /Encoding /Differences [65 /a 66 67 /b] >>", widths="[100 100 100]", last=67)

# ---------------------------------------------------------------- CFF
try:
    from cff import CFF, t2, op
    cffp = otf_table(NIMBUS, b'CFF ')
    base = CFF(cffp)
    SIDG = {sd: g for g, sd in enumerate(base.sids)}
    gA = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    hexs = ''.join('%04x' % g for g in gA)
    cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 >>")
    def type0(name, prog, sub="/Subtype /CIDFontType0C", text=None):
        P(name, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % (text or hexs), "<< /Font << /F 5 0 R >> >>",
          ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
           fd % 4, stream(sub, prog), cidd])
    for k in (2, 3, 5):
        type0("r12-cff-cid-fds%d" % k, base.build(cid=True, fds=k))
    # several font dictionaries, each its own matrix
    type0("r12-cff-cid-fds2-matrix", base.build(cid=True, fds=2, fd_extra={1207: [0.0012, 0, 0, 0.0012, 0, 0]}))
    # each font dictionary its own local subroutines: subroutine 0 a box under
    # the first, a triangle under the second; glyphs of both halves call it
    n = len(base.charstrings)
    BOXS = t2(100, 100, op(21), 0, 400, op(5), 400, 0, op(5), 0, -400, op(5), op(11))
    TRIS = t2(100, 100, op(21), 400, 0, op(5), -200, 400, op(5), op(11))
    for nm, subs, pad in (("fd-subrs", [[BOXS], [TRIS]], 0), ("fd-subrs-bias1131", [[op(11)] * 1240 + [BOXS], [TRIS] + [op(11)] * 1300], 0),
                          ("fd-subrs-first-none", [[], [TRIS]], 0)):
        c = CFF(cffp)
        cs = list(c.charstrings)
        lo, hi = 5, n - 5
        def call(k, count):
            bias = 107 if count < 1240 else 1131 if count < 33900 else 32768
            return t2(0, k - bias, op(10), op(14))
        cs[lo] = call(len(subs[0]) - 1 if subs[0] else 0, len(subs[0]))
        cs[hi] = call(0, len(subs[1]))
        c.charstrings = cs
        c.subrs = []
        type0("r12-cff-cid-" + nm, c.build(cid=True, fds=2, fd_subrs=subs), text="%04x%04x%04x%04x" % (lo, hi, lo, hi))
    otf = open(NIMBUS, 'rb').read()
    type0("r12-cff-otto-type0-opentype", otf, sub="/Subtype /OpenType")
    type0("r12-cff-otto-type0-nosub", otf, sub="")
    type0("r12-cff-otto-type0-cidff0c", otf)
    NOM = 507
    def w(width): return width - NOM
    RMOVE, RLINE, END = op(21), op(5), op(14)
    def custom(name, glyphs, text="(ABCD) Tj", prep=None, top_drop=(), fontdict="/Type1", ff="/Subtype /Type1C"):
        c = CFF(cffp)
        cs = list(c.charstrings)
        for ch, prog in glyphs.items(): cs[SIDG[34 + ord(ch) - ord('A')]] = prog
        c.charstrings = cs
        if prep: prep(c)
        for k in top_drop: c.top.pop(k, None)
        font = "<< /Type /Font /Subtype %s /BaseFont /NimbusRoman-Regular /FirstChar 65 /LastChar 68 /Widths [700 700 700 700] /FontDescriptor 6 0 R >>" % fontdict
        P(name, "BT /F 30 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream(ff, c.build())])
    BOX = [100, 100, RMOVE, 0, 400, RLINE, 400, 0, RLINE, 0, -400, RLINE]
    # hint masks after an odd count of stems (3 + 2, then 9 stems: two mask bytes)
    custom("r12-cff-hintmask-5", {'A': t2(w(700), 0, 50, 200, 50, 50, 50, 100, 50, 300, 50, op(19), b'\xe8', *BOX, END)})
    custom("r12-cff-hintmask-5-implicit-vstem", {'A': t2(w(700), 0, 50, 200, 50, 50, 50, 100, 50, 300, 50, op(19), b'\xf8', *BOX, END)})
    custom("r12-cff-hintmask-9", {'A': t2(w(700), 0, 20, 40, 20, 40, 20, 40, 20, 40, 20, op(18), 100, 20, 40, 20, 40, 20, 40, 20, op(23), op(19), b'\xff\x80', *BOX, END)})
    custom("r12-cff-cntrmask-3", {'A': t2(w(700), 0, 50, 200, 50, 50, 50, op(1), op(20), b'\xe0', *BOX, END)})
    custom("r12-cff-hintmask-twice", {'A': t2(w(700), 0, 50, 200, 50, 50, 50, op(18), op(19), b'\xc0', 100, 100, RMOVE, 0, 400, RLINE, op(19), b'\x20', 400, 0, RLINE, 0, -400, RLINE, END)})
    # global subroutines at each bias: the subroutine draws the box, the glyph calls it
    for count in (100, 1239, 1240, 1300, 33899, 33900, 34000):
        bias = 107 if count < 1240 else 1131 if count < 33900 else 32768
        idx = count - 1
        def prep(c, count=count):
            c.gsubrs = [op(11)] * (count - 1) + [t2(*BOX, op(11))]
        custom("r12-cff-gsubr-bias-%d" % count, {'A': t2(w(700), idx - bias, op(29), END), 'B': t2(w(700), 50, 50, RMOVE, 100, 0, RLINE, 0, 100, RLINE, END)}, prep=prep)
    custom("r12-cff-dotsection", {'A': t2(w(700), 100, 100, RMOVE, op(12, 0), 0, 400, RLINE, 400, 0, RLINE, op(12, 0), 0, -400, RLINE, END)})
    custom("r12-cff-dotsection-first", {'A': t2(w(700), op(12, 0), 100, 100, RMOVE, 0, 400, RLINE, 400, 0, RLINE, 0, -400, RLINE, END)})
    custom("r12-cff-seac-dotsection", {'A': t2(w(700), op(12, 0), 0, 150, 0, 65, 194, END)}, text="(AABB) Tj")
    custom("r12-cff-no-fontbbox", {}, top_drop=(5,))
    custom("r12-cff-no-fontmatrix", {}, top_drop=(1207,))
    custom("r12-cff-no-fontbbox-no-matrix", {}, top_drop=(5, 1207))
    type0("r12-cff-cid-no-fontbbox", (lambda c: (c.top.pop(5, None), c.build(cid=True, fds=2))[1])(CFF(cffp)))
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r12 probes skipped:", e)

# ---------------------------------------------------------------- fax images
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    from PIL import Image
    im = Image.open(os.path.join(TIF, 'src.tif')).convert('1')
    W, H = im.size
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    K1 = tiff_strip(os.path.join(TIF, 'g3_1d.tif'))[0]
    def cc(name, data, parms, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray", hw=None, content="0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q"):
        w, h = hw or (W, H)
        imd = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /CCITTFaxDecode /DecodeParms %s %s" % (w, h, parms, dict_extra)
        P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream(imd, data)])
    C = "/Columns %d" % W
    cc("r12-cc-g4-eob-false-rows", G4, "<< /K -1 %s /Rows %d /EndOfBlock false >>" % (C, H))
    cc("r12-cc-g4-eob-false-rows-less", G4, "<< /K -1 %s /Rows %d /EndOfBlock false >>" % (C, H - 30))
    cc("r12-cc-g4-eob-false-no-rows", G4, "<< /K -1 %s /EndOfBlock false >>" % C)
    cc("r12-cc-g4-eob-false-cut", G4[:len(G4) * 2 // 3], "<< /K -1 %s /Rows %d /EndOfBlock false >>" % (C, H))
    for bi in ("true", "false"):
        for dec in ("[1 0]", "[0 1]"):
            cc("r12-cc-bi1-%s-decode-%s" % (bi, dec.strip("[]").replace(" ", "")), G4, "<< /K -1 %s /BlackIs1 %s >>" % (C, bi),
               dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode %s" % dec)
            cc("r12-cc-mask-bi1-%s-decode-%s" % (bi, dec.strip("[]").replace(" ", "")), G4, "<< /K -1 %s /BlackIs1 %s >>" % (C, bi),
               dict_extra="/ImageMask true /Decode %s" % dec)
    cc("r12-cc-mask-k0-decode-10", K1, "<< /K 0 %s >>" % C, dict_extra="/ImageMask true /Decode [1 0]")
    cc("r12-cc-indexed-decode", G4, "<< /K -1 %s >>" % C, dict_extra="/BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /Decode [1 0]")
    def inline(name, keys, data):
        d = data.decode('latin-1')
        P(name, "0 0 1 rg 0 0 200 40 re f q 180 0 0 86 10 60 cm BI %s ID %s EI Q" % (keys, d), "<< >>")
    for nm, keys in (("ccf", "/W %d /H %d /BPC 1 /CS /G /F /CCF /DP << /K -1 /Columns %d >>" % (W, H, W)),
                     ("full-names", "/Width %d /Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>" % (W, H, W)),
                     ("ccf-array", "/W %d /H %d /BPC 1 /CS /G /F [/CCF] /DP [<< /K -1 /Columns %d >>]" % (W, H, W)),
                     ("ccf-mask", "/W %d /H %d /IM true /F /CCF /DP << /K -1 /Columns %d >>" % (W, H, W)),
                     ("ccf-mask-decode", "/W %d /H %d /IM true /D [1 0] /F /CCF /DP << /K -1 /Columns %d >>" % (W, H, W)),
                     ("ccf-bi1", "/W %d /H %d /BPC 1 /CS /G /F /CCF /DP << /K -1 /Columns %d /BlackIs1 true >>" % (W, H, W)),
                     ("ccf-decode", "/W %d /H %d /BPC 1 /CS /G /D [1 0] /F /CCF /DP << /K -1 /Columns %d >>" % (W, H, W))):
        inline("r12-cc-inline-" + nm, keys, G4)
    inline("r12-cc-inline-ccf-k0", "/W %d /H %d /BPC 1 /CS /G /F /CCF /DP << /K 0 /Columns %d >>" % (W, H, W), K1)
    # one column
    col = os.path.join(TIF, 'col1.tif')
    one = Image.new('1', (1, 40), 1)
    for y in range(40):
        if y % 3 == 0 or 20 <= y < 26: one.putpixel((0, y), 0)
    one.save(col)
    for c in ("g4", "g3:1d", "g3:2d"):
        out = os.path.join(TIF, 'col1_%s.tif' % c.replace(':', '_'))
        if subprocess.call(["tiffcp", "-c", c, "-r", "40", col, out]) == 0:
            k = {"g4": -1, "g3:1d": 0, "g3:2d": 2}[c]
            data = tiff_strip(out)[0]
            cc("r12-cc-one-column-%s" % c.replace(':', ''), data, "<< /K %d /Columns 1 >>" % k, hw=(1, 40))
            cc("r12-cc-one-column-%s-mask" % c.replace(':', ''), data, "<< /K %d /Columns 1 >>" % k, dict_extra="/ImageMask true", hw=(1, 40))

# ---------------------------------------------------------------- axial shadings
def ax(name, func, extra="", coords="[20 0 180 0]", cs="/DeviceRGB", paint="q 20 20 160 160 re W n /Sh sh Q", pat=""):
    sh = "<< /ShadingType 2 /ColorSpace %s /Coords %s /Function %s %s >>" % (cs, coords, func, extra)
    P(name, paint, "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> >>", [sh, "<< /PatternType 2 /Shading 5 0 R %s >>" % pat])
F1 = "<< /FunctionType 2 /Domain [%s] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
for dom in ("2 5", "1 0", "0 0.5", "-1 1"):
    t = dom.replace(" ", "_")
    ax("r12-ax-domain-%s" % t, F1 % dom, "/Domain [%s]" % dom)
    ax("r12-ax-domain-%s-fn01" % t, F1 % "0 1", "/Domain [%s]" % dom)
    ax("r12-ax-domain-%s-extend" % t, F1 % dom, "/Domain [%s] /Extend [true true]" % dom, coords="[60 0 140 0]")
ONE = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N %s >>"
ax("r12-ax-fn-array", "[%s %s %s]" % (ONE % (1, 0, 1), ONE % (0, 1, 1), ONE % (0, 0, 2)))
ax("r12-ax-fn-array-gray", "[%s]" % (ONE % (0, 1, 1)), cs="/DeviceGray")
ax("r12-ax-fn-array-cmyk", "[%s %s %s %s]" % (ONE % (0, 1, 1), ONE % (1, 0, 1), ONE % (0, 0, 1), ONE % (0, 0.3, 1)), cs="/DeviceCMYK")
ax("r12-ax-fn-array-stitch", "[%s %s %s]" % ("<< /FunctionType 3 /Domain [0 1] /Functions [%s %s] /Bounds [0.5] /Encode [0 1 0 1] >>" % (ONE % (0, 1, 1), ONE % (1, 0, 1)),
                                             ONE % (0, 0, 1), ONE % (1, 0, 1)))
ax("r12-ax-fn-array-too-short", "[%s %s]" % (ONE % (1, 0, 1), ONE % (0, 1, 1)))
G = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>"
R, GR, B = "1 0 0", "0 1 0", "0 0 1"
for nm, bounds, enc, fs in (("enc-reversed", "[0.5]", "[1 0 1 0]", [G % (R, GR), G % (GR, B)]),
                            ("bounds-equal", "[0.5 0.5]", "[0 1 0 1 0 1]", [G % (R, GR), G % (B, B), G % (GR, B)]),
                            ("bounds-equal-reversed", "[0.5 0.5]", "[1 0 1 0 1 0]", [G % (R, GR), G % (B, B), G % (GR, B)]),
                            ("bounds-at-start", "[0]", "[0 1 0 1]", [G % (R, R), G % (GR, B)]),
                            ("bounds-at-end", "[1]", "[0 1 0 1]", [G % (R, GR), G % (B, B)]),
                            ("enc-outside", "[0.5]", "[0 2 -1 1]", [G % (R, GR), G % (GR, B)])):
    ax("r12-ax-stitch-" + nm, "<< /FunctionType 3 /Domain [0 1] /Functions [%s] /Bounds %s /Encode %s >>" % (" ".join(fs), bounds, enc))
for n in ("0.5", "2.5", "0.25"):
    ax("r12-ax-exp-n%s" % n, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N %s >>" % n)
ax("r12-ax-exp-c0-short", "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0 0 1] /N 1 >>")
ax("r12-ax-exp-c1-short", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0.5] /N 1 >>")
ax("r12-ax-exp-c0-missing", "<< /FunctionType 2 /Domain [0 1] /C1 [0 0 1] /N 1 >>")
ax("r12-ax-exp-c0-c1-missing-gray", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", cs="/DeviceGray")
ax("r12-ax-exp-n0", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 0 >>")
for ext in ("", "/Extend [true true]", "/Extend [false false]"):
    t = "ext" if "true" in ext else "noext" if ext else "default"
    ax("r12-ax-background-sh-%s" % t, F1 % "0 1", "/Background [0 1 0] " + ext, coords="[60 0 140 0]")
    ax("r12-ax-background-pattern-%s" % t, F1 % "0 1", "/Background [0 1 0] " + ext, coords="[60 0 140 0]", paint="/Pattern cs /Pa scn 20 20 160 160 re f")
ax("r12-ax-antialias", F1 % "0 1", "/AntiAlias true")
ax("r12-ax-antialias-false-rot", F1 % "0 1", "/AntiAlias false", coords="[20 20 180 150]")

# ---------------------------------------------------------------- shading patterns
AXS = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function %s >>" % f_rg
def spat(name, content, res, objs):
    P(name, content, res, objs)
for nm, m in (("scaled", "[0.5 0 0 0.5 50 50]"), ("turned", "[0 1 -1 0 200 0]"), ("none", "")):
    form = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] %s /Resources << /Pattern << /Pa 6 0 R >> >>" % ("/Matrix " + m if m else ""),
                  "/Pattern cs /Pa scn 0 0 200 200 re f")
    spat("r12-sp-form-matrix-%s" % nm, "/X Do", "<< /XObject << /X 5 0 R >> >>", [form, "<< /PatternType 2 /Shading 7 0 R >>", AXS])
    spat("r12-sp-form-matrix-%s-cm" % nm, "q 1 0 0 1 20 20 cm /X Do Q", "<< /XObject << /X 5 0 R >> >>",
         [form, "<< /PatternType 2 /Shading 7 0 R /Matrix [1 0 0 1 30 0] >>", AXS])
CELL = stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>", "2 2 12 12 re f")
for nm, base, col in (("indexed", "[/Indexed /DeviceRGB 2 <ff000000ff000000ff>]", "2"), ("indexed-0", "[/Indexed /DeviceRGB 2 <ff000000ff000000ff>]", "0"),
                      ("separation", "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]", "0.8"),
                      ("separation-all", "[/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>]", "0.5"),
                      ("devicen", "[/DeviceN [/A /B] /DeviceRGB << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 8 >>]", "0.3 0.9"),
                      ("lab", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", "50 60 40")):
        if "FunctionType 4" in base:
            base = base.replace("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 8 >>", "7 0 R")
            spat("r12-sp-uncoloured-" + nm, "/C cs %s /P scn 10 10 180 180 re f" % col, "<< /ColorSpace << /C [/Pattern %s] >> /Pattern << /P 5 0 R >> >>" % base,
                 [CELL, "<< >>", stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 exch }")])
        else:
            spat("r12-sp-uncoloured-" + nm, "/C cs %s /P scn 10 10 180 180 re f" % col, "<< /ColorSpace << /C [/Pattern %s] >> /Pattern << /P 5 0 R >> >>" % base, [CELL])
            spat("r12-sp-uncoloured-%s-stroke" % nm, "/C CS %s /P SCN 6 w 20 20 160 160 re S" % col, "<< /ColorSpace << /C [/Pattern %s] >> /Pattern << /P 5 0 R >> >>" % base, [CELL])
SPD = "<< /PatternType 2 /Shading 6 0 R %s >>"
for nm, extra in (("plain", ""), ("matrix", "/Matrix [0.5 0 0 1 50 0]")):
    spat("r12-sp-stroke-%s" % nm, "/Pattern CS /Pa SCN 12 w 30 30 140 140 re S 30 100 m 170 150 l S", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % extra, AXS])
    spat("r12-sp-stroke-%s-cm" % nm, "0.5 0 0 0.5 50 50 cm /Pattern CS /Pa SCN 12 w 30 30 140 140 re S", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % extra, AXS])
for tr in (2, 1, 6):
    spat("r12-sp-text-tr%d-fill" % tr, "/Pattern cs /Pa scn 0 0 0 RG 1.5 w BT /F 60 Tf %d Tr 10 80 Td (Text) Tj ET" % tr, "<< /Pattern << /Pa 5 0 R >> /Font << /F 7 0 R >> >>", [SPD % "", AXS, HELV])
    spat("r12-sp-text-tr%d-stroke" % tr, "0 0 0 rg /Pattern CS /Pa SCN 3 w BT /F 60 Tf %d Tr 10 80 Td (Text) Tj ET" % tr, "<< /Pattern << /Pa 5 0 R >> /Font << /F 7 0 R >> >>", [SPD % "", AXS, HELV])
for nm, gs in (("ca", "<< /ca 0.5 >>"), ("CA", "<< /CA 0.4 >>"), ("bm", "<< /BM /Multiply >>"), ("ca-both", "<< /ca 0.3 /CA 0.3 >>"), ("lw", "<< /LW 20 >>")):
    spat("r12-sp-extgstate-%s" % nm, "0.9 0.9 0 rg 0 0 200 100 re f /Pattern cs /Pa scn 20 20 160 160 re f", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % ("/ExtGState " + gs), AXS])
    spat("r12-sp-extgstate-%s-stroke" % nm, "0.9 0.9 0 rg 0 0 200 100 re f /Pattern CS /Pa SCN 8 w 20 20 160 160 re S", "<< /Pattern << /Pa 5 0 R >> >>", [SPD % ("/ExtGState " + gs), AXS])

# ---------------------------------------------------------------- widgets
DR = "/DR << /Font << /Helv %s /ZaDb %s >> >>" % (HELV, ZADB)
def wpdf(name, entries, extra=(), need=True, rect="[40 80 160 120]", page_extra="", dr=DR, media="[0 0 200 200]"):
    objs = page("0.9 0.9 0.9 rg 0 0 200 200 re f", "<< >>", media=media, page_extra=page_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /Rect %s /P 3 0 R /T (f) %s >>" % (rect, entries),
             "<< /Fields [5 0 R] %s %s >>" % (dr, "/NeedAppearances true" if need else "")] + list(extra)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
ON = stream("/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "0 0 1 rg 5 5 110 30 re f")
OFF = stream("/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "1 0 0 rg 5 5 30 30 re f")
DOWN = stream("/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "0 1 0 rg 0 0 120 40 re f")
for nm, dr in (("none", ""), ("empty", "/DR << >>"), ("other-font", "/DR << /Font << /Cour << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>")):
    wpdf("r12-w-dr-%s-tx" % nm, "/FT /Tx /V (Missing) /DA (/Helv 12 Tf 0 0 1 rg)", dr=dr)
    wpdf("r12-w-dr-%s-tx-auto" % nm, "/FT /Tx /V (Missing) /DA (/Helv 0 Tf 0 0 1 rg)", dr=dr)
    wpdf("r12-w-dr-%s-combo" % nm, "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /V (Two) /DA (/Helv 12 Tf 1 0 0 rg)", dr=dr)
    wpdf("r12-w-dr-%s-cb-zadb" % nm, "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) /BC [0 0 0] >>", dr=dr)
    wpdf("r12-w-dr-%s-push" % nm, "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /MK << /CA (Push) /BG [0.8 0.8 1] >>", dr=dr)
for nm, bg in (("g", "[0.5]"), ("rgb", "[1 1 0]"), ("cmyk", "[0 0 1 0]"), ("empty", "[]"), ("two", "[0.2 0.4]"), ("five", "[0 0 1 0 0]")):
    wpdf("r12-w-bg-%s-tx" % nm, "/FT /Tx /V (Background) /DA (/Helv 12 Tf 0 g) /MK << /BG %s /BC [1 0 0] >>" % bg)
    wpdf("r12-w-bg-%s-cb" % nm, "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) /BG %s /BC [0 0 1] >>" % bg)
    wpdf("r12-w-bg-%s-cb-off" % nm, "/FT /Btn /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) /BG %s /BC [0 0 1] >>" % bg)
    wpdf("r12-w-bg-%s-radio" % nm, "/FT /Btn /Ff 49152 /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (l) /BG %s /BC [0 0 1] >>" % bg)
    wpdf("r12-w-bg-%s-push" % nm, "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /MK << /CA (Push) /BG %s /BC [0 0 1] >>" % bg)
    wpdf("r12-w-bc-%s-tx" % nm, "/FT /Tx /V (Border) /DA (/Helv 12 Tf 0 g) /MK << /BC %s >> /BS << /W 3 >>" % bg)
for s in ("D", "U", "B", "I", "S"):
    for kind, e in (("tx", "/FT /Tx /V (Styled)"), ("cb", "/FT /Btn /V /Yes /AS /Yes /MK << /CA (4) /BC [0 0 1] /BG [1 1 0.8] >>"),
                    ("push", "/FT /Btn /Ff 65536 /MK << /CA (Push) /BC [0 0 1] /BG [0.8 0.8 1] >>"), ("combo", "/FT /Ch /Ff 131072 /Opt [(One)] /V (One)")):
        mk = "" if "/MK" in e else " /MK << /BC [0 0 1] /BG [1 1 0.8] >>"
        da = "/DA (/ZaDb 0 Tf 0 g)" if kind == "cb" else "/DA (/Helv 12 Tf 0 g)"
        wpdf("r12-w-bs-%s-%s" % (s, kind), "%s %s%s /BS << /W 3 /S /%s /D [4 2] >>" % (e, da, mk, s))
    wpdf("r12-w-bs-%s-tx-no-dash" % s, "/FT /Tx /V (Styled) /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 1] >> /BS << /W 2 /S /%s >>" % s)
for f in (2, 32, 34, 3, 33):
    wpdf("r12-w-f%d-ap" % f, "/FT /Tx /F %d /V (Shown) /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >>" % f, [ON], need=False)
    wpdf("r12-w-f%d-gen" % f, "/FT /Tx /F %d /V (Shown) /DA (/Helv 12 Tf 0 g)" % f)
    wpdf("r12-w-f%d-cb" % f, "/FT /Btn /F %d /V /Yes /AS /Yes /AP << /N << /Yes 7 0 R /Off 8 0 R >> >>" % f, [ON, OFF], need=False)
for nm, ap in (("n-d", "/N 7 0 R /D 8 0 R"), ("d-first", "/D 8 0 R /N 7 0 R"), ("n-d-r", "/N 7 0 R /D 8 0 R /R 8 0 R"),
               ("states-n-d", "/N << /Yes 7 0 R /Off 9 0 R >> /D << /Yes 8 0 R /Off 8 0 R >>")):
    e = "/FT /Btn /V /Yes /AS /Yes" if "states" in nm else "/FT /Btn /Ff 65536"
    wpdf("r12-w-apd-%s" % nm, "%s /AP << %s >>" % (e, ap), [ON, DOWN, OFF], need=False)
    wpdf("r12-w-apd-%s-need" % nm, "%s /AP << %s >> /DA (/Helv 12 Tf 0 g)" % (e, ap), [ON, DOWN, OFF])
for r in (90, 180, 270):
    rect = "[80 40 120 160]" if r in (90, 270) else "[40 80 160 120]"
    for q in (0, 1, 2):
        wpdf("r12-w-comb-r%d-q%d" % (r, q), "/FT /Tx /Ff 16777216 /MaxLen 6 /Q %d /V (ABC) /DA (/Helv 12 Tf 0 g) /MK << /R %d /BC [1 0 0] >>" % (q, r), rect=rect)
        wpdf("r12-w-maxlen-r%d-q%d" % (r, q), "/FT /Tx /MaxLen 6 /Q %d /V (ABCDEFGHI) /DA (/Helv 12 Tf 0 g) /MK << /R %d >>" % (q, r), rect=rect)
    wpdf("r12-w-comb-r%d-page%d" % (r, r), "/FT /Tx /Ff 16777216 /MaxLen 5 /Q 1 /V (AB) /DA (/Helv 12 Tf 0 g) /MK << /R %d /BC [1 0 0] >>" % r, rect=rect, page_extra="/Rotate %d" % r)
OPT = "/Opt [(One) (Two) (Three) (Four) (Five) (Six)]"
for nm, e in (("ti2", "/TI 2 /V (Four)"), ("ti2-i3", "/TI 2 /I [3] /V (Four)"), ("ti-past", "/TI 9 /V (Two)"), ("ti-neg", "/TI -1 /V (Two)"),
              ("i-only", "/I [4]"), ("i-differs", "/I [0] /V (Three)"), ("i-multi", "/Ff 2097152 /I [1 4] /V [(Two) (Five)]"),
              ("i-multi-unsorted", "/Ff 2097152 /I [4 1] /V [(Two) (Five)]"), ("ti3-i-multi", "/Ff 2097152 /TI 3 /I [1 4] /V [(Two) (Five)]"),
              ("v-below", "/V (Six)"), ("combo-ti", "/Ff 131072 /TI 3 /V (Two)")):
    wpdf("r12-w-list-" + nm, "/FT /Ch %s %s /DA (/Helv 10 Tf 0 g) /MK << /BC [0 0 0] >>" % (OPT, e))

# ---------------------------------------------------------------- damaged tables
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs, gens=None):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d %d obj\n" % (i, (gens or {}).get(i, 0)) + o + b"\nendobj\n"
    return out, offs
def row(o, g=0, t=b"n"): return b"%010d %05d %s \n" % (o, g, t)
def tr(size, x, extra=b""):
    return b"trailer\n<< /Size %d /Root 1 0 R " % size + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
lf, offs = body(BODY)
x = len(lf)
FREE0 = b"0000000000 65535 f \n"
R = [row(o) for o in offs]
for nm, hdr in (("count-less", b"0 4\n"), ("count-more", b"0 8\n"), ("count-zero", b"0 0\n"), ("start-1", b"1 6\n"), ("split-lie", b"0 3\n")):
    save("r12-xr-subsection-" + nm, lf + b"xref\n" + hdr + FREE0 + b"".join(R) + tr(6, x))
save("r12-xr-subsection-two-right", lf + b"xref\n0 3\n" + FREE0 + b"".join(R[:2]) + b"3 3\n" + b"".join(R[2:]) + tr(6, x))
save("r12-xr-subsection-two-second-lies", lf + b"xref\n0 3\n" + FREE0 + b"".join(R[:2]) + b"3 2\n" + b"".join(R[2:]) + tr(6, x))
for k in (2, 3, 4):  # the page, its content, its font marked free
    rr = list(R); rr[k] = row(offs[k], 0, b"f")
    save("r12-xr-free-in-use-%d" % (k + 1), lf + b"xref\n0 6\n" + FREE0 + b"".join(rr) + tr(6, x))
    rr = list(R); rr[k] = row(0, 1, b"f")
    save("r12-xr-free-zero-in-use-%d" % (k + 1), lf + b"xref\n0 6\n" + FREE0 + b"".join(rr) + tr(6, x))
rr = list(R); rr[3] = row(5, 0, b"f")
save("r12-xr-free-list-into-used", lf + b"xref\n0 6\n" + row(4, 65535, b"f") + b"".join(rr) + tr(6, x))
for k in (2, 3, 4):
    rr = list(R); rr[k] = row(offs[k], 1)
    save("r12-xr-gen-table-1-obj-0-%d" % (k + 1), lf + b"xref\n0 6\n" + FREE0 + b"".join(rr) + tr(6, x))
    g, go = body(BODY, {k + 1: 2})
    save("r12-xr-gen-table-0-obj-2-%d" % (k + 1), g + b"xref\n0 6\n" + FREE0 + b"".join(row(o) for o in go) + tr(6, len(g)))
def xrefstream(name, W=(1, 4, 2), index=None, size=None, ents=None, extra=b""):
    out, of = body(BODY)
    xs = len(out)
    ents = ents or ([(0, 0, 65535)] + [(1, o, 0) for o in of] + [(1, xs, 0)])
    def field(v, n): return v.to_bytes(n, 'big') if n else b""
    d = b"".join(field(a, W[0]) + field(b, W[1]) + field(min(c, (1 << (8 * W[2])) - 1) if W[2] else 0, W[2]) for a, b, c in ents)
    idx = b" /Index [%s]" % index if index else b""
    out += b"7 0 obj\n<< /Type /XRef /Size %d /W [%d %d %d]%s /Root 1 0 R %s/Length %d >>\nstream\n" % (size or 8, W[0], W[1], W[2], idx, extra, len(d)) + d + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xs
    save(name, out)
xrefstream("r12-xr-stream-w142")
xrefstream("r12-xr-stream-w120", W=(1, 2, 0))
xrefstream("r12-xr-stream-w020", W=(0, 2, 0), ents=[(1, 0, 0)] + [(1, o, 0) for o in offs] + [(1, len(lf), 0)])
xrefstream("r12-xr-stream-w130", W=(1, 3, 0))
xrefstream("r12-xr-stream-index-past-size", index=b"0 12", size=8, ents=[(0, 0, 65535)] + [(1, o, 0) for o in offs] + [(1, len(lf), 0)] + [(0, 0, 0)] * 4)
xrefstream("r12-xr-stream-index-past-size-short-data", index=b"0 12", size=8)
xrefstream("r12-xr-stream-index-two-past-size", index=b"0 4 4 4", size=6)
xrefstream("r12-xr-stream-size-small", size=4)
# hybrid: a table with a /XRefStm naming a stream that holds the font
def hybrid(name, delta):
    out, of = body(BODY[:4])
    o5 = len(out)
    xs_ents = [(1, o5, 0)]
    out += b"5 0 obj\n" + HELV.encode() + b"\nendobj\n"
    xs = len(out)
    d = b"".join(a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in xs_ents + [(1, xs, 0)])
    out += b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Index [5 2] /Length %d >>\nstream\n" % len(d) + d + b"\nendstream\nendobj\n"
    x = len(out)
    out += b"xref\n0 5\n" + FREE0 + b"".join(row(o) for o in of) + tr(7, x, b"/XRefStm %d " % (xs + delta))
    save(name, out)
for nm, dl in (("right", 0), ("off-by-3", 3), ("before", -20), ("past-end", 100000), ("zero", None)):
    if dl is None:
        hybrid("r12-xr-hybrid-xrefstm-" + nm, 0)
        p = os.path.join(D, "r12-xr-hybrid-xrefstm-%s.pdf" % nm)
        b = open(p, 'rb').read(); i = b.rfind(b"/XRefStm ")
        j = b.index(b" ", i + 9)
        open(p, 'wb').write(b[:i + 9] + b"0".ljust(j - i - 9) + b[j:])
    else:
        hybrid("r12-xr-hybrid-xrefstm-" + nm, dl)
# a linearised file whose first-page table is stale: the page's content moved by an update
def linearised(name, stale):
    objs = list(BODY)
    lin = b"<< /Linearized 1 /L 0000000000 /H [0 0] /O 3 /E 0 /N 1 /T 0000000000 >>"
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    o7 = len(out); out += b"7 0 obj\n" + lin + b"\nendobj\n"
    fp = len(out)
    first_tbl = b"xref\n7 1\n%010d 00000 n \ntrailer\n<< /Size 8 /Root 1 0 R /Prev PREVPREVPR >>\nstartxref\n0\n%%%%EOF\n" % o7
    out += first_tbl
    offs2 = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs2.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    main = len(out)
    out += b"xref\n0 7\n" + FREE0 + b"".join(row(o) for o in offs2) + FREE0.replace(b"65535", b"00000") + b"trailer\n<< /Size 8 >>\nstartxref\n%d\n%%%%EOF\n" % fp
    out = out.replace(b"PREVPREVPR", b"%-10d" % main)
    if stale:
        # an update replacing the content; the first-page table left as it was
        o4 = len(out); out += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
        x2 = len(out)
        out += b"xref\n4 1\n%010d 00000 n \n" % o4 + b"trailer\n<< /Size 8 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (fp, x2)
        if stale == "startxref-first":
            out = out[:out.rfind(b"startxref")] + b"startxref\n%d\n%%%%EOF\n" % fp
    out = out.replace(b"/L 0000000000", b"/L %-10d" % len(out))
    save(name, out)
linearised("r12-xr-linearised-plain", None)
linearised("r12-xr-linearised-updated", "update")
linearised("r12-xr-linearised-updated-startxref-first", "startxref-first")

# ---------------------------------------------------------------- more sides
# fields whose entries their parents (and grandparents) hold; the widget
# holds only its place and colours
def kids(name, widget, chain, need=True, acro=""):
    # the widget 5, the form 6, the chain of parents from 7 on (nearest first)
    objs = page("0.9 0.9 0.9 rg 0 0 200 200 re f", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    top = 7 + len(chain) - 1
    objs += ["<< /Type /Annot /Subtype /Widget /Rect [40 80 160 120] /P 3 0 R /Parent 7 0 R %s >>" % widget,
             "<< /Fields [%d 0 R] %s %s %s >>" % (top, DR, "/NeedAppearances true" if need else "", acro)]
    for i, c in enumerate(chain):
        kid = 5 if i == 0 else 7 + i - 1
        par = "/Parent %d 0 R" % (7 + i + 1) if i + 1 < len(chain) else ""
        objs.append("<< /Kids [%d 0 R] %s %s >>" % (kid, par, c))
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
MKB = "/MK << /BC [0 0 1] /BG [1 1 0.8] >>"
kids("r12-wk-tx-parent", MKB, ["/FT /Tx /T (a) /V (Parent value) /DA (/Helv 12 Tf 1 0 0 rg)"])
kids("r12-wk-tx-parent-q2", MKB, ["/FT /Tx /T (a) /V (Right) /Q 2 /DA (/Helv 12 Tf 0 g)"])
kids("r12-wk-tx-widget-q-parent-q", MKB + " /Q 0", ["/FT /Tx /T (a) /V (Widget Q) /Q 2 /DA (/Helv 12 Tf 0 g)"])
kids("r12-wk-tx-parent-comb", MKB, ["/FT /Tx /T (a) /V (ABC) /Ff 16777216 /MaxLen 6 /DA (/Helv 12 Tf 0 g)"])
kids("r12-wk-tx-grandparent-ft", MKB, ["/T (b) /V (Two up)", "/FT /Tx /T (a) /DA (/Helv 12 Tf 0 0 1 rg)"])
kids("r12-wk-tx-grandparent-v", MKB, ["/T (b) /DA (/Helv 10 Tf 1 0 0 rg)", "/FT /Tx /T (a) /V (Top value) /DA (/Helv 16 Tf 0 g)"])
kids("r12-wk-tx-form-da", MKB, ["/FT /Tx /T (a) /V (Form DA)"], acro="/DA (/Helv 14 Tf 0 0.5 0 rg)")
kids("r12-wk-tx-form-q", MKB, ["/FT /Tx /T (a) /V (Form Q) /DA (/Helv 12 Tf 0 g)"], acro="/Q 1")
kids("r12-wk-tx-parent-multiline", MKB, ["/FT /Tx /T (a) /Ff 4096 /V (one two three four five six seven) /DA (/Helv 10 Tf 0 g)"])
kids("r12-wk-tx-widget-da-over-parent", MKB + " /DA (/Helv 9 Tf 0 0 1 rg)", ["/FT /Tx /T (a) /V (Widget DA) /DA (/Helv 16 Tf 1 0 0 rg)"])
kids("r12-wk-combo-parent", MKB, ["/FT /Ch /Ff 131072 /T (a) /Opt [(One) (Two)] /V (Two) /DA (/Helv 12 Tf 0 g)"])
kids("r12-wk-list-parent", MKB, ["/FT /Ch /T (a) /Opt [(One) (Two) (Three)] /V (Two) /DA (/Helv 10 Tf 0 g)"])
kids("r12-wk-list-grandparent-opt", MKB, ["/T (b)", "/FT /Ch /T (a) /Opt [(One) (Two) (Three)] /V (Three) /DA (/Helv 10 Tf 0 g)"])
kids("r12-wk-cb-parent-v", MKB + " /AS /Yes", ["/FT /Btn /T (a) /V /Yes /DA (/ZaDb 0 Tf 0 g)"])
kids("r12-wk-cb-parent-v-no-as", MKB, ["/FT /Btn /T (a) /V /Yes /DA (/ZaDb 0 Tf 0 g)"])
kids("r12-wk-radio-parent", MKB + " /AS /Off", ["/FT /Btn /Ff 49152 /T (a) /V /B /DA (/ZaDb 0 Tf 0 g)"])
kids("r12-wk-push-parent", "/MK << /CA (Go) /BG [0.8 0.8 1] /BC [0 0 1] >>", ["/FT /Btn /Ff 65536 /T (a) /DA (/Helv 12 Tf 0 g)"])
for nm, e in (("tx", "/FT /Tx /T (a) /V (Parent value) /DA (/Helv 12 Tf 1 0 0 rg)"), ("combo", "/FT /Ch /Ff 131072 /T (a) /Opt [(One) (Two)] /V (Two) /DA (/Helv 12 Tf 0 g)")):
    kids("r12-wk-%s-parent-noneed" % nm, MKB, [e], need=False)
    kids("r12-wk-%s-parent-noneed-ap" % nm, MKB + " /AP << /N 8 0 R >>", [e], need=False)
# Type 3 codes outside /FirstChar ... /LastChar, and glyphs in appearances
t3("r12-t3-code-below-first", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABAB) Tj ET", widths="[100]", first=66, last=66)
t3("r12-t3-code-above-last", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABAB) Tj ET", widths="[100]", first=65, last=65)
t3("r12-t3-missing-width-desc", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 80 Td (ABAB) Tj ET", widths="[100]", first=65, last=65,
   fres="/FontDescriptor << /Type /FontDescriptor /FontName /T3 /Flags 4 /MissingWidth 200 >>")
t3("r12-t3-unbalanced-q", [("a", "100 0 d0 q 0 0 1 rg 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT + " 0 0 m 200 200 l S")
t3("r12-t3-extra-Q", [("a", "100 0 d0 Q Q 0 0 1 rg 10 10 80 80 re f"), ("b", TRI0)], "q 0.5 0 0 0.5 0 0 cm 1 0 0 rg " + BT + " 10 10 50 50 re f Q")
t3("r12-t3-rise-tc", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 Ts 5 Tc 10 60 Td (ABAB) Tj ET")
t3("r12-t3-negative-size", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T -30 Tf 150 80 Td (ABAB) Tj ET")
objs = page("", "<< >>")
objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
objs += ["<< /Type /Annot /Subtype /FreeText /Rect [20 60 180 140] /AP << /N 6 0 R >> /DA (0 g) >>",
         stream("/Type /XObject /Subtype /Form /BBox [0 0 160 80] /Resources << /Font << /T 7 0 R >> >>", "0 0 1 rg BT /T 40 Tf 5 20 Td (ABAB) Tj ET"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 8 0 R /b 9 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] >>",
         stream("", SQ), stream("", TRI0)]
save("r12-t3-in-annotation", build(objs)[0])
# function-based and radial shadings as patterns, under a form's /Matrix
F1S = "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [160 0 0 160 20 20] /Function << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 11 >> >>"
FN4 = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 exch }")
for nm, pm, fm in (("plain", "", ""), ("pattern-matrix", "/Matrix [0.5 0 0 0.5 40 40]", ""), ("form-matrix", "", "/Matrix [0.7 0 0 0.7 30 30]"),
                   ("both", "/Matrix [1 0 0.3 1 0 0]", "/Matrix [0 0.8 -0.8 0 180 20]")):
    form = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] %s /Resources << /Pattern << /Pa 6 0 R >> >>" % fm, "/Pattern cs /Pa scn 10 10 180 180 re f")
    P("r12-sp-fn-shading-%s" % nm, "/X Do", "<< /XObject << /X 5 0 R >> >>",
      [form, "<< /PatternType 2 /Shading 7 0 R %s >>" % pm, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [160 0 0 160 20 20] /Function 8 0 R >>", FN4])
    P("r12-sp-radial-%s" % nm, "/X Do", "<< /XObject << /X 5 0 R >> >>",
      [form, "<< /PatternType 2 /Shading 7 0 R %s >>" % pm, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 80 10 110 110 80] /Function %s /Extend [true true] >>" % f_rg])
