# Readings the earlier generators leave out, one a file (named r11-<class>-...):
# widgets (a checkbox or radio whose /N is one stream, /AS naming no state,
# captions in ZapfDingbats for each style character, no /Off state, push
# buttons with icons at each /TP, the /F flags on screen, /Opt with export
# values, combs, quadding on rotated fields and pages, /DA colours in g, rg and
# k at a zero size); Type 3 (colour operators after d0 and d1, mirrored font
# matrices, a zero /FontBBox, inline images and image masks in glyphs, every
# text mode, Tz, Tc and Tw with code 32 drawn or not); CFF (CID-keyed programs
# under a /CIDToGIDMap stream, hints with flex, seac, a font matrix other than
# 0.001, a Type1C program under a TrueType font dictionary); fax images (K > 0
# with byte alignment, the uncompressed mode, /Columns no multiple of 8, no
# /Rows, /DamagedRowsBeforeError); shadings (extends under a small clip, /BBox,
# a pattern matrix scaled to nothing, radial circles inside each other either
# way, meshes with functions and continuing edges, rotated shading patterns
# under a text clip); damaged tables (offsets written for LF line ends in a
# file of CR LF, every offset 0, a /Prev loop of three, an object stream whose
# /First is wrong, a /Size below the objects used, an object listed twice,
# startxref past the end).
import os, struct, zlib
from pdfgen import *
D = start(sys.argv)

HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
ZADB = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"
DR = "/DR << /Font << /Helv %s /ZaDb %s >> >>" % (HELV, ZADB)

# ---------------------------------------------------------------- widgets
def wpdf(name, entries, extra=(), need=True, page_extra="", rect="[40 80 160 120]", media="[0 0 200 200]"):
    # the widget is object 5, the form 6, what entries name from 7 on
    objs = page("0.9 0.9 0.9 rg 0 0 200 200 re f", "<< >>", media=media, page_extra=page_extra)
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /Rect %s /P 3 0 R /T (f) %s >>" % (rect, entries),
             "<< /Fields [5 0 R] %s %s >>" % (DR, "/NeedAppearances true" if need else "")] + list(extra)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
ON = stream("/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "0 0 1 rg 5 5 110 30 re f")
OFF = stream("/Type /XObject /Subtype /Form /BBox [0 0 120 40] /Resources << >>", "1 0 0 rg 5 5 30 30 re f")
for ft, ff in (("cb", ""), ("radio", "/Ff 49152")):
    for asn in ("/AS /Yes", "/AS /Off", "", "/AS /Other"):
        for v in ("/V /Yes", "/V /Off", ""):
            tag = "%s-n-stream-%s-%s" % (ft, asn.split("/")[-1].lower() if asn else "noas", v.split("/")[-1].lower() if v else "nov")
            for need in (True, False):
                wpdf("r11-w-" + tag + ("" if need else "-noneed"), "/FT /Btn %s %s %s /AP << /N 7 0 R >>" % (ff, asn, v), [ON], need=need)
    wpdf("r11-w-%s-as-missing" % ft, "/FT /Btn %s /AS /Maybe /V /Yes /AP << /N << /Yes 7 0 R /Off 8 0 R >> >>" % ff, [ON, OFF])
    wpdf("r11-w-%s-as-missing-noneed" % ft, "/FT /Btn %s /AS /Maybe /V /Yes /AP << /N << /Yes 7 0 R /Off 8 0 R >> >>" % ff, [ON, OFF], need=False)
    wpdf("r11-w-%s-no-off-as-off" % ft, "/FT /Btn %s /AS /Off /V /Off /AP << /N << /Yes 7 0 R >> >>" % ff, [ON])
    wpdf("r11-w-%s-no-off-as-off-noneed" % ft, "/FT /Btn %s /AS /Off /V /Off /AP << /N << /Yes 7 0 R >> >>" % ff, [ON], need=False)
    wpdf("r11-w-%s-no-off-no-as" % ft, "/FT /Btn %s /V /Off /AP << /N << /Yes 7 0 R >> >>" % ff, [ON])
    wpdf("r11-w-%s-d-only" % ft, "/FT /Btn %s /AS /Yes /V /Yes /AP << /D << /Yes 7 0 R >> >>" % ff, [ON])
for ch, nm in (("4", "check"), ("l", "circle"), ("8", "cross"), ("u", "diamond"), ("n", "square"), ("H", "star")):
    for ft, ff in (("cb", ""), ("radio", "/Ff 49152")):
        for da in ("/ZaDb 0 Tf 0 0 1 rg", "/ZaDb 14 Tf 1 0 0 rg"):
            sz = "auto" if " 0 Tf" in da else "14"
            wpdf("r11-w-ca-%s-%s-%s" % (nm, ft, sz), "/FT /Btn %s /V /Yes /AS /Yes /DA (%s) /MK << /CA (%s) /BC [0 0 0] /BG [1 1 1] >>" % (ff, da, ch))
        wpdf("r11-w-ca-%s-%s-ap-off" % (nm, ft), "/FT /Btn %s /V /Off /AS /Off /DA (/ZaDb 0 Tf 0 g) /MK << /CA (%s) /BC [0 0 0] >>" % (ff, ch))
# push buttons: an icon at each caption position
ICON = stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << >>", "0 0.6 0 rg 0 0 20 20 re f 1 1 0 rg 5 5 10 10 re f")
for tp in range(7):
    wpdf("r11-w-push-icon-tp%d" % tp, "/FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g) /MK << /I 7 0 R /CA (Push) /TP %d /BG [0.8 0.8 1] /BC [0 0 0] >>" % tp, [ICON])
wpdf("r11-w-push-icon-no-tp", "/FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g) /MK << /I 7 0 R /CA (Push) /BG [0.8 0.8 1] >>", [ICON])
wpdf("r11-w-push-icon-if-always", "/FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g) /MK << /I 7 0 R /TP 1 /IF << /SW /A /S /P >> >>", [ICON])
wpdf("r11-w-push-icon-ap", "/FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g) /MK << /I 7 0 R /CA (Push) /TP 2 >> /AP << /N 8 0 R >>", [ICON, ON])
# flags on screen
for f in (0, 1, 2, 4, 6, 32, 36, 34, 64, 128):
    wpdf("r11-w-flags-%d" % f, "/FT /Tx /F %d /V (Flagged) /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >>" % f, [ON], need=False)
    wpdf("r11-w-flags-%d-gen" % f, "/FT /Tx /F %d /V (Flagged) /DA (/Helv 12 Tf 0 g)" % f)
# export values
for nm, e in (("combo", "/Ff 131072"), ("list", ""), ("combo-edit", "/Ff 393216")):
    wpdf("r11-w-opt-export-%s" % nm, "/FT /Ch %s /Opt [[(e1) (First shown)] [(e2) (Second shown)]] /V (e2) /DA (/Helv 10 Tf 0 g)" % e)
    wpdf("r11-w-opt-export-%s-by-shown" % nm, "/FT /Ch %s /Opt [[(e1) (First shown)] [(e2) (Second shown)]] /V (Second shown) /DA (/Helv 10 Tf 0 g)" % e)
    wpdf("r11-w-opt-export-%s-mixed" % nm, "/FT /Ch %s /Opt [(Plain) [(e2) (Second shown)]] /V (Plain) /DA (/Helv 10 Tf 0 g)" % e)
    wpdf("r11-w-opt-export-%s-i" % nm, "/FT /Ch %s /Opt [[(e1) (First shown)] [(e2) (Second shown)]] /V (e2) /I [1] /DA (/Helv 10 Tf 0 g)" % e)
# combs
for nm, e in (("5", "/MaxLen 5 /V (ABC)"), ("5-full", "/MaxLen 5 /V (ABCDE)"), ("5-long", "/MaxLen 5 /V (ABCDEFGH)"), ("10-q1", "/MaxLen 10 /Q 1 /V (AB)"),
              ("10-q2", "/MaxLen 10 /Q 2 /V (AB)"), ("no-maxlen", "/V (ABC)"), ("multiline", "/MaxLen 5 /V (ABC) /Ff 16781312"),
              ("bc", "/MaxLen 6 /V (ABC) /MK << /BC [0 0 1] >>"), ("auto", "/MaxLen 6 /V (ABC)")):
    da = "/Helv 0 Tf 0 g" if nm == "auto" else "/Helv 12 Tf 0 g"
    ff = "" if "Ff" in e else "/Ff 16777216"
    wpdf("r11-w-comb-" + nm, "/FT /Tx %s %s /DA (%s)" % (ff, e, da))
# quadding on rotated fields and pages
for q in (0, 1, 2):
    for r in (0, 90, 180, 270):
        for prot in (0, 90):
            rect = "[80 40 120 160]" if r in (90, 270) else "[40 80 160 120]"
            wpdf("r11-w-q%d-mkr%d-page%d" % (q, r, prot), "/FT /Tx /Q %d /V (Quad) /DA (/Helv 12 Tf 0 g) /MK << /R %d /BC [1 0 0] >>" % (q, r),
                 rect=rect, page_extra="/Rotate %d" % prot if prot else "")
# /DA colours, zero size
for nm, col in (("g", "0.4 g"), ("rg", "0 0.5 0 rg"), ("k", "0 1 1 0 k"), ("none", ""), ("rg-stroke", "1 0 0 RG"), ("cs-scn", "/DeviceRGB cs 0 0 1 scn")):
    for sz in ("0", "12"):
        wpdf("r11-w-da-%s-%s" % (nm, sz), "/FT /Tx /V (Coloured text) /DA (/Helv %s Tf %s)" % (sz, col))
    wpdf("r11-w-da-%s-0-multiline" % nm, "/FT /Tx /Ff 4096 /V (Coloured text that runs over lines of the field) /DA (/Helv 0 Tf %s)" % col)
wpdf("r11-w-da-0-long", "/FT /Tx /V (A value far too long for the width of this field) /DA (/Helv 0 Tf 0 g)")
wpdf("r11-w-da-0-tall", "/FT /Tx /V (Tall) /DA (/Helv 0 Tf 0 0 1 rg)", rect="[40 40 160 160]")
wpdf("r11-w-da-0-choice", "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /V (Two) /DA (/Helv 0 Tf 1 0 0 rg)")

# ---------------------------------------------------------------- Type 3
BT = "BT /T 40 Tf 20 80 Td (ABAB) Tj ET"
SQ = "100 0 0 0 100 100 d1 10 10 80 80 re f"
TRI0 = "100 0 d0 0 0 m 100 0 l 50 100 l f"
for nm, a in (("d0-rg", "100 0 d0 0 0 1 rg 10 10 80 80 re f"), ("d1-rg", "100 0 0 0 100 100 d1 0 0 1 rg 10 10 80 80 re f"),
              ("d1-k", "100 0 0 0 100 100 d1 0 1 1 0 k 10 10 80 80 re f"), ("d1-cs-sc", "100 0 0 0 100 100 d1 /DeviceRGB cs 0 1 0 sc 10 10 80 80 re f"),
              ("d1-g-stroke", "100 0 0 0 100 100 d1 0.5 G 8 w 10 10 80 80 re S"), ("d0-k-stroke", "100 0 d0 1 0 0 0 K 8 w 10 10 80 80 re S"),
              ("d1-rg-then-image", "100 0 0 0 100 100 d1 0 0 1 rg 10 10 80 80 re f q 50 0 0 50 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00 EI Q")):
    for mode in ("", "0 0 1 RG 2 w 2 Tr "):
        t3("r11-t3-%s%s" % (nm, "-tr2" if mode else ""), [("a", a), ("b", TRI0)], "1 0 0 rg " + mode + BT)
for nm, fm in (("neg-x", "[-0.01 0 0 0.01 0 0]"), ("neg-y", "[0.01 0 0 -0.01 0 0]"), ("neg-both", "[-0.01 0 0 -0.01 0 0]"),
               ("neg-x-translate", "[-0.01 0 0 0.01 1 0]"), ("neg-y-translate", "[0.01 0 0 -0.01 0 1]")):
    t3("r11-t3-fm-" + nm, [("a", SQ.replace("10 10 80 80", "10 10 40 80")), ("b", TRI0.replace("50 100", "10 100"))], "1 0 0 rg BT /T 40 Tf 70 80 Td (ABAB) Tj ET", fm=fm)
    t3("r11-t3-fm-%s-tj" % nm, [("a", SQ.replace("10 10 80 80", "10 10 40 80")), ("b", TRI0.replace("50 100", "10 100"))], "1 0 0 rg BT /T 30 Tf 100 80 Td [(A) -500 (B) (AB)] TJ ET", fm=fm)
for nm, bb in (("zero", "[0 0 0 0]"), ("small", "[0 0 10 10]"), ("reversed", "[100 100 0 0]")):
    t3("r11-t3-bbox-" + nm, [("a", SQ), ("b", TRI0)], "1 0 0 rg " + BT, bbox=bb)
    t3("r11-t3-bbox-%s-d0" % nm, [("a", "100 0 d0 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT, bbox=bb)
IMG = "q 100 0 0 100 0 0 cm BI /W 4 /H 4 /BPC 1 /IM true ID \x90\x60\x60\x90 EI Q"
IMG_D = "q 100 0 0 100 0 0 cm BI /W 4 /H 4 /BPC 1 /IM true /D [1 0] ID \x90\x60\x60\x90 EI Q"
IMGRGB = "q 100 0 0 100 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00 EI Q"
MASKX = stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 1 /ImageMask true", b"\x90\x60\x60\x90")
for nm, a, fres, extra in (("d1-inline-mask", "100 0 0 0 100 100 d1 " + IMG, "", ()), ("d1-inline-mask-decode", "100 0 0 0 100 100 d1 " + IMG_D, "", ()),
                           ("d0-inline-mask", "100 0 d0 " + IMG, "", ()), ("d0-inline-rgb", "100 0 d0 " + IMGRGB, "", ()),
                           ("d1-inline-rgb", "100 0 0 0 100 100 d1 " + IMGRGB, "", ()),
                           ("d1-xobject-mask", "100 0 0 0 100 100 d1 q 100 0 0 100 0 0 cm /M Do Q", "/Resources << /XObject << /M 6 0 R >> >>", (MASKX,)),
                           ("d0-xobject-mask-rg", "100 0 d0 0 0 1 rg q 100 0 0 100 0 0 cm /M Do Q", "/Resources << /XObject << /M 6 0 R >> >>", (MASKX,))):
    for col in ("1 0 0 rg ", "/Pattern cs /Pa scn "):
        pat = col.startswith("/Pattern")
        ex = list(extra) + (["<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 190 0] /Function %s >> >>" % f_rg] if pat else [])
        t3("r11-t3-%s%s" % (nm, "-pattern" if pat else ""), [("a", a), ("b", TRI0)], col + BT, fres=fres, extra=ex,
           pres="/Pattern << /Pa %d 0 R >>" % (6 + len(extra)) if pat else "")
for mode in range(8):
    after = " 0 1 0 rg 0 0 200 200 re f" if mode >= 4 else ""
    t3("r11-t3-tr%d" % mode, [("a", SQ), ("b", TRI0)], "1 0 0 rg 0 0 1 RG 3 w %d Tr %s%s" % (mode, BT, after))
    t3("r11-t3-tr%d-d0" % mode, [("a", "100 0 d0 0 0 1 rg 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg 0 0 1 RG 3 w %d Tr %s%s" % (mode, BT, after))
    t3("r11-t3-tr%d-two-bt" % mode, [("a", SQ), ("b", TRI0)], "1 0 0 rg %d Tr %s BT /T 40 Tf 20 20 Td (BA) Tj ET%s" % (mode, BT, after))
SP32 = ("space", "100 0 0 0 100 100 d1 40 40 20 20 re f")
ENC32 = "<< /Type /Encoding /Differences [32 /space 65 /a /b] >>"
W32 = "[100 " + "0 " * 32 + "100 100]"
for nm, ops in (("tz50", "50 Tz"), ("tz200", "200 Tz"), ("tc10", "10 Tc"), ("tc-10", "-10 Tc"), ("tw30", "30 Tw"), ("tw30-tz50", "30 Tw 50 Tz"), ("tw-tc-tz", "20 Tw 5 Tc 70 Tz")):
    txt = "1 0 0 rg BT /T 25 Tf %s 10 80 Td (A B  AB A) Tj ET" % ops
    t3("r11-t3-%s-sp-defined" % nm, [("a", SQ), ("b", TRI0), SP32], txt, enc=ENC32, widths=W32, first=32, last=66)
    t3("r11-t3-%s-sp-undefined" % nm, [("a", SQ), ("b", TRI0)], txt, enc=ENC32, widths=W32, first=32, last=66)
    t3("r11-t3-%s-sp-no-width" % nm, [("a", SQ), ("b", TRI0), SP32], txt)
    t3("r11-t3-%s-tj" % nm, [("a", SQ), ("b", TRI0), SP32], "1 0 0 rg BT /T 25 Tf %s 10 80 Td [(A ) -300 (B) 200 ( AB)] TJ ET" % ops, enc=ENC32, widths=W32, first=32, last=66)
# code 32 named otherwise: Tw still applies to the byte 32
t3("r11-t3-tw-code32-named-a", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 25 Tf 30 Tw 10 80 Td (A B  AB) Tj ET",
   enc="<< /Type /Encoding /Differences [32 /a 65 /a /b] >>", widths=W32, first=32, last=66)

# ---------------------------------------------------------------- CFF
try:
    from cff import CFF, t2, op
    cffp = otf_table(NIMBUS, b'CFF ')
    base = CFF(cffp)
    SIDG = {sd: g for g, sd in enumerate(base.sids)}
    gA = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
    cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 %s >>")
    cidprog = base.build(cid=True, fds=1)
    n = len(base.charstrings)
    rev = b"".join(struct.pack(">H", (n - 1 - c) if c < n else 0) for c in range(n))
    hexs = ''.join('%04x' % g for g in gA)
    for nm, m, extra in (("map-stream", "/CIDToGIDMap 9 0 R", [stream("", rev)]), ("map-identity", "/CIDToGIDMap /Identity", []),
                         ("map-stream-flate", "/CIDToGIDMap 9 0 R", [stream("/Filter /FlateDecode", zlib.compress(rev))]),
                         ("map-name-bogus", "/CIDToGIDMap /Bogus", [])):
        for sub, prog in (("cidff0c", ("/Subtype /CIDFontType0C", cidprog)), ("plain-type1c", ("/Subtype /Type1C", base.build()))):
            P("r11-cff-%s-%s" % (sub, nm), "BT /F 22 Tf 10 100 Td <%s> Tj ET" % hexs, "<< /Font << /F 5 0 R >> >>",
              ["<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
               fd % 4, stream(*prog), cidd % m] + extra)
    # a simple font's program with hand-written outlines: hints, hint masks and flex
    NOM = 507
    def w(width): return width - NOM
    RMOVE, RLINE, END = op(21), op(5), op(14)
    def custom(name, glyphs, text="(ABCD) Tj", prep=None, fontdict="/Type1", ff="/Subtype /Type1C", fm=None):
        c = CFF(cffp)
        cs = list(c.charstrings)
        for ch, prog in glyphs.items(): cs[SIDG[34 + ord(ch) - ord('A')]] = prog
        c.charstrings = cs
        if prep: prep(c)
        if fm: c.top[1207] = fm
        font = "<< /Type /Font /Subtype %s /BaseFont /NimbusRoman-Regular /FirstChar 65 /LastChar 68 /Widths [700 700 700 700] /FontDescriptor 6 0 R >>" % fontdict
        P(name, "BT /F 30 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, fd % 34, stream(ff, c.build())])
    hinted = {
        'A': t2(w(700), 0, 50, 400, 50, op(1), 100, 50, 300, 50, op(3), 100, 100, RMOVE, 0, 400, RLINE, 100, 60, 100, 0, 50, 0, 50, 0, 100, 0, 100, -60, 50, op(12, 35), 0, -400, RLINE, END),
        'B': t2(w(700), 0, 50, 400, 50, op(18), 100, 50, op(23), op(19), b'\xc0', 100, 100, RMOVE, 0, 400, RLINE, 100, 100, 80, 50, 50, 100, 100, op(12, 34), 0, -400, RLINE, END),
        'C': t2(w(700), 0, 50, 400, 50, 20, 30, op(18), 100, 50, 300, 50, op(23), op(20), b'\xa0', 100, 100, RMOVE, 0, 400, RLINE, 100, 40, 100, 30, 50, 50, 100, -30, 100, op(12, 36), 0, -400, RLINE, END),
        'D': t2(w(700), 0, 50, op(1), 100, 100, RMOVE, 50, 300, 100, 100, 150, 0, 100, -100, 50, -300, op(12, 37), END),
    }
    custom("r11-cff-hints-flex", hinted)
    custom("r11-cff-hints-flex-truetype-dict", hinted, fontdict="/TrueType")
    # seac: endchar with 4 arguments (adx ady bchar achar: A=65, acute=194 in StandardEncoding)
    for nm, g in (("seac", {'A': t2(w(700), 0, 150, 0, 65, 194, END)}), ("seac-no-width", {'A': t2(0, 150, 0, 65, 194, END)}),
                  ("seac-offset", {'A': t2(w(700), 100, 200, 0, 65, 194, END)}), ("seac-bad-code", {'A': t2(w(700), 0, 150, 0, 65, 250, END)}),
                  ("seac-hinted", {'A': t2(w(700), 0, 50, op(1), 0, 150, 0, 65, 194, END)})):
        custom("r11-cff-" + nm, g, text="(AABB) Tj")
    # font matrices other than 0.001
    for nm, fm in (("fm-0.0005", [0.0005, 0, 0, 0.0005, 0, 0]), ("fm-0.002", [0.002, 0, 0, 0.002, 0, 0]), ("fm-skew", [0.001, 0, 0.0003, 0.001, 0, 0]),
                   ("fm-translate", [0.001, 0, 0, 0.001, 0.1, 0.2]), ("fm-neg", [-0.001, 0, 0, 0.001, 0, 0])):
        custom("r11-cff-" + nm, {}, text="(ABCD) Tj", fm=fm)
        custom("r11-cff-%s-truetype-dict" % nm, {}, text="(ABCD) Tj", fm=fm, fontdict="/TrueType")
    # a Type1C program under a TrueType font dictionary
    for nm, enc in (("none", ""), ("win", "/Encoding /WinAnsiEncoding"), ("diff", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /A] >>")):
        for flags in (32, 4):
            for sub in ("/Subtype /Type1C", "/Subtype /OpenType", ""):
                tag = sub.split("/")[-1].lower() if sub else "nosub"
                prog = base.build()
                P("r11-cff-tt-dict-%s-%s-f%d" % (tag, nm, flags), "BT /F 22 Tf 10 100 Td (Hello ABAB \\351) Tj ET", "<< /Font << /F 5 0 R >> >>",
                  ["<< /Type /Font /Subtype /TrueType /BaseFont /NimbusRoman-Regular %s /FirstChar 32 /LastChar 255 /Widths [%s] /FontDescriptor 6 0 R >>" % (enc, " ".join(["600"] * 224)),
                   fd % flags, stream(sub, prog)])
except Exception as e:
    import traceback; traceback.print_exc()
    print("cff r11 probes skipped:", e)

# ---------------------------------------------------------------- fax
TIF = os.path.join(D, 'tif')
if os.path.isdir(TIF):
    from fax_codes import WHITE, BLACK
    from PIL import Image
    im = Image.open(os.path.join(TIF, 'src.tif')).convert('1')
    W, H = im.size
    G4 = tiff_strip(os.path.join(TIF, 'g4.tif'))[0]
    K2F = tiff_strip(os.path.join(TIF, 'g3_2d_fill.tif'))[0]
    K2 = tiff_strip(os.path.join(TIF, 'g3_2d.tif'))[0]
    def cc(name, data, parms, dict_extra="/BitsPerComponent 1 /ColorSpace /DeviceGray", hw=None, content="0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q"):
        w, h = hw or (W, H)
        imd = "/Type /XObject /Subtype /Image /Width %d /Height %d /Filter /CCITTFaxDecode /DecodeParms %s %s" % (w, h, parms, dict_extra)
        P(name, content, "<< /XObject << /Im 5 0 R >> >>", [stream(imd, data)])
    C = "/Columns %d" % W
    for k in (1, 2, 4, 100):
        cc("r11-cc-k%d-2d-fill-aligned" % k, K2F, "<< /K %d %s /EncodedByteAlign true >>" % (k, C))
        cc("r11-cc-k%d-2d-fill" % k, K2F, "<< /K %d %s >>" % (k, C))
        cc("r11-cc-k%d-2d-aligned-declared" % k, K2, "<< /K %d %s /EncodedByteAlign true >>" % (k, C))
        cc("r11-cc-k%d-2d-eol" % k, K2, "<< /K %d %s /EndOfLine true >>" % (k, C))
    cc("r11-cc-k2-2d-fill-aligned-eol-rows", K2F, "<< /K 2 %s /EncodedByteAlign true /EndOfLine true /Rows %d >>" % (C, H))
    cc("r11-cc-no-rows-height-more", G4, "<< /K -1 %s >>" % C, hw=(W, H + 20))
    cc("r11-cc-no-rows-height-less", G4, "<< /K -1 %s >>" % C, hw=(W, H - 20))
    cc("r11-cc-no-rows-k2-height-more", K2, "<< /K 2 %s >>" % C, hw=(W, H + 20))
    cc("r11-cc-no-columns", G4, "<< /K -1 >>")
    # columns no multiple of 8: the 61-column image
    e4 = tiff_strip(os.path.join(TIF, 'e_g4.tif'))[0]
    e2 = tiff_strip(os.path.join(TIF, 'e_g3_2d.tif'))[0]
    e1 = tiff_strip(os.path.join(TIF, 'e_g3_1d.tif'))[0]
    for nm, data, k in (("g4", e4, -1), ("k2", e2, 2), ("k0", e1, 0)):
        cc("r11-cc-cols61-%s" % nm, data, "<< /K %d /Columns 61 >>" % k, hw=(61, 40))
        cc("r11-cc-cols61-%s-width64" % nm, data, "<< /K %d /Columns 61 >>" % k, hw=(64, 40))
        cc("r11-cc-cols61-%s-mask" % nm, data, "<< /K %d /Columns 61 >>" % k, dict_extra="/ImageMask true", hw=(61, 40))
        cc("r11-cc-cols61-%s-bi1" % nm, data, "<< /K %d /Columns 61 /BlackIs1 true >>" % k, hw=(61, 40))
    # damaged rows: a few bytes broken in the middle
    mid = len(G4) // 2
    bad = G4[:mid] + b"\x00\x00\x00" + G4[mid + 3:]
    badk0 = e1[:len(e1) // 2] + b"\x00\x00\x00\x00" + e1[len(e1) // 2 + 4:]
    for d in (None, 0, 3, 1000):
        dp = "" if d is None else "/DamagedRowsBeforeError %d" % d
        tag = "none" if d is None else str(d)
        cc("r11-cc-damaged-g4-drbe-%s" % tag, bad, "<< /K -1 %s %s >>" % (C, dp))
        cc("r11-cc-damaged-k0-drbe-%s" % tag, badk0, "<< /K 0 /Columns 61 /EndOfLine true %s >>" % dp, hw=(61, 40))
        cc("r11-cc-damaged-k2-drbe-%s" % tag, K2[:len(K2) // 2] + b"\x00\x00\x00\x00" + K2[len(K2) // 2 + 4:], "<< /K 2 %s /EndOfLine true %s >>" % (C, dp))
    # the uncompressed mode: rows of 16 columns, 2D, one written in uncompressed mode
    def bits_to_bytes(bits):
        bits += '0' * (-len(bits) % 8)
        return bytes(int(bits[i:i+8], 2) for i in range(0, len(bits), 8))
    # row A: 4 white 4 black 8 white in horizontal mode: 001 + W4 + B4, then 001 + W8 + B0
    rowA = '001' + WHITE[4] + BLACK[4] + '001' + WHITE[8] + BLACK[0]
    # row U: uncompressed: 0000001111 then pixels w b w b w b w b as 01 01 01 01, then 8 white: 000001 (5 white) then exit with 3 white: 0000000001T T=0
    rowU = '0000001111' + '01' * 4 + '000001' + '0000000001' + '0'
    # after the exit at column 16, the row is done
    for nm, rows in (("u-middle", [rowA, rowU, rowA]), ("u-first", [rowU, rowA]), ("u-all", [rowU] * 8)):
        data = bits_to_bytes(''.join(rows) + '000000000001' * 2)
        cc("r11-cc-uncompressed-%s" % nm, data, "<< /K -1 /Columns 16 >>", hw=(16, len(rows)))
        cc("r11-cc-uncompressed-%s-uncompressed-key" % nm, data, "<< /K -1 /Columns 16 /Uncompressed true >>", hw=(16, len(rows)))

# ---------------------------------------------------------------- shadings
RES = "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> /Font << /F 7 0 R >> >>"
def shp(name, sh, content, pattern="<< /PatternType 2 /Shading 5 0 R >>"):
    P(name, content, RES, [sh, pattern, HELV])
AX = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 180 180] /Function %s %s >>"
for ext in ("[true true]", "[false false]", "[true false]"):
    t = ext.strip("[]").replace(" ", "-")
    shp("r11-sh-ax-ext-%s-small-clip" % t, AX % (f_rg, "/Extend " + ext), "q 80 80 40 40 re W n /Sh sh Q")
    shp("r11-sh-ax-ext-%s-clip-outside" % t, AX % (f_rg, "/Extend " + ext), "q 0 0 15 200 re W n /Sh sh Q q 185 0 15 200 re W n /Sh sh Q")
    shp("r11-sh-ax-ext-%s-clip-outside-pattern" % t, AX % (f_rg, "/Extend " + ext), "/Pattern cs /Pa scn 0 0 15 200 re f 185 0 15 200 re f")
    shp("r11-sh-ax-ext-%s-no-clip" % t, AX % (f_rg, "/Extend " + ext), "/Sh sh")
for nm, bb in (("inside", "[50 50 150 150]"), ("reversed", "[150 150 50 50]"), ("outside", "[300 300 400 400]"), ("empty", "[80 80 80 150]")):
    shp("r11-sh-bbox-%s-sh" % nm, AX % (f_rg, "/Extend [true true] /BBox " + bb), "/Sh sh")
    shp("r11-sh-bbox-%s-pattern" % nm, AX % (f_rg, "/Extend [true true] /BBox " + bb), "/Pattern cs /Pa scn 0 0 200 200 re f")
    shp("r11-sh-bbox-%s-pattern-matrix" % nm, AX % (f_rg, "/Extend [true true] /BBox " + bb), "/Pattern cs /Pa scn 0 0 200 200 re f",
        pattern="<< /PatternType 2 /Shading 5 0 R /Matrix [0.5 0 0 0.5 50 50] >>")
for nm, m in (("zero", "[0 0 0 0 0 0]"), ("zero-x", "[0 0 0 1 0 0]"), ("tiny", "[0.000001 0 0 0.000001 100 100]"), ("rot45", "[0.7071 0.7071 -0.7071 0.7071 100 -41]"),
              ("rot90", "[0 1 -1 0 200 0]"), ("mirror", "[-1 0 0 1 200 0]")):
    shp("r11-sh-pmatrix-%s" % nm, AX % (f_rg, "/Extend [true true]"), "/Pattern cs /Pa scn 20 20 160 160 re f", pattern="<< /PatternType 2 /Shading 5 0 R /Matrix %s >>" % m)
    shp("r11-sh-pmatrix-%s-tr7" % nm, AX % (f_rg, "/Extend [true true]"), "BT 7 Tr /F 70 Tf 10 70 Td (WM) Tj ET /Pattern cs /Pa scn 0 0 200 200 re f",
        pattern="<< /PatternType 2 /Shading 5 0 R /Matrix %s >>" % m)
    shp("r11-sh-pmatrix-%s-text" % nm, AX % (f_rg, "/Extend [true true]"), "/Pattern cs /Pa scn BT /F 70 Tf 10 70 Td (WM) Tj ET",
        pattern="<< /PatternType 2 /Shading 5 0 R /Matrix %s >>" % m)
    shp("r11-sh-pmatrix-%s-tr7-sh" % nm, AX % (f_rg, "/Extend [true true]"), "BT 7 Tr /F 70 Tf 10 70 Td (WM) Tj ET /Sh sh",
        pattern="<< /PatternType 2 /Shading 5 0 R /Matrix %s >>" % m)
RAD = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [%s] /Function %s %s >>"
for nm, co in (("inner-in-outer", "90 100 10 100 100 80"), ("outer-then-inner", "100 100 80 90 100 10"), ("r0-gt-r1-same-centre", "100 100 80 100 100 10"),
               ("inner-touching", "40 100 10 100 100 70"), ("outer-then-inner-offset", "100 100 80 140 100 20"), ("r0-gt-r1-apart", "60 100 40 150 100 10")):
    for ext in ("[true true]", "[false false]", "[true false]", "[false true]"):
        t = ext.strip("[]").replace(" ", "-")
        shp("r11-sh-rad-%s-%s" % (nm, t), RAD % (co, f_rg, "/Extend " + ext), "q 10 10 180 180 re W n /Sh sh Q")
    shp("r11-sh-rad-%s-pattern" % nm, RAD % (co, f_rg, "/Extend [true true]"), "/Pattern cs /Pa scn 10 10 180 180 re f")
# meshes: a function, flags continuing edges
class Bits:
    def __init__(self): self.v = 0; self.n = 0; self.out = bytearray()
    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.v = (self.v << 1) | ((value >> i) & 1); self.n += 1
            if self.n == 8: self.out.append(self.v); self.v = 0; self.n = 0
    def align(self):
        while self.n: self.put(0, 1)
    def done(self): self.align(); return bytes(self.out)
def qv(x, lo, hi, bits): return max(0, min((1 << bits) - 1, int(round((x - lo) / (hi - lo) * ((1 << bits) - 1)))))
def mesh(name, stype, verts, bpc=16, bpcomp=16, flags=True, func=True, vpr=None, bpf=8, paint="sh", dec_t=(0, 1)):
    dec = [0, 200, 0, 200, dec_t[0], dec_t[1]]
    b = Bits()
    for v in verts:
        if flags and v[0] is not None: b.put(v[0], bpf)
        for (x, y) in v[1]: b.put(qv(x, 0, 200, bpc), bpc); b.put(qv(y, 0, 200, bpc), bpc)
        for t in v[2]: b.put(qv(t, dec[4], dec[5], bpcomp), bpcomp)
        if stype in (4, 5): b.align()
    hdr = "/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate %d /BitsPerComponent %d %s /Decode [%s] /Function %s" % (
        stype, bpc, bpcomp, ("/BitsPerFlag %d" % bpf) if flags else "/VerticesPerRow %d" % vpr, " ".join(str(x) for x in dec), f_rg)
    if paint == "sh":
        P(name, "q 10 10 180 180 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>", [stream(hdr, b.done())])
    else:
        P(name, "/Pattern cs /Pa scn 10 10 180 180 re f", "<< /Pattern << /Pa 6 0 R >> >>", [stream(hdr, b.done()), "<< /PatternType 2 /Shading 5 0 R /Matrix [0.8 0.3 -0.3 0.8 40 0] >>"])
tri = [(0, [(20, 20)], [0]), (0, [(180, 30)], [0.5]), (0, [(60, 180)], [1]), (1, [(190, 170)], [0.2]), (2, [(120, 195)], [0.8]), (1, [(10, 120)], [0.4]), (2, [(30, 60)], [0.9])]
for bpf in (2, 4, 8):
    mesh("r11-sh4-fn-flags-bpf%d" % bpf, 4, tri, bpf=bpf)
mesh("r11-sh4-fn-flags-pattern", 4, tri, paint="pat")
mesh("r11-sh4-fn-flags-bpc8", 4, tri, bpcomp=8)
mesh("r11-sh4-fn-flags-decode-2", 4, [(f, p, [t * 2]) for f, p, (t,) in tri], dec_t=(0, 2))
mesh("r11-sh4-fn-first-flag1", 4, [(1, [(20, 20)], [0])] + tri)
lat = [(None, [(20 + 80 * i, 20 + 80 * j + (15 if i == 1 else 0))], [(i + j) / 4]) for j in range(3) for i in range(3)]
mesh("r11-sh5-fn", 5, lat, flags=False, vpr=3)
mesh("r11-sh5-fn-pattern", 5, lat, flags=False, vpr=3, paint="pat")
def edge_pts(a, b):
    return [a, (a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3), (a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3), b]
def square(x, y, s):
    c0, c3, c6, c9 = (x, y), (x, y + s), (x + s, y + s), (x + s, y)
    e = edge_pts(c0, c3) + edge_pts(c3, c6)[1:] + edge_pts(c6, c9)[1:] + edge_pts(c9, c0)[1:3]
    inner = [(x + s / 3, y + s / 3), (x + s / 3, y + 2 * s / 3), (x + 2 * s / 3, y + 2 * s / 3), (x + 2 * s / 3, y + s / 3)]
    return e, inner
def patches(tensor, seq):
    # a first square patch at the lower left, then patches continuing its edges: flag 1 the
    # top (D-edge c3..c6) going up, flag 2 the right (c6..c9) going right, flag 3 the bottom (c9..c0) going down
    e, inner = square(30, 30, 50)
    out = [(0, e + (inner if tensor else []), [0, 0.33, 0.66, 1])]
    pos = (30, 30); s = 50
    for f in seq:
        x, y = pos
        # the new patch's first edge is the old one's shared edge, its 8 (12) further points are the rest
        if f == 1: nx, ny = x, y + s
        elif f == 2: nx, ny = x + s, y
        else: nx, ny = x, y - s
        ne, ninner = square(nx, ny, s)
        out.append((f, ne[4:] + (ninner if tensor else []), [0.5, 0.9]))
        pos = (nx, ny)
    return out
for tensor, t in ((False, 6), (True, 7)):
    for seq in ([1], [2], [1, 2], [2, 1, 1], [3]):
        mesh("r11-sh%d-fn-flags-%s" % (t, "".join(map(str, seq))), t, patches(tensor, seq))
    mesh("r11-sh%d-fn-flags-12-pattern" % t, t, patches(tensor, [1, 2]), paint="pat")
    mesh("r11-sh%d-fn-flags-12-bpf2" % t, t, patches(tensor, [1, 2]), bpf=2)

# ---------------------------------------------------------------- damaged tables
CONTENT = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
BODY = page(CONTENT, "<< /Font << /F 5 0 R >> >>", [HELV])
def body(objs, nl=b"\n", hdr=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"):
    out = hdr.replace(b"\n", nl); offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        o = o.replace(b"\n", nl)
        offs.append(len(out)); out += b"%d 0 obj" % i + nl + o + nl + b"endobj" + nl
    return out, offs
def rows(offs, fmt=b"%010d 00000 n \n"):
    return b"0000000000 65535 f \n" + b"".join(fmt % o for o in offs)
def tr(size, x, extra=b""):
    return b"trailer\n<< /Size %d /Root 1 0 R " % size + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
# CR LF line ends, the offsets written as if each were one byte
out, offs = body(BODY, b"\r\n")
lf, lfoffs = body(BODY)
x = len(out)
save("r11-xr-crlf-offsets-for-lf", out + b"xref\r\n0 6\r\n" + rows(lfoffs, b"%010d 00000 n\r\n").replace(b" f \n", b" f\r\n") + tr(6, x).replace(b"\n", b"\r\n"))
save("r11-xr-crlf-offsets-for-lf-startxref-too", out + b"xref\r\n0 6\r\n" + rows(lfoffs, b"%010d 00000 n\r\n").replace(b" f \n", b" f\r\n") + tr(6, len(lf)).replace(b"\n", b"\r\n"))
save("r11-xr-crlf-right", out + b"xref\r\n0 6\r\n" + rows(offs, b"%010d 00000 n\r\n").replace(b" f \n", b" f\r\n") + tr(6, x).replace(b"\n", b"\r\n"))
save("r11-xr-lf-offsets-for-crlf", lf + b"xref\n0 6\n" + rows(offs) + tr(6, len(lf)))
for d in (-3, -1, 1, 2, 4):
    save("r11-xr-offsets-off-%+d" % d, lf + b"xref\n0 6\n" + rows([o + d for o in lfoffs]) + tr(6, len(lf)))
    save("r11-xr-offset-content-off-%+d" % d, lf + b"xref\n0 6\n" + rows([o + (d if i == 3 else 0) for i, o in enumerate(lfoffs)]) + tr(6, len(lf)))
x = len(lf)
save("r11-xr-all-zero", lf + b"xref\n0 6\n" + rows([0] * 5) + tr(6, x))
save("r11-xr-all-zero-startxref-0", lf + b"xref\n0 6\n" + rows([0] * 5) + tr(6, 0))
# an update chain whose /Prev loops through three sections
upd = lf + b"xref\n0 6\n" + rows(lfoffs) + tr(6, x)
o4 = len(upd); upd += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
x2 = len(upd); sec2 = b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4
upd2 = upd + sec2 + b"trailer\n<< /Size 6 /Root 1 0 R /Prev XXXXXXXXXX >>\n"
o5 = len(upd2); upd2 += b"5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"
x3 = len(upd2)
chain = upd2 + b"xref\n0 1\n0000000000 65535 f \n5 1\n%010d 00000 n \n" % o5 + b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (x2, x3)
save("r11-xr-prev-loop-3", chain.replace(b"XXXXXXXXXX", b"%-10d" % x3))
save("r11-xr-prev-loop-2-of-3", chain.replace(b"XXXXXXXXXX", b"%-10d" % x2))
save("r11-xr-prev-chain-ok", chain.replace(b"XXXXXXXXXX", b"%-10d" % x))
# objects 4 and 5 in an object stream whose /First is wrong
def objstm(name, first_delta=0, offs_delta=(0, 0)):
    objs = list(BODY)
    inner = [objs[3].encode() if isinstance(objs[3], str) else objs[3], HELV.encode()]
    # the content stream cannot sit in an object stream: keep it out, put the font and a resources dict in
    res = b"<< /Font << /F 5 0 R >> >>"
    members = [(5, HELV.encode()), (7, res)]
    hdr = b""; data = b""
    for k, (num, o) in enumerate(members):
        hdr += b"%d %d " % (num, len(data) + offs_delta[k]); data += o + b" "
    first = len(hdr)
    payload = hdr + data
    objs[2] = objs[2].replace("/Resources << /Font << /F 5 0 R >> >>", "/Resources 7 0 R")
    objs[4] = stream("/Type /ObjStm /N 2 /First %d" % (first + first_delta), payload)  # object 5 slot reused below
    # numbering: 1..4 as in BODY, 6 the object stream, 5 and 7 inside it
    plain = objs[:4]
    out, of = body(plain)
    o6 = len(out); out += b"6 0 obj\n" + stream("/Type /ObjStm /N 2 /First %d" % (first + first_delta), payload) + b"\nendobj\n"
    x = len(out)
    ents = [(0, 0, 255)] + [(1, o, 0) for o in of] + [(2, 6, 0), (1, o6, 0), (2, 6, 1), (1, x, 0)]
    d = b"".join(a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in ents)
    out += b"8 0 obj\n<< /Type /XRef /Size 9 /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n" % len(d) + d + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x
    save(name, out)
objstm("r11-xr-objstm-first-right")
for dlt in (-4, -1, 1, 3, 8):
    objstm("r11-xr-objstm-first-%+d" % dlt, first_delta=dlt)
objstm("r11-xr-objstm-offsets-off", offs_delta=(1, 2))
# /Size smaller than the objects used
for s in (3, 4, 5):
    save("r11-xr-size-%d-of-6" % s, lf + b"xref\n0 6\n" + rows(lfoffs) + tr(s, x))
    save("r11-xr-size-%d-section-%d" % (s, s), lf + b"xref\n0 %d\n" % s + rows(lfoffs)[:20 * s] + tr(s, x))
# an object listed twice, at different offsets (one of them wrong, or the other one a second copy)
COUR = b"5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"
two = lf + COUR; x5 = len(two)
r = rows(lfoffs)
save("r11-xr-twice-first-good", two + b"xref\n0 6\n" + r + b"5 1\n%010d 00000 n \n" % (lfoffs[4] + 7) + tr(6, x5))
save("r11-xr-twice-second-good", two + b"xref\n0 6\n" + r[:100] + b"%010d 00000 n \n" % (lfoffs[4] + 7) + b"5 1\n%010d 00000 n \n" % lfoffs[4] + tr(6, x5))
save("r11-xr-twice-both-good", two + b"xref\n0 6\n" + r + b"5 1\n%010d 00000 n \n" % len(lf) + tr(6, x5))
save("r11-xr-twice-both-good-reversed", two + b"xref\n0 6\n" + r[:100] + b"%010d 00000 n \n" % len(lf) + b"5 1\n%010d 00000 n \n" % lfoffs[4] + tr(6, x5))
# startxref past the end
tbl = lf + b"xref\n0 6\n" + rows(lfoffs)
for nm, sx in (("past-end", len(tbl) + 5000), ("at-end", len(tbl) + 60), ("huge", 99999999999)):
    save("r11-xr-startxref-" + nm, tbl + tr(6, sx))
save("r11-xr-startxref-past-end-no-trailer-keyword", tbl + b"<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(tbl) + 5000))
save("r11-xr-startxref-past-end-update", upd + sec2 + tr(6, x2 + 9000, b"/Prev %d " % x))
# a Coons patch folding over itself along its first edge, shifted as it falls back:
# where the rising and falling parts meet, the part of larger t (along the first edge) lies on top
fold = [(0, [(0, 0), (0, 190), (30, 190), (30, 100), (63.33, 100), (96.67, 100), (130, 100), (130, 190), (100, 190), (100, 0), (66.67, 0), (33.33, 0)], [0, 1, 1, 0])]
mesh("r11-sh6-fold-shifted", 6, fold)
mesh("r11-sh6-fold-shifted-pattern", 6, fold, paint="pat")

# ---------------------------------------------------------------- a second round
# widgets: password fields, border styles, turned checkboxes, fonts the form lacks, /Q from the form
for nm, e in (("password", "/FT /Tx /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g)"),
              ("password-comb", "/FT /Tx /Ff 16785408 /MaxLen 6 /V (secret) /DA (/Helv 12 Tf 0 g)"),
              ("bs-dashed", "/FT /Tx /V (Dashed) /DA (/Helv 12 Tf 0 g) /BS << /W 2 /S /D /D [3 2] >> /MK << /BC [1 0 0] >>"),
              ("bs-beveled", "/FT /Tx /V (Beveled) /DA (/Helv 12 Tf 0 g) /BS << /W 2 /S /B >> /MK << /BC [1 0 0] /BG [0.8 0.8 1] >>"),
              ("bs-inset", "/FT /Tx /V (Inset) /DA (/Helv 12 Tf 0 g) /BS << /W 2 /S /I >> /MK << /BC [1 0 0] /BG [0.8 0.8 1] >>"),
              ("bs-underline", "/FT /Tx /V (Under) /DA (/Helv 12 Tf 0 g) /BS << /W 2 /S /U >> /MK << /BC [1 0 0] >>"),
              ("border-array", "/FT /Tx /V (Bordered) /DA (/Helv 12 Tf 0 g) /Border [0 0 3] /MK << /BC [0 0 1] >>"),
              ("border-zero", "/FT /Tx /V (No border) /DA (/Helv 12 Tf 0 g) /Border [0 0 0] /MK << /BC [0 0 1] >>"),
              ("border-array-choice", "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /V (Two) /DA (/Helv 12 Tf 0 g) /Border [0 0 3] /MK << /BC [0 0 1] >>"),
              ("border-array-push", "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /Border [0 0 3] /MK << /CA (Press) /BG [0.9 0.9 0.9] /BC [0 0 1] >>"),
              ("border-zero-push", "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /Border [0 0 0] /MK << /CA (Press) /BG [0.9 0.9 0.9] /BC [0 0 1] >>"),
              ("border-array-bs-no-w", "/FT /Tx /V (Bordered) /DA (/Helv 12 Tf 0 g) /Border [0 0 3] /BS << /S /S >> /MK << /BC [0 0 1] >>"),
              ("font-missing", "/FT /Tx /V (Missing font) /DA (/Nope 12 Tf 0 0 1 rg)"),
              ("da-missing", "/FT /Tx /V (No DA)"),
              ("da-tf-missing", "/FT /Tx /V (No Tf) /DA (0 0 1 rg)"),
              ("value-cr", "/FT /Tx /Ff 4096 /V (one\\rtwo\\rthree) /DA (/Helv 10 Tf 0 g)"),
              ("value-crlf", "/FT /Tx /Ff 4096 /V (one\\r\\ntwo\\r\\nthree) /DA (/Helv 10 Tf 0 g)"),
              ("value-not-multiline-cr", "/FT /Tx /V (one\\rtwo) /DA (/Helv 10 Tf 0 g)"),
              ("value-stream", "/FT /Tx /V 7 0 R /DA (/Helv 12 Tf 0 g)"),
              ("multiselect", "/FT /Ch /Ff 2097152 /Opt [(One) (Two) (Three) (Four)] /V [(Two) (Four)] /I [1 3] /DA (/Helv 10 Tf 0 g)"),
              ("list-i-only", "/FT /Ch /Opt [(One) (Two) (Three)] /I [2] /DA (/Helv 10 Tf 0 g)"),
              ("combo-no-v", "/FT /Ch /Ff 131072 /Opt [(One) (Two)] /DA (/Helv 10 Tf 0 g)"),
              ("cb-mkr90", "/FT /Btn /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) /R 90 /BC [0 0 0] >>"),
              ("cb-mkr90-ap", "/FT /Btn /V /Yes /AS /Yes /MK << /R 90 >> /AP << /N << /Yes 7 0 R /Off 8 0 R >> >>"),
              ("push-caption-only", "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 0 1 rg) /MK << /CA (Press) /BG [0.9 0.9 0.9] /BC [0 0 0] >>"),
              ("push-rollover", "/FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /MK << /CA (Up) /RC (Over) /AC (Down) /BG [0.9 0.9 0.9] >>")):
    extra = [stream("", "rich text stream")] if "value-stream" in nm else ([ON, OFF] if nm.endswith("-ap") else [])
    wpdf("r11-w3-" + nm, entries=e, extra=extra)
    wpdf("r11-w3-%s-noneed" % nm, entries=e, extra=extra, need=False)
# /Q and /DA from the form, not the field
def wform(name, entries, acro):
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /Rect [40 80 160 120] /P 3 0 R /T (f) %s >>" % entries,
             "<< /Fields [5 0 R] %s /NeedAppearances true %s >>" % (DR, acro)]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
wform("r11-w3-form-q2", "/FT /Tx /V (Right by form)", "/Q 2 /DA (/Helv 12 Tf 0 0 1 rg)")
wform("r11-w3-form-q1-field-q0", "/FT /Tx /V (Field wins) /Q 0", "/Q 1 /DA (/Helv 12 Tf 0 0 1 rg)")
wform("r11-w3-form-da-field-da", "/FT /Tx /V (Field DA) /DA (/Helv 9 Tf 1 0 0 rg)", "/DA (/Helv 16 Tf 0 0 1 rg)")

# Type 3: widths under other font matrices, a glyph that paints a shading or shows text, recursion
for nm, fm, w in (("fm-0.002-w50", "[0.002 0 0 0.002 0 0]", "[50 50]"), ("fm-0.02-w5", "[0.02 0 0 0.02 0 0]", "[5 5]"),
                  ("fm-1-w1", "[1 0 0 1 0 0]", "[1 1]"), ("fm-skew", "[0.01 0 0.005 0.01 0 0]", "[100 100]")):
    scale = {"fm-0.002-w50": 0.5, "fm-0.02-w5": 0.05, "fm-1-w1": 0.01, "fm-skew": 1}[nm]
    g = lambda body: body
    sqs = "%g 0 0 0 %g %g d1 %g %g %g %g re f" % (100 * scale, 100 * scale, 100 * scale, 10 * scale, 10 * scale, 80 * scale, 80 * scale)
    tris = "%g 0 d0 0 0 m %g 0 l %g %g l f" % (100 * scale, 100 * scale, 50 * scale, 100 * scale)
    t3("r11-t3b-%s" % nm, [("a", sqs), ("b", tris)], "1 0 0 rg BT /T 40 Tf 20 80 Td (ABAB) Tj ET", fm=fm, widths=w)
    t3("r11-t3b-%s-nowidths" % nm, [("a", sqs), ("b", tris)], "1 0 0 rg BT /T 40 Tf 20 80 Td (ABAB) Tj ET", fm=fm, widths="[]")
t3("r11-t3b-widths-differ-d0", [("a", "50 0 d0 10 10 80 80 re f"), ("b", "200 0 d0 0 0 m 100 0 l 50 100 l f")], "1 0 0 rg " + BT)
SHD = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s >>" % f_rg
t3("r11-t3b-d0-sh", [("a", "100 0 d0 q 10 10 80 80 re W n /S sh Q"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /Shading << /S 6 0 R >> >>", extra=[SHD])
t3("r11-t3b-d1-sh", [("a", "100 0 0 0 100 100 d1 q 10 10 80 80 re W n /S sh Q"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /Shading << /S 6 0 R >> >>", extra=[SHD])
t3("r11-t3b-d1-text", [("a", "100 0 0 0 100 100 d1 0 0 1 rg BT /H 60 Tf 10 20 Td (Hg) Tj ET"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /Font << /H 6 0 R >> >>", extra=[HELV])
t3("r11-t3b-d0-text", [("a", "100 0 d0 0 0 1 rg BT /H 60 Tf 10 20 Td (Hg) Tj ET"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /Font << /H 6 0 R >> >>", extra=[HELV])
t3("r11-t3b-d1-form", [("a", "100 0 0 0 100 100 d1 /X Do"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /XObject << /X 6 0 R >> >>",
   extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 10 10 80 80 re f")])
t3("r11-t3b-d0-form-own-colour", [("a", "100 0 d0 /X Do"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /XObject << /X 6 0 R >> >>",
   extra=[stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 1 0 rg 10 10 80 80 re f")])
t3("r11-t3b-recursive", [("a", "100 0 d0 BT /T 1 Tf (A) Tj ET 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT, pres="")
t3("r11-t3b-stroke-width", [("a", "100 0 0 0 100 100 d1 10 w 10 10 80 80 re S"), ("b", "100 0 0 0 100 100 d1 0 w 0 0 m 100 100 l S")], "1 0 0 rg 0 0 1 RG " + BT)
t3("r11-t3b-tr1-d1", [("a", "100 0 0 0 100 100 d1 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg 0 0 1 RG 4 w 1 Tr " + BT)
t3("r11-t3b-ts-neg-tz", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 30 Tf 10 Ts -100 Tz 150 80 Td (ABAB) Tj ET")
t3("r11-t3b-base-win-diff", [("a", SQ), ("b", TRI0), ("space", "100 0 d0")], "1 0 0 rg BT /T 25 Tf 10 80 Td (AB ab) Tj ET",
   enc="<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [97 /b /a] >>", widths="[" + " ".join(["100"] * 66) + "]", first=32, last=97)
t3("r11-t3b-enc-missing-names", [("a", SQ), ("b", TRI0)], "1 0 0 rg BT /T 25 Tf 10 80 Td (ABCDAB) Tj ET",
   enc="<< /Type /Encoding /Differences [65 /a /b /nothere /alsonot] >>", widths="[100 100 100 100]", first=65, last=68)
t3("r11-t3b-gs-in-d1", [("a", "100 0 0 0 100 100 d1 /G gs 10 10 80 80 re f"), ("b", TRI0)], "1 0 0 rg " + BT, fres="/Resources << /ExtGState << /G << /ca 0.3 /LW 10 >> >> >>")
t3("r11-t3b-ca-page", [("a", SQ), ("b", TRI0)], "/G gs 1 0 0 rg " + BT, pres="/ExtGState << /G << /ca 0.4 >> >>")

# shadings: sampled functions of each depth, a pattern's own graphics state, degenerate axial, cones
for bps in (1, 2, 4, 8, 12, 16, 24, 32):
    n = 4
    vals = [0, (1 << bps) - 1]
    samples = []
    for i in range(n):
        t = i / (n - 1)
        samples += [int(round((1 - t) * ((1 << bps) - 1))), 0, int(round(t * ((1 << bps) - 1)))]
    bb = Bits()
    for sv in samples: bb.put(sv, bps)
    fn = stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [%d] /BitsPerSample %d" % (n, bps), bb.done())
    P("r11-shb-sampled-bps%d" % bps, "q 20 20 160 160 re W n /Sh sh Q", "<< /Shading << /Sh 5 0 R >> >>",
      ["<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function 6 0 R >>", fn])
for nm, eg in (("ca", "<< /ca 0.4 >>"), ("bm", "<< /BM /Multiply >>"), ("ca-CA", "<< /ca 0.3 /CA 0.8 >>")):
    shp("r11-shb-pattern-extgstate-%s" % nm, AX % (f_rg, "/Extend [true true]"), "0 1 0 rg 0 0 200 100 re f /Pattern cs /Pa scn 20 20 160 160 re f",
        pattern="<< /PatternType 2 /Shading 5 0 R /ExtGState %s >>" % eg)
for nm, co in (("same-point", "[100 100 100 100]"), ("same-x", "[100 20 100 180]")):
    for ext in ("[true true]", "[false false]"):
        shp("r11-shb-ax-%s-%s" % (nm, "ext" if "true" in ext else "noext"), AX.replace("[20 20 180 180]", co) % (f_rg, "/Extend " + ext), "q 20 20 160 160 re W n /Sh sh Q")
for nm, co in (("cone-point-outside", "40 100 0 130 100 40"), ("cone-point-outside-far", "10 100 0 150 100 30"), ("cone-big-first", "60 100 50 170 100 5"),
               ("apart-equal", "50 100 20 150 100 20"), ("apart-grow", "50 100 10 150 100 30")):
    for ext in ("[true true]", "[true false]", "[false true]"):
        t = ext.strip("[]").replace(" ", "-")
        shp("r11-shb-rad-%s-%s" % (nm, t), RAD % (co, f_rg, "/Extend " + ext), "q 10 10 180 180 re W n /Sh sh Q")
shp("r11-shb-stroke-dash", AX % (f_rg, "/Extend [true true]"), "/Pattern CS /Pa SCN 12 w [20 10] 0 d 30 30 m 170 170 l 30 170 l S")
shp("r11-shb-stroke-rotated", AX % (f_rg, "/Extend [true true]"), "/Pattern CS /Pa SCN 8 w 30 30 140 140 re S", pattern="<< /PatternType 2 /Shading 5 0 R /Matrix [0 1 -1 0 200 0] >>")
shp("r11-shb-sh-in-form-bbox", AX % (f_rg, "/Extend [true true]"), "/Fm Do")
p = os.path.join(D, 'r11-shb-sh-in-form-bbox.pdf'); data = open(p, 'rb').read()
P("r11-shb-sh-in-form-bbox", "q 1 0 0 1 20 20 cm /Fm Do Q", "<< /XObject << /Fm 5 0 R >> >>",
  [stream("/Type /XObject /Subtype /Form /BBox [20 20 120 120] /Resources << /Shading << /Sh 6 0 R >> >>", "/Sh sh"), AX % (f_rg, "/Extend [true true]")])

# damaged tables: whitespace or junk before the keyword, a table and a stream, Mac line ends, entries past the end
lf, lfoffs = body(BODY); x = len(lf)
save("r11-xrb-startxref-to-space-before", lf + b"   \n" + b"xref\n0 6\n" + rows(lfoffs) + tr(6, x))
save("r11-xrb-startxref-to-junk-before", lf + b"junk\nxref\n0 6\n" + rows(lfoffs) + tr(6, x))
save("r11-xrb-offset-past-end", lf + b"xref\n0 6\n" + rows(lfoffs[:4] + [len(lf) + 99999]) + tr(6, x))
save("r11-xrb-gen-65535-n", lf + b"xref\n0 6\n" + rows(lfoffs).replace(b"%010d 00000 n" % lfoffs[4], b"%010d 65535 n" % lfoffs[4]) + tr(6, x))
cr, croffs = body(BODY, b"\r")
save("r11-xrb-mac-line-ends", cr + (b"xref\n0 6\n" + rows(croffs, b"%010d 00000 n\r\n").replace(b" f \n", b" f\r\n") + tr(6, len(cr))).replace(b"\r\n", b"\r").replace(b"\n", b"\r"))
save("r11-xrb-mac-line-ends-lf-offsets", cr + (b"xref\n0 6\n" + rows(lfoffs, b"%010d 00000 n\r\n").replace(b" f \n", b" f\r\n") + tr(6, len(cr))).replace(b"\r\n", b"\r").replace(b"\n", b"\r"))
objs = list(BODY)
o2, of2 = body(objs)
save("r11-xrb-obj-comment-between", o2.replace(b"3 0 obj", b"3 0 % a comment\nobj") + b"xref\n0 6\n" + rows([o if i < 3 else o + 12 for i, o in enumerate(of2)]) + tr(6, len(o2) + 12))
save("r11-xrb-junk-after-eof", lf + b"xref\n0 6\n" + rows(lfoffs) + tr(6, x) + b"garbage after the end\n" * 50)
save("r11-xrb-two-eof-second-broken", lf + b"xref\n0 6\n" + rows(lfoffs) + tr(6, x) + b"4 0 obj\n<< /Length 5 >>\nstream\nbroken\n%%EOF\n")
# a table, and a cross-reference stream elsewhere that startxref names, listing other offsets
u = lf + b"xref\n0 6\n" + rows(lfoffs) + tr(6, x)
o4 = len(u); u += b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
xs = len(u)
ents = [(0, 0, 255)] + [(1, o, 0) for o in lfoffs[:3]] + [(1, o4, 0), (1, lfoffs[4], 0), (1, xs, 0)]
d = b"".join(a.to_bytes(1, 'big') + b.to_bytes(4, 'big') + c.to_bytes(2, 'big') for a, b, c in ents)
save("r11-xrb-update-as-stream-prev-table", u + b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Prev %d /Length %d >>\nstream\n" % (x, len(d)) + d + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xs)
save("r11-xrb-update-as-stream-wrong-w", u + b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 3 2] /Root 1 0 R /Prev %d /Length %d >>\nstream\n" % (x, len(d)) + d + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xs)

# ---------------------------------------------------------------- a third round
# shading patterns in annotation appearances scaled onto their boxes, in soft masks, under
# [/Pattern /DeviceRGB], page /UserUnit and /Rotate; tensor meshes as patterns and at an opacity
SPAT = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function %s /Extend [true true] >> %s >>"
for nm, bbox, m, rect in (("scaled", "[0 0 100 100]", "", "[20 20 180 120]"), ("matrix", "[0 0 100 100]", "/Matrix [0 1 -1 0 100 0]", "[20 20 180 180]"),
                          ("bbox-offset", "[50 50 150 150]", "", "[20 20 120 120]"), ("pmatrix", "[0 0 100 100]", "", "[20 20 180 180]")):
    pm = "/Matrix [0.5 0 0 0.5 25 0]" if nm == "pmatrix" else ""
    apf = stream("/Type /XObject /Subtype /Form /BBox %s %s /Resources << /Pattern << /P 6 0 R >> >>" % (bbox, m),
                 "/Pattern cs /P scn %s re f" % ("50 50 100 100" if "offset" in nm else "0 0 100 100"))
    objs = page("", "<< >>", [apf, SPAT % (f_rg, pm), "<< /Type /Annot /Subtype /Square /Rect %s /AP << /N 5 0 R >> /F 4 >>" % rect], page_extra="/Annots [7 0 R]")
    save("r11-pat3-annot-" + nm, build(objs)[0])
SMG = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >> /Resources << /Pattern << /P 7 0 R >> >>",
             "/Pattern cs /P scn 0 0 200 200 re f")
P("r11-pat3-in-luminosity-mask", "/G gs 0 0 1 rg 20 20 160 160 re f", "<< /ExtGState << /G 5 0 R >> >>",
  ["<< /SMask << /S /Luminosity /G 6 0 R >> >>", SMG, SPAT.replace("[1 0 0]", "[0 0 0]").replace("[0 0 1]", "[1 1 1]") % (f_rg.replace("[1 0 0]", "[0 0 0]").replace("[0 0 1]", "[1 1 1]"), "/Matrix [2 0 0 1 0 0]")])
P("r11-pat3-uncoloured-space", "[/Pattern /DeviceRGB] cs 0 1 0 /P scn 20 20 160 160 re f", "<< /Pattern << /P 5 0 R >> >>", [SPAT % (f_rg, "")])
P("r11-pat3-userunit", "/Pattern cs /P scn 10 10 80 80 re f", "<< /Pattern << /P 5 0 R >> >>", [SPAT % (f_rg, "")], media="[0 0 100 100]", page_extra="/UserUnit 2")
P("r11-pat3-rotate-270-crop", "/Pattern cs /P scn 0 0 200 200 re f", "<< /Pattern << /P 5 0 R >> >>", [SPAT % (f_rg, "/Matrix [1 0 0 1 50 0]")], page_extra="/Rotate 270 /CropBox [20 30 180 150]")
P("r11-pat3-evenodd-text-clip", "BT 7 Tr /F 60 Tf 20 80 Td (OXO) Tj ET 20 20 160 160 re 60 60 80 80 re W* n /Pattern cs /P scn 0 0 200 200 re f", "<< /Pattern << /P 5 0 R >> /Font << /F 6 0 R >> >>", [SPAT % (f_rg, ""), HELV])
P("r11-pat3-fill-opacity", "/G gs /Pattern cs /P scn 20 20 160 160 re f", "<< /Pattern << /P 5 0 R >> /ExtGState << /G << /ca 0.5 >> >> >>", [SPAT % (f_rg, "")])
P("r11-pat3-stroke-opacity-text", "/G gs /Pattern CS /P SCN 3 w 1 Tr BT /F 60 Tf 10 80 Td (Wave) Tj ET", "<< /Pattern << /P 5 0 R >> /Font << /F 7 0 R >> /ExtGState << /G << /CA 0.5 >> >> >>", [SPAT % (f_rg, ""), "null", HELV])
# tensor meshes: pulled interiors as patterns, at an opacity, two patches that overlap
def tens(name, seq_interior, paint="sh", pre=""):
    b = Bits()
    for interior, cols in seq_interior:
        b.put(0, 8)
        e, _ = square(40, 40, 120)
        for (x, y) in e: b.put(qv(x, 0, 200, 16), 16); b.put(qv(y, 0, 200, 16), 16)
        for (x, y) in interior: b.put(qv(x, 0, 200, 16), 16); b.put(qv(y, 0, 200, 16), 16)
        for c in cols:
            for v in c: b.put(qv(v, 0, 1, 8), 8)
    hdr = "/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]"
    if paint == "sh":
        P(name, pre + "/Sh sh", "<< /Shading << /Sh 5 0 R >> /ExtGState << /G << /ca 0.5 >> >> >>", [stream(hdr, b.done())])
    else:
        P(name, pre + "/Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 6 0 R >> >>", [stream(hdr, b.done()), "<< /PatternType 2 /Shading 5 0 R /Matrix [0.7 0.3 -0.3 0.7 60 -20] >>"])
PULL = [(150, 80), (150, 120), (150, 120), (150, 80)]
PULL2 = [(60, 160), (140, 160), (140, 60), (60, 60)]
CORN = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]
tens("r11-sh7-pulled", [(PULL, CORN)])
tens("r11-sh7-pulled-crossed", [(PULL2, CORN)])
tens("r11-sh7-pulled-pattern", [(PULL, CORN)], paint="pat")
tens("r11-sh7-pulled-opacity", [(PULL, CORN)], pre="0 0 0 rg 0 90 200 20 re f /G gs ")
tens("r11-sh7-pulled-then-plain", [(PULL, CORN), ([(80, 80), (80, 120), (120, 120), (120, 80)], [(1, 1, 1)] * 4)])
# fax: Group 3 two-dimensional rows damaged, tolerated or not
if os.path.isdir(TIF):
    for d in (0, 2, 50):
        bad2 = K2[:len(K2) // 3] + b"\x00\x00\x00\x00" + K2[len(K2) // 3 + 4:]
        cc("r11-cc3-damaged-k2-third-drbe-%d" % d, bad2, "<< /K 2 %s /EndOfLine true /DamagedRowsBeforeError %d >>" % (C, d))
    K0F = tiff_strip(os.path.join(TIF, 'g3_1d.tif'))[0]
    for d in (0, 2, 50):
        for nm, dmg in (("zeros", b"\x00\x00\x00"), ("ones", b"\xff\xff\xff"), ("junk", b"\x5a\xa5\x3c")):
            bad = K0F[:len(K0F) // 3] + dmg + K0F[len(K0F) // 3 + 3:]
            cc("r11-cc3-damaged-k0-%s-drbe-%d" % (nm, d), bad, "<< /K 0 %s /EndOfLine true /DamagedRowsBeforeError %d >>" % (C, d))
