# Grids: each class's parameters crossed instead of probed one at a time.
# File names spell the cell: g7-<class>-<value>-<value>-... One generator,
# one folder; each grid stays under about 400 files.
import itertools, os, zlib
from pdfgen import *
D = start(sys.argv)
TIF = os.path.join(D, 'tif')

# ---------------------------------------------------------------- shadings
# Functions of one input giving m outputs, by name.
def fn_obj(kind, m):
    lo = ' '.join(['0'] * m); hi = ' '.join(['1'] * m)
    rng = ' '.join(['0 1'] * m)
    if kind == 'exp1':
        return "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (lo, hi)
    if kind.startswith('exp'):
        n = {'exp0': '0', 'exp05': '0.5', 'exp2': '2'}[kind]
        c1 = ' '.join(['1', '0.2', '0.6', '0'][k % 4] for k in range(m))
        return "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N %s >>" % (lo, c1, n)
    if kind.startswith('samp'):
        bits = int(kind[4:6].rstrip('e')) if kind[4:6].rstrip('e').isdigit() else 8
        size = 2 if bits == 1 else 5
        top = (1 << bits) - 1
        vals = []
        for i in range(size):
            for k in range(m):
                v = (i if (k % 2 == 0) else size - 1 - i) / (size - 1)
                vals.append(int(round(v * top)))
        if bits == 16:
            data = b''.join(v.to_bytes(2, 'big') for v in vals)
        elif bits == 8:
            data = bytes(vals)
        else:
            bitstr = ''.join(str(v) for v in vals)
            bitstr += '0' * (-len(bitstr) % 8)
            data = bytes(int(bitstr[i:i + 8], 2) for i in range(0, len(bitstr), 8))
        extra = ""
        if kind.endswith('e'):
            # encode reversed and decode onto the upper half of each range
            extra = " /Encode [%d 0] /Decode [%s]" % (size - 1, ' '.join(['0.5 1'] * m))
        return ("SAMPLED", "/FunctionType 0 /Domain [0 1] /Range [%s] /Size [%d] /BitsPerSample %d%s" % (rng, size, bits, extra), data)
    if kind == 'st0' or kind == 'st1':
        b = '0' if kind == 'st0' else '1'
        return ("<< /FunctionType 3 /Domain [0 1] /Bounds [%s] /Encode [0 1 0 1] /Functions [%s %s] >>"
                % (b, fn_obj('exp1', m), "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (hi, lo)))
    if kind == 'strev':
        return ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [1 0 0 1] /Functions [%s %s] >>"
                % (fn_obj('exp1', m), fn_obj('exp2', m)))
    if kind == 'ps':
        body = "{dup mul" + " dup" * (m - 1) + "}"
        return ("SAMPLED", "/FunctionType 4 /Domain [0 1] /Range [%s]" % rng, body.encode())
    if kind == 'arr':
        if m == 1:
            return "[%s]" % fn_obj('exp2', 1)
        return "[%s]" % ' '.join("<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N %s >>" % (k % 2, 1 - k % 2, [1, 2, 0.5][k % 3]) for k in range(m))
    raise ValueError(kind)

# A shading's function as a direct object, or a reference to stream 9 of the
# file (the shading's extra objects start at 9).
def fn_text(kind, m, extra):
    f = fn_obj(kind, m)
    if isinstance(f, tuple):
        extra.append(stream(f[1], f[2]))
        return "%d 0 R" % (8 + len(extra))
    return f

CS = {
    'gray': ("/DeviceGray", 1), 'rgb': ("/DeviceRGB", 3), 'cmyk': ("/DeviceCMYK", 4),
    'idx': ("[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", 1),
    'icc': ("[/ICCBased 10 0 R]", 3),
    'lab': ("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", 3),
    'sep': ("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.8 0 0.1] /N 1 >>]", 1),
    'devn': ("[/DeviceN [/A /B] /DeviceCMYK 11 0 R]", 2),
}
ICC = open('/usr/share/color/icc/ghostscript/srgb.icc', 'rb').read()
DEVN_FN = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{0 0 4 2 roll}")

# Objects: 5 shading, 6 pattern, 7 font, 8 spare, 9.. functions, 10 ICC, 11 DeviceN tint.
def shading_file(name, sh_dict, content, pattern_matrix=None, fn_streams=(), shading_stream=None):
    objs = page(content, "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> /Font << /F 7 0 R >> >>")
    objs.append(shading_stream if shading_stream is not None else sh_dict)
    objs.append("<< /PatternType 2 /Shading 5 0 R %s >>" % ("/Matrix [%s]" % pattern_matrix if pattern_matrix else ""))
    objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")
    objs.append("null")
    fs = list(fn_streams)
    objs.append(fs[0] if fs else "null")
    objs.append(stream("/N 3 /Alternate /DeviceRGB", ICC))
    objs.append(DEVN_FN)
    save(name, build(objs)[0])

COORDS = {2: "[40 0 160 0]", 3: "[90 100 10 110 100 70]"}
# The function kinds crossed with type, /Extend and /Domain (DeviceRGB).
FNS = ['samp8', 'samp1', 'samp16e', 'exp0', 'exp05', 'exp2', 'st0', 'st1', 'strev', 'ps', 'arr']
EXT = {'ff': "[false false]", 'tf': "[true false]", 'ft': "[false true]", 'tt': "[true true]"}
DOM = {'dd': "", 'rev': "/Domain [1 0]", 'nar': "/Domain [0.25 0.75]"}
for t, (ek, ev), (dk, dv), fk in itertools.product((2, 3), EXT.items(), DOM.items(), FNS):
    extra = []
    f = fn_text(fk, 3, extra)
    d = "<< /ShadingType %d /ColorSpace /DeviceRGB /Coords %s /Extend %s %s /Function %s >>" % (t, COORDS[t], ev, dv, f)
    shading_file("g7-sh-t%d-%s-%s-%s" % (t, ek, dk, fk), d, "q 20 20 160 160 re W n /Sh sh Q", fn_streams=extra)

# Colour spaces crossed with the ways a shading is painted and the matrices
# it is painted under (axial, extended both ways, a sampled function).
PAINT = {
    'sh': "q 20 20 160 160 re W n /Sh sh Q",
    'fill': "/Pattern cs /Pa scn 20 20 160 160 re f",
    'stroke': "/Pattern CS /Pa SCN 12 w 30 30 140 140 re S",
    'text': "BT /Pattern cs /Pa scn /F 60 Tf 10 80 Td (Sh) Tj ET",
}
MAT = {'id': ("", None), 'skew': ("", "1 0 0.5 1 -40 0"), 'mirror': ("-1 0 0 1 200 0 cm ", None), 'rot': ("", "0.8 0.6 -0.6 0.8 80 -40")}
for (ck, (cv, m)), (pk, pv), (mk, (cm, pm)) in itertools.product(CS.items(), PAINT.items(), list(MAT.items())[:3]):
    extra = []
    f = fn_text('samp8', m, extra)
    d = "<< /ShadingType 2 /ColorSpace %s /Coords [30 0 170 40] /Extend [true true] /Function %s >>" % (cv, f)
    shading_file("g7-shcs-%s-%s-%s" % (ck, pk, mk), d, "q " + cm + pv + " Q", pattern_matrix=pm, fn_streams=extra)

# /Background and /BBox, present or not, under sh and as a pattern.
for t, bg, bb, pk in itertools.product((2, 3), (0, 1), (0, 1), ('sh', 'fill')):
    d = "<< /ShadingType %d /ColorSpace /DeviceRGB /Coords %s /Function %s %s %s >>" % (
        t, COORDS[t], f_rg, "/Background [0 1 0]" if bg else "", "/BBox [50 50 150 150]" if bb else "")
    shading_file("g7-shbg-t%d-bg%d-bb%d-%s" % (t, bg, bb, pk), d, "q 0.5 g 0 0 200 200 re f Q " + PAINT[pk])

# Function-based and mesh shadings as pattern fills, strokes and text, under
# a pattern matrix or a mirroring CTM.
def u8(*v): return bytes(int(max(0, min(255, x))) for x in v)
def mesh_stream(t):
    dec = "/Decode [0 200 0 200 0 1 0 1 0 1]"
    if t == 1:
        return None, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] /Function 9 0 R >>", \
            [stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{2 copy mul 3 1 roll}")]
    if t == 4:
        data = u8(0, 10, 10, 255, 0, 0) + u8(0, 245, 20, 0, 255, 0) + u8(0, 120, 245, 0, 0, 255) + u8(1, 240, 240, 255, 255, 0)
        return stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " + dec, data), None, []
    if t == 5:
        data = b''.join(u8(x, y, x, y, 255 - x) for y in (10, 120, 245) for x in (10, 128, 245))
        return stream("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 " + dec, data), None, []
    # a Coons patch (type 6) or a tensor patch (type 7) with bulging sides
    pts = [(10, 10), (70, 40), (130, -10), (190, 10), (160, 70), (220, 130), (190, 190), (130, 160), (70, 220), (10, 190), (40, 130), (-10, 70)]
    body = u8(0) + b''.join(u8(max(0, x), max(0, y)) for x, y in pts)
    if t == 7:
        body += b''.join(u8(x, y) for x, y in ((70, 70), (130, 70), (130, 130), (70, 130)))
    body += u8(255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0)
    return stream("/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 %s" % (t, dec), body), None, []
for t, pk, (mk, (cm, pm)) in itertools.product((1, 4, 5, 6, 7), ('fill', 'stroke', 'text'), MAT.items()):
    st, dct, fns = mesh_stream(t)
    shading_file("g7-mesh-t%d-%s-%s" % (t, pk, mk), dct, "q " + cm + PAINT[pk] + " Q", pattern_matrix=pm, fn_streams=fns, shading_stream=st)

# Smooth shadings and meshes in a tiling cell of two units that the
# pattern's matrix scales a hundred times: drawn at the pixels they cover,
# not enlarged from the cell's two (a mesh through a function that steps
# halfway is cut as finely as those pixels ask).
STEP = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [1 0 0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>] >>")
CELL_SH = {
    't1': "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [2 0 0 2 0 0] /Function 9 0 R >>",
    't2': "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 2 0] /Function %s >>" % f_rg,
    't3': "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [1 1 0 1 1 1] /Extend [false true] /Function %s >>" % f_rg,
    't4fn': stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                   "/Decode [0 2 0 2 0 1] /Function " + STEP,
                   u8(0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 0, 255, 0)),
}
for k, sh in CELL_SH.items():
    objs = page("/Pattern cs /Pa scn 0 0 200 200 re f", "<< /Pattern << /Pa 6 0 R >> >>")
    objs.append(sh)
    objs.append(stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 /Matrix [100 0 0 100 0 0] "
                       "/Resources << /Shading << /S 5 0 R >> >>", "/S sh"))
    objs += ["null", "null", stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{2 copy mul 3 1 roll}")]
    save("g7-cellsh-%s" % k, build(objs)[0])

# ---------------------------------------------------------------- Type 3
# Glyph procedures with d0 or d1, with or without colour operators, under
# font matrices that scale, skew or mirror, in each text state.
FM = {'sc': "[0.01 0 0 0.01 0 0]", 'skew': "[0.01 0 0.004 0.01 0 0]", 'mir': "[-0.01 0 0 0.01 0.01 0]", 'flip': "[0.01 0 0 -0.01 0 0.01]"}
TS = {'plain': "", 'tz50': "50 Tz", 'tc5': "5 Tc", 'tw10': "10 Tw", 'ts8': "8 Ts"}
for r in range(8):
    TS['tr%d' % r] = "%d Tr 1 w" % r
for met, col, (fk, fm), (tk, ts) in itertools.product(('d0', 'd1'), ('nocol', 'col'), FM.items(), TS.items()):
    head = "100 0 d0" if met == 'd0' else "100 0 0 0 100 100 d1"
    c = "0 0.6 0 rg 0 0 1 RG " if col == 'col' else ""
    procs = [('a', head + " " + c + "10 10 80 80 re f 0 0 m 100 100 l 5 w S"), ('b', head + " " + c + "50 50 40 0 360 re f 0 0 m 100 0 l 50 90 l h f")]
    content = "1 0 0 rg 0 0 1 RG BT /T 40 Tf %s 10 100 Td (AB BA) Tj ET 0.5 g 0 0 200 20 re f" % ts
    enc = "<< /Type /Encoding /Differences [32 /space 65 /a /b] >>"
    procs.append(('space', head))
    t3("g7-t3-%s-%s-%s-%s" % (met, col, fk, tk), procs, content, fm=fm, enc=enc, first=32, last=66,
       widths="[100 %s 100 100]" % ' '.join(['0'] * 32))
# Where the glyphs' resources come from, and what holds the text.
IMG = stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00")
for rk, met, hold in itertools.product(('font', 'page', 'none'), ('d0', 'd1'), ('page', 'form', 'cell')):
    head = "100 0 d0" if met == 'd0' else "100 0 0 0 100 100 d1"
    procs = [('a', head + " q 80 0 0 80 10 10 cm /Im Do Q"), ('b', head + " 20 20 60 60 re f")]
    fres = " /Resources << /XObject << /Im 6 0 R >> >>" if rk == 'font' else ""
    pres = "/XObject << /Im 6 0 R >>" if rk == 'page' else ""
    text = "BT /T 50 Tf 10 100 Td (ABAB) Tj ET"
    n_form = 7 + 2  # after the font, the image and two procedures
    if hold == 'page':
        content = text
    elif hold == 'form':
        content = "/Fm Do"
        pres += " /XObject << /Fm %d 0 R %s >>" % (n_form, "/Im 6 0 R" if rk == 'page' else "")
        pres = pres.replace("/XObject << /Im 6 0 R >> /XObject", "/XObject")
    else:
        content = "/Pattern cs /Pc scn 0 0 200 200 re f"
        pres += " /Pattern << /Pc %d 0 R >>" % n_form
    n0 = 5 + 1 + 1
    names = ["/a %d 0 R" % n0, "/b %d 0 R" % (n0 + 1)]
    font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << %s >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] %s >>" % (" ".join(names), fres)
    objs = page(content, "<< /Font << /T 5 0 R >> %s >>" % pres, [font, IMG] + [stream("", b) for _, b in procs])
    if hold == 'form':
        objs.append(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /T 5 0 R >> >>", text))
    elif hold == 'cell':
        objs.append(stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 100] /XStep 200 /YStep 100 /Resources << /Font << /T 5 0 R >> >>",
                           text.replace("10 100 Td", "10 30 Td")))
    save("g7-t3res-%s-%s-%s" % (rk, met, hold), build(objs)[0])

# ---------------------------------------------------------------- fax images
# Each coding (K 0, > 0, > 0 with fill bits before each end of line, < 0)
# crossed with /BlackIs1, /EndOfLine, /EndOfBlock false, /Rows and the ways
# an image is drawn (image, stencil mask with /Decode [1 0], inline image).
if os.path.isdir(TIF):
    W, H = 203, 97
    SRC = {'k0': ('g3_1d', "/K 0"), 'k2': ('g3_2d', "/K 2"), 'k2al': ('g3_2d_fill', "/K 2 /EncodedByteAlign true"), 'g4': ('g4', "/K -1")}
    ROWS = {'rows': "/Rows %d" % H, 'short': "/Rows 60", 'long': "/Rows 140", 'norows': ""}
    for (sk, (src, k)), b1, eol, eob, (rk, rv), use in itertools.product(SRC.items(), (0, 1), (0, 1), (1, 0), ROWS.items(), ('im', 'mask', 'inl')):
        if rk == 'norows' and use == 'inl':
            continue
        data = tiff_strip(os.path.join(TIF, src + '.tif'))[0]
        parms = "<< %s /Columns %d %s %s %s %s >>" % (k, W, rv, "/BlackIs1 true" if b1 else "",
                                                       "/EndOfLine true" if eol else "", "" if eob else "/EndOfBlock false")
        name = "g7-cc-%s-b%d-eol%d-eob%d-%s-%s" % (sk, b1, eol, eob, rk, use)
        if use == 'inl':
            hexd = data.hex() + '>'
            content = "q 180 0 0 86 10 60 cm BI /W %d /H %d /BPC 1 /CS /G /F [/AHx /CCF] /DP [null %s] ID\n%s\nEI Q" % (W, H, parms, hexd)
            P(name, "0 0 1 rg 0 0 200 40 re f " + content)
            continue
        im = "/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms %s " % (W, H, parms)
        im += "/ImageMask true /Decode [1 0]" if use == 'mask' else "/ColorSpace /DeviceGray"
        P(name, "0 0 1 rg 0 0 200 40 re f 1 0 0 rg q 180 0 0 86 10 60 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", [stream(im, data)])

# ---------------------------------------------------------------- widgets
# Appearance states crossed with the flags and the /MK colours; border
# styles; appearance matrices and boxes; kids sharing a value; a stale
# appearance under NeedAppearances.
def ap(content, extra=""):
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>" + extra, content)
ON = "0 0.6 0 rg 0 0 100 40 re f 1 1 1 rg 30 10 40 20 re f"
OFF = "0.6 0 0 rg 0 0 100 40 re f"
ASK = {'noas': "", 'asnone': "/AS /Maybe", 'asoff': "/AS /Off", 'ason': "/AS /On"}
FLAGS = {'f0': "", 'hid': "/F 2", 'prn': "/F 4", 'nov': "/F 32", 'inv': "/F 1"}
MK = {'nomk': "", 'bgbc': "/MK << /BG [1 1 0] /BC [0 0 1] >>", 'rot': "/MK << /BG [1 1 0] /BC [0 0 1] /R 90 >>"}
for (ak, av), (fk, fv), (mk, mv), states in itertools.product(ASK.items(), FLAGS.items(), MK.items(), ('both', 'offonly', 'ononly')):
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    n = {'both': "<< /On 7 0 R /Off 8 0 R >>", 'offonly': "<< /Off 8 0 R >>", 'ononly': "<< /On 7 0 R >>"}[states]
    objs += ["<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [50 80 150 120] /P 3 0 R /AP << /N %s >> %s %s %s /BS << /W 3 >> >>" % (n, av, fv, mv),
             "<< /Fields [5 0 R] >>", ap(ON), ap(OFF)]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save("g7-wg-%s-%s-%s-%s" % (ak, fk, mk, states), build(objs)[0])
# Border styles of a text field drawn from its value (no appearance).
BS = {'w0': "/BS << /W 0 >>", 'sd': "/BS << /W 2 /S /D /D [3 2] >>", 'su': "/BS << /W 2 /S /U >>", 'sb': "/BS << /W 2 /S /B >>",
      'si': "/BS << /W 2 /S /I >>", 'bord': "/Border [0 0 2]", 'bord0': "/Border [0 0 0]", 'none': ""}
for (bk, bv), (mk, mv), na in itertools.product(BS.items(), MK.items(), (0, 1)):
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /FT /Tx /T (tx) /V (Value 42) /DA (/Helv 12 Tf 0 g) /Rect [40 80 160 120] /P 3 0 R %s %s >>" % (bv, mv),
             "<< /Fields [5 0 R] /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 0 Tf 0 g) %s >>" % ("/NeedAppearances true" if na else ""),
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save("g7-wgbs-%s-%s-na%d" % (bk, mk, na), build(objs)[0])
# The appearance's /Matrix and /BBox mapped onto /Rect.
APM = {'id': "", 'r90': "/Matrix [0 1 -1 0 0 0]", 'r45': "/Matrix [0.7071 0.7071 -0.7071 0.7071 0 0]", 's2': "/Matrix [2 0 0 2 10 5]", 'mir': "/Matrix [-1 0 0 1 0 0]"}
BB = {'b0': "[0 0 100 40]", 'boff': "[20 10 120 50]", 'bneg': "[-50 -20 50 20]"}
RECT = {'wide': "[50 80 150 120]", 'tall': "[80 40 120 160]"}
for (mk, mv), (bk, bv), (rk, rv) in itertools.product(APM.items(), BB.items(), RECT.items()):
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += ["<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (pb) /Rect %s /P 3 0 R /AP << /N 7 0 R >> >>" % rv,
             "<< /Fields [5 0 R] >>",
             stream("/Type /XObject /Subtype /Form /BBox %s %s /Resources << >>" % (bv, mv),
                    "0 0 1 rg -50 -20 200 80 re f 1 1 0 rg 0 0 50 20 re f 1 0 0 rg 60 25 30 10 re f")]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save("g7-wgap-%s-%s-%s" % (mk, bk, rk), build(objs)[0])
# A field's kids share its value; a stale appearance with and without
# NeedAppearances; the kids with their own /DA or the field's.
for na, stale, da in itertools.product((0, 1), (0, 1), ('kid', 'field')):
    objs = page("", "<< >>")
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R 6 0 R]")
    kda = "/DA (/Helv 14 Tf 0 0 1 rg)" if da == 'kid' else ""
    apx = "/AP << /N 10 0 R >>" if stale else ""
    objs += ["<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [20 120 180 150] /P 3 0 R /MK << /BC [0 0 0] >> %s %s >>" % (kda, apx),
             "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [20 50 180 80] /P 3 0 R /MK << /BG [0.9 0.9 1] >> %s %s >>" % (kda, apx),
             "<< /FT /Tx /T (shared) /V (Shared value) /DA (/Helv 11 Tf 1 0 0 rg) /Kids [5 0 R 6 0 R] >>",
             "<< /Fields [7 0 R] /DR << /Font << /Helv 9 0 R >> >> %s >>" % ("/NeedAppearances true" if na else ""),
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
             stream("/Type /XObject /Subtype /Form /BBox [0 0 160 30] /Resources << /Font << /Helv 9 0 R >> >>",
                    "/Tx BMC BT /Helv 11 Tf 0 g 2 10 Td (Old value) Tj ET EMC")]
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>"
    save("g7-wgkids-na%d-stale%d-%s" % (na, stale, da), build(objs)[0])

# ---------------------------------------------------------------- damaged tables
HELV = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
BODY = page("1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f",
            "<< /Font << /F 5 0 R >> >>", [HELV])
def body_bytes(objs):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    return out, offs
def table_bytes(offs, first=0, count=None, gens=None, free0=b"0000000000 65535 f \n"):
    n = len(offs) + 1 if count is None else count
    t = b"xref\n%d %d\n" % (first, n) + free0
    for i, o in enumerate(offs):
        t += b"%010d %05d n \n" % (o, (gens or {}).get(i + 1, 0))
    return t
def trailer_bytes(size, x, extra=b"", keyword=True):
    return (b"trailer\n" if keyword else b"") + b"<< /Size %d /Root 1 0 R " % size + extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
def damaged(name, shift=None, which=None, count=None, keyword=True, startx=None, gens=None):
    out, offs = body_bytes(BODY)
    offs = list(offs)
    if shift is not None:
        for w in which:
            offs[w - 1] += shift
    x = len(out)
    out += table_bytes(offs, count=count, gens=gens) + trailer_bytes(len(offs) + 1, x if startx is None else startx(offs, x), keyword=keyword)
    save(name, out)
for sh, w in itertools.product((-3, -1, 1, 3, 12), ((1,), (3,), (4,), (5,), (1, 2, 3, 4, 5))):
    damaged("g7-xr-off%+d-%s" % (sh, ''.join(map(str, w))), shift=sh, which=w)
damaged("g7-xr-count-more", count=9)
damaged("g7-xr-count-less", count=4)
damaged("g7-xr-count-zero-first", count=3)
damaged("g7-xr-no-trailer-kw", keyword=False)
damaged("g7-xr-startx-mid-obj", startx=lambda offs, x: offs[3] + 7)
damaged("g7-xr-startx-mid-table", startx=lambda offs, x: x + 25)
damaged("g7-xr-startx-before", startx=lambda offs, x: x - 4)
damaged("g7-xr-startx-after", startx=lambda offs, x: x + 5)
damaged("g7-xr-gen-wrong", gens={3: 1})
# an object number defined twice in one body: the later one is read
def twice(name, update):
    objs = list(BODY)
    out, offs = body_bytes(objs)
    later = b"4 0 obj\n" + stream("", "0 0.6 0 rg 20 20 160 160 re f") + b"\nendobj\n"
    if update:
        x = len(out); out += table_bytes(offs) + trailer_bytes(6, x)
        o4 = len(out); out += later
        x2 = len(out); out += b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n" % o4 + trailer_bytes(6, x2, b"/Prev %d " % x)
    else:
        o4 = len(out); out += later
        x = len(out); out += table_bytes(offs) + trailer_bytes(6, x)  # the table still points at the first
    save(name, out)
twice("g7-xr-twice-table-first", False)
twice("g7-xr-twice-update", True)
def prev_loop(name, self_loop):
    out, offs = body_bytes(BODY)
    x = len(out); out += table_bytes(offs) + trailer_bytes(6, x, b"/Prev %d " % x if self_loop else b"")
    if not self_loop:
        x2 = len(out); out += b"xref\n0 1\n0000000000 65535 f \n" + trailer_bytes(6, x2, b"/Prev %d " % x2)
        out = out.replace(b"<< /Size 6 /Root 1 0 R >>", b"<< /Size 6 /Root 1 0 R /Prev %d >>" % x2, 1)
    save(name, out)
prev_loop("g7-xr-prev-self", True)
prev_loop("g7-xr-prev-pair", False)
def length(name, delta, endobj=True, which=4):
    objs = list(BODY)
    c = "1 0 0 rg 20 20 80 80 re f BT /F 24 Tf 30 150 Td (Damaged) Tj ET 0 0 1 rg 110 20 70 70 re f"
    objs[3] = ("<< /Length %d >>\nstream\n" % (len(c) + delta)) + c + "\nendstream"
    out = b"%PDF-1.7\n"; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj\n" % i + o + (b"\nendobj\n" if endobj or i != which else b"\n")
    x = len(out); out += table_bytes(offs) + trailer_bytes(6, x)
    save(name, out)
for dl in (-20, -1, 1, 30, 400):
    length("g7-xr-len%+d" % dl, dl)
length("g7-xr-noendobj-contents", 0, endobj=False, which=4)
length("g7-xr-noendobj-page", 0, endobj=False, which=3)
length("g7-xr-noendobj-font", 0, endobj=False, which=5)
# a free entry of generation 65535 that the page refers to anyway
out, offs = body_bytes(BODY)
x = len(out)
t = table_bytes(offs).replace(b"%010d 00000 n \n" % offs[4], b"%010d 65535 f \n" % 0)
save("g7-xr-free-referenced", out + t + trailer_bytes(6, x))

# ---------------------------------------------------------------- CFF fonts
# A bare Type1C program by its Top DICT matrix, /Widths (given, absent, too
# short) and encoding; CID-keyed by font dictionaries, their matrix, the Top
# DICT's and /W and /DW.
from cff import CFF
CFFP = CFF(otf_table(NIMBUS, b'CFF '))
FMS = {'fmdef': None, 'fmhalf': [0.0005, 0, 0, 0.0005, 0, 0], 'fmskew': [0.001, 0, 0.0003, 0.001, 0, 0]}
WID = {'wfull': "/FirstChar 32 /LastChar 233 /Widths [%s]" % ' '.join(['560'] * 202), 'wnone': "",
       'wshort': "/FirstChar 65 /LastChar 70 /Widths [700 600 650 700 600 550]"}
ENC = {'enone': "", 'ewin': "/Encoding /WinAnsiEncoding", 'ediff': "/Encoding << /Differences [65 /Z /Y 72 /A] >>"}
for (fk, fm), (wk, wv), (ek, ev) in itertools.product(FMS.items(), WID.items(), ENC.items()):
    top = dict(CFFP.top)
    if fm:
        CFFP.top[1207] = fm
    prog = CFFP.build()
    CFFP.top = top
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s %s /FontDescriptor 6 0 R >>" % (wv, ev)
    P("g7-cff-%s-%s-%s" % (fk, wk, ek), "BT /F 22 Tf 10 100 Td (Hello \\351t\\351 AVAZ) Tj ET", "<< /Font << /F 5 0 R >> >>",
      [font, fd % 34, stream("/Subtype /Type1C", prog)])
SIDG = {sd: g for g, sd in enumerate(CFFP.sids)}
GIDS = [SIDG[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
WS = {'wnone': "", 'dw': "/DW 1000", 'wlist': "/W [%d [900] %d [300 400]]" % (GIDS[0], GIDS[1]),
      'wrange': "/DW 400 /W [%d %d 250]" % (min(GIDS), max(GIDS))}
for fds, (fk, fdm), (tk, tm), (wk, wv) in itertools.product((1, 3), (('fdnone', None), ('fdhalf', [0.5, 0, 0, 0.5, 0, 0])),
                                                          (('topdef', None), ('topfm', [0.001, 0, 0, 0.001, 0, 0])), WS.items()):
    top = dict(CFFP.top)
    if tm:
        CFFP.top[1207] = tm
    prog = CFFP.build(cid=True, fds=fds, fd_extra={1207: fdm} if fdm else None)
    CFFP.top = top
    cidd = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R %s >>" % wv)
    font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
    P("g7-cid-fd%d-%s-%s-%s" % (fds, fk, tk, wk), "BT /F 22 Tf 10 100 Td <%s> Tj ET" % ''.join('%04x' % g for g in GIDS),
      "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype /CIDFontType0C", prog), cidd])

# Hand-written charstrings crossed: hints before the outline (none, hstem,
# hstemhm with a hintmask implying a vstem, a cntrmask, vstemhm), the width
# as the first operand of the first operator or left out, the outline (lines,
# each flex form, an endchar with four arguments as seac) and where it lies
# (inline, a local subroutine under bias 107, a global one under 1131, a
# local one under 32768, the width then read inside the subroutine).
from cff import t2, op
NOMINAL = 507
RMOVETO, RLINETO, ENDCHAR = op(21), op(5), op(14)
SIDE = t2(0, 400, RLINETO)
HINTS = {'none': b'', 'hstem': t2(100, 20) + op(1), 'hmimpl': t2(100, 20) + op(18) + t2(300, 20) + op(19) + b'\xc0',
         'cntr': t2(100, 20) + op(1) + t2(300, 20) + op(3) + op(20) + b'\xc0', 'vstemhm': t2(300, 20) + op(23)}
OUTLINE = {
    'lines': t2(0, 500, RLINETO, 500, 0, RLINETO, 0, -500, RLINETO),
    'flex': SIDE + t2(100, 60, 100, 0, 50, 0, 50, 0, 100, 0, 100, -60, 50) + op(12, 35) + t2(0, -400, RLINETO),
    'hflex': SIDE + t2(100, 100, 80, 50, 50, 100, 100) + op(12, 34) + t2(0, -400, RLINETO),
    'hflex1': SIDE + t2(100, 40, 100, 30, 50, 50, 100, -30, 100) + op(12, 36) + t2(0, -400, RLINETO),
    'flex1': SIDE + t2(100, 60, 100, 20, 50, 0, 50, 0, 100, -20, 100) + op(12, 37) + t2(0, -400, RLINETO),
    'seac': None,
}
SUBRS = {'inline': None, 'l107': (True, 10, 5), 'g1131': (False, 1240, 1200), 'l32768': (True, 33900, 33000)}
CFFB = CFF(otf_table(NIMBUS, b'CFF '))
SID_GID = {sd: g for g, sd in enumerate(CFFB.sids)}
for (hk, hv), wk, (ok, ov), (sk, sv) in itertools.product(HINTS.items(), ('w', 'now'), OUTLINE.items(), SUBRS.items()):
    width = [820 - NOMINAL] if wk == 'w' else []
    # the width rides on the first operator: the hints when there are any
    head = (t2(*width) + hv) if hv else b''
    if ov is None:
        body = t2(*([] if hv else width), 0, 0, 65, 193) + ENDCHAR
    else:
        body = t2(*([] if hv else width), 100, 100, RMOVETO) + ov
        if hk == 'hmimpl':
            body += op(19) + b'\x80'
    c = CFF(otf_table(NIMBUS, b'CFF '))
    if sv is None:
        prog = head + body + (b'' if ov is None else ENDCHAR)
    else:
        local, count, index = sv
        subrs = [b'\x0b'] * count
        subrs[index] = body + (b'' if ov is None else b'\x0b')
        if local:
            c.subrs = subrs
        else:
            c.gsubrs = subrs
        bias = 107 if count < 1240 else 1131 if count < 33900 else 32768
        prog = head + t2(index - bias) + op(10 if local else 29) + (b'' if ov is None else ENDCHAR)
    cs = list(c.charstrings)
    for sid in (35, 36):  # B and C
        cs[SID_GID[sid]] = prog
    # A and grave (seac's base and accent) as outlines of their own, which
    # call no subroutine of the font's that the cell replaced
    cs[SID_GID[34]] = t2(600 - NOMINAL, 50, 0, RMOVETO, 0, 600, RLINETO, 500, 0, RLINETO, 0, -600, RLINETO, ENDCHAR)
    cs[SID_GID[124]] = t2(300 - NOMINAL, 250, 650, RMOVETO, 100, 0, RLINETO, 0, 100, RLINETO, -100, 0, RLINETO, ENDCHAR)
    c.charstrings = cs
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FontDescriptor 6 0 R >>"
    P("g7-t2-%s-%s-%s-%s" % (hk, wk, ok, sk), "BT /F 30 Tf 10 100 Td (ABCBA) Tj ET", "<< /Font << /F 5 0 R >> >>",
      [font, fd % 34, stream("/Subtype /Type1C", c.build())])
