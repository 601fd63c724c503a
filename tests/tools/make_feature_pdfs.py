#!/usr/bin/env python3
"""Writes one-feature PDF files into a folder, for scoring the page renderer
against the peer readers feature by feature (tools/pdfscore.py --part all):

  make_feature_pdfs.py OUT_DIR

Each file is one page that uses one feature the way real files do (text
render modes with clipping, Type 3 fonts, CID fonts written vertically,
annotation appearances with a box and a matrix, optional content, blend
modes over soft masks, Indexed, Lab and ICC spaces, JPEG 2000 images, page
rotation with a user unit, ...). Run with Debian's python3 (Pillow with
OpenJPEG and littleCMS); a file whose ingredient is missing (a system font)
is left out. Deterministic: the same bytes every run.
"""
import io
import math
import os
import sys
import zlib

from PIL import Image, ImageCms


def pdf(objects):
    """A PDF file of the numbered objects (1 ...), catalog first."""
    out = b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n'
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for o in offsets:
        out += b'%010d 00000 n \n' % o
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return out


def stream(dict_body, data, flate=False):
    if flate:
        data = zlib.compress(data, 9)
        dict_body += b' /Filter /FlateDecode'
    return b'<< ' + dict_body + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'


def page(content, resources=b'<< >>', more=(), extra=b'', media=b'[0 0 612 792]', catalog=b''):
    """One page; objects in `more` are numbered from 5."""
    objs = [b'<< /Type /Catalog /Pages 2 0 R ' + catalog + b' >>',
            b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox ' + media + b' /Contents 4 0 R /Resources ' + resources +
            b' ' + extra + b' >>',
            stream(b'', content)]
    return pdf(objs + list(more))


BG = b'0.85 0.9 1 rg 0 0 612 792 re f '
HELV = b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>'


def grid(n, cols=2, w=612, h=792, margin=40):
    """Lower-left corners and size of n cells on the page."""
    rows = (n + cols - 1) // cols
    cw, ch = (w - 2 * margin) / cols, (h - 2 * margin) / rows
    return [(margin + (i % cols) * cw, h - margin - (i // cols + 1) * ch) for i in range(n)], (cw, ch)


# ------------------------------------------------------------------ text

def text_modes():
    """Render modes 0-7 on a row each; the clipping ones are then painted
    through with stripes."""
    c = BG + b'0 0 0.6 RG 1.5 w 0.8 0.1 0.1 rg '
    for m in range(8):
        y = 720 - m * 90
        c += b'q BT /F 64 Tf %d Tr 40 %d Td (Mode%d) Tj ET ' % (m, y, m)
        if m >= 4:
            c += b''.join(b'%.2f 0.6 0.1 rg %d %d 12 80 re f ' % (i / 30, 30 + i * 16, y - 10) for i in range(30))
        c += b'Q '
    return page(c, b'<< /Font << /F 5 0 R >> >>', [HELV])


def text_clip_across_objects():
    """A clip built over several text objects (mode 7 in two BT blocks within
    one q), then a shading painted through it."""
    sh = b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 572 0] /Function << /FunctionType 2 ' \
         b'/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>'
    c = BG + b'q BT /F 90 Tf 7 Tr 40 600 Td (CLIP) Tj ET BT /F 90 Tf 7 Tr 40 450 Td (TWICE) Tj ET /S sh Q ' \
             b'0 g BT /F 30 Tf 40 300 Td (after the clip) Tj ET'
    return page(c, b'<< /Font << /F 5 0 R >> /Shading << /S 6 0 R >> >>', [HELV, sh])


def text_spacing():
    c = BG + b'0 g BT /F 24 Tf 40 720 Td 30 TL (Plain line) Tj T* 3 Tc (Char spaced) Tj T* 0 Tc 12 Tw ' \
             b'(Word spaced words) Tj T* 0 Tw 150 Tz (Wide scaled) Tj T* 50 Tz (Narrow scaled) Tj T* 100 Tz ' \
             b'10 Ts (Raised) Tj 0 Ts T* [(Ke) 300 (rn) -400 (ed)] TJ (Quote op) \' 5 2 (Dquote op) " ET ' \
             b'BT /F 24 Tf 0.8 0 0.3 -1 0 40 300 Tm (Mirrored skew) Tj ET'
    return page(c, b'<< /Font << /F 5 0 R >> >>', [HELV])


def type3_coloured():
    """Type 3 glyphs: d0 glyphs keep their own colours, d1 glyphs take the
    text colour; under a render mode that clips; at a skewed font matrix."""
    procs = [b'1000 0 d0 0.1 0.7 0.1 rg 0 0 800 800 re f 1 0 0 rg 200 200 400 400 re f',
             b'1000 0 0 0 800 800 d1 0 0 m 400 800 l 800 0 l h f',
             b'1000 0 0 0 800 800 d1 100 100 600 600 re 120 w S']
    objs = [b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0.0003 0.001 0 0] '
            b'/CharProcs << /a 7 0 R /b 8 0 R /c 9 0 R >> /Encoding << /Differences [97 /a /b /c] >> '
            b'/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>',
            HELV] + [stream(b'', p) for p in procs]
    c = BG + b'0 0 0.8 rg 0.6 0 0 RG BT /T 60 Tf 40 680 Td (abcabc) Tj 0 -100 Td 2 Tr (cba) Tj ET ' \
             b'BT /T 60 Tf 3 Tr 40 480 Td (aaa) Tj ET ' \
             b'q BT /T 80 Tf 7 Tr 40 300 Td (bbb) Tj ET 0.9 0.6 0 rg 0 0 612 792 re f Q'
    return page(c, b'<< /Font << /T 5 0 R /F 6 0 R >> >>', objs)


def ttf(name):
    for d in ('/usr/share/fonts/truetype/dejavu', '/usr/share/fonts/truetype/liberation2',
              '/usr/share/fonts/truetype/liberation'):
        p = os.path.join(d, name)
        if os.path.isfile(p):
            with open(p, 'rb') as f:
                return f.read()
    return None


def cid_font(encoding, widths=b'', w2=b''):
    prog = ttf('DejaVuSans.ttf')
    if prog is None:
        return None
    font = (b'<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /' + encoding +
            b' /DescendantFonts [6 0 R] >>')
    cid = (b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) '
           b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 1000 ' +
           widths + b' ' + w2 + b' >>')
    desc = (b'<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
            b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>')
    return [font, cid, desc, stream(b'/Length1 %d' % len(prog), prog, flate=True)]


def hexs(gids):
    return b'<' + b''.join(b'%04X' % g for g in gids) + b'>'


def cid_vertical():
    """An embedded TrueType CID font written top to bottom (Identity-V), with
    default and per-glyph vertical metrics, beside the same glyphs across."""
    objs = cid_font(b'Identity-V', b'/W [36 [600 650 700]]', b'/DW2 [880 -1000] /W2 [38 [-1200 300 900]]')
    if objs is None:
        return None
    gids = [36, 37, 38, 39, 40, 41, 36, 38]
    c = BG + b'0 0 0 rg BT /V 40 Tf 100 740 Td ' + hexs(gids) + b' Tj ET ' \
             b'0.7 0 0 rg BT /V 40 Tf 4 Tc 250 740 Td ' + hexs(gids) + b' Tj ET ' \
             b'0 0 0.7 rg BT /V 40 Tf 400 740 Td [' + hexs(gids[:3]) + b' -500 ' + hexs(gids[3:]) + b'] TJ ET ' \
             b'0.8 0.8 0.8 RG 0.5 w 100 0 m 100 792 l 250 0 m 250 792 l 400 0 m 400 792 l S'
    return page(c, b'<< /Font << /V 5 0 R >> >>', objs)


def cid_horizontal():
    objs = cid_font(b'Identity-H', b'/W [36 [600 650 700] 40 45 500]')
    if objs is None:
        return None
    c = BG + b'0 0 0 rg BT /H 40 Tf 40 700 Td ' + hexs([36, 37, 38, 39, 40, 41, 42, 43, 44, 45]) + b' Tj ' \
             b'0 -80 Td 2 Tc 10 Tw ' + hexs([36, 3, 37, 3, 38]) + b' Tj ET'
    return page(c, b'<< /Font << /H 5 0 R >> >>', objs)


def truetype_simple():
    """A simple embedded TrueType font whose codes map through its own
    (3,0)-less cmap by WinAnsi names."""
    prog = ttf('LiberationSerif-Regular.ttf') or ttf('DejaVuSerif.ttf')
    if prog is None:
        return None
    font = (b'<< /Type /Font /Subtype /TrueType /BaseFont /Serif /FirstChar 32 /LastChar 126 /Widths [' +
            b' '.join([b'600'] * 95) + b'] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>')
    desc = (b'<< /Type /FontDescriptor /FontName /Serif /Flags 34 /FontBBox [-500 -300 1500 1000] /ItalicAngle 0 '
            b'/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>')
    c = BG + b'0 g BT /S 30 Tf 40 700 Td (Fixed widths from the dictionary) Tj 0 -50 Td 0.5 0 0 rg ' \
             b'(0123456789 !?) Tj ET'
    return page(c, b'<< /Font << /S 5 0 R >> >>', [font, desc, stream(b'/Length1 %d' % len(prog), prog)])


# ------------------------------------------------------------------ annotations

def annot_page(annots, content=BG, more=(), acro=b''):
    """A page whose annotations are objects 5.. (`annots`), then `more`."""
    n = len(annots)
    refs = b'[' + b' '.join(b'%d 0 R' % (5 + i) for i in range(n)) + b']'
    return page(content, b'<< >>', list(annots) + list(more), extra=b'/Annots ' + refs, catalog=acro)


def annot_bbox_matrix():
    """Appearance streams whose box does not start at 0 and whose matrix
    rotates or skews them: the transformed box is fitted to the Rect."""
    first = 9
    ap = [(b'[10 10 110 60]', b'[1 0 0 1 0 0]'),
          (b'[0 0 100 50]', b'[0 1 -1 0 0 0]'),
          (b'[-50 -25 50 25]', b'[0.7071 0.7071 -0.7071 0.7071 0 0]'),
          (b'[0 0 100 50]', b'[1 0 0.5 1 0 0]')]
    rects = [b'[60 600 260 700]', b'[340 560 440 760]', b'[60 300 260 500]', b'[340 320 560 420]']
    annots, forms = [], []
    for i, ((bbox, mat), rect) in enumerate(zip(ap, rects)):
        annots.append(b'<< /Type /Annot /Subtype /Square /Rect ' + rect + b' /F 4 /AP << /N %d 0 R >> >>' %
                      (first + i))
        x0, y0, x1, y1 = [float(v) for v in bbox[1:-1].split()]
        forms.append(stream(b'/Type /XObject /Subtype /Form /BBox ' + bbox + b' /Matrix ' + mat,
                            b'0.9 0.2 0.1 rg %g %g %g %g re f 0 0 0.8 rg %g %g %g %g re f' % (
                                x0, y0, x1 - x0, y1 - y0, x0, y0, (x1 - x0) / 2, (y1 - y0) / 2)))
    return annot_page(annots, more=forms)


def annot_states_flags():
    """Appearance states picked by /AS, hidden and no-view annotations, a
    print-only one, and one whose appearance draws outside its box."""
    first = 10
    annots = [
        b'<< /Type /Annot /Subtype /Square /Rect [60 640 200 740] /F 4 /AS /On /AP << /N << /On %d 0 R /Off %d 0 R >> >> >>'
        % (first, first + 1),
        b'<< /Type /Annot /Subtype /Square /Rect [300 640 440 740] /F 4 /AS /Off /AP << /N << /On %d 0 R /Off %d 0 R >> >> >>'
        % (first, first + 1),
        b'<< /Type /Annot /Subtype /Square /Rect [60 440 200 540] /F 6 /AP << /N %d 0 R >> >>' % first,
        b'<< /Type /Annot /Subtype /Square /Rect [300 440 440 540] /F 36 /AP << /N %d 0 R >> >>' % first,
        b'<< /Type /Annot /Subtype /Stamp /Rect [60 200 200 300] /F 4 /AP << /N %d 0 R >> >>' % (first + 2),
    ]
    forms = [stream(b'/Type /XObject /Subtype /Form /BBox [0 0 140 100]', b'0.1 0.6 0.1 rg 0 0 140 100 re f'),
             stream(b'/Type /XObject /Subtype /Form /BBox [0 0 140 100]', b'0.7 0.1 0.1 rg 0 0 140 100 re f'),
             stream(b'/Type /XObject /Subtype /Form /BBox [-40 -40 180 140]',
                    b'0.5 0 0.5 rg -40 -40 220 180 re f 1 1 0 rg 0 0 140 100 re f'),
]
    return annot_page(annots, more=forms[:3])


def annot_no_appearance():
    """Annotations without appearance streams, of the kinds real files leave
    to the reader: a filled square, a circle, a line, ink and a highlight."""
    annots = [
        b'<< /Type /Annot /Subtype /Square /Rect [60 600 260 740] /C [0 0 1] /IC [1 1 0] /BS << /W 4 >> /F 4 >>',
        b'<< /Type /Annot /Subtype /Circle /Rect [320 600 540 740] /C [1 0 0] /BS << /W 3 >> /F 4 >>',
        b'<< /Type /Annot /Subtype /Line /Rect [50 400 560 560] /L [60 420 550 540] /C [0 0.5 0] /BS << /W 5 >> /F 4 >>',
        b'<< /Type /Annot /Subtype /Ink /Rect [50 200 300 360] /InkList [[60 210 120 350 180 210 240 350 290 210]] '
        b'/C [0.5 0 0.5] /BS << /W 4 >> /F 4 >>',
        b'<< /Type /Annot /Subtype /Highlight /Rect [320 200 540 260] /QuadPoints [320 260 540 260 320 200 540 200] '
        b'/C [1 1 0] /F 4 >>',
    ]
    return annot_page(annots, content=BG + b'0 g BT /F 30 Tf 330 220 Td (highlighted) Tj ET')


def annot_rotated_page():
    """A page turned by /Rotate 90 with an appearance drawn upright on it."""
    a = b'<< /Type /Annot /Subtype /Square /Rect [100 100 300 200] /F 4 /AP << /N 6 0 R >> >>'
    f = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 100]',
               b'0 0.5 0 rg 0 0 200 100 re f 1 g 0 0 100 50 re f')
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R /Annots [5 0 R] >>',
            stream(b'', BG + b'0.8 0 0 rg 100 400 200 50 re f'), a, f]
    return pdf(objs)


# ------------------------------------------------------------------ optional content

def ocg_page(content, xobjects=b'', more=(), d=b'/OFF [6 0 R]'):
    """Two groups: 5 on, 6 off (by the default configuration `d`); a
    membership dictionary 7 (AnyOn of both), 8 (AllOn), 9 (AnyOff) and 10 (a
    /VE expression Not 6)."""
    objs = [b'<< /Type /OCG /Name (On) >>', b'<< /Type /OCG /Name (Off) >>',
            b'<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOn >>',
            b'<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>',
            b'<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>',
            b'<< /Type /OCMD /VE [/Not 6 0 R] >>'] + list(more)
    res = (b'<< /Properties << /On 5 0 R /Off 6 0 R /AnyOn 7 0 R /AllOn 8 0 R /AnyOff 9 0 R /NotOff 10 0 R >> ' +
           xobjects + b' >>')
    cat = b'/OCProperties << /OCGs [5 0 R 6 0 R] /D << ' + d + b' >> >>'
    return page(content, res, objs, catalog=cat)


def optional_content_marked():
    cells, (w, h) = grid(6, 3)
    c = BG
    for (x, y), tag in zip(cells, [b'On', b'Off', b'AnyOn', b'AllOn', b'AnyOff', b'NotOff']):
        c += b'0.5 g %g %g %g %g re S /OC /%s BDC 0.8 0.1 0.1 rg %g %g %g %g re f EMC ' % (
            x, y, w - 10, h - 10, tag, x + 10, y + 10, w - 30, h - 30)
    # nested: an on group inside an off group stays hidden
    c += b'/OC /Off BDC /OC /On BDC 0 0 1 rg 0 0 100 40 re f EMC EMC'
    return ocg_page(c)


def optional_content_xobjects():
    """Forms and images carrying /OC, a hidden annotation by its /OC, and
    a default configuration that turns everything off but lists one on."""
    form_on = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 5 0 R', b'0 0.6 0 rg 0 0 200 200 re f')
    form_off = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 6 0 R', b'0.8 0 0 rg 0 0 200 200 re f')
    img_off = stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
                     b'/OC 9 0 R', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    img_on = stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
                    b'/OC 7 0 R', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    c = BG + (b'q 1 0 0 1 60 500 cm /A Do Q q 1 0 0 1 340 500 cm /B Do Q q 200 0 0 200 60 200 cm /C Do Q '
              b'q 200 0 0 200 340 200 cm /D Do Q')
    return ocg_page(c, b'/XObject << /A 11 0 R /B 12 0 R /C 13 0 R /D 14 0 R >>',
                    [form_on, form_off, img_off, img_on], d=b'/BaseState /OFF /ON [5 0 R]')


# ------------------------------------------------------------------ transparency

def blend_over_soft_mask():
    """Objects under a luminosity soft mask (a gradient, with and without a
    backdrop colour) that blend with Multiply, Screen, Difference and
    Luminosity over a coloured page."""
    mask_form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceRGB >> '
                       b'/Resources << /Shading << /S 6 0 R >> >>', b'/S sh')
    sh = b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << /FunctionType 2 /Domain [0 1] ' \
         b'/C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>'
    gs = []
    for bm in (b'/Multiply', b'/Screen', b'/Difference', b'/Luminosity'):
        gs.append(b'<< /BM ' + bm + b' /SMask << /S /Luminosity /G 5 0 R >> >>')
    gs.append(b'<< /BM /Multiply /SMask << /S /Luminosity /G 5 0 R /BC [0.5 0.5 0.5] >> >>')
    names = b' '.join(b'/G%d %d 0 R' % (i, 7 + i) for i in range(len(gs)))
    c = b'0.2 0.6 0.9 rg 0 0 306 792 re f 0.9 0.8 0.1 rg 306 0 306 792 re f '
    for i in range(len(gs)):
        c += b'q /G%d gs 0.9 0.1 0.3 rg 20 %d 572 120 re f Q ' % (i, 640 - i * 150)
    return page(c, b'<< /ExtGState << ' + names + b' >> >>', [mask_form, sh] + gs)


def alpha_soft_mask_group():
    """An alpha soft mask made of a group at half opacity, applied to an
    image and to a group that blends with Hard Light."""
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> '
                  b'/Resources << /ExtGState << /H << /ca 0.5 >> >> >>',
                  b'0 g 50 50 250 700 re f /H gs 300 50 250 700 re f')
    img = stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB',
                 bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    grp = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /I true >> '
                 b'/Resources << /ExtGState << /B << /BM /HardLight >> >> >>',
                 b'0.1 0.5 0.1 rg 0 0 612 300 re f /B gs 0.9 0.9 0.9 rg 100 100 400 150 re f')
    c = b'0.7 0.7 0.9 rg 0 0 612 792 re f q /M gs q 612 0 0 300 0 450 cm /I Do Q /G Do Q'
    return page(c, b'<< /ExtGState << /M << /SMask << /S /Alpha /G 5 0 R >> >> >> /XObject << /I 6 0 R /G 7 0 R >> >>',
                [mask, img, grp])


def soft_mask_transfer():
    """A luminosity soft mask through a transfer function that inverts it."""
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>',
                  b'1 g 0 396 612 396 re f 0.3 g 0 0 612 396 re f')
    fn = stream(b'/FunctionType 4 /Domain [0 1] /Range [0 1]', b'{ 1 exch sub }')
    c = BG + b'q /M gs 0.8 0 0 rg 40 40 532 712 re f Q'
    return page(c, b'<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R /TR 6 0 R >> >> >> >>', [mask, fn])


def knockout_shapes_alpha():
    """Stroke and fill opacities apart (CA vs ca), and alpha is shape off."""
    c = BG + b'q /A gs 0.9 0 0 rg 0 0 1 RG 20 w 100 500 300 200 re B Q ' \
             b'q /B gs 0 0.6 0 rg 0.6 0 0.6 RG 20 w 200 200 300 200 re B Q'
    return page(c, b'<< /ExtGState << /A << /ca 0.3 /CA 0.9 >> /B << /ca 0.8 /CA 0.2 /BM /Multiply >> >> >>')


# ------------------------------------------------------------------ colour spaces

def srgb_profile():
    return ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()


def colour_spaces():
    """Fills in Lab (D50 and D65 white, a narrow range), ICC RGB and grey
    profiles, an ICC stream that cannot be read (its /Alternate is used),
    CalRGB, CalGray and a Separation and DeviceN through type 2 and 4
    functions."""
    icc = stream(b'/N 3 /Alternate /DeviceRGB', srgb_profile(), flate=True)
    bad = stream(b'/N 3 /Alternate /DeviceCMYK', b'not a profile')  # 3 components, a 4-component alternate
    bad_ok = stream(b'/N 4 /Alternate /DeviceCMYK', b'not a profile')
    tint4 = stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]',
                   b'{ 2 copy 0 exch 4 1 roll 0 }')
    spaces = [
        (b'[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]', [b'60 70 50', b'40 -60 40']),
        (b'[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-20 20 -20 20] >>]', [b'60 30 30', b'80 -30 0']),
        (b'[/ICCBased 5 0 R]', [b'0.9 0.3 0.1', b'0.1 0.3 0.9']),
        (b'[/ICCBased 7 0 R]', [b'0.9 0.1 0.1 0', b'0 0 0 0.8']),
        (b'[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 0.3576 '
         b'0.7152 0.1192 0.1805 0.0722 0.9505] >>]', [b'0.8 0.2 0.2', b'0.2 0.8 0.2']),
        (b'[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]', [b'0.3', b'0.7']),
        (b'[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.8 1 0] /N 1 >>]',
         [b'1', b'0.4']),
        (b'[/DeviceN [/Cyan /Spot] /DeviceCMYK 8 0 R]', [b'1 0', b'0.3 0.9']),
    ]
    cells, (w, h) = grid(len(spaces), 2)
    names, c = [], BG
    for i, ((cs, cols), (x, y)) in enumerate(zip(spaces, cells)):
        names.append(b'/C%d ' % i + cs)
        c += b'/C%d cs %s sc %g %g %g %g re f %s sc %g %g %g %g re f ' % (
            i, cols[0], x, y, w / 2 - 5, h - 10, cols[1], x + w / 2, y, w / 2 - 5, h - 10)
    return page(c, b'<< /ColorSpace << ' + b' '.join(names) + b' >> >>', [icc, bad, bad_ok, tint4])


def indexed_spaces():
    """Indexed images over RGB (lookup in a string and in a stream), over Lab
    and over a Separation; 1, 2, 4 and 8 bits; a decode array that reverses
    the indices."""
    pal = bytes([255, 0, 0, 0, 160, 0, 0, 0, 255, 240, 200, 0])
    lut = stream(b'', pal)
    lab_pal = bytes([153, 200, 200, 100, 60, 200, 200, 100, 40])  # L*255/100 and a+128, b+128 for a range 0..255
    sep_pal = bytes([0, 128, 255])
    data4 = bytes([0x01, 0x23, 0x32, 0x10])
    images = [
        (b'[/Indexed /DeviceRGB 3 <%s>]' % pal.hex().encode(), 2, data4, 4, 2),
        (b'[/Indexed /DeviceRGB 3 5 0 R]', 2, data4, 4, 2),
        (b'[/Indexed /DeviceRGB 3 5 0 R] /Decode [3 0]', 2, data4, 4, 2),
        (b'[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] 2 <%s>]'
         % lab_pal.hex().encode(), 8, bytes([0, 1, 2, 1, 0, 2]), 3, 2),
        (b'[/Indexed [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.2 0 0] '
         b'/N 1 >>] 2 <%s>]' % sep_pal.hex().encode(), 8, bytes([0, 1, 2, 2, 1, 0]), 3, 2),
        (b'[/Indexed /DeviceRGB 1 <FF8000004080>]', 1, bytes([0b10100000, 0b01010000]), 4, 2),
    ]
    cells, (w, h) = grid(len(images), 2)
    objs, names, c = [lut], [], BG
    for i, ((cs, bpc, data, iw, ih), (x, y)) in enumerate(zip(images, cells)):
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent %d /ColorSpace %s'
                           % (iw, ih, bpc, cs), data))
        names.append(b'/I%d %d 0 R' % (i, 6 + i))
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    return page(c, b'<< /XObject << ' + b' '.join(names) + b' >> >>', objs)


def icc_image():
    """An RGB image tagged with an ICC profile, and a 16-bit image."""
    icc = stream(b'/N 3', srgb_profile(), flate=True)
    px = bytes(b for y in range(16) for x in range(16) for b in (x * 16, y * 16, 128))
    px16 = b''.join(bytes([v, 0x80]) for y in range(16) for x in range(16) for v in (255 - x * 16, y * 16, 64))
    im1 = stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R]',
                 px)
    im2 = stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 16 /ColorSpace /DeviceRGB', px16)
    c = BG + b'q 250 0 0 250 40 450 cm /A Do Q q 250 0 0 250 320 450 cm /B Do Q'
    return page(c, b'<< /XObject << /A 6 0 R /B 7 0 R >> >>', [icc, im1, im2])


# ------------------------------------------------------------------ images

def jpx_image(mode, smask_in_data=False):
    if mode == 'RGBA':
        img = Image.new('RGBA', (64, 64))
        img.putdata([(x * 4, y * 4, 128, 255 if (x // 16 + y // 16) % 2 else 60) for y in range(64) for x in range(64)])
    else:
        img = Image.new(mode, (64, 64))
        if mode == 'L':
            img.putdata([(x * 4) ^ (y * 4) for y in range(64) for x in range(64)])
        else:
            img.putdata([(x * 4, y * 4, 255 - x * 2) for y in range(64) for x in range(64)])
    buf = io.BytesIO()
    img.save(buf, 'JPEG2000', irreversible=False)
    return buf.getvalue()


def jpx_images():
    """JPEG 2000 images: RGB and grey without a colour space (the codestream
    says it), RGB with one, and RGB with its alpha as the soft mask."""
    ims = [(b'', jpx_image('RGB')), (b'/ColorSpace /DeviceRGB /BitsPerComponent 8', jpx_image('RGB')),
           (b'', jpx_image('L')), (b'/SMaskInData 1', jpx_image('RGBA'))]
    cells, (w, h) = grid(len(ims), 2)
    objs, names, c = [], [], b'0.2 0.7 0.3 rg 0 0 612 792 re f '
    for i, ((extra, data), (x, y)) in enumerate(zip(ims, cells)):
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width 64 /Height 64 /Filter /JPXDecode ' + extra, data))
        names.append(b'/I%d %d 0 R' % (i, 5 + i))
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    return page(c, b'<< /XObject << ' + b' '.join(names) + b' >> >>', objs)


def image_masks():
    """Stencil masks (plain and with /Decode [1 0]), a colour-key mask, an
    explicit mask of another size, and a soft mask with /Matte."""
    stencil = bytes([0b11110000, 0b11000011, 0b00001111, 0b00111100])
    rgb = bytes(b for y in range(4) for x in range(4) for b in (x * 80, y * 80, 200))
    objs = [
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 1 /ImageMask true', stencil),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 1 /ImageMask true /Decode [1 0]',
               stencil),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/Mask [0 100 0 100 150 255]', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/Mask 10 0 R', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/SMask 11 0 R', bytes(min(255, int(b * 0.5 + 127)) for b in rgb)),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true',
               bytes([0xAA, 0x55] * 4)),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray '
               b'/Matte [1 1 1]', bytes([255, 200, 120, 40] * 4)),
    ]
    cells, (w, h) = grid(5, 2)
    c = BG
    for i, (x, y) in enumerate(cells):
        c += b'0.8 0 0 rg q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    names = b' '.join(b'/I%d %d 0 R' % (i, 5 + i) for i in range(5))
    return page(c, b'<< /XObject << ' + names + b' >> >>', objs)


def inline_images():
    """Inline images with abbreviated names, a filter and a named colour
    space from the resources."""
    data = zlib.compress(bytes(b for y in range(8) for x in range(8) for b in (x * 32, 255 - y * 32, 90)))
    hexdata = bytes(v for y in range(8) for x in range(8) for v in ([200, 0, 0] if (x + y) % 2 else [0, 0, 200]))
    c = BG + (b'q 250 0 0 250 40 450 cm BI /W 8 /H 8 /BPC 8 /CS /RGB /F /Fl /L %d ID ' % len(data) + data +
              b'\nEI Q q 250 0 0 250 320 450 cm BI /W 8 /H 8 /BPC 8 /CS /RGB /F /AHx ID ' + hexdata.hex().encode() +
              b'> EI Q q 250 0 0 250 40 100 cm BI /W 4 /H 1 /BPC 8 /CS /P ID \x00\x01\x02\x03 EI Q '
              b'0 0.5 0 rg q 250 0 0 250 320 100 cm BI /W 8 /H 2 /IM true /D [1 0] ID \xf0\x0f EI Q')
    return page(c, b'<< /ColorSpace << /P [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>] >> >>')


# ------------------------------------------------------------------ shadings

def shadings_edges():
    """Axial and radial shadings with and without extension, a sub-domain,
    stitched functions with their own encodes, and a radial whose start
    circle is outside the end circle (a cone)."""
    stitch = (b'<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] '
              b'/N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 2 >>] /Bounds [0.3] '
              b'/Encode [1 0 0 1] >>')
    shs = [
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 180 0] /Function ' + stitch + b' >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 180 0] /Extend [true true] /Function ' + stitch + b' >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 240 0] /Domain [0.2 0.8] /Function ' + stitch + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [140 80 10 140 80 70] /Function ' + stitch + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 60 10 160 100 40] /Extend [true true] /Function ' +
        stitch + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [140 80 0 140 80 80] /Extend [false true] '
        b'/Background [0.3 0.3 0.3] /Function ' + stitch + b' >>',
    ]
    cells, (w, h) = grid(len(shs), 2)
    c = BG
    names = []
    for i, (x, y) in enumerate(cells):
        names.append(b'/S%d %d 0 R' % (i, 5 + i))
        c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (
            x, y, w - 10, h - 10, i, x, y, w - 10, h - 10)
    return page(c, b'<< /Shading << ' + b' '.join(names) + b' >> >>', shs)


def shading_pattern_fill():
    """A shading pattern with its own matrix and a background, used to fill
    and to stroke, and a radial pattern under a skewed matrix."""
    pat = (b'<< /PatternType 2 /Matrix [1 0 0.5 1 50 100] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB '
           b'/Coords [0 0 300 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0 0 0.6] /N 1 >> '
           b'/Extend [true true] >> >>')
    pat2 = (b'<< /PatternType 2 /Matrix [2 0 0 1 300 300] /Shading << /ShadingType 3 /ColorSpace /DeviceRGB '
            b'/Coords [0 0 0 0 0 100] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.6 0 0.6] /N 1 >> '
            b'/Extend [false true] >> >>')
    c = BG + b'/Pattern cs /P scn 40 500 300 250 re f /Pattern CS /P SCN 30 w 380 500 m 560 740 l S ' \
             b'/Pattern cs /Q scn 60 60 480 400 re f'
    return page(c, b'<< /Pattern << /P 5 0 R /Q 6 0 R >> >>', [pat, pat2])


def uncoloured_tiling():
    """An uncoloured tiling pattern over a Separation base and over RGB,
    and a coloured one under a rotated matrix."""
    cell1 = stream(b'/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>',
                   b'0 0 10 10 re f 10 10 10 10 re f')
    cell2 = stream(b'/PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 30 30] /XStep 30 /YStep 30 '
                   b'/Matrix [0.866 0.5 -0.5 0.866 0 0] /Resources << >>',
                   b'0.9 0 0 rg 5 5 20 20 re f 0 0 0.9 RG 2 w 0 0 m 30 30 l S')
    c = BG + b'/U cs 0.2 0.5 0.8 /P scn 40 500 250 250 re f /S cs 1 /P scn 320 500 250 250 re f ' \
             b'/Pattern cs /Q scn 40 60 530 400 re f'
    res = (b'<< /Pattern << /P 5 0 R /Q 6 0 R >> /ColorSpace << /U [/Pattern /DeviceRGB] /S [/Pattern [/Separation '
           b'/Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.8 0 0.4] /N 1 >>]] >> >>')
    return page(c, res, [cell1, cell2])


# ------------------------------------------------------------------ pages and geometry

def rotated_page(rot, unit=None, crop=None):
    """A page turned by /Rotate (and scaled by /UserUnit, cut by a crop box)
    with marks that show which way is up."""
    c = (BG + b'0.8 0 0 rg 20 20 100 50 re f 0 0.6 0 rg 492 722 100 50 re f 0 0 0.8 rg 20 722 50 50 re f '
         b'0 g BT /F 40 Tf 150 400 Td (UP %d) Tj ET 0 0 1 RG 3 w 306 396 m 306 700 l S' % rot)
    extra = b'/Rotate %d' % rot
    if unit:
        extra += b' /UserUnit %g' % unit
    if crop:
        extra += b' /CropBox ' + crop
    return page(c, b'<< /Font << /F 5 0 R >> >>', [HELV], extra=extra)


def page_boxes():
    """A media box that does not start at 0, and a crop box beyond it (the
    crop is cut to the media box)."""
    c = b'0.9 0.9 0.5 rg -100 -100 800 1000 re f 0.7 0 0 rg 100 100 50 50 re f 0 0 0.7 rg 500 600 50 50 re f'
    return page(c, extra=b'/CropBox [50 50 700 900]', media=b'[50 50 562 742]')


def line_geometry():
    """Joins, caps, miter limits, dash phases and a stroke under a
    non-uniform matrix."""
    c = BG + b'0 0 0.5 RG 20 w '
    for i, (j, cap) in enumerate([(0, 0), (1, 1), (2, 2)]):
        c += b'%d j %d J %d 700 m %d 620 l %d 700 l S ' % (j, cap, 60 + i * 180, 110 + i * 180, 160 + i * 180)
    c += b'0 j 1.5 M 0.6 0 0 RG 60 540 m 200 520 l 60 500 l S 10 M 300 540 m 440 520 l 300 500 l S '
    c += b'0 J 6 w [30 10] 0 d 60 440 m 550 440 l S [30 10] 15 d 60 410 m 550 410 l S [5 5 20 5] 3 d 60 380 m 550 380 l S '
    c += b'[] 0 d 1 J q 4 0 0 1 0 0 cm 3 w 20 300 m 120 200 l S Q q 1 0 0 0.25 0 0 cm 0 0.5 0 RG 30 w 400 1000 m 550 800 l S Q '
    c += b'0 0 0 RG 0 w 60 100 m 550 150 l S'
    return page(c)


def even_odd_and_clip():
    """Even-odd and non-zero fills of self-crossing paths, nested clips
    with W* and an empty clip."""
    star = b'306 750 m 380 530 l 190 670 l 420 670 l 230 530 l h '
    c = BG + b'0.8 0 0 rg ' + star + b'f* q 1 0 0 1 0 -240 cm 0 0.6 0 rg ' + star + b'f Q '
    c += b'q 60 60 200 200 re 110 110 100 100 re W* n 0 0 0.8 rg 0 0 612 792 re f Q '
    c += b'q 320 60 100 100 re W n 500 200 50 50 re W n 0.8 0.8 0 rg 0 0 612 792 re f Q'
    return page(c)


# ------------------------------------------------------------------ more transparency

def groups_blend_inside():
    """Non-isolated groups at half opacity and under a soft mask whose
    objects blend with the page (Multiply, Screen), beside an isolated one."""
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>',
                  b'1 g 0 0 612 792 re f 0.4 g 306 0 306 792 re f')
    forms, names = [], []
    for i, (flags, bm) in enumerate([(b'', b'/Multiply'), (b'', b'/Screen'), (b'/I true', b'/Multiply'),
                                     (b'', b'/Difference')]):
        forms.append(stream(b'/Type /XObject /Subtype /Form /BBox [0 0 250 150] /Group << /S /Transparency ' + flags +
                            b' >> /Resources << /ExtGState << /M << /BM ' + bm + b' >> >> >>',
                            b'/M gs 0.9 0.9 0.1 rg 0 0 250 150 re f 0.2 0.9 0.9 rg 50 30 150 90 re f'))
        names.append(b'/G%d %d 0 R' % (i, 6 + i))
    c = b'0.3 0.4 0.9 rg 0 0 306 792 re f 0.9 0.3 0.3 rg 306 0 306 792 re f '
    for i in range(4):
        c += b'q /H gs 1 0 0 1 40 %d cm /G%d Do Q q /S gs 1 0 0 1 320 %d cm /G%d Do Q ' % (
            600 - i * 180, i, 600 - i * 180, i)
    res = (b'<< /XObject << ' + b' '.join(names) + b' >> /ExtGState << /H << /ca 0.6 /CA 0.6 >> '
           b'/S << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>')
    return page(c, res, [mask] + forms)


def blend_set_after_mask():
    """A soft mask set first and the blend mode by a later dictionary, and a
    mask ended by /SMask /None while the blend mode stays."""
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>',
                  b'0.7 g 0 0 612 792 re f')
    c = (b'0.3 0.5 0.9 rg 0 0 612 792 re f q /S gs /B gs 0.9 0.8 0.1 rg 40 450 532 300 re f Q '
         b'q /S gs /B gs /N gs 0.9 0.8 0.1 rg 40 60 532 300 re f Q')
    res = (b'<< /ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> /B << /BM /Multiply >> '
           b'/N << /SMask /None >> >> >>')
    return page(c, res, [mask])


# ------------------------------------------------------------------ more text

def standard_symbol_fonts():
    """The standard Symbol and ZapfDingbats faces, unembedded, with their
    built-in encodings and with differences."""
    sym = b'<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>'
    zapf = b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>'
    symd = (b'<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /alpha /beta /gamma '
            b'/summation /integral /arrowright] >> >>')
    c = (BG + b'0 g BT /S 36 Tf 40 700 Td (abgdpqW\\245\\256) Tj ET BT /Z 36 Tf 40 600 Td (3456nlu\\250\\254) Tj ET '
         b'BT /D 36 Tf 40 500 Td (ABCDEF) Tj ET BT /T 36 Tf 40 400 Td (Times and \\223quotes\\224 \\267) Tj ET '
         b'BT /C 36 Tf 40 300 Td (Courier-Oblique) Tj ET')
    res = b'<< /Font << /S 5 0 R /Z 6 0 R /D 7 0 R /T 8 0 R /C 9 0 R >> >>'
    return page(c, res, [sym, zapf, symd,
                         b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>',
                         b'<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique >>'])


def symbol_stand_ins():
    """Every code of the Symbol and ZapfDingbats faces, unembedded and
    without /Encoding (their own encodings), as distillers write them: bare,
    and Symbol with a symbolic descriptor and widths (math pieces, arrows,
    brackets and the codes where the standard encoding has other glyphs)."""
    sym = b'<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>'
    zapf = b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>'
    symw = (b'<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FirstChar 32 /LastChar 255 /Widths [' +
            b' '.join([b'600'] * 224) + b'] /FontDescriptor 8 0 R >>')
    desc = (b'<< /Type /FontDescriptor /FontName /Symbol /Flags 4 /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 '
            b'/Ascent 1010 /Descent -293 /CapHeight 673 /StemV 85 >>')
    c, y = BG + b'0 g ', 750
    for font in (b'/S', b'/Z', b'/W'):
        for start in range(0x20, 0x100, 32):
            codes = b''.join(b'\\%03o' % k for k in range(start, start + 32))
            c += b'BT %s 15 Tf 30 %d Td (%s) Tj ET ' % (font, y, codes)
            y -= 22
        y -= 12
    return page(c, b'<< /Font << /S 5 0 R /Z 6 0 R /W 7 0 R >> >>', [sym, zapf, symw, desc])


def thin_line_work():
    """Strokes under a device pixel at 72 dpi as figures and distillers
    write them: widths 0.05 to 0.9 at several angles, line work under a
    0.1 scale (width 4 = 0.4 points), thin dashes, text outlined with a
    0.3-point stroke, a thin-lined tiling pattern, and width-0 hairlines."""
    c = BG + b'0 G '
    for i, w in enumerate((0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9)):
        x = 40 + 66 * i
        c += b'%g w ' % w
        for k in range(12):
            c += b'%d %d m %d %d l ' % (x, 620 + 3 * k, x + 50, 640 + 9 * k)
        c += b'S '
    c += b'q 0.1 0 0 0.1 0 0 cm 0 0 0.5 RG 4 w '
    for k in range(1, 40):
        r = 25 * k
        c += (b'%d 4300 m %d %d %d %d 1500 %d c %d %d %d %d %d 4300 c S ' %
              (1500 + r, 1500 + r, 4300 + int(0.55 * r), 1500 + int(0.55 * r), 4300 + r, 4300 + r,
               1500 - int(0.55 * r), 4300 + r, 1500 - r, 4300 + int(0.55 * r), 1500 - r))
    c += b'Q 0.3 w [2 1] 0 d 0.5 0 0 RG '
    for k in range(20):
        c += b'300 %d m 572 %d l ' % (330 + 5 * k, 350 + 5 * k)
    c += b'S [] 0 d 0 G 0.3 w BT 1 Tr /F 44 Tf 300 250 Td (Outlined) Tj ET '
    c += b'q /Pattern cs /P scn 40 60 240 150 re f Q 0 w 0.4 0 0 RG '
    for k in range(10):
        c += b'300 %d m 572 %d l ' % (60 + 15 * k, 60 + 15 * k)
    c += b'S'
    pat = stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6 /Resources << >>',
                 b'0 0 0.6 RG 0.35 w 0 0 m 6 6 l S')
    return page(c, b'<< /Font << /F 5 0 R >> /Pattern << /P 6 0 R >> >>',
                [b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>', pat])


def cyrillic_glyph_names():
    """Cyrillic text as Windows drivers write it: /Differences over WinAnsi
    naming the letters by their glyph-list numbers (afii10017 ...), in an
    embedded TrueType program, an installed TrueType stand-in and a Type 1
    stand-in."""
    prog = ttf('DejaVuSans.ttf')
    if prog is None:
        return None
    names = b' '.join(b'/afii%d' % k for k in list(range(10017, 10050)) + list(range(10065, 10098)))
    diff = b'/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [192 ' + names + b'] >>'
    widths = b' /FirstChar 192 /LastChar 255 /Widths [' + b' '.join([b'640'] * 64) + b']'
    upper = b''.join(b'\\%03o' % k for k in range(192, 224))
    lower = b''.join(b'\\%03o' % k for k in range(224, 256))
    c = BG + b'0 g '
    for i in range(3):
        c += b'BT /F%d 16 Tf 40 %d Td (%s) Tj 0 -26 Td (%s) Tj ET ' % (i, 720 - 110 * i, upper, lower)
    objs = [b'<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans ' + diff + widths +
            b' /FontDescriptor 8 0 R >>',
            b'<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold ' + diff + widths + b' >>',
            b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman ' + diff + widths + b' >>',
            b'<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
            b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>',
            stream(b'/Length1 %d' % len(prog), prog, flate=True)]
    return page(c, b'<< /Font << /F0 5 0 R /F1 6 0 R /F2 7 0 R >> >>', objs)


def text_clip_then_image():
    """Text in clip mode followed by an image and a pattern painted through
    the clip; text stroked with a dash under a matrix."""
    img = stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB',
                 bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    c = (BG + b'q BT /F 120 Tf 5 Tr 40 550 Td (IMG) Tj ET q 532 0 0 220 40 530 cm /I Do Q Q '
         b'q 0 0 0.6 RG 3 w [6 3] 0 d BT /F 100 Tf 1 Tr 1 0 0.2 1 40 300 Tm (Dash) Tj ET Q '
         b'q BT /F 100 Tf 6 Tr 0.9 0.6 0 rg 0 0 0 RG 2 w 40 100 Td (Both) Tj ET 0 0.6 0 rg 0 100 612 40 re f Q')
    return page(c, b'<< /Font << /F 5 0 R >> /XObject << /I 6 0 R >> >>', [HELV, img])


# ------------------------------------------------------------------ more geometry

def dotted_lines():
    """Dots from zero-length dashes under round caps, square caps on zero
    dashes, and a dash with a zero gap."""
    c = (BG + b'0 0 0.6 RG 8 w 1 J [0 16] 0 d 40 700 m 572 700 l S '
         b'2 J [0 16] 0 d 40 650 m 572 650 l S 0 J [0 16] 0 d 40 600 m 572 600 l S '
         b'1 J [0 12] 0 d 40 500 m 300 400 l 572 500 l S 1 J [0 10] 0 d 300 250 100 0 360 re S '
         b'0 J [20 0] 0 d 40 150 m 572 150 l S')
    return page(c)


def unbalanced_state():
    """Content with more Q than q, a form that leaves q open, and content
    split over an array of streams in the middle of a path (between tokens)."""
    form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792]', b'q 0 0.6 0 rg 0.5 0 0 0.5 0 0 cm')
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] '
            b'/Resources << /XObject << /X 6 0 R >> >> >>',
            stream(b'', BG + b'Q Q 0.8 0 0 rg /X Do 40 600 200 150 re f 0 0 0.8 rg 300 600 m 500 600 l 500'),
            stream(b'', b'750 l h f q 2 0 0 2 0 0 cm 0.5 0.5 0 rg 20 20 100 100 re f Q 0.5 0 0.5 rg 300 100 200 200 re f'),
            form]
    return pdf(objs)


def stream_filters():
    """Images through LZW (early change on and off), run length, ASCII85,
    ASCIIHex and Flate with PNG and TIFF predictors."""
    w = h = 16
    raw = bytes(b for y in range(h) for x in range(w) for b in (x * 16, y * 16, (x ^ y) * 16))

    def png_pred(data, bpp, width):
        out = b''
        row_len = bpp * width
        prev = bytes(row_len)
        for r in range(len(data) // row_len):
            row = data[r * row_len:(r + 1) * row_len]
            f = r % 5
            enc = bytearray()
            for i in range(row_len):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                cc = prev[i - bpp] if i >= bpp else 0
                if f == 0:
                    p = 0
                elif f == 1:
                    p = a
                elif f == 2:
                    p = b
                elif f == 3:
                    p = (a + b) // 2
                else:
                    pa, pb, pc = abs(b - cc), abs(a - cc), abs(a + b - 2 * cc)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else cc)
                enc.append((row[i] - p) & 255)
            out += bytes([f]) + bytes(enc)
            prev = row
        return out

    def tiff_pred(data, bpp, width):
        out = bytearray()
        row_len = bpp * width
        for r in range(len(data) // row_len):
            row = data[r * row_len:(r + 1) * row_len]
            for i in range(row_len):
                out.append((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255)
        return bytes(out)

    def lzw(data, early):
        codes, nbits, next_code = [256], 9, 258
        table = {bytes([i]): i for i in range(256)}
        cur = b''
        out_codes = [(256, 9)]
        for ch in data:
            nxt = cur + bytes([ch])
            if nxt in table:
                cur = nxt
                continue
            out_codes.append((table[cur], nbits))
            table[nxt] = next_code
            next_code += 1
            if next_code - 1 + early >= (1 << nbits) and nbits < 12:
                nbits += 1
            cur = bytes([ch])
        out_codes.append((table[cur], nbits))
        out_codes.append((257, nbits))
        acc = bits = 0
        out = bytearray()
        for code, n in out_codes:
            acc = (acc << n) | code
            bits += n
            while bits >= 8:
                bits -= 8
                out.append((acc >> bits) & 255)
        if bits:
            out.append((acc << (8 - bits)) & 255)
        return bytes(out)

    def rle(data):
        out = bytearray()
        i = 0
        while i < len(data):
            run = 1
            while i + run < len(data) and run < 128 and data[i + run] == data[i]:
                run += 1
            if run > 1:
                out += bytes([257 - run, data[i]])
                i += run
            else:
                j = i
                while j < len(data) and j - i < 128 and (j + 1 >= len(data) or data[j + 1] != data[j]):
                    j += 1
                j = max(j, i + 1)
                out += bytes([j - i - 1]) + data[i:j]
                i = j
        return bytes(out) + b'\x80'

    import base64
    ims = [
        (b'/Filter /LZWDecode', lzw(raw, 1)),
        (b'/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>', lzw(raw, 0)),
        (b'/Filter /RunLengthDecode', rle(raw)),
        (b'/Filter /ASCII85Decode', base64.a85encode(raw) + b'~>'),
        (b'/Filter [/ASCIIHexDecode /FlateDecode]', zlib.compress(raw).hex().encode() + b'>'),
        (b'/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 16 >>',
         zlib.compress(png_pred(raw, 3, w))),
        (b'/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns 16 >>',
         zlib.compress(tiff_pred(raw, 3, w))),
    ]
    # the ASCIIHex of a Flate stream: filters apply first to last
    ims[4] = (b'/Filter [/ASCIIHexDecode /FlateDecode]', zlib.compress(raw).hex().encode() + b'>')
    cells, (cw, ch) = grid(len(ims), 2)
    objs, names, c = [], [], BG
    for i, ((extra, data), (x, y)) in enumerate(zip(ims, cells)):
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 '
                           b'/ColorSpace /DeviceRGB ' + extra, data))
        names.append(b'/I%d %d 0 R' % (i, 5 + i))
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (cw - 10, ch - 10, x, y, i)
    return page(c, b'<< /XObject << ' + b' '.join(names) + b' >> >>', objs)


def soft_mask_image_sizes():
    """Soft-mask images of another size than their image, a soft mask of
    16 bits, and a mask over an image mask's colour."""
    rgb = bytes(b for y in range(8) for x in range(8) for b in (200, x * 30, y * 30))
    sm_small = bytes([0, 128, 255, 128])
    sm_big = bytes(((x + y) * 8) & 255 for y in range(32) for x in range(32))
    sm16 = b''.join(bytes([v, 0]) for v in [0, 80, 160, 255])
    objs = [
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/SMask 8 0 R', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/SMask 9 0 R', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/SMask 10 0 R', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray',
               sm_small),
        stream(b'/Type /XObject /Subtype /Image /Width 32 /Height 32 /BitsPerComponent 8 /ColorSpace /DeviceGray',
               sm_big),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray',
               sm16),
    ]
    c = BG + (b'0.1 0.5 0.1 rg 0 300 612 100 re f q 250 0 0 250 40 480 cm /A Do Q q 250 0 0 250 320 480 cm /B Do Q '
              b'q 250 0 0 250 40 150 cm /C Do Q')
    return page(c, b'<< /XObject << /A 5 0 R /B 6 0 R /C 7 0 R >> >>', objs)


def more_shadings():
    """A function-based shading under a matrix, a free-form mesh with a
    function, and a Coons patch mesh with a shared edge (flag 1)."""
    f1 = b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [250 0 0 250 40 480] ' \
         b'/Function 6 0 R >>'
    fn = stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]', b'{ 2 copy mul 3 1 roll }')
    tri = b''
    for flag, x, y, t in [(0, 320, 480, 0), (0, 570, 480, 128), (0, 440, 740, 255), (1, 570, 740, 60)]:
        tri += bytes([flag]) + x.to_bytes(2, 'big') + y.to_bytes(2, 'big') + bytes([t])
    f4 = stream(b'/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 '
                b'/Decode [0 65535 0 65535 0 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] '
                b'/N 1 >>', tri)

    def pt(x, y):
        return x.to_bytes(2, 'big') + y.to_bytes(2, 'big')
    pts = [(40, 60), (40, 150), (40, 250), (40, 340), (120, 360), (200, 330), (280, 340), (290, 250), (300, 150),
           (280, 60), (200, 80), (120, 40)]
    coons = bytes([0]) + b''.join(pt(*p) for p in pts) + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
    pts2 = [(360, 330), (440, 340), (520, 340), (560, 250), (540, 150), (560, 60), (440, 40), (360, 70), (300, 150)]
    coons += bytes([2]) + b''.join(pt(*p) for p in pts2) + bytes([255, 0, 255, 0, 0, 0])
    f6 = stream(b'/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 '
                b'/Decode [0 65535 0 65535 0 1 0 1 0 1]', coons)
    c = BG + b'/A sh /B sh /C sh'
    return page(c, b'<< /Shading << /A 5 0 R /B 7 0 R /C 8 0 R >> >>', [f1, fn, f4, f6])


def annot_appearance_details():
    """Appearances whose resources come from their own stream, a /D (down)
    and /R (rollover) entry next to /N, an /MK rotation on a widget, an
    annotation's /OC hidden and a border-less link."""
    annots = [
        b'<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [60 600 260 700] /F 4 /MK << /R 90 >> '
        b'/AP << /N 12 0 R /D 13 0 R >> /T (w) >>',
        b'<< /Type /Annot /Subtype /FreeText /Rect [320 600 560 700] /F 4 /AP << /N 14 0 R /R 13 0 R >> /DA (0 g) >>',
        b'<< /Type /Annot /Subtype /Square /Rect [60 400 260 500] /F 4 /OC 11 0 R /AP << /N 13 0 R >> >>',
        b'<< /Type /Annot /Subtype /Link /Rect [320 400 560 500] /F 4 /Border [0 0 0] /A << /S /URI /URI (x) >> >>',
        b'<< /Type /Annot /Subtype /Link /Rect [60 200 260 300] /F 4 /Border [0 0 4] /C [0 0 1] '
        b'/A << /S /URI /URI (x) >> >>',
        b'<< /Type /Annot /Subtype /Square /Rect [320 200 560 300] /F 4 /CA 0.5 /AP << /N 13 0 R >> >>',
    ]
    more = [b'<< /Type /OCG /Name (Off) >>',
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /H 15 0 R >> >>',
                   b'0.8 0.8 0.8 rg 0 0 200 100 re f 0 g BT /H 30 Tf 10 40 Td (Button) Tj ET'),
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 100]', b'0.9 0.1 0.1 rg 0 0 200 100 re f'),
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 240 100] /Resources << /Font << /H 15 0 R >> >>',
                   b'0 0 0.7 rg BT /H 24 Tf 10 40 Td (Free text) Tj ET'),
            HELV]
    cat = b'/OCProperties << /OCGs [11 0 R] /D << /OFF [11 0 R] >> >>'
    return annot_page(annots, more=more, acro=cat)



def soft_mask_box_backdrop():
    """Luminosity masks whose group box covers part of what they mask: the
    backdrop colour (default black, white, grey) rules outside the box; an
    alpha mask's outside is transparent."""
    objs, gs = [], []
    for i, bc in enumerate([b'', b'/BC [1]', b'/BC [0.5]']):
        objs.append(stream(b'/Type /XObject /Subtype /Form /BBox [100 %d 300 %d] '
                           b'/Group << /S /Transparency /CS /DeviceGray >>' % (560 - i * 220, 720 - i * 220),
                           b'0.8 g 0 0 612 792 re f'))
        gs.append(b'/L%d << /SMask << /S /Luminosity /G %d 0 R %s >> >>' % (i, 5 + i, bc))
    objs.append(stream(b'/Type /XObject /Subtype /Form /BBox [350 100 550 700] /Group << /S /Transparency >>',
                       b'0 g 350 100 200 600 re f'))
    gs.append(b'/A << /SMask << /S /Alpha /G 8 0 R >> >>')
    c = BG
    for i in range(3):
        c += b'q /L%d gs 0.8 0.1 0.1 rg 40 %d 290 220 re f Q ' % (i, 530 - i * 220)
    c += b'q /A gs 0 0.5 0 rg 320 60 260 680 re f Q'
    return page(c, b'<< /ExtGState << ' + b' '.join(gs) + b' >> >>', objs)


def pattern_text_and_stencils():
    """Text filled and stroked with shading and tiling patterns, and stencil
    masks painted with a pattern."""
    shp = (b'<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 560 0] '
           b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>')
    tile = stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /Resources << >>',
                  b'0 0.6 0 rg 0 0 6 6 re f 0.9 0.6 0 rg 6 6 6 6 re f')
    stencil = stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /ImageMask true',
                     bytes([0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18]))
    c = (BG + b'/Pattern cs /P scn BT /F 90 Tf 40 650 Td (Gradient) Tj ET '
         b'/Pattern CS /T SCN 3 w BT /F 90 Tf 1 Tr 40 520 Td (Tiles) Tj ET '
         b'/Pattern cs /T scn BT /F 90 Tf 0 Tr 40 400 Td (Filled) Tj ET '
         b'/Pattern cs /P scn q 250 0 0 250 40 60 cm /S Do Q /T scn q 250 0 0 250 320 60 cm /S Do Q')
    return page(c, b'<< /Font << /F 5 0 R >> /Pattern << /P 6 0 R /T 7 0 R >> /XObject << /S 8 0 R >> >>',
                [HELV, shp, tile, stencil])


def degenerate_geometry():
    """Zero-width lines under scaled matrices, a singular matrix, an image
    one pixel wide, horizontal scaling of 0 and rectangles of no height."""
    img = stream(b'/Type /XObject /Subtype /Image /Width 1 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray',
                 bytes([0, 80, 160, 240]))
    c = (BG + b'0 0 0.6 RG 0 w q 10 0 0 0.1 0 0 cm 4 7000 m 56 7500 l S Q q 0.01 0 0 0.01 0 0 cm 4000 60000 m 56000 '
         b'60000 l S Q q 1 1 1 1 0 0 cm 0.8 0 0 rg 0 0 100 100 re f Q q 300 0 0 300 40 100 cm /I Do Q '
         b'0 g BT /F 40 Tf 0 Tz 350 300 Td (gone) Tj 100 Tz (here) Tj ET 0.8 0 0 rg 350 200 200 0 re f '
         b'0 0 0.8 RG 1 w 350 150 200 0 re S')
    return page(c, b'<< /Font << /F 5 0 R >> /XObject << /I 6 0 R >> >>', [HELV, img])



def sampled_functions():
    """Shadings through sampled (type 0) functions of 8, 4 and 16 bits with
    their own encode and decode arrays, a shading with a /BBox, and a
    PostScript tint transform that branches."""
    s8 = bytes(v for i in range(5) for v in ((i * 60) % 256, 255 - i * 50, (i * 120) % 256))
    s4 = bytes([0x0F, 0x70, 0xF0, 0x80])   # 8 samples of 4 bits, 2 outputs
    s16 = b''.join(v.to_bytes(2, 'big') for v in (0, 65535, 20000, 65535, 0, 40000))
    fns = [stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [5] /BitsPerSample 8', s8),
           stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [4] /BitsPerSample 4 /Encode [3 0] '
                  b'/Decode [0.2 1 0 0.8]', s4),
           stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 16 /Order 3', s16)]
    branch = stream(b'/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]',
                    b'{ dup 0.5 gt { 0.5 sub 2 mul 0 exch 0 0 } { 2 mul 0 0 0 4 -1 roll pop 1 exch sub 0 exch } '
                    b'ifelse }')
    shs = [b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 572 0] /Function 5 0 R >>',
           b'<< /ShadingType 2 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 14 0 R] /Coords [40 0 572 0] '
           b'/Function 6 0 R >>',
           b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 572 0] /Function 7 0 R >>',
           b'<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceCMYK 8 0 R] /Coords [40 0 572 0] '
           b'/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>',
           b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 572 0] /BBox [100 0 300 800] /Function 5 0 R >>']
    c = BG
    for i in range(len(shs)):
        c += b'q 40 %d 532 120 re W n /S%d sh Q ' % (640 - i * 150, i)
    names = b' '.join(b'/S%d %d 0 R' % (i, 9 + i) for i in range(len(shs)))
    tint = stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]', b'{ 2 copy add 2 div }')
    return page(c, b'<< /Shading << ' + names + b' >> >>', fns + [branch] + shs + [tint])


def separation_all_none():
    """Separations named /All (every plate: black on screen) and /None
    (nothing), a Separation over Lab, and an Indexed CMYK image."""
    lab_tint = b'<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 60 40] /N 1 >>'
    img = stream(b'/Type /XObject /Subtype /Image /Width 3 /Height 1 /BitsPerComponent 8 '
                 b'/ColorSpace [/Indexed /DeviceCMYK 2 <00000000FF0000000000FF00>]', bytes([1, 2, 0]))
    c = (BG + b'/A cs 0.7 sc 40 600 250 150 re f /N cs 1 sc 320 600 250 150 re f /L cs 1 sc 40 400 250 150 re f '
         b'0.5 sc 320 400 250 150 re f q 530 0 0 250 40 100 cm /I Do Q')
    res = (b'<< /ColorSpace << /A [/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] '
           b'/C1 [1 1 1 1] /N 1 >>] /N [/Separation /None /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] '
           b'/C1 [1 0 0] /N 1 >>] /L [/Separation /LabSpot [/Lab << /WhitePoint [0.9505 1 1.089] >>] ' + lab_tint +
           b'] >> /XObject << /I 5 0 R >> >>')
    return page(c, res, [img])


def glyph_names():
    """Standard fonts under differences that name glyphs by uniXXXX, by
    Adobe names beyond the standard set and by names no font has."""
    font = (b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding '
            b'/Differences [65 /uni0042 /uni00E9 /Euro /afii10017 /g31 /ff /fi /notaglyph /quotedblright] >> >>')
    c = BG + b'0 g BT /F 48 Tf 40 650 Td (ABCDEFGHI) Tj 0 -80 Td (Plain ABC) Tj ET'
    return page(c, b'<< /Font << /F 5 0 R >> >>', [font])



# ------------------------------------------------------------------ fonts: metrics, substitutes, cmaps

def font_metrics_substitutes():
    """Unembedded fonts the way damaged and office files name them: a short
    /Widths array, /Widths without /FirstChar, a /MissingWidth, TrueType
    names with style suffixes and no descriptor, standard names with
    differences, and a bold flag on a plain name."""
    w95 = b' '.join([b'556'] * 95)
    fonts = [
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 '
        b'/Widths [278 278 355 556 556 889 722 191 333 333] >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [' + w95 + b'] >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /Arial,BoldItalic /FirstChar 32 /LastChar 126 /Widths [' +
        w95 + b'] >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPSMT /FirstChar 65 /LastChar 70 '
        b'/Widths [722 667 667 722 611 556] /FontDescriptor 15 0 R /Encoding /WinAnsiEncoding >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding << /BaseEncoding /WinAnsiEncoding '
        b'/Differences [65 /B /A /D /C] >> >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /CourierNewPSMT /FontDescriptor 16 0 R >>',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Narrow >>',
        b'<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 126 /Widths [' + w95 +
        b'] /FontDescriptor 17 0 R >>',
    ]
    descs = [
        b'<< /Type /FontDescriptor /FontName /TimesNewRomanPSMT /Flags 34 /FontBBox [-568 -216 2046 693] '
        b'/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 82 /MissingWidth 250 >>',
        b'<< /Type /FontDescriptor /FontName /CourierNewPSMT /Flags 35 /FontBBox [-21 -680 638 1021] '
        b'/ItalicAngle 0 /Ascent 832 /Descent -300 /CapHeight 571 /StemV 82 >>',
        b'<< /Type /FontDescriptor /FontName /ArialMT /Flags 262176 /FontBBox [-665 -325 2000 1006] '
        b'/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>',
    ]
    c = BG + b'0 g'
    for i in range(len(fonts)):
        c += b' BT /F%d 26 Tf 40 %d Td (ABCDEF abcdef 0123 %d) Tj ET' % (i, 740 - 70 * i, i)
    res = b'<< /Font << ' + b' '.join(b'/F%d %d 0 R' % (i, 5 + i) for i in range(len(fonts))) + b' >> >>'
    # fonts are objects 5..13; 14 is unused padding so the descriptors are 15..17
    return page(c, res, fonts + [b'null'] + descs)


def ttf_tables(data):
    import struct
    n = struct.unpack('>H', data[4:6])[0]
    out = {}
    for i in range(n):
        tag, _, off, ln = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        out[tag] = data[off:off + ln]
    return out


def ttf_build(tables):
    import struct

    def checksum(d):
        d += b'\0' * (-len(d) % 4)
        return sum(struct.unpack('>%dI' % (len(d) // 4), d)) & 0xFFFFFFFF
    tags = sorted(tables)
    n = len(tags)
    es = max(k for k in range(8) if (1 << k) <= n)
    out = struct.pack('>IHHHH', 0x00010000, n, (1 << es) * 16, es, n * 16 - (1 << es) * 16)
    off, body = 12 + 16 * n, b''
    for t in tags:
        d = tables[t]
        out += struct.pack('>4sIII', t, checksum(d), off + len(body), len(d))
        body += d + b'\0' * (-len(d) % 4)
    return out + body


def ttf_unicode_gids(data):
    """The glyph of each character 32..126 from the font's (3,1) cmap."""
    import struct
    cmap = ttf_tables(data)[b'cmap']
    n = struct.unpack('>H', cmap[2:4])[0]
    for i in range(n):
        pid, eid, off = struct.unpack('>HHI', cmap[4 + 8 * i:12 + 8 * i])
        if (pid, eid) == (3, 1) and struct.unpack('>H', cmap[off:off + 2])[0] == 4:
            t = cmap[off:]
            seg = struct.unpack('>H', t[6:8])[0] // 2
            arr = lambda k: struct.unpack('>%dH' % seg, t[k:k + 2 * seg])
            ends, starts = arr(14), arr(16 + 2 * seg)
            deltas, ros = arr(16 + 4 * seg), arr(16 + 6 * seg)
            gids = {}
            for ch in range(32, 127):
                for s in range(seg):
                    if starts[s] <= ch <= ends[s]:
                        if ros[s] == 0:
                            g = (ch + deltas[s]) & 0xFFFF
                        else:
                            p = 16 + 6 * seg + 2 * s + ros[s] + 2 * (ch - starts[s])
                            g = struct.unpack('>H', t[p:p + 2])[0]
                            g = (g + deltas[s]) & 0xFFFF if g else 0
                        gids[ch] = g
                        break
            return gids
    return {}


def cmap_format4(mapping):
    """A format 4 subtable of code -> glyph, one segment per code."""
    import struct
    codes = sorted(mapping) + [0xFFFF]
    seg = len(codes)
    es = max(k for k in range(16) if (1 << k) <= seg)
    ends = codes
    deltas = [(mapping[c] - c) & 0xFFFF for c in codes[:-1]] + [1]
    body = (struct.pack('>%dH' % seg, *ends) + b'\0\0' + struct.pack('>%dH' % seg, *codes) +
            struct.pack('>%dH' % seg, *deltas) + b'\0\0' * seg)
    head = struct.pack('>HHHHHHH', 4, 14 + len(body), 0, seg * 2, (1 << es) * 2, es, seg * 2 - (1 << es) * 2)
    return head + body


def cmap_format0(mapping):
    import struct
    return struct.pack('>HHH', 0, 262, 0) + bytes(mapping.get(c, 0) for c in range(256))


def cmap_table(subtables):
    import struct
    out = struct.pack('>HH', 0, len(subtables))
    off = 4 + 8 * len(subtables)
    body = b''
    for pid, eid, t in subtables:
        out += struct.pack('>HHI', pid, eid, off + len(body))
        body += t
    return out + body


def symbolic_truetype_cmaps():
    """Embedded symbolic TrueType fonts (flag 4, no /Encoding) whose only
    character maps are the ones such fonts carry: (3,0) at U+F000 plus the
    code, (3,0) at the code itself, (1,0) alone, and a (3,0) font named with
    a standard encoding; each line writes the same ASCII codes. Last, a
    subset whose codes count from 1, named by /Differences, with a (1,0)
    table in code order."""
    prog = ttf('LiberationSans-Regular.ttf') or ttf('DejaVuSans.ttf')
    if prog is None:
        return None
    gids = ttf_unicode_gids(prog)
    if not gids or max(gids.values()) > 255:
        return None
    variants = [
        [(3, 0, cmap_format4({0xF000 + c: g for c, g in gids.items()}))],
        [(3, 0, cmap_format4(dict(gids)))],
        [(1, 0, cmap_format0(dict(gids)))],
        [(1, 0, cmap_format0(dict(gids))), (3, 0, cmap_format4({0xF000 + c: g for c, g in gids.items()}))],
        [(3, 0, cmap_format4({0xF000 + c: g for c, g in gids.items()}))],
    ]
    tables = ttf_tables(prog)
    objs, c = [], BG + b'0 g'
    n = len(variants)
    for i, sub in enumerate(variants):
        t = dict(tables)
        t[b'cmap'] = cmap_table(sub)
        t.pop(b'post', None) if i == 4 else None
        font_file = ttf_build(t)
        enc = b' /Encoding /WinAnsiEncoding' if i == 4 else b''
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        objs += [b'<< /Type /Font /Subtype /TrueType /BaseFont /SymbolTT%d /FirstChar 32 /LastChar 126 /Widths [' % i +
                 b' '.join([b'600'] * 95) + b'] /FontDescriptor %d 0 R' % do + enc + b' >>',
                 b'<< /Type /FontDescriptor /FontName /SymbolTT%d /Flags 4 /FontBBox [-500 -300 1500 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>' % (i, so),
                 stream(b'/Length1 %d' % len(font_file), font_file, flate=True)]
        c += b' BT /F%d 30 Tf 40 %d Td (Symbolic ABC xyz 123 %d) Tj ET' % (fo, 720 - 120 * i, i)
    # a subset as office producers write it: codes from 1 in the order the
    # glyphs first appear, named by /Differences, reaching their glyphs through
    # a (1,0) table in that order (code 32 stands for another glyph)
    text = 'Subset by code 1'
    order = []
    for ch in text:
        if ch not in order:
            order.append(ch)
    by_code = {k + 1: gids[ord(ch)] for k, ch in enumerate(order)}
    by_code[32] = gids[ord('I')]
    t = dict(tables)
    t[b'cmap'] = cmap_table([(1, 0, cmap_format0(by_code))])
    t.pop(b'post', None)
    font_file = ttf_build(t)
    names = b' '.join(b'/space' if ch == ' ' else b'/' + (ch.encode() if ch.isalpha() else
                                                               {'1': b'one'}[ch]) for ch in order)
    fo = 5 + 3 * n
    objs += [b'<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SubsetTT /FirstChar 1 /LastChar %d /Widths [' %
             len(order) + b' '.join([b'600'] * len(order)) + b'] /FontDescriptor %d 0 R /Encoding << /BaseEncoding '
             b'/WinAnsiEncoding /Differences [1 ' % (fo + 1) + names + b'] >> >>',
             b'<< /Type /FontDescriptor /FontName /ABCDEF+SubsetTT /Flags 4 /FontBBox [-500 -300 1500 1000] '
             b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>' % (fo + 2),
             stream(b'/Length1 %d' % len(font_file), font_file, flate=True)]
    codes = bytes(order.index(ch) + 1 for ch in text)
    c += b' BT /F%d 30 Tf 40 %d Td <' % (fo, 720 - 120 * n) + codes.hex().encode() + b'> Tj ET'
    res = b'<< /Font << ' + b' '.join(b'/F%d %d 0 R' % (5 + 3 * i, 5 + 3 * i) for i in range(n + 1)) + b' >> >>'
    return page(c, res, objs)


def type3_images():
    """Type 3 glyphs drawn with images: an inline colour image (d0), an
    image mask painted in the text colour (d1), an image XObject from the
    font's resources, and a glyph space of 100 units."""
    rgb = bytes([255, 0, 0, 0, 160, 0, 0, 0, 255, 230, 200, 0])
    procs = [b'1000 0 d0 q 800 0 0 800 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID ' + rgb + b'\nEI Q',
             b'1000 0 0 0 800 800 d1 q 800 0 0 800 0 0 cm BI /W 8 /H 8 /IM true ID \x18\x3c\x7e\xff\xff\x7e\x3c\x18'
             b'\nEI Q',
             b'1000 0 d0 q 800 0 0 800 0 0 cm /Im Do Q']
    img = stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray',
                 bytes([0, 80, 160, 240, 80, 160, 240, 0, 160, 240, 0, 80, 240, 0, 80, 160]))
    mask = stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 2 /BitsPerComponent 1 /ImageMask true '
                  b'/Decode [1 0]', b'\xf0\x0f')
    objs = [b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] '
            b'/CharProcs << /a 8 0 R /b 9 0 R /c 10 0 R >> /Encoding << /Differences [97 /a /b /c] >> '
            b'/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << /XObject << /Im 11 0 R >> >> >>',
            b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] '
            b'/CharProcs << /m 12 0 R >> /Encoding << /Differences [109 /m] >> /FirstChar 109 /LastChar 109 '
            b'/Widths [100] /Resources << /XObject << /M 13 0 R >> >> >>',
            HELV] + [stream(b'', p) for p in procs] + [img,
                     stream(b'', b'100 0 0 0 90 90 d1 q 90 0 0 45 0 20 cm /M Do Q'), mask]
    c = BG + b'0 0 0.7 rg BT /T 70 Tf 40 660 Td (abcabc) Tj 0 -110 Td 0.7 0 0 rg (bbb) Tj ET ' \
             b'BT /U 80 Tf 40 400 Td 0 0.5 0 rg (mmmm) Tj ET ' \
             b'BT /T 60 Tf 2 0 0.5 1 40 200 Tm 0.6 0 0.6 rg (bab) Tj ET'
    return page(c, b'<< /Font << /T 5 0 R /U 6 0 R /F 7 0 R >> >>', objs)


# ------------------------------------------------------------------ images: fax and JBIG2, decode arrays

def fax_picture(w=160, h=96):
    """A small scan: 1 bits are ink, as the fax and JBIG2 coders count
    their black runs."""
    from PIL import ImageDraw
    im = Image.new('1', (w, h), 0)
    d = ImageDraw.Draw(im)
    d.ellipse([8, 8, w // 2, h - 8], outline=1, width=5)
    d.rectangle([w // 2 + 10, 12, w - 12, h - 30], fill=1)
    for x in range(10, w - 10, 9):
        d.line([x, h - 22, x + 6, h - 6], fill=1, width=2)
    return im


def tiff_strip(im, compression):
    """The coded data of a one-strip TIFF of `im` (libtiff codes the bits as
    they are: 0 bits make the white runs)."""
    buf = io.BytesIO()
    im.save(buf, 'TIFF', compression=compression, tiffinfo={278: im.height})
    t = Image.open(io.BytesIO(buf.getvalue()))
    off, cnt = t.tag_v2[273], t.tag_v2[279]
    off = off[0] if isinstance(off, tuple) else off
    cnt = cnt[0] if isinstance(cnt, tuple) else cnt
    return buf.getvalue()[off:off + cnt]


def jbig2_mmr(im, g4):
    """An embedded JBIG2 stream (no file header): page information, one
    immediate lossless generic region coded with MMR, end of page."""
    import struct

    def seg(num, typ, data, page=1):
        return struct.pack('>IBBBI', num, typ, 0, page, len(data)) + data
    w, h = im.size
    info = struct.pack('>IIIIBH', w, h, 0, 0, 0, 0)
    region = struct.pack('>IIIIB', w, h, 0, 0, 0) + bytes([1]) + g4
    return seg(0, 48, info) + seg(1, 39, region) + seg(2, 49, b'')


def fax_and_jbig2_images():
    """Scanned-page codings: CCITT group 4, group 3 one-dimensional, with
    /BlackIs1, as a stencil mask, and a JBIG2 generic region coded with MMR
    as an image and as a stencil mask."""
    try:
        im = fax_picture()
        g4, g3 = tiff_strip(im, 'group4'), tiff_strip(im, 'group3')
    except Exception:  # Pillow without libtiff
        return None
    w, h = im.size
    jb = jbig2_mmr(im, g4)
    head = b'/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 ' % (w, h)
    objs = [
        stream(head + b'/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d /Rows %d >>'
               % (w, h), g4),
        stream(head + b'/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns %d >>' % w, g3),
        stream(head + b'/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d '
               b'/BlackIs1 true >>' % w, g4),
        stream(head + b'/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d >>' % w, g4),
        stream(head + b'/ColorSpace /DeviceGray /Filter /JBIG2Decode', jb),
        stream(head + b'/ImageMask true /Filter /JBIG2Decode', jb),
    ]
    cells, (cw, ch) = grid(len(objs), 2)
    c = BG
    for i, (x, y) in enumerate(cells):
        c += b'0.7 0 0.2 rg q %g 0 0 %g %g %g cm /I%d Do Q ' % (cw - 10, (cw - 10) * h / w, x, y, i)
    names = b' '.join(b'/I%d %d 0 R' % (i, 5 + i) for i in range(len(objs)))
    return page(c, b'<< /XObject << ' + names + b' >> >>', objs)


def decode_arrays():
    """Image /Decode arrays as files use them: inverted RGB and CMYK, a grey
    range beyond one, Indexed samples read backwards and scaled, an array
    longer than the components, a 1-bit grey inverted, 16-bit sub-ranges."""
    def img(d, data):
        return stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 ' + d, data)
    rgb = bytes(b for y in range(4) for x in range(4) for b in (x * 80, y * 80, 200))
    cmyk = bytes(b for y in range(4) for x in range(4) for b in (x * 60, y * 60, 30, 20))
    grey4 = bytes([0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef])
    pal = b'[/Indexed /DeviceRGB 15 <' + b''.join(b'%02X%02X%02X' % (i * 17, 255 - i * 17, (i * 53) % 256)
                                                  for i in range(16)) + b'>]'
    rgb16 = b''.join(v.to_bytes(2, 'big') for y in range(4) for x in range(4) for v in (x * 20000, y * 20000, 40000))
    objs = [
        img(b'/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]', rgb),
        img(b'/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]', cmyk),
        img(b'/BitsPerComponent 4 /ColorSpace /DeviceGray /Decode [0 2]', grey4),
        img(b'/BitsPerComponent 4 /ColorSpace ' + pal + b' /Decode [15 0]', grey4),
        img(b'/BitsPerComponent 8 /ColorSpace ' + pal + b' /Decode [0 15]', bytes(range(0, 256, 16))),
        img(b'/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1 0 0.5 1 0 0 1 0 1]', rgb),
        img(b'/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]', bytes([0x90, 0x60, 0x60, 0x90])),
        img(b'/BitsPerComponent 16 /ColorSpace /DeviceRGB /Decode [0.2 0.8 1 0 0 0.5]', rgb16),
    ]
    cells, (w, h) = grid(len(objs), 2)
    c = BG
    for i, (x, y) in enumerate(cells):
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    names = b' '.join(b'/I%d %d 0 R' % (i, 5 + i) for i in range(len(objs)))
    return page(c, b'<< /XObject << ' + names + b' >> >>', objs)


# ------------------------------------------------------------------ mesh shadings

class Bits:
    def __init__(self):
        self.v, self.n, self.out = 0, 0, bytearray()

    def put(self, value, bits):
        self.v, self.n = (self.v << bits) | int(value), self.n + bits
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.v >> self.n) & 0xFF)

    def align(self):
        if self.n:
            self.put(0, 8 - self.n)


def mesh_shadings():
    """Mesh shadings 4-7 beyond the plain case: a free-form mesh of
    neighbouring triangles packed in 2-bit flags and 12-bit coordinates, a
    lattice, a tensor patch, and a Coons mesh filled as a pattern with a
    /Background over a larger area; one lattice of one colour shows whether
    neighbouring triangles leave seams."""
    cells, (w, h) = grid(6, 2)
    shs = []
    # type 4, 2-bit flags, 12-bit coordinates over [0 w] x [0 h], 4-bit colours
    b = Bits()
    verts = [(0, 0, 0, (15, 0, 0)), (0, 1, 0, (0, 15, 0)), (0, 0, 1, (0, 0, 15)),
             (1, 1, 1, (15, 15, 0)), (2, 0.5, 1.2, (0, 15, 15)), (1, 0.8, 0.2, (15, 0, 15))]
    for f, x, y, col in verts:
        b.put(f, 2)
        b.put(int(x * 4000), 12)
        b.put(int(y * 3000 * 0.8), 12)
        for cc in col:
            b.put(cc, 4)
        b.align()
    shs.append(stream(b'/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 12 /BitsPerComponent 4 '
                      b'/BitsPerFlag 2 /Decode [0 %g 0 %g 0 1 0 1 0 1]' % (4095 * (w - 10) / 4000.0,
                                                                          4095 * (h - 10) / 3000.0), bytes(b.out)))
    # type 5 lattice 4 x 3, 8-bit coordinates, one grey-blue colour (seams show as light lines)
    b = Bits()
    for j in range(3):
        for i in range(4):
            b.put(i * 80 + (7 if j == 1 else 0), 8)
            b.put(j * 110, 8)
            b.put(40, 8), b.put(60, 8), b.put(140, 8)
    shs.append(stream(b'/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 '
                      b'/VerticesPerRow 4 /Decode [0 255 0 255 0 1 0 1 0 1]', bytes(b.out)))
    # type 5 lattice with a function of t and 16-bit coordinates
    b = Bits()
    for j in range(3):
        for i in range(3):
            b.put(i * 120 + j * 20, 16), b.put(j * 110, 16), b.put((i + j) * 60, 8)
    shs.append(stream(b'/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 '
                      b'/VerticesPerRow 3 /Decode [0 65535 0 65535 0 1] /Function << /FunctionType 2 /Domain [0 1] '
                      b'/C0 [1 0.8 0] /C1 [0.2 0 0.8] /N 1 >>', bytes(b.out)))
    # type 7 tensor patch
    b = Bits()
    b.put(0, 8)
    pts = [(10, 10), (10, 90), (10, 170), (10, 250), (90, 260), (170, 240), (250, 250), (240, 170), (260, 90),
           (250, 10), (170, 30), (90, 0), (80, 80), (80, 160), (160, 170), (170, 80)]
    for x, y in pts:
        b.put(x, 16), b.put(y, 16)
    for col in [(255, 0, 0), (0, 200, 0), (0, 0, 255), (250, 220, 0)]:
        for cc in col:
            b.put(cc, 8)
    shs.append(stream(b'/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 '
                      b'/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1 0 1 0 1]', bytes(b.out)))
    # type 6 in a pattern with /Background, painting a rectangle larger than the mesh
    b = Bits()
    b.put(0, 8)
    pts = [(60, 40), (60, 90), (60, 140), (60, 190), (110, 200), (160, 180), (210, 190), (200, 140), (220, 90),
           (210, 40), (160, 60), (110, 30)]
    for x, y in pts:
        b.put(x, 16), b.put(y, 16)
    for col in [(255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255)]:
        for cc in col:
            b.put(cc, 8)
    coons = stream(b'/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 '
                   b'/BitsPerFlag 8 /Background [0.95 0.7 0.2] /Decode [0 65535 0 65535 0 1 0 1 0 1]', bytes(b.out))
    c = BG
    names = []
    for i, (x, y) in enumerate(cells[:4]):
        names.append(b'/S%d %d 0 R' % (i, 5 + i))
        c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (
            x, y, w - 10, h - 10, i, x, y, w - 10, h - 10)
    x, y = cells[4]
    c += b'/Pattern cs /P0 scn %g %g %g %g re f ' % (x, y, w - 10, h - 10)
    x, y = cells[5]
    c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S1 sh 0 0 %g %g re 0.5 0 0 rg f* Q ' % (x, y, w - 10, h - 10,
                                                                                         w - 10, h - 10)
    pat = b'<< /PatternType 2 /Shading 10 0 R /Matrix [1 0 0 1 %g %g] >>' % cells[4]
    res = b'<< /Shading << ' + b' '.join(names) + b' >> /Pattern << /P0 9 0 R >> >>'
    return page(c, res, shs + [pat, coons])



def type1_program(name):
    """An installed Type 1 font as a /FontFile stream's data and lengths."""
    import re
    p = os.path.join('/usr/share/fonts/type1/urw-base35', name)
    if not os.path.isfile(p):
        return None
    with open(p, 'rb') as f:
        d = f.read()
    if d[:2] == b'\x80\x01':  # PFB segments
        out, lens, i = b'', [], 0
        while i + 6 <= len(d) and d[i] == 0x80 and d[i + 1] in (1, 2):
            n = int.from_bytes(d[i + 2:i + 6], 'little')
            out += d[i + 6:i + 6 + n]
            lens.append(n)
            i += 6 + n
        lens += [0] * (3 - len(lens))
        return out, lens[:3]
    e = d.find(b'eexec')
    if e < 0:
        return None
    e += 5
    while d[e:e + 1] in (b'\r', b'\n'):
        e += 1
    m = re.search(rb'[0\r\n]*cleartomark[\s\S]*$', d[e:])
    tail = len(d) - e - m.start() if m else 0
    return d, [e, len(d) - e - tail, tail]


def embedded_type1():
    """Embedded Type 1 programs: by their built-in encoding (no /Encoding,
    symbolic), under WinAnsi with differences, a dingbat face by its own
    encoding, and one under a font matrix skew from the text matrix."""
    sans = type1_program('NimbusSans-Regular.t1')
    ding = type1_program('D050000L.t1')
    if sans is None or ding is None:
        return None
    objs, res = [], []

    def font(i, base, prog, enc, flags):
        data, (l1, l2, l3) = prog
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        return [b'<< /Type /Font /Subtype /Type1 /BaseFont /' + base + enc + b' /FontDescriptor %d 0 R >>' % do,
                b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags %d /FontBBox [-200 -300 1200 1000] '
                b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile %d 0 R >>' % (flags, so),
                stream(b'/Length1 %d /Length2 %d /Length3 %d' % (l1, l2, l3), data, flate=True)]
    objs += font(0, b'ABCDEF+NimbusSans-Regular', sans, b'', 4)
    objs += font(1, b'ABCDEG+NimbusSans-Regular', sans, b' /Encoding << /BaseEncoding /WinAnsiEncoding '
                 b'/Differences [65 /Z /Y /X 128 /Euro /bullet] >>', 32)
    objs += font(2, b'ABCDEH+Dingbats', ding, b'', 4)
    objs += font(3, b'ABCDEI+NimbusSans-Regular', sans, b' /Encoding /MacRomanEncoding', 32)
    c = (BG + b'0 g BT /F0 36 Tf 40 700 Td (Built-in ABC xyz \\261) Tj ET '
         b'BT /F1 36 Tf 40 600 Td (ABC differences \\200 \\201) Tj ET '
         b'BT /F2 36 Tf 40 500 Td (3456nlu\\250\\254) Tj ET '
         b'BT /F3 36 Tf 1 0 0.4 1 40 400 Tm (Mac \\212\\216\\245 skewed) Tj ET '
         b'BT /F0 36 Tf 0.7 0 0 rg 1 Tr 40 300 Td (Outlined built-in) Tj ET')
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def text_state_extremes():
    """Text state at the values real files set: a negative font size,
    horizontal scaling of 50 and 200, rise, a mirrored text matrix, the
    quote operators with leading, large TJ adjustments and negative
    character spacing."""
    c = (BG + b'0 g BT /F 24 Tf 40 740 Td (Normal size text) Tj ET '
         b'BT /F -24 Tf 400 760 Td (Negative size) Tj ET '
         b'BT /F 24 Tf 50 Tz 40 680 Td (Scaled to half width) Tj 200 Tz 0 -40 Td (Doubled) Tj ET '
         b'BT /F 24 Tf 40 560 Td (Rise ) Tj 8 Ts (up) Tj -8 Ts (down) Tj 0 Ts ( back) Tj ET '
         b'BT /F 24 Tf -1 0 0 1 560 500 Tm (Mirrored across) Tj ET '
         b'BT /F 24 Tf 1 0 0 -1 40 440 Tm (Upside down) Tj ET '
         b'BT /F 20 Tf 30 TL 40 400 Td (First line) Tj T* (Second by T*) Tj (Third by quote) \' '
         b'4 2 (Fourth by double quote) " ET '
         b'BT /F 24 Tf 40 240 Td [(Kern) -2000 (ed) 500 (back) -300 (wards)] TJ ET '
         b'BT /F 24 Tf -2 Tc 40 190 Td (Tight negative spacing) Tj 5 Tc 0 -40 Td (Wide spacing) Tj ET '
         b'BT /F 0 Tf 40 100 Td (Zero size) Tj /F 18 Tf (after zero) Tj ET')
    return page(c, b'<< /Font << /F 5 0 R >> >>', [HELV])


def type3_page_resources():
    """Type 3 fonts without /Resources, whose glyphs use the page's
    graphics states and images, one whose glyph draws a form holding text
    in another font, and one at a rotated font matrix."""
    procs = [b'500 0 d0 /GS gs 0 0.5 0 rg 0 0 450 700 re f',
             b'500 0 d0 q 450 0 0 700 0 0 cm /Im Do Q',
             b'600 0 d0 /Fm Do']
    img = stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB',
                 bytes([255, 0, 0, 0, 0, 255, 0, 200, 0, 250, 200, 0]))
    form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /H 7 0 R >> >>',
                  b'0.6 0 0 rg BT /H 700 Tf 0 50 Td (Q) Tj ET')
    objs = [b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 800] /FontMatrix [0.001 0 0 0.001 0 0] '
            b'/CharProcs << /a 8 0 R /b 9 0 R /c 10 0 R >> /Encoding << /Differences [97 /a /b /c] >> '
            b'/FirstChar 97 /LastChar 99 /Widths [500 500 600] >>',
            b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 800] /FontMatrix [0 0.001 -0.001 0 0 0] '
            b'/CharProcs << /a 8 0 R /b 9 0 R /c 10 0 R >> /Encoding << /Differences [97 /a /b /c] >> '
            b'/FirstChar 97 /LastChar 99 /Widths [500 500 600] >>',
            HELV] + [stream(b'', p) for p in procs] + [img, form]
    c = BG + b'BT /T 80 Tf 40 620 Td (abcabc) Tj ET BT /R 80 Tf 300 200 Td (abc) Tj ET'
    res = (b'<< /Font << /T 5 0 R /R 6 0 R >> /ExtGState << /GS << /ca 0.5 >> >> '
           b'/XObject << /Im 11 0 R /Fm 12 0 R >> >>')
    return page(c, res, objs)


def images_odd():
    """Images as damaged and hand-made files carry them: data shorter than
    the image, an Indexed palette shorter than its high value, a sheared and
    a flipped placement, a 1x1 image stretched, an interpolated small image,
    and a CMYK JPEG with an inverting decode array."""
    cells, (w, h) = grid(8, 2)
    rgb = bytes(b for y in range(4) for x in range(4) for b in (x * 80, y * 80, 200))
    buf = io.BytesIO()
    Image.new('CMYK', (8, 8), (30, 180, 0, 20)).save(buf, 'JPEG', quality=95)
    objs = [
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB',
               rgb[:30]),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace '
               b'[/Indexed /DeviceRGB 255 <FF0000 00FF00 0000FF>]', bytes([0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1,
                                                                           3, 0, 1, 2])),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB',
               bytes([40, 120, 200])),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/Interpolate true', rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK '
               b'/Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0]', buf.getvalue()),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK '
               b'/Filter /DCTDecode', buf.getvalue()),
    ]
    mats = [b'%g 0 0 %g %g %g' % (w - 10, h - 10, x, y) for x, y in cells]
    x, y = cells[2]
    mats[2] = b'%g 0 %g %g %g %g' % ((w - 10) * 0.7, (w - 10) * 0.3, h - 10, x, y)
    x, y = cells[3]
    mats[3] = b'%g 0 0 %g %g %g' % (-(w - 10), -(h - 10), x + w - 10, y + h - 10)
    c = BG
    for i, m in enumerate(mats):
        c += b'q ' + m + b' cm /I%d Do Q ' % i
    names = b' '.join(b'/I%d %d 0 R' % (i, 5 + i) for i in range(len(objs)))
    return page(c, b'<< /XObject << ' + names + b' >> >>', objs)



def blend_modes_all():
    """Every blend mode, separable and not, painting a half-transparent
    colour ramp over a backdrop of colour bars, each in its own cell, and
    the same modes set on a group drawn over the bars."""
    modes = [b'Normal', b'Multiply', b'Screen', b'Overlay', b'Darken', b'Lighten', b'ColorDodge', b'ColorBurn',
             b'HardLight', b'SoftLight', b'Difference', b'Exclusion', b'Hue', b'Saturation', b'Color', b'Luminosity']
    cells, (w, h) = grid(len(modes), 4)
    c = BG
    for i, (x, y) in enumerate(cells):
        cw, ch = w - 8, h - 8
        for k, col in enumerate([b'0.9 0.1 0.1', b'0.1 0.7 0.2', b'0.2 0.3 0.9', b'0.95 0.85 0.1', b'0.3 0.3 0.3']):
            c += col + b' rg %g %g %g %g re f ' % (x + k * cw / 5, y, cw / 5, ch)
        if i % 2 == 0:
            c += b'q /G%d gs 0.2 0.8 0.9 rg %g %g %g %g re f 0.8 0.2 0.6 rg %g %g %g %g re f Q ' % (
                i, x + 4, y + ch * 0.15, cw - 8, ch * 0.3, x + 4, y + ch * 0.55, cw - 8, ch * 0.3)
        else:
            c += b'q /G%d gs 1 0 0 1 %g %g cm /Fm Do Q ' % (i, x, y)
    gs = b' '.join(b'/G%d << /BM /%s /ca 0.8 >>' % (i, m) for i, m in enumerate(modes))
    form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 %g %g] /Group << /S /Transparency >>' % (w, h),
                  b'0.2 0.8 0.9 rg 4 %g %g %g re f 0.8 0.2 0.6 rg 4 %g %g %g re f' % (
                      (h - 8) * 0.15, w - 16, (h - 8) * 0.3, (h - 8) * 0.55, w - 16, (h - 8) * 0.3))
    return page(c, b'<< /ExtGState << ' + gs + b' >> /XObject << /Fm 5 0 R >> >>', [form])


def cid_gid_map():
    """An embedded TrueType CID font whose CIDs reach their glyphs through a
    /CIDToGIDMap stream, with /W in both forms, a /DW and codes past the
    map's end."""
    objs = cid_font(b'Identity-H', b'/W [1 [700 650] 3 5 500]')
    if objs is None:
        return None
    objs[1] = objs[1].replace(b'/CIDToGIDMap /Identity', b'/CIDToGIDMap 9 0 R /DW 800')
    gmap = b''.join(g.to_bytes(2, 'big') for g in [0, 36, 37, 38, 39, 40, 41, 42, 43, 44])
    objs.append(stream(b'', gmap, flate=True))
    c = BG + b'0 0 0 rg BT /H 40 Tf 40 700 Td ' + hexs([1, 2, 3, 4, 5, 6, 7, 8, 9]) + b' Tj ' \
             b'0 -80 Td ' + hexs([9, 8, 7, 6, 5, 4, 3, 2, 1]) + b' Tj 0 -80 Td ' + hexs([1, 20, 2, 300, 3]) + b' Tj ET'
    return page(c, b'<< /Font << /H 5 0 R >> >>', objs)


def tiling_geometry():
    """Tiling patterns as drawings use them: a step larger than the cell's
    box, a cell clipped by a box smaller than its drawing, a skewed
    pattern matrix, a pattern inside a form under a scale (the pattern
    space stays the form's parent), and a pattern whose cell holds a
    shading."""
    cells = [
        stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 25 /YStep 18 /Resources << >>',
               b'0.8 0.1 0.1 rg 0 0 10 10 re f'),
        stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [2 2 14 14] /XStep 16 /YStep 16 /Resources << >>',
               b'0.1 0.5 0.1 rg 0 0 16 16 re f 0.9 0.9 0 rg 6 6 m 12 8 l 6 10 l f'),
        stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 '
               b'/Matrix [1 0 0.6 1 0 0] /Resources << >>', b'0 0 0.8 rg 0 0 10 20 re f'),
        stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30 '
               b'/Resources << /Shading << /S << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 30 30] '
               b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >> >> >>',
               b'0 0 30 30 re W n /S sh'),
    ]
    form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /Pattern << /P 7 0 R >> >>',
                  b'/Pattern cs /P scn 0 0 100 100 re f')
    c = (BG + b'/Pattern cs /P0 scn 40 500 250 250 re f /P1 scn 320 500 250 250 re f '
         b'/P2 scn 40 260 250 200 re f q 2 0 0 2 320 260 cm /Fm Do Q /P3 scn 40 40 530 180 re f')
    res = b'<< /Pattern << /P0 5 0 R /P1 6 0 R /P2 7 0 R /P3 8 0 R >> /XObject << /Fm 9 0 R >> >>'
    return page(c, res, cells + [form])



def font_fallbacks():
    """Unembedded fonts no system has, whose stand-ins come from their
    descriptors: serif, fixed pitch, italic angle, weight, a script face,
    names with subset tags and style suffixes, and standard names with
    commas."""
    def desc(name, flags, extra=b''):
        return (b'<< /Type /FontDescriptor /FontName /' + name + b' /Flags %d /FontBBox [-200 -250 1100 950] '
                b'/ItalicAngle 0 /Ascent 900 /Descent -220 /CapHeight 700 /StemV 80 ' % flags + extra + b' >>')
    names = [(b'Unknown-Serif', 34, b''), (b'Unknown-Mono', 33, b''), (b'Unknown-Sans', 32, b''),
             (b'Unknown-Slanted', 32 + 64, b'/ItalicAngle -12'), (b'Unknown-Heavy', 32, b'/FontWeight 800 /StemV 160'),
             (b'Unknown-SerifBold', 34 + 262144, b''), (b'Unknown-Script', 32 + 8, b''),
             (b'QWERTY+Georgia-Italic', 34 + 64, b'/ItalicAngle -10'), (b'Helvetica,BoldItalic', 32, b''),
             (b'Times-Roman,Bold', 34, b''), (b'CourierNew,BoldItalic', 35, b'')]
    fonts, descs = [], []
    for i, (n, fl, ex) in enumerate(names):
        fonts.append(b'<< /Type /Font /Subtype /TrueType /BaseFont /' + n + b' /FirstChar 32 /LastChar 126 /Widths [' +
                     b' '.join([b'0'] * 95) + b'] /FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>'
                     % (5 + len(names) + i))
        descs.append(desc(n, fl, ex))
    # zero widths: the descriptor's MissingWidth is not set, so give the real advances instead
    for i in range(len(fonts)):
        fonts[i] = fonts[i].replace(b' /FirstChar 32 /LastChar 126 /Widths [' + b' '.join([b'0'] * 95) + b']', b'')
    c = BG + b'0 g'
    for i in range(len(names)):
        c += b' BT /F%d 24 Tf 40 %d Td (Hamburgefonstiv 0123 %d) Tj ET' % (i, 750 - 64 * i, i)
    res = b'<< /Font << ' + b' '.join(b'/F%d %d 0 R' % (i, 5 + i) for i in range(len(names))) + b' >> >>'
    return page(c, res, fonts + descs)



def knockout_groups():
    """Knockout groups as drawings use them: overlapping half-transparent
    shapes, text over a shape, a group at opacity 0 inside, a multiply
    blend inside, isolated and not, and one under a soft mask."""
    inner = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>',
                   b'0 0 1 rg 60 60 80 80 re f')
    body = (b'/A gs 1 0 0 rg 10 10 120 120 re f 0 0.7 0 rg 60 60 120 120 re f '
            b'BT /F 40 Tf 0 0 0.8 rg 20 150 Td (Knock) Tj ET /Z gs /In Do')
    res = (b'/Resources << /ExtGState << /A << /ca 0.6 >> /Z << /ca 0 >> /M << /BM /Multiply /ca 0.8 >> >> '
           b'/Font << /F 9 0 R >> /XObject << /In 5 0 R >> >>')
    k1 = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> ' + res, body)
    k2 = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true /I true >> ' +
                res, body)
    k3 = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true >> ' + res,
                b'/M gs 1 0.5 0 rg 10 10 120 120 re f 0 0.5 1 rg 60 60 120 120 re f')
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>',
                  b'/Sh sh', )
    c = (BG + b'0.9 0.8 0.3 rg 0 380 612 60 re f '
         b'q 1 0 0 1 40 420 cm /K1 Do Q q 1 0 0 1 330 420 cm /K2 Do Q q 1 0 0 1 40 120 cm /K3 Do Q '
         b'q /S gs 1 0 0 1 330 120 cm /K1 Do Q')
    sh = b'<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [330 0 530 0] /Function << /FunctionType 2 /Domain [0 1] ' \
         b'/C0 [0.2] /C1 [1] /N 1 >> >>'
    mask = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> '
                  b'/Resources << /Shading << /Sh ' + sh + b' >> >>', b'/Sh sh')
    res_page = (b'<< /XObject << /K1 6 0 R /K2 7 0 R /K3 8 0 R >> /ExtGState << /S << /SMask << /S /Luminosity '
                b'/G 10 0 R >> >> >> >>')
    return page(c, res_page, [inner, k1, k2, k3, HELV, mask])


def transfer_and_overprint():
    """Graphics states files set that screen readers leave alone: transfer
    functions (/TR, /TR2 /Default), overprint on CMYK and spot colours with
    both overprint modes, halftones and black generation."""
    c = BG
    objs = []
    gs = [b'/TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>', b'/TR2 /Default /TR /Identity',
          b'/OP true /op true /OPM 1', b'/OP true /OPM 0', b'/HT /Default /BG /Default /UCR /Default /SA true',
          b'/TR [/Identity /Identity /Identity /Identity]']
    for i in range(len(gs)):
        x, y = 40 + (i % 2) * 290, 560 - (i // 2) * 250
        c += (b'q /G%d gs 0 0.8 0.2 0 k %g %g 200 200 re f 0.8 0 0 0 k %g %g 100 100 re f '
              b'/Sp cs 0.7 scn %g %g 80 80 re f Q ' % (i, x, y, x + 60, y + 60, x + 120, y + 10))
    res = (b'<< /ExtGState << ' + b' '.join(b'/G%d << %s >>' % (i, g) for i, g in enumerate(gs)) + b' >> '
           b'/ColorSpace << /Sp [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] '
           b'/C1 [0 0.3 1 0] /N 1 >>] >> >>')
    return page(c, res, objs)



def pattern_strokes():
    """Strokes painted with patterns: an axial shading pattern on a thick
    curve and a dashed rectangle, a tiling pattern on a zigzag, outlined text
    in a shading pattern, and a shading pattern filled at half opacity and
    multiplied over colour bars."""
    shp = (b'<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 570 0] /Function '
           b'<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>')
    rad = (b'<< /PatternType 2 /Matrix [1 0 0 1 300 400] /Shading << /ShadingType 3 /ColorSpace /DeviceRGB '
           b'/Coords [0 0 10 0 0 260] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.5 0.2] '
           b'/N 1 >> /Extend [true true] >> >>')
    tile = stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>',
                  b'0 0.5 0 rg 0 0 5 5 re f 0.9 0.5 0 rg 5 5 5 5 re f')
    c = (BG + b'0.9 0.9 0.2 rg 40 40 130 120 re f 0.2 0.9 0.9 rg 170 40 130 120 re f '
         b'/Pattern CS /P SCN 24 w 1 J 60 700 m 200 780 300 600 560 720 c S '
         b'6 w [30 12] 0 d 60 520 480 120 re S [] 0 d '
         b'/T SCN 14 w 0 j 60 440 m 140 360 l 220 440 l 300 360 l 380 440 l 460 360 l 540 440 l S '
         b'/R SCN 1.5 w BT /F 60 Tf 1 Tr 60 220 Td (Outlined) Tj ET '
         b'q /M gs /Pattern cs /P scn 60 60 480 80 re f Q')
    res = (b'<< /Pattern << /P 5 0 R /R 6 0 R /T 7 0 R >> /Font << /F 8 0 R >> '
           b'/ExtGState << /M << /ca 0.5 /BM /Multiply >> >> >>')
    return page(c, res, [shp, rad, tile, HELV])



def inline_image_forms():
    """Inline images as producers abbreviate them: chained filters
    (/AHx then /Fl), a DCT image, /D and /I keys, an Indexed space given
    inline with a hexadecimal palette, a CMYK image and a 1-bit image
    with /BPC left out of an image mask."""
    rgb = bytes(b for y in range(6) for x in range(6) for b in (x * 50, y * 50, 120))
    chained = zlib.compress(rgb).hex().encode() + b'>'
    buf = io.BytesIO()
    Image.new('RGB', (16, 16), (200, 60, 30)).save(buf, 'JPEG', quality=90)
    jpg = buf.getvalue()
    cmyk = bytes(v for y in range(4) for x in range(4) for v in (x * 60, y * 60, 40, 0))
    c = (BG + b'q 250 0 0 160 40 600 cm BI /W 6 /H 6 /BPC 8 /CS /RGB /F [/AHx /Fl] ID ' + chained + b' EI Q '
         b'q 250 0 0 160 320 600 cm BI /W 16 /H 16 /BPC 8 /CS /RGB /F /DCT /L %d ID ' % len(jpg) + jpg +
         b' EI Q q 250 0 0 160 40 400 cm BI /W 6 /H 6 /BPC 8 /CS /RGB /D [1 0 1 0 1 0] /I true ID ' + rgb +
         b' EI Q q 250 0 0 160 320 400 cm BI /W 4 /H 1 /BPC 8 /CS [/I /RGB 3 <FF0000 00FF00 0000FF FFFF00>] ID '
         b'\x00\x01\x02\x03 EI Q q 250 0 0 160 40 200 cm BI /W 4 /H 4 /BPC 8 /CS /CMYK ID ' + cmyk +
         b' EI Q 0.6 0 0.6 rg q 250 0 0 160 320 200 cm BI /W 8 /H 4 /IM true ID \xf0\x0f\xaa\x55 EI Q')
    return page(c)



def truetype_flag_mismatches():
    """Embedded TrueType fonts whose flags and character maps disagree, as
    converters write them: symbolic with only a (3,1) map, not symbolic with
    only a (3,0) map and no /Encoding, not symbolic with a (3,1) map under
    differences that name glyphs by uniXXXX, and symbolic with both a (3,1)
    and a (1,0) map under WinAnsi."""
    prog = ttf('LiberationSans-Regular.ttf') or ttf('DejaVuSans.ttf')
    if prog is None:
        return None
    gids = ttf_unicode_gids(prog)
    if not gids or max(gids.values()) > 255:
        return None
    variants = [
        (4, b'', [(3, 1, cmap_format4(dict(gids)))]),
        (32, b'', [(3, 0, cmap_format4({0xF000 + c: g for c, g in gids.items()}))]),
        (32, b' /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /uni0042 /uni0041 /g%d] >>' % gids[ord('Z')],
         [(3, 1, cmap_format4(dict(gids)))]),
        (4, b' /Encoding /WinAnsiEncoding', [(1, 0, cmap_format0(dict(gids))), (3, 1, cmap_format4(dict(gids)))]),
    ]
    tables = ttf_tables(prog)
    objs, c = [], BG + b'0 g'
    for i, (flags, enc, sub) in enumerate(variants):
        t = dict(tables)
        t[b'cmap'] = cmap_table(sub)
        font_file = ttf_build(t)
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        objs += [b'<< /Type /Font /Subtype /TrueType /BaseFont /Mixed%d /FirstChar 32 /LastChar 126 /Widths [' % i +
                 b' '.join([b'600'] * 95) + b'] /FontDescriptor %d 0 R' % do + enc + b' >>',
                 b'<< /Type /FontDescriptor /FontName /Mixed%d /Flags %d /FontBBox [-500 -300 1500 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>'
                 % (i, flags, so),
                 stream(b'/Length1 %d' % len(font_file), font_file, flate=True)]
        c += b' BT /F%d 30 Tf 40 %d Td (ABC mixed maps xyz %d) Tj ET' % (fo, 700 - 140 * i, i)
    res = b'<< /Font << ' + b' '.join(b'/F%d %d 0 R' % (5 + 3 * i, 5 + 3 * i) for i in range(len(variants))) + \
          b' >> >>'
    return page(c, res, objs)


# ------------------------------------------------------------------ fonts as files carry them

def otf_program(name):
    p = os.path.join('/usr/share/fonts/opentype/urw-base35', name)
    if not os.path.isfile(p):
        return None
    with open(p, 'rb') as f:
        return f.read()


def cff_int(v):
    """A DICT operand as a fixed five-byte integer (offsets keep their size)."""
    return b'\x1d' + (v & 0xFFFFFFFF).to_bytes(4, 'big')


def cs_num(v):
    """A Type 2 charstring operand."""
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([(v - 108) // 256 + 247, (v - 108) % 256])
    if -1131 <= v <= -108:
        return bytes([(-v - 108) // 256 + 251, (-v - 108) % 256])
    return b'\x1c' + (v & 0xFFFF).to_bytes(2, 'big')


def cff_index(items):
    if not items:
        return b'\0\0'
    offs, o = [1], 1
    for it in items:
        o += len(it)
        offs.append(o)
    size = 1 if o < 256 else 2 if o < 65536 else 4
    return (len(items).to_bytes(2, 'big') + bytes([size]) + b''.join(x.to_bytes(size, 'big') for x in offs) +
            b''.join(items))


def shapes_cff():
    """A bare CFF program of four shapes under names of its own, with a
    custom built-in encoding: code 65 draws the triangle, 66 the square, 67
    the bar and 68 the diamond."""
    def path(pts):
        out = cs_num(600) + cs_num(pts[0][0]) + cs_num(pts[0][1]) + b'\x15'  # width, then the move
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            out += cs_num(x1 - x0) + cs_num(y1 - y0) + b'\x05'
        return out
    glyphs = [(b'.notdef', cs_num(600) + b'\x0e'),
              (b'tri', path([(50, 0), (550, 0), (300, 650)]) + b'\x0e'),
              (b'sq', path([(50, 0), (550, 0), (550, 500), (50, 500)]) + b'\x0e'),
              (b'bar', path([(200, -150), (350, -150), (350, 700), (200, 700)]) + b'\x0e'),
              (b'dia', path([(300, 0), (560, 330), (300, 660), (40, 330)]) + b'\x0e')]
    names = [g[0] for g in glyphs[1:]]
    strings = cff_index(names)
    charset = b'\0' + b''.join((391 + i).to_bytes(2, 'big') for i in range(len(names)))
    encoding = b'\0' + bytes([4, 65, 66, 67, 68])  # glyphs 1..4 at codes A B C D
    charstrings = cff_index([g[1] for g in glyphs])
    private = b'\x8b\x15'  # nominalWidthX 0
    name = cff_index([b'Shapes'])
    header = b'\x01\x00\x04\x01'

    def top(cs_off, enc_off, ch_off, priv_off):
        return (cs_num(0) + cs_num(-150) + cs_num(600) + cs_num(700) + b'\x05' +  # FontBBox
                cff_int(cs_off) + b'\x0f' + cff_int(enc_off) + b'\x10' + cff_int(ch_off) + b'\x11' +
                cff_int(len(private)) + cff_int(priv_off) + b'\x12')
    probe = cff_index([top(0, 0, 0, 0)])
    base = len(header) + len(name) + len(probe) + len(strings) + 2
    cs_off = base
    enc_off = cs_off + len(charset)
    ch_off = enc_off + len(encoding)
    priv_off = ch_off + len(charstrings)
    return (header + name + cff_index([top(cs_off, enc_off, ch_off, priv_off)]) + strings + b'\0\0' + charset +
            encoding + charstrings + private)


def otf_cff(data):
    return ttf_tables(data).get(b'CFF ')


def embedded_cff():
    """Bare CFF programs (/FontFile3 /Type1C) and an OpenType one
    (/FontFile3 /OpenType): a program with a built-in encoding of its own
    (symbolic, no /Encoding; then /Differences naming its glyphs), a real
    text face by its standard encoding, under WinAnsi with differences and
    under MacRoman, and the whole OpenType file by its own tables."""
    otf = otf_program('NimbusSans-Regular.otf')
    cff = otf_cff(otf) if otf else None
    if cff is None:
        return None
    shapes = shapes_cff()
    widths = b' /FirstChar 32 /LastChar 126 /Widths [' + b' '.join([b'600'] * 95) + b']'
    fonts = [
        (b'ABCDEF+Shapes', shapes, b'/Type1C', b'', 4, b'[0 -150 600 700]'),
        (b'ABCDEG+Shapes', shapes, b'/Type1C', b' /Encoding << /Differences [65 /dia /sq /tri 70 /bar] >>', 4,
         b'[0 -150 600 700]'),
        (b'ABCDEH+Shapes', shapes, b'/Type1C', b' /Encoding << /BaseEncoding /WinAnsiEncoding '
         b'/Differences [97 /tri /sq /bar /dia] >>', 32, b'[0 -150 600 700]'),
        (b'ABCDEI+NimbusSans', cff, b'/Type1C', b'', 32, b'[-200 -300 1200 1000]'),
        (b'ABCDEJ+NimbusSans', cff, b'/Type1C', b' /Encoding << /BaseEncoding /WinAnsiEncoding '
         b'/Differences [65 /Z /Y /X 128 /Euro /bullet] >>', 32, b'[-200 -300 1200 1000]'),
        (b'ABCDEK+NimbusSans', cff, b'/Type1C', b' /Encoding /MacRomanEncoding', 32, b'[-200 -300 1200 1000]'),
        (b'ABCDEL+NimbusSans', otf, b'/OpenType', b' /Encoding /WinAnsiEncoding', 32, b'[-200 -300 1200 1000]'),
    ]
    lines = [b'ABCD DCBA', b'ABCF ABC', b'abcd ABC', b'Standard text \\261 fi', b'ABC differences \\200 \\201',
             b'Mac \\212\\216\\245 text', b'OpenType \\223quoted\\224 \\200']
    objs, res, c = [], [], BG + b'0 g '
    for i, ((base, prog, sub, enc, flags, bbox), text) in enumerate(zip(fonts, lines)):
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        wd = widths if b'Shapes' in base else b''
        objs += [b'<< /Type /Font /Subtype /Type1 /BaseFont /' + base + enc + wd + b' /FontDescriptor %d 0 R >>' % do,
                 b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags %d /FontBBox ' % flags + bbox +
                 b' /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>' % so,
                 stream(b'/Subtype ' + sub, prog, flate=True)]
        c += b'BT /F%d 34 Tf 40 %d Td (' % (i, 720 - 100 * i) + text + b') Tj ET '
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def type1_as_stored():
    """Embedded Type 1 programs as files store them beside the decoded
    form: a PFB file with its segment headers left in, the PFA form with
    its encrypted part in hexadecimal, lengths that do not add up (Length2
    0), and a font whose built-in encoding is a custom one (the dingbats)
    with /Differences over it."""
    sans = type1_program('NimbusSans-Regular.t1')
    ding = type1_program('D050000L.t1')
    pfb_path = '/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb'
    if sans is None or ding is None or not os.path.isfile(pfb_path):
        return None
    with open(pfb_path, 'rb') as f:
        pfb = f.read()
    data, (l1, l2, l3) = sans
    enc = data[l1:l1 + l2].hex().encode()
    pfa = data[:l1] + b'\n' + b'\n'.join(enc[i:i + 64] for i in range(0, len(enc), 64)) + b'\n' + data[l1 + l2:]
    hex_len = len(pfa) - l1 - l3
    dd, (dl1, dl2, dl3) = ding
    progs = [
        (b'ABCDEF+NimbusRoman-Regular', pfb, (len(pfb), 0, 0), b' /Encoding /WinAnsiEncoding', 32),
        (b'ABCDEG+NimbusSans-Regular', pfa, (l1, hex_len, l3), b' /Encoding /WinAnsiEncoding', 32),
        (b'ABCDEH+NimbusSans-Regular', data, (l1, 0, 0), b'', 32),
        (b'ABCDEI+Dingbats', dd, (dl1, dl2, dl3), b' /Encoding << /Differences [65 /a1 /a2 /a3 /a10 /a20] >>', 4),
    ]
    lines = [b'PFB as stored \\223quotes\\224', b'PFA hex part \\200 xyz', b'Lengths off by all', b'ABCDE 3456']
    objs, res, c = [], [], BG + b'0 g '
    for i, ((base, prog, (a, b, d), enc, flags), text) in enumerate(zip(progs, lines)):
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        objs += [b'<< /Type /Font /Subtype /Type1 /BaseFont /' + base + enc + b' /FontDescriptor %d 0 R >>' % do,
                 b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags %d /FontBBox [-200 -300 1200 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile %d 0 R >>' % (flags, so),
                 stream(b'/Length1 %d /Length2 %d /Length3 %d' % (a, b, d), prog, flate=True)]
        c += b'BT /F%d 36 Tf 40 %d Td (' % (i, 700 - 150 * i) + text + b') Tj ET '
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def type3_font_matrices():
    """Type 3 fonts whose glyph space is not a thousandth of text space
    (0.01, 1 with d1 boxes, a flipped one), written with TJ adjustments,
    character and word spacing (code 32 has a glyph) and horizontal
    scaling, and one whose /FontBBox is all zero."""
    procs = [b'60 0 d0 0 0.5 0 rg 5 0 50 70 re f',
             b'60 0 0 0 55 70 d1 5 0 m 30 70 l 55 0 l h f',
             b'30 0 d0 0.8 0.5 0 rg 10 0 10 10 re f']
    procs1 = [b'0.6 0 d0 0 0 0.5 rg 0.05 0 0.5 0.7 re f',
              b'0.6 0 0 0 0.55 0.7 d1 0.05 0 m 0.3 0.7 l 0.55 0 l h f',
              b'0.3 0 d0 0.8 0.5 0 rg 0.1 0 0.1 0.1 re f']
    procsf = [b'600 0 d0 0.6 0 0 rg 50 0 500 -700 re f',
              b'600 0 0 -700 550 0 d1 50 0 m 300 -700 l 550 0 l h f',
              b'300 0 d0 0.8 0.5 0 rg 100 0 100 -100 re f']

    def t3(matrix, bbox, widths, first):
        return (b'<< /Type /Font /Subtype /Type3 /FontBBox ' + bbox + b' /FontMatrix ' + matrix +
                b' /CharProcs << /a %d 0 R /b %d 0 R /space %d 0 R >> /Encoding << /Differences [32 /space 97 /a /b] >>'
                b' /FirstChar 32 /LastChar 98 /Widths [' % (first, first + 1, first + 2) + widths[2] +
                b' 0' * 64 + b' ' + widths[0] + b' ' + widths[1] + b'] /Resources << >> >>')
    first = 9
    objs = [t3(b'[0.01 0 0 0.01 0 0]', b'[0 0 60 70]', [b'60', b'60', b'30'], first),
            t3(b'[1 0 0 1 0 0]', b'[0 0 0.6 0.7]', [b'0.6', b'0.6', b'0.3'], first + 3),
            t3(b'[0.001 0 0 -0.001 0 0]', b'[0 -700 600 0]', [b'600', b'600', b'300'], first + 6),
            t3(b'[0.01 0 0 0.01 0 0]', b'[0 0 0 0]', [b'60', b'60', b'30'], first)]
    objs += [stream(b'', p) for p in procs + procs1 + procsf]
    c = BG + b'0.7 0.7 0.7 RG 0.5 w 40 0 m 40 792 l S '
    for i in range(4):
        y = 700 - 170 * i
        c += (b'0 g BT /T%d 40 Tf 40 %d Td (abab ab) Tj 0 -40 Td [(ab) -500 (ab) 250 ( ab)] TJ '
              b'0 -40 Td 3 Tc 12 Tw 150 Tz (ab ab) Tj 0 Tc 0 Tw 100 Tz 0 -40 Td 6 Ts (ab) Tj 0 Ts (ab) Tj ET '
              % (i, y))
    res = b'<< /Font << ' + b' '.join(b'/T%d %d 0 R' % (i, 5 + i) for i in range(4)) + b' >> >>'
    return page(c, res, objs)


def text_state_in_tj():
    """Text state inside TJ arrays as producers combine it: character and
    word spacing with horizontal scaling and adjustments on one line, rise
    changed between shows, word spacing under a two-byte encoding (it does
    not apply to the code 0x0020 there), and stand-in fonts whose
    /FontBBox is all zero."""
    objs = cid_font(b'Identity-H', b'/W [3 [300] 36 [600 650 700]]')
    if objs is None:
        return None
    objs += [HELV, b'<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 32 /LastChar 126 /Widths [' +
             b' '.join([b'600'] * 95) + b'] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>',
             b'<< /Type /FontDescriptor /FontName /Arial,Bold /Flags 32 /FontBBox [0 0 0 0] /ItalicAngle 0 '
             b'/Ascent 0 /Descent 0 /CapHeight 0 /StemV 0 >>']
    c = BG + b'0.7 0.7 0.7 RG 0.5 w 40 0 m 40 792 l S 0 g '
    c += (b'BT /F 24 Tf 40 720 Td 2 Tc 8 Tw 80 Tz [(Spaced ) -300 (and ) 120 (kerned words)] TJ ET '
          b'BT /F 24 Tf 40 670 Td 130 Tz -1 Tc 20 Tw [(Wide ) 500 (scaled ) -800 (spaced)] TJ ET '
          b'BT /F 24 Tf 40 620 Td [(Rise ) -200] TJ 6 Ts [(up ) 300 (there)] TJ -4 Ts [( and down)] TJ ET '
          b'BT /F 24 Tf 40 570 Td 3 Tc 10 Tw (Word spacing, one byte) \' ET '
          b'BT /H 24 Tf 40 520 Td 30 Tw ' + hexs([36, 3, 37, 3, 38]) + b' Tj 0 -30 Td 5 Tc [' + hexs([36, 3, 37]) +
          b' -600 ' + hexs([3, 38]) + b'] TJ ET '
          b'BT /Z 24 Tf 40 420 Td (Stand-in with a zero box) Tj 0 -30 Td 2 Tc 6 Tw [(and ) -400 (kerning)] TJ ET')
    return page(c, b'<< /Font << /H 5 0 R /F 9 0 R /Z 10 0 R >> >>', objs)


def truetype_without_cmap():
    """Embedded TrueType programs with no character map at all, as some
    subsetters write them: symbolic, its codes the glyph ids; not symbolic
    under WinAnsi (the glyphs found by their post names); and a symbolic
    one with a (3,1) table only, its codes read as U+F000 plus the code."""
    prog = ttf('LiberationSans-Regular.ttf') or ttf('DejaVuSans.ttf')
    if prog is None:
        return None
    gids = ttf_unicode_gids(prog)
    if not gids or max(gids.values()) > 255:
        return None
    tables = ttf_tables(prog)
    no_cmap = dict(tables)
    no_cmap.pop(b'cmap')
    f000 = dict(tables)
    f000[b'cmap'] = cmap_table([(3, 1, cmap_format4({0xF000 + c: g for c, g in gids.items()}))])
    text = 'Glyph ids ABC xyz'
    variants = [(4, b'', ttf_build(no_cmap), bytes(gids[ord(ch)] for ch in text)),
                (32, b' /Encoding /WinAnsiEncoding', ttf_build(no_cmap), b'Post names ABC xyz'),
                (4, b'', ttf_build(f000), b'Private use ABC xyz')]
    objs, c = [], BG + b'0 g'
    for i, (flags, enc, font_file, codes) in enumerate(variants):
        fo, do, so = 5 + 3 * i, 6 + 3 * i, 7 + 3 * i
        first = min(codes)
        last = max(codes)
        objs += [b'<< /Type /Font /Subtype /TrueType /BaseFont /NoMap%d /FirstChar %d /LastChar %d /Widths [' %
                 (i, first, last) + b' '.join([b'560'] * (last - first + 1)) + b'] /FontDescriptor %d 0 R' % do +
                 enc + b' >>',
                 b'<< /Type /FontDescriptor /FontName /NoMap%d /Flags %d /FontBBox [-500 -300 1500 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>'
                 % (i, flags, so),
                 stream(b'/Length1 %d' % len(font_file), font_file, flate=True)]
        c += b' BT /F%d 30 Tf 40 %d Td <' % (fo, 700 - 150 * i) + codes.hex().encode() + b'> Tj ET'
    res = b'<< /Font << ' + b' '.join(b'/F%d %d 0 R' % (5 + 3 * i, 5 + 3 * i) for i in range(len(variants))) + \
          b' >> >>'
    return page(c, res, objs)


# ------------------------------------------------------------------ colour as files carry it

def devicen_process():
    """DeviceN spaces with the attributes real files give them: an NChannel
    space of process and spot colorants (/Process, /Colorants), a DeviceN
    with a /None colorant, an image in a DeviceN space, fills and images in
    a one-component ICC space without /Alternate, a Lab image and a CMYK
    ICC space whose profile cannot be read."""
    tint = stream(b'/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]',
                  b'{ dup 3 1 roll 0.7 mul add exch 0 }')
    tint3 = stream(b'/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]',
                   b'{ exch pop 0 exch 0 }')
    spot = b'[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.7 1 0] /N 1 >>]'
    nchannel = (b'[/DeviceN [/Cyan /Magenta /Spot] /DeviceCMYK 5 0 R << /Subtype /NChannel /Process << '
                b'/ColorSpace /DeviceCMYK /Components [/Cyan /Magenta /Yellow /Black] >> /Colorants << /Spot ' +
                spot + b' >> >>]')
    withnone = b'[/DeviceN [/Cyan /None /Yellow] /DeviceCMYK 6 0 R]'
    grey = bytes(255 - (x * 16) for y in range(4) for x in range(16))
    gicc = stream(b'/N 1', grey_profile(), flate=True)
    cmyk_bad = stream(b'/N 4', b'not a profile')
    dn_img = bytes(v for y in range(4) for x in range(8) for v in (x * 32, y * 64, 255 - x * 32))
    lab_img = bytes(v for y in range(4) for x in range(8) for v in (200 - y * 30, x * 32, 255 - x * 32))
    objs = [tint, tint3, gicc, cmyk_bad,
            stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace ' + nchannel,
                   dn_img),
            stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace '
                   b'[/ICCBased 7 0 R]', grey),
            stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace '
                   b'[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]', lab_img)]
    cells, (w, h) = grid(8, 2)
    c = BG + b'/N cs '
    fills = [(b'/N cs 1 0 0 sc', 0), (b'/N cs 0.3 0.6 1 sc', 1), (b'/D cs 1 1 0 sc', 2), (b'/D cs 0 1 0.5 sc', 3),
             (b'/G cs 0.4 sc', 6), (b'/K cs 0.1 0.8 0.2 0 sc', 7)]
    for f, k in fills:
        x, y = cells[k]
        c += f + b' %g %g %g %g re f ' % (x, y, w - 10, h - 10)
    for k, im in ((4, b'/I0'), (5, b'/I1')):
        x, y = cells[k]
        c += b'q %g 0 0 %g %g %g cm %s Do Q q %g 0 0 %g %g %g cm /I2 Do Q ' % (
            w - 10, (h - 10) / 2, x, y + (h - 10) / 2, im, w - 10, (h - 10) / 2, x, y)
    res = (b'<< /ColorSpace << /N ' + nchannel + b' /D ' + withnone + b' /G [/ICCBased 7 0 R] /K [/ICCBased 8 0 R] >> '
           b'/XObject << /I0 9 0 R /I1 10 0 R /I2 11 0 R >> >>')
    return page(c, res, objs)


def grey_profile():
    """A small ICC grey profile (display class, gamma 2.2 curve, D50 white)."""
    import struct

    def s15(v):
        return struct.pack('>i', int(round(v * 65536)))
    desc = b'desc' + b'\0' * 4 + struct.pack('>I', 5) + b'Grey\0' + b'\0' * 8 + b'\0' * 3 + b'\0' * 67
    wtpt = b'XYZ ' + b'\0' * 4 + s15(0.9642) + s15(1.0) + s15(0.8249)
    trc = b'curv' + b'\0' * 4 + struct.pack('>IH', 1, 0x0233) + b'\0\0'
    tags = [(b'desc', desc), (b'wtpt', wtpt), (b'kTRC', trc)]
    off = 128 + 4 + 12 * len(tags)
    table, body = struct.pack('>I', len(tags)), b''
    for sig, data in tags:
        table += sig + struct.pack('>II', off + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    size = off + len(body)
    head = (struct.pack('>I', size) + b'none' + struct.pack('>I', 0x02100000) + b'mntrGRAYXYZ ' + b'\0' * 12 +
            b'acsp' + b'\0' * 4 + struct.pack('>I', 0) + b'\0' * 8 + b'\0' * 8 + struct.pack('>I', 0) +
            s15(0.9642) + s15(1.0) + s15(0.8249) + b'\0' * 4 + b'\0' * 16 + b'\0' * 28)
    assert len(head) == 128
    return head + table + body


def shadings_domains():
    """Function-based shadings (type 1) with their own /Domain and /Matrix,
    axial and radial ones with a /Domain that is not [0 1] and one-sided
    /Extend, a radial whose end circle is smaller than its start, and an
    axial shading with a /BBox and a /Background, painted by sh and through
    a pattern."""
    f4 = stream(b'/FunctionType 4 /Domain [0 2 0 1] /Range [0 1 0 1 0 1]',
                b'{ 2 copy mul 3 1 roll 2 div exch }')
    f2 = b'<< /FunctionType 2 /Domain [0 10] /C0 [1 0.9 0] /C1 [0.9 0.83 0.08] /N 1 >>'  # reaches [0 0.2 0.8] at 10
    f2u = b'<< /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0] /C1 [0 0.2 0.8] /N 1 >>'
    shs = [
        b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0 1] /Matrix [120 0 0 150 10 10] /Function 5 0 R >>',
        b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0.5 1.5 0.2 0.8] /Matrix [0 150 -120 0 250 -20] '
        b'/Function 5 0 R >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 220 0] /Domain [0 10] /Extend [false true] '
        b'/Function ' + f2 + b' >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [220 160 40 20] /Domain [2 8] /Extend [true false] '
        b'/Function ' + f2 + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [130 90 80 150 90 15] /Domain [0 10] '
        b'/Extend [true true] /Function ' + f2 + b' >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 90 10 160 90 60] /Domain [0 10] '
        b'/Extend [false true] /Function ' + f2 + b' >>',
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /BBox [20 20 180 140] '
        b'/Background [0.2 0.6 0.2] /Function ' + f2u + b' >>',
    ]
    cells, (w, h) = grid(len(shs) + 1, 2)
    c, names = BG, []
    for i, (x, y) in enumerate(cells[:len(shs)]):
        names.append(b'/S%d %d 0 R' % (i, 6 + i))
        c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (
            x, y, w - 10, h - 10, i, x, y, w - 10, h - 10)
    x, y = cells[len(shs)]
    c += b'q /Pattern cs /P scn %g %g %g %g re f Q ' % (x, y, w - 10, h - 10)
    pat = b'<< /PatternType 2 /Shading %d 0 R /Matrix [1 0 0 1 %g %g] >>' % (5 + len(shs), x, y)
    res = b'<< /Shading << ' + b' '.join(names) + b' >> /Pattern << /P %d 0 R >> >>' % (6 + len(shs))
    return page(c, res, [f4] + shs + [pat])


def cid_keyed_cff():
    """A CID-keyed bare CFF program (ROS, FDArray, FDSelect) whose charset
    puts CIDs 100, 200, 300 and 400 at glyphs 1-4, shown across through
    Identity-H and down through Identity-V with /W2; and a CFF program that
    is not CID-keyed under a CIDFontType0 font (its CIDs are glyph ids)."""
    def path(pts):
        out = cs_num(pts[0][0]) + cs_num(pts[0][1]) + b'\x15'
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            out += cs_num(x1 - x0) + cs_num(y1 - y0) + b'\x05'
        return out
    shapes = [path([(50, 0), (950, 0), (500, 850)]), path([(100, 0), (900, 0), (900, 800), (100, 800)]),
              path([(400, -100), (600, -100), (600, 880), (400, 880)]), path([(500, 0), (950, 400), (500, 800),
                                                                             (50, 400)])]
    charstrings = cff_index([b'\x0e'] + [s + b'\x0e' for s in shapes])
    charset = b'\0' + b''.join(cid.to_bytes(2, 'big') for cid in (100, 200, 300, 400))
    fdselect = b'\0' + bytes(5)
    private = b'\x8b\x15'
    strings = cff_index([b'Adobe', b'Identity', b'CIDShapes'])
    name = cff_index([b'CIDShapes'])
    header = b'\x01\x00\x04\x01'

    def fd_array(priv_off):
        return cff_index([cff_int(len(private)) + cff_int(priv_off) + b'\x12' + cs_num(393) + b'\x0c\x26'])

    def top(cs_off, ch_off, fda_off, fds_off):
        return (cs_num(391) + cs_num(392) + cs_num(0) + b'\x0c\x1e' +  # ROS Adobe Identity 0
                cff_int(401) + b'\x0c\x22' +  # CIDCount
                cff_int(cs_off) + b'\x0f' + cff_int(ch_off) + b'\x11' + cff_int(fda_off) + b'\x0c\x24' +
                cff_int(fds_off) + b'\x0c\x25')
    tlen = len(cff_index([top(0, 0, 0, 0)]))
    base = len(header) + len(name) + tlen + len(strings) + 2
    cs_off = base
    ch_off = cs_off + len(charset)
    fds_off = ch_off + len(charstrings)
    fda_off = fds_off + len(fdselect)
    priv_off = fda_off + len(fd_array(0))
    cid_cff = (header + name + cff_index([top(cs_off, ch_off, fda_off, fds_off)]) + strings + b'\0\0' + charset +
               charstrings + fdselect + fd_array(priv_off) + private)
    shapes_plain = shapes_cff()

    def font(i, enc, prog, extra):
        fo = 5 + 4 * i
        return [b'<< /Type /Font /Subtype /Type0 /BaseFont /CIDShapes%d /Encoding /%s /DescendantFonts [%d 0 R] >>'
                % (i, enc, fo + 1),
                b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CIDShapes%d /CIDSystemInfo << /Registry (Adobe) '
                b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 1000 ' % (i, fo + 2) + extra + b' >>',
                b'<< /Type /FontDescriptor /FontName /CIDShapes%d /Flags 4 /FontBBox [0 -100 1000 900] /ItalicAngle 0 '
                b'/Ascent 900 /Descent -100 /CapHeight 800 /StemV 80 /FontFile3 %d 0 R >>' % (i, fo + 3),
                stream(b'/Subtype /CIDFontType0C', prog, flate=True)]
    objs = (font(0, b'Identity-H', cid_cff, b'/W [100 [600] 300 [400]]') +
            font(1, b'Identity-V', cid_cff, b'/DW2 [880 -1000] /W2 [200 [-700 500 900]]') +
            font(2, b'Identity-H', shapes_plain, b'/W [1 4 600]'))
    c = (BG + b'0 g BT /A 40 Tf 40 700 Td ' + hexs([100, 200, 300, 400, 100, 7]) + b' Tj ET '
         b'0 0 0.6 rg BT /A 40 Tf 40 620 Td 5 Tc [' + hexs([400, 300]) + b' -800 ' + hexs([200, 100]) + b'] TJ ET '
         b'0.6 0 0 rg BT /V 40 Tf 450 740 Td ' + hexs([100, 200, 300, 400, 200]) + b' Tj ET '
         b'0 0.5 0 rg BT /P 40 Tf 40 500 Td ' + hexs([1, 2, 3, 4, 4, 3]) + b' Tj ET '
         b'0.8 0.8 0.8 RG 0.5 w 450 0 m 450 792 l S')
    return page(c, b'<< /Font << /A 5 0 R /V 9 0 R /P 13 0 R >> >>', objs)


def images_deep_and_keyed():
    """Images at the depths and with the keys real files combine: a 16-bit
    RGB image with a colour-key mask in 16-bit values, a 16-bit grey one
    with a reversing /Decode and a 16-bit soft mask, 2- and 4-bit grey and
    RGB samples with decode arrays, a palette image whose indices pass its
    high value, and a soft mask with its own /Decode [1 0]."""
    w16 = 8
    px16 = b''.join((v * 257).to_bytes(2, 'big') for y in range(4) for x in range(w16)
                    for v in (x * 32, 255 - y * 60, 128))
    grey16 = b''.join((x * 8000 + y * 300).to_bytes(2, 'big') for y in range(4) for x in range(8))
    smask16 = b''.join((65535 - x * 8000).to_bytes(2, 'big') for y in range(4) for x in range(8))
    two = bytes([0b00011011, 0b11100100] * 4)  # 8x4 at 2 bits
    four_rgb = bytes([0x0F, 0x08, 0xF0, 0x80, 0xFF, 0x00] * 4)  # 4x4 at 4 bits, 3 components
    idx = bytes([0, 1, 2, 3, 5, 200, 255, 1] * 4)
    smask8 = bytes(x * 32 for y in range(4) for x in range(8))
    objs = [
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 16 /ColorSpace /DeviceRGB '
               b'/Mask [0 20000 0 65535 0 65535]', px16),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 16 /ColorSpace /DeviceGray '
               b'/Decode [1 0] /SMask 11 0 R', grey16),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 2 /ColorSpace /DeviceGray '
               b'/Decode [0.2 0.8]', two),
        stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 4 /ColorSpace /DeviceRGB '
               b'/Decode [1 0 0 1 1 0]', four_rgb),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace '
               b'[/Indexed /DeviceRGB 2 <FF0000 00A000 0000FF>]', idx),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
               b'/SMask 12 0 R', bytes([200, 30, 30] * 32)),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 16 /ColorSpace /DeviceGray',
               smask16),
        stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray '
               b'/Decode [1 0]', smask8),
    ]
    cells, (w, h) = grid(6, 2)
    c = BG + b'0 0 0 RG 3 w 40 40 m 572 752 l S '
    for i, (x, y) in enumerate(cells):
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    names = b' '.join(b'/I%d %d 0 R' % (i, 5 + i) for i in range(6))
    return page(c, b'<< /XObject << ' + names + b' >> >>', objs)


def patterns_in_forms_and_glyphs():
    """Patterns whose space is not the page's: a tiling and a shading
    pattern filled inside a form with its own /Matrix (pattern space is the
    form's), a tiling pattern filled inside a Type 3 glyph, and d1 glyphs
    whose procedures set colours of their own (they are ignored: the text
    colour fills them)."""
    tile = stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 '
                  b'/Resources << >>', b'0.9 0.2 0 rg 0 0 10 10 re f 0 0.3 0.9 rg 10 10 10 10 re f')
    shade = (b'<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] '
             b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >> >>')
    form = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [1.2 0.3 -0.3 1.2 0 0] '
                  b'/Resources << /Pattern << /T 5 0 R /S 6 0 R >> >>',
                  b'/Pattern cs /T scn 0 0 95 100 re f /S scn 105 0 95 100 re f')
    procs = [b'1000 0 d0 /Pattern cs /T scn 0 0 900 900 re f',
             b'1000 0 0 0 900 900 d1 1 0 0 rg 0 0 1 RG 0 0 900 900 re f',
             b'1000 0 0 0 900 900 d1 0.5 g 100 100 700 700 re 80 w S']
    t3 = (b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] '
          b'/CharProcs << /a 9 0 R /b 10 0 R /c 11 0 R >> /Encoding << /Differences [97 /a /b /c] >> '
          b'/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << /Pattern << /T 5 0 R >> >> >>')
    objs = [tile, shade, form, t3] + [stream(b'', p) for p in procs]
    c = (BG + b'q 1 0 0 1 60 520 cm /F Do Q q 1.5 0 0 1.5 330 480 cm /F Do Q '
         b'0 0.6 0.2 rg 0.6 0 0.6 RG BT /G 90 Tf 60 300 Td (abcabc) Tj ET '
         b'BT /G 60 Tf 2 Tr 60 150 Td (bcb) Tj ET')
    return page(c, b'<< /XObject << /F 7 0 R >> /Font << /G 8 0 R >> /Pattern << /T 5 0 R >> >>', objs)


def png_rows(rows, bpp, kind):
    """Rows filtered with one PNG filter type each (kind), bpp bytes a pixel."""
    out, prev = b'', bytes(len(rows[0]))
    for r in rows:
        f = bytearray()
        for i, v in enumerate(r):
            a = r[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else b if pb <= pc else c
            else:
                p = 0
            f.append((v - p) & 0xFF)
        out += bytes([kind]) + bytes(f)
        prev = r
    return out


def tiff_rows(rows, bpc, colors, width):
    """Rows under the TIFF predictor (2): each sample minus the one before
    it in the row, at bpc bits (1, 2, 4, 8 or 16)."""
    out = b''
    for r in rows:  # r: the samples of a row
        d = [r[i] - (r[i - colors] if i >= colors else 0) for i in range(len(r))]
        d = [v & ((1 << bpc) - 1) for v in d]
        if bpc == 16:
            out += b''.join(v.to_bytes(2, 'big') for v in d)
        elif bpc == 8:
            out += bytes(d)
        else:
            bits, n = 0, 0
            row = bytearray()
            for v in d:
                bits = (bits << bpc) | v
                n += bpc
                while n >= 8:
                    row.append((bits >> (n - 8)) & 0xFF)
                    n -= 8
            if n:
                row.append((bits << (8 - n)) & 0xFF)
            out += bytes(row)
    return out


def images_predicted_and_jpeg():
    """Image data as encoders write it: Flate with PNG predictors over
    16-bit samples and with every row filter, the TIFF predictor at 4 and
    16 bits, a progressive JPEG, a JPEG whose own size differs from the
    dictionary's, a grey JPEG with /Decode [1 0] and a JPEG carrying an
    EXIF orientation (not applied)."""
    w, h = 12, 6
    rgb16 = [b''.join((v * 257).to_bytes(2, 'big') for x in range(w) for v in (x * 20, y * 40, 255 - x * 20))
             for y in range(h)]
    rgb8 = [bytes(v for x in range(w) for v in ((x * 37) % 256, y * 40, 200 - x * 10)) for y in range(h)]
    mixed = b''.join(png_rows([r], 3, k) for r, k in zip(rgb8, [0, 1, 2, 3, 4, 4]))
    # mixed rows filtered one by one need the true previous row: refilter together
    mixed = b''
    prev = bytes(len(rgb8[0]))
    for r, k in zip(rgb8, [0, 1, 2, 3, 4, 1]):
        chunk = png_rows([prev, r], 3, k)
        mixed += chunk[len(chunk) // 2:]
        prev = r
    grey4 = [[(x + y) % 16 for x in range(w)] for y in range(h)]
    grey16 = [[(x * 5000 + y * 700) % 65536 for x in range(w)] for y in range(h)]

    def jpeg(im, **kw):
        buf = io.BytesIO()
        im.save(buf, 'JPEG', quality=92, **kw)
        return buf.getvalue()
    photo = Image.new('RGB', (32, 16))
    photo.putdata([(x * 8, y * 16, 255 - x * 8) for y in range(16) for x in range(32)])
    exif = Image.Exif()
    exif[0x0112] = 6
    grey = Image.new('L', (32, 16))
    grey.putdata([x * 8 for y in range(16) for x in range(32)])
    ims = [
        (b'/Width 12 /Height 6 /BitsPerComponent 16 /ColorSpace /DeviceRGB /Filter /FlateDecode /DecodeParms '
         b'<< /Predictor 12 /Colors 3 /BitsPerComponent 16 /Columns 12 >>', zlib.compress(png_rows(rgb16, 6, 2))),
        (b'/Width 12 /Height 6 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode /DecodeParms '
         b'<< /Predictor 15 /Colors 3 /Columns 12 >>', zlib.compress(mixed)),
        (b'/Width 12 /Height 6 /BitsPerComponent 4 /ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms '
         b'<< /Predictor 2 /Colors 1 /BitsPerComponent 4 /Columns 12 >>', zlib.compress(tiff_rows(grey4, 4, 1, w))),
        (b'/Width 12 /Height 6 /BitsPerComponent 16 /ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms '
         b'<< /Predictor 2 /Colors 1 /BitsPerComponent 16 /Columns 12 >>', zlib.compress(tiff_rows(grey16, 16, 1, w))),
        (b'/Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode',
         jpeg(photo, progressive=True)),
        (b'/Width 64 /Height 32 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode', jpeg(photo)),
        (b'/Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] /Filter /DCTDecode',
         jpeg(grey)),
        (b'/Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode',
         jpeg(photo, exif=exif.tobytes())),
    ]
    cells, (cw, ch) = grid(len(ims), 2)
    objs, names, c = [], [], BG
    for i, ((d, data), (x, y)) in enumerate(zip(ims, cells)):
        objs.append(stream(b'/Type /XObject /Subtype /Image ' + d, data))
        names.append(b'/I%d %d 0 R' % (i, 5 + i))
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (cw - 10, ch - 10, x, y, i)
    return page(c, b'<< /XObject << ' + b' '.join(names) + b' >> >>', objs)


def shading_function_arrays():
    """Shadings whose /Function is an array of one-output functions (one
    for each colour component), as many producers write them: axial in RGB
    through exponential functions, radial through sampled ones, a
    function-based shading through calculator functions, an axial shading
    in a Separation and in a two-colorant DeviceN space (RGB alternates), a
    Lab axial shading, and a free-form mesh whose vertices carry a
    parametric t."""
    def exp(c0, c1, n=1):
        return b'<< /FunctionType 2 /Domain [0 1] /C0 [%g] /C1 [%g] /N %g >>' % (c0, c1, n)
    samp = [stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8', bytes(v))
            for v in ([0, 255, 60, 200], [255, 128, 0, 90], [40, 40, 255, 0])]
    calc = [stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]', p)
            for p in (b'{ mul }', b'{ add 2 div }', b'{ pop 1 exch sub }')]
    rgb_alt = b'/DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.1 0.5 0.2] /N 1 >>'
    dn_tint = stream(b'/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]', b'{ 2 copy add 2 div 3 1 roll }')
    shs = [
        b'<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 230 0] /Extend [true true] /Function [' +
        exp(1, 0) + exp(0.2, 0.9, 2) + exp(0, 1, 0.5) + b'] >>',
        b'<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [120 80 5 120 80 90] /Extend [false true] '
        b'/Function [5 0 R 6 0 R 7 0 R] >>',
        b'<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [230 0 0 150 10 5] '
        b'/Function [8 0 R 9 0 R 10 0 R] >>',
        b'<< /ShadingType 2 /ColorSpace [/Separation /Spot ' + rgb_alt + b'] /Coords [20 0 230 0] '
        b'/Function [' + exp(0, 1) + b'] >>',
        b'<< /ShadingType 2 /ColorSpace [/DeviceN [/SpotA /SpotB] /DeviceRGB 11 0 R] /Coords [20 20 230 140] '
        b'/Extend [true true] /Function [' + exp(0, 1) + exp(1, 0.2) + b'] >>',
        b'<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-100 100 -100 100] >>] '
        b'/Coords [20 0 230 0] /Function [' + exp(90, 40) + exp(-60, 70) + exp(50, -50) + b'] >>',
    ]
    # A free-form (type 4) mesh of two triangles with t per vertex.
    def v(flag, x, y, t):
        return bytes([flag]) + int(x * 65535 / 300).to_bytes(2, 'big') + int(y * 65535 / 200).to_bytes(2, 'big') + \
            int(t * 65535).to_bytes(2, 'big')
    mesh = (v(0, 10, 10, 0) + v(0, 240, 10, 0.5) + v(0, 10, 150, 1) + v(1, 240, 150, 0.2))
    mesh_obj = stream(b'/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 16 '
                      b'/BitsPerFlag 8 /Decode [0 300 0 200 0 1] /Function [' + exp(0, 1) + exp(1, 0) +
                      exp(0.5, 0.5) + b']', mesh)
    objs = samp + calc + [dn_tint, mesh_obj]
    cells, (w, h) = grid(len(shs) + 1, 2)
    c, names = BG, []
    for i, (x, y) in enumerate(cells):
        names.append(b'/S%d %s' % (i, shs[i] if i < len(shs) else b'12 0 R'))
        c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (
            x, y, w - 10, h - 10, i, x, y, w - 10, h - 10)
    return page(c, b'<< /Shading << ' + b' '.join(names) + b' >> >>', objs)


def rotated_patterns_and_forms():
    """A page turned by /Rotate 90 with a crop box off the origin, filled
    through a tiling and a shading pattern (pattern space is the page's
    default space, turned with it), and forms as damaged files give them:
    a reversed /BBox, one without /BBox, one whose box is empty, and one
    under a skewed /Matrix with a clip of its own."""
    tile = stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 '
                  b'/Resources << >>', b'0.1 0.5 0.9 rg 0 0 12 12 re f 0.9 0.4 0 rg 12 12 12 12 re f '
                  b'0 g 0 0 m 24 24 l 1.5 w S')
    shade = (b'<< /PatternType 2 /Matrix [1 0 0 1 50 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB '
             b'/Coords [0 0 300 120] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0.2] /C1 [0.2 0.2 1] '
             b'/N 1 >> >> >>')
    body = b'0.2 0.6 0.2 rg -20 -20 140 140 re f 0 g BT /H 18 Tf 5 40 Td (Form) Tj ET'
    forms = [stream(b'/Type /XObject /Subtype /Form /BBox [100 100 0 0] /Resources << /Font << /H 7 0 R >> >>', body),
             stream(b'/Type /XObject /Subtype /Form /Resources << /Font << /H 7 0 R >> >>', body),
             stream(b'/Type /XObject /Subtype /Form /BBox [0 0 0 100] /Resources << /Font << /H 7 0 R >> >>', body),
             stream(b'/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0.3 0.2 1 0 0] '
                    b'/Resources << /Font << /H 7 0 R >> >>', b'10 10 80 80 re W n ' + body)]
    c = (BG + b'/Pattern cs /T scn 40 420 250 330 re f /S scn 320 420 250 330 re f '
         b'q 1 0 0 1 60 200 cm /F0 Do Q q 1 0 0 1 200 200 cm /F1 Do Q q 1 0 0 1 340 200 cm /F2 Do Q '
         b'q 1 0 0 1 460 200 cm /F3 Do Q 0 0.8 0 rg BT /H 30 Tf 60 100 Td (UP 90) Tj ET')
    res = (b'<< /Pattern << /T 5 0 R /S 6 0 R >> /Font << /H 7 0 R >> '
           b'/XObject << /F0 8 0 R /F1 9 0 R /F2 10 0 R /F3 11 0 R >> >>')
    return page(c, res, [tile, shade, HELV] + forms, extra=b'/Rotate 90 /CropBox [20 30 600 780]')


def shapes_cff_scaled():
    """The shapes program drawn in a 2000-unit em with a /FontMatrix of
    0.0005 in its Top DICT (the same size on the page)."""
    def path(pts):
        pts = [(2 * x, 2 * y) for x, y in pts]
        out = cs_num(1200) + cs_num(pts[0][0]) + cs_num(pts[0][1]) + b'\x15'
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            out += cs_num(x1 - x0) + cs_num(y1 - y0) + b'\x05'
        return out
    glyphs = [(b'.notdef', cs_num(1200) + b'\x0e'),
              (b'tri', path([(50, 0), (550, 0), (300, 650)]) + b'\x0e'),
              (b'sq', path([(50, 0), (550, 0), (550, 500), (50, 500)]) + b'\x0e'),
              (b'bar', path([(200, -150), (350, -150), (350, 700), (200, 700)]) + b'\x0e'),
              (b'dia', path([(300, 0), (560, 330), (300, 660), (40, 330)]) + b'\x0e')]
    names = [g[0] for g in glyphs[1:]]
    strings = cff_index(names + [b'0.0005'])
    charset = b'\0' + b''.join((391 + i).to_bytes(2, 'big') for i in range(len(names)))
    encoding = b'\0' + bytes([4, 65, 66, 67, 68])
    charstrings = cff_index([g[1] for g in glyphs])
    private = b'\x8b\x15'
    name = cff_index([b'Shapes2000'])
    header = b'\x01\x00\x04\x01'
    # real operands: 0.0005 is nibbles "a 0 0 0 5 f" -> 0x1e 0xa0 0x00 0x5f
    half = b'\x1e\xa0\x00\x5f'
    zero = b'\x8b'

    def top(cs_off, enc_off, ch_off, priv_off):
        return (half + zero + zero + half + zero + zero + b'\x0c\x07' +  # FontMatrix
                cs_num(0) + cs_num(-300) + cs_num(1200) + cs_num(1400) + b'\x05' +
                cff_int(cs_off) + b'\x0f' + cff_int(enc_off) + b'\x10' + cff_int(ch_off) + b'\x11' +
                cff_int(len(private)) + cff_int(priv_off) + b'\x12')
    probe = cff_index([top(0, 0, 0, 0)])
    base = len(header) + len(name) + len(probe) + len(strings) + 2
    cs_off = base
    enc_off = cs_off + len(charset)
    ch_off = enc_off + len(encoding)
    priv_off = ch_off + len(charstrings)
    return (header + name + cff_index([top(cs_off, enc_off, ch_off, priv_off)]) + strings + b'\0\0' + charset +
            encoding + charstrings + private)


def font_matrices_in_programs():
    """Embedded programs whose own /FontMatrix is not a thousandth: a bare
    CFF program in a 2000-unit em (0.0005), beside the same shapes at
    0.001, and a Type 1 program whose cleartext part says 0.0005 (its
    glyphs come out at half size); Type 3 fonts whose font matrix carries a
    translation, and whose /Widths disagree with their d0 advances (the
    widths win) or leave codes out."""
    sans = type1_program('NimbusSans-Regular.t1')
    if sans is None:
        return None
    data, (l1, l2, l3) = sans
    import re
    clear = re.sub(rb'/FontMatrix \[[^\]]*\]', b'/FontMatrix [0.0005 0 0 0.0005 0 0]', data[:l1], count=1)
    if clear == data[:l1]:
        return None
    t1 = clear + data[l1:]
    widths = b' /FirstChar 32 /LastChar 126 /Widths [' + b' '.join([b'600'] * 95) + b']'
    objs = []
    for i, (base, prog, sub) in enumerate([(b'ABCDEF+Shapes2000', shapes_cff_scaled(), b'/Type1C'),
                                           (b'ABCDEG+Shapes', shapes_cff(), b'/Type1C')]):
        fo = 5 + 3 * i
        objs += [b'<< /Type /Font /Subtype /Type1 /BaseFont /' + base + widths + b' /FontDescriptor %d 0 R >>' % (fo + 1),
                 b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags 4 /FontBBox [0 -150 600 700] /ItalicAngle 0 '
                 b'/Ascent 700 /Descent -150 /CapHeight 650 /StemV 80 /FontFile3 %d 0 R >>' % (fo + 2),
                 stream(b'/Subtype ' + sub, prog, flate=True)]
    objs += [b'<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEH+NimbusSans-Regular /Encoding /WinAnsiEncoding'
             b' /FontDescriptor 12 0 R >>',
             b'<< /Type /FontDescriptor /FontName /ABCDEH+NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1200 1000] '
             b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 13 0 R >>',
             stream(b'/Length1 %d /Length2 %d /Length3 %d' % (l1, l2, l3), t1, flate=True)]
    procs = [b'900 0 d0 0 0.5 0 rg 0 0 500 700 re f', b'900 0 0 0 500 700 d1 0 0 m 250 700 l 500 0 l h f']
    objs += [b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0.2 0.1] '
             b'/CharProcs << /a 16 0 R /b 17 0 R >> /Encoding << /Differences [97 /a /b] >> '
             b'/FirstChar 97 /LastChar 98 /Widths [600 600] /Resources << >> >>',
             b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] '
             b'/CharProcs << /a 16 0 R /b 17 0 R >> /Encoding << /Differences [97 /a /b] >> '
             b'/FirstChar 97 /LastChar 97 /Widths [400] /Resources << >> >>'] + [stream(b'', p) for p in procs]
    c = (BG + b'0.7 0.7 0.7 RG 0.5 w 40 0 m 40 792 l S 0 g '
         b'BT /A 40 Tf 40 700 Td (ABCD ABCD) Tj ET BT /B 40 Tf 40 640 Td (ABCD ABCD) Tj ET '
         b'BT /H 40 Tf 40 560 Td (Half-size glyphs at full advances) Tj ET '
         b'0 0 0.6 rg BT /T 40 Tf 40 460 Td (ababab) Tj ET BT /U 40 Tf 40 400 Td (ababab) Tj ET '
         b'0.8 0.8 0.8 RG 40 460 m 572 460 l 40 400 m 572 400 l S')
    return page(c, b'<< /Font << /A 5 0 R /B 8 0 R /H 11 0 R /T 14 0 R /U 15 0 R >> >>', objs)


def programs_under_other_keys():
    """Embedded programs filed under the key or subtype of another format,
    as converters write them: an OpenType (CFF) file in /FontFile2, a
    TrueType program in /FontFile, an OpenType file and a Type 1 program
    marked /Type1C, a bare CFF program in /FontFile2 and a TrueType
    program marked /OpenType."""
    otf = otf_program('NimbusSans-Regular.otf')
    tt = ttf('LiberationSans-Regular.ttf') or ttf('DejaVuSans.ttf')
    t1 = type1_program('NimbusSans-Regular.t1')
    if otf is None or tt is None or t1 is None or otf_cff(otf) is None:
        return None
    cases = [(b'/TrueType', b'/FontFile2', b'', otf, b'OpenType in FontFile2'),
             (b'/Type1', b'/FontFile', b'', tt, b'TrueType in FontFile'),
             (b'/Type1', b'/FontFile3', b'/Subtype /Type1C', otf, b'OpenType as Type1C'),
             (b'/TrueType', b'/FontFile2', b'', otf_cff(otf), b'Bare CFF in FontFile2'),
             (b'/Type1', b'/FontFile3', b'/Subtype /Type1C', t1[0], b'Type 1 as Type1C'),
             (b'/Type1', b'/FontFile3', b'/Subtype /OpenType', tt, b'TrueType as OpenType')]
    objs, res, c = [], [], BG + b'0 g '
    for i, (sub, key, extra, prog, text) in enumerate(cases):
        fo = 5 + 3 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        objs += [b'<< /Type /Font /Subtype ' + sub + b' /BaseFont /ABCDE%c+Mixed /Encoding /WinAnsiEncoding '
                 b'/FontDescriptor %d 0 R >>' % (65 + i, fo + 1),
                 b'<< /Type /FontDescriptor /FontName /ABCDE%c+Mixed /Flags 32 /FontBBox [-200 -300 1200 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 ' % (65 + i) + key +
                 b' %d 0 R >>' % (fo + 2),
                 stream(extra + b' /Length1 %d' % len(prog), prog, flate=True)]
        c += b'BT /F%d 30 Tf 40 %d Td (' % (i, 720 - 110 * i) + text + b' xyz \\223q\\224) Tj ET '
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def soft_mask_mattes():
    """Images whose soft masks carry /Matte (their colours premultiplied
    with white, black and another colour), over a line: a ramp of opacity
    from 0 to 1 across each."""
    alphas = [int(x * 255 / 15) for x in range(16)]
    colour = (200, 30, 60)
    objs = []
    for i, matte in enumerate([(1, 1, 1), (0, 0, 0), (0.5, 0.8, 0.2)]):
        data = bytes(int(round(255 * matte[k] + a / 255 * (colour[k] - 255 * matte[k])))
                     for y in range(4) for a in alphas for k in range(3))
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 '
                           b'/ColorSpace /DeviceRGB /SMask %d 0 R' % (6 + 2 * i), data))
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 '
                           b'/ColorSpace /DeviceGray /Matte [%g %g %g]' % matte, bytes(alphas * 4)))
    c = BG + b'0 0 0 RG 4 w 40 40 m 572 752 l S '
    for i in range(3):
        c += b'q 520 0 0 200 46 %d cm /I%d Do Q ' % (540 - 250 * i, i)
    return page(c, b'<< /XObject << /I0 5 0 R /I1 7 0 R /I2 9 0 R >> >>', objs)


def encodings_over_programs():
    """Embedded Type 1 and CFF programs with encodings of their own (the
    shapes program, the dingbats) under named encodings: symbolic under
    WinAnsi and Standard, not symbolic under WinAnsi, and differences with
    no base."""
    ding = type1_program('D050000L.t1')
    if ding is None:
        return None
    shapes = shapes_cff()
    t1 = b'/Length1 %d /Length2 %d /Length3 %d' % tuple(ding[1])
    widths = b' /FirstChar 32 /LastChar 126 /Widths [' + b' '.join([b'600'] * 95) + b']'
    cases = [(shapes, b'/FontFile3', b'/Subtype /Type1C', b' /Encoding /WinAnsiEncoding', 4),
             (shapes, b'/FontFile3', b'/Subtype /Type1C', b' /Encoding /StandardEncoding', 4),
             (shapes, b'/FontFile3', b'/Subtype /Type1C', b' /Encoding /WinAnsiEncoding', 32),
             (ding[0], b'/FontFile', t1, b' /Encoding /StandardEncoding', 4),
             (ding[0], b'/FontFile', t1, b' /Encoding /WinAnsiEncoding', 32),
             (ding[0], b'/FontFile', t1, b' /Encoding << /Differences [66 /a20] >>', 32)]
    objs, res, c = [], [], BG + b'0 g '
    for i, (prog, key, extra, enc, flags) in enumerate(cases):
        fo = 5 + 3 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        objs += [b'<< /Type /Font /Subtype /Type1 /BaseFont /ABCDE%c+Own' % (65 + i) + enc + widths +
                 b' /FontDescriptor %d 0 R >>' % (fo + 1),
                 b'<< /Type /FontDescriptor /FontName /ABCDE%c+Own /Flags %d /FontBBox [0 -150 1000 900] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -150 /CapHeight 700 /StemV 80 ' % (65 + i, flags) + key +
                 b' %d 0 R >>' % (fo + 2),
                 stream(extra, prog, flate=True)]
        c += b'BT /F%d 30 Tf 40 %d Td (ABCD 34567 abc) Tj ET ' % (i, 720 - 110 * i)
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def mesh_parametric_and_flags():
    """Mesh shadings as drawing programs write them: a free-form mesh whose
    vertices carry a parametric t through a stitching function (32-bit
    coordinates, a /Decode that flips the y axis), Coons meshes whose later
    patches share an edge of the one before (flags 1, 2 and 3) in Lab and
    through a function, a tensor mesh with a shared edge, a lattice in
    CMYK with 16-bit colours under a turned matrix, and text filled with a
    Coons mesh through a pattern."""
    cells, (w, h) = grid(6, 2)
    shs = []
    fn = (b'<< /FunctionType 3 /Domain [0 2] /Bounds [0.7 1.4] /Encode [0 1 1 0 0 1] /Functions ['
          b'<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 1 0] /N 1 >> '
          b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0.6 0] /C1 [0 0.9 1] /N 2 >> '
          b'<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0 0.6] /C1 [1 0.4 0.8] /N 0.5 >>] >>')
    # type 4: t through a stitching function, 32-bit coordinates, y flipped by the decode array
    b = Bits()
    tri = [(0, 0.05, 0.05, 0.0), (0, 0.95, 0.1, 1.0), (0, 0.5, 0.95, 2.0),
           (1, 0.05, 0.9, 0.5), (2, 0.9, 0.95, 1.6)]
    for f, x, y, t in tri:
        b.put(f, 8)
        b.put(int(x * 0xFFFFFFFF), 32)
        b.put(int((1 - y) * 0xFFFFFFFF), 32)
        b.put(int(t / 2 * 65535), 16)
    shs.append(stream(b'/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 /BitsPerComponent 16 '
                      b'/BitsPerFlag 8 /Decode [0 %g %g 0 0 2] /Function ' % (w - 10, h - 10) + fn, bytes(b.out)))

    def coons(patches, ncomp, bpc=8):
        b = Bits()
        for flag, pts, cols in patches:
            b.put(flag, 8)
            for x, y in pts:
                b.put(x, 16), b.put(y, 16)
            for col in cols:
                for cc in col:
                    b.put(cc, bpc)
        return bytes(b.out)
    first = [(10, 10), (10, 60), (10, 120), (10, 180), (50, 190), (90, 170), (130, 180), (125, 120), (140, 60),
             (130, 10), (90, 25), (50, 0)]
    # flag 1: the new patch shares the first one's right edge (P03..P33); flag 2: its top; flag 3: its left
    nxt = [(170, 200), (210, 190), (250, 200), (245, 130), (255, 70), (250, 10), (210, 20), (170, 0)]
    down = [(90, 250), (50, 240), (10, 250), (10, 215), (10, 200), (10, 185), (10, 185), (10, 180)]
    lab = [(255, 128, 128), (128, 250, 128), (128, 128, 10), (200, 20, 220)]
    shs.append(stream(b'/ShadingType 6 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] '
                      b'>>] /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 '
                      b'/Decode [0 65535 0 65535 0 100 -128 127 -128 127]',
                      coons([(0, first, lab), (1, nxt, [(230, 200, 40), (90, 60, 200)])], 3)))
    shs.append(stream(b'/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 '
                      b'/BitsPerFlag 8 /Decode [0 65535 0 65535 0 2] /Function ' + fn,
                      coons([(0, first, [(0,), (60,), (120,), (255,)]), (1, nxt, [(200,), (30,)]),
                             (2, [(130, 230), (90, 250), (50, 230), (10, 240), (10, 220), (10, 200),
                                  (10, 195), (10, 190)], [(255,), (100,)])], 1)))
    # type 7 with a shared edge (flag 1): 16 points, then 12 for the next patch
    tens = [(10, 10), (10, 60), (10, 120), (10, 180), (50, 190), (90, 170), (130, 180), (125, 120), (140, 60),
            (130, 10), (90, 25), (50, 0), (40, 40), (40, 140), (100, 150), (100, 40)]
    tens2 = [(170, 200), (210, 190), (250, 200), (245, 130), (255, 70), (250, 10), (210, 20), (170, 0),
             (160, 50), (200, 60), (210, 140), (170, 150)]
    shs.append(stream(b'/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 '
                      b'/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1 0 1 0 1]',
                      coons([(0, tens, [(255, 0, 0), (0, 200, 0), (0, 0, 255), (250, 220, 0)]),
                             (1, tens2, [(0, 220, 220), (220, 0, 220)])], 3)))
    # type 5 in CMYK, 16-bit colours
    b = Bits()
    for j in range(3):
        for i in range(3):
            b.put(i * 120, 16), b.put(j * 110 + i * 10, 16)
            for cc in [(i * 30000) % 65536, j * 30000, 65535 - i * 20000, (i + j) * 8000]:
                b.put(cc, 16)
    shs.append(stream(b'/ShadingType 5 /ColorSpace /DeviceCMYK /BitsPerCoordinate 16 /BitsPerComponent 16 '
                      b'/VerticesPerRow 3 /Decode [0 65535 0 65535 0 1 0 1 0 1 0 1]', bytes(b.out)))
    c = BG
    names = []
    for i, (x, y) in enumerate(cells[:5]):
        names.append(b'/S%d %d 0 R' % (i, 5 + i))
        m = b'1 0 0 1 %g %g' % (x, y) if i != 4 else b'0.94 0.34 -0.34 0.94 %g %g' % (x + 60, y)
        c += b'q %s cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (m, w - 10, h - 10, i, x, y,
                                                                                   w - 10, h - 10)
    x, y = cells[5]
    c += (b'q /Pattern cs /P0 scn BT /F 96 Tf %g %g Td (Mesh) Tj ET Q ' % (x, y + 60))
    pat = b'<< /PatternType 2 /Shading 7 0 R /Matrix [1 0 0 1 %g %g] >>' % (x, y)
    res = (b'<< /Shading << ' + b' '.join(names) + b' >> /Pattern << /P0 10 0 R >> /Font << /F 11 0 R >> >>')
    return page(c, res, shs + [pat, HELV])


def functions_odd_domains():
    """Axial and radial shadings through each function type with domains
    that are not [0 1]: a sampled function of 12-bit samples encoded
    backwards under a shading domain of [0.2 0.8], a stitching function
    over [-1 2] with reversed and zero-width pieces, a shading domain run
    backwards, a calculator function, a cone whose start circle lies
    outside the end circle, a Separation axial through a stitching
    function, grey exponential defaults, each with one-sided or two-sided /Extend."""
    cells, (w, h) = grid(8, 2)
    samples = Bits()
    for r, g, bl in [(4095, 0, 0), (0, 4095, 2000), (1000, 0, 4095)]:
        samples.put(r, 12), samples.put(g, 12), samples.put(bl, 12)
    samples.align()
    sampled = stream(b'/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 12 '
                     b'/Encode [2 0]', bytes(samples.out))
    calc = stream(b'/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]',
                  b'{ dup dup mul exch 1 exch sub 2 copy add 2 div }')
    stitch = (b'<< /FunctionType 3 /Domain [-1 2] /Bounds [0 0 1] /Encode [1 0 0 1 0 1 1 0] /Functions ['
              b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >> '
              b'<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> '
              b'<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 3 >> '
              b'<< /FunctionType 2 /Domain [0 1] /C0 [0 1 1] /C1 [0.5 0 0.5] /N 1 >>] >>')
    shades = [
        b'/ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 240 0] /Domain [0.2 0.8] /Extend [true false] '
        b'/Function 5 0 R',
        b'/ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 220 60] /Domain [-1 2] /Extend [false true] '
        b'/Function ' + stitch,
        b'/ShadingType 3 /ColorSpace /DeviceRGB /Coords [130 80 10 130 80 80] /Domain [1 0] /Extend [true true] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0] /C1 [0.1 0 0.5] /N 2.5 >>',
        b'/ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 80 0 130 80 60] /Extend [true false] /Function 6 0 R',
        b'/ShadingType 3 /ColorSpace /DeviceRGB /Coords [30 40 20 200 100 60] /Extend [true true] '
        b'/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.4 0.9] /C1 [1 0.6 0.6] /N 1 >>',
        b'/ShadingType 2 /ColorSpace [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] '
        b'/C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>] /Coords [60 100 180 30] /Extend [true true] '
        b'/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions ['
        b'<< /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [1] /N 1 >> '
        b'<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.7] /N 2 >>] >>',
        b'/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 240 120] /Extend [false false] '
        b'/Function << /FunctionType 2 /Domain [0 1] /N 1 >>',
        b'/ShadingType 3 /ColorSpace /DeviceRGB /Coords [120 90 70 120 90 0] /Domain [0 4] /Extend [false true] '
        b'/Function << /FunctionType 3 /Domain [0 4] /Bounds [1 3] /Encode [0 1 0 1 1 0] /Functions ['
        b'<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.9 0.2] /C1 [0.1 0.3 0.6] /N 0.5 >> '
        b'<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.3 0.6] /C1 [0.9 0.2 0.2] /N 1 >> '
        b'<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.8 0.3] /C1 [0.9 0.2 0.2] /N 1 >>] >>',
    ]
    objs = [sampled, calc]
    names, c = [], BG
    for i, (sh, (x, y)) in enumerate(zip(shades, cells)):
        objs.append(b'<< ' + sh + b' >>')
        names.append(b'/S%d %d 0 R' % (i, 7 + i))
        c += b'q 1 0 0 1 %g %g cm 0 0 %g %g re W n /S%d sh Q 0 G 0.5 w %g %g %g %g re S ' % (
            x, y, w - 10, h - 10, i, x, y, w - 10, h - 10)
    return page(c, b'<< /Shading << ' + b' '.join(names) + b' >> >>', objs)


def groups_masks_and_blends():
    """Transparency groups as page-layout programs nest them: a luminosity
    mask whose group is smaller than the masked area with a backdrop colour
    (/BC) in grey and in RGB, a group painted as a whole in Multiply and in
    Difference over a striped backdrop (isolated and not), a knockout-free
    group at opacity 0.6 holding a Screen object, an alpha mask made of an
    image with its own soft mask, and a luminosity mask in a CMYK group."""
    cells, (w, h) = grid(8, 2)
    objs = []

    def form(body, group=b'<< /S /Transparency >>', res=b'<< >>', bbox=None):
        bb = bbox or (0, 0, w - 10, h - 10)
        objs.append(stream(b'/Type /XObject /Subtype /Form /BBox [%g %g %g %g] /Group ' % bb + group +
                           b' /Resources ' + res, body))
        return 5 + len(objs) - 1

    def n(v):
        return b'%d 0 R' % v
    ramp = form(b'0 0 0 rg 0 0 %g %g re f ' % (w - 10, h - 10) +
                b''.join(b'%g g %g 0 20 %g re f ' % (i / 8.0, 20 + i * 20, h - 10) for i in range(9)),
                b'<< /S /Transparency /CS /DeviceGray >>', bbox=(20, 20, w - 40, h - 40))
    ramp_rgb = form(b'1 1 1 rg 30 30 %g %g re f 0 0 1 rg 60 60 40 40 re f' % (w - 80, h - 80),
                    b'<< /S /Transparency /CS /DeviceRGB >>', bbox=(30, 30, w - 50, h - 50))
    cmyk_mask = form(b'0 0 0 0.5 k 10 10 %g %g re f 0 0 0 0 k 40 40 60 60 re f 0 0 0 1 k 120 40 60 60 re f'
                     % (w - 30, h - 30), b'<< /S /Transparency /CS /DeviceCMYK >>')
    stripes = b''.join(b'%g %g %g rg %g 0 12 %g re f ' % (0.2 + 0.1 * (i % 3), 0.5, 0.9 - 0.1 * (i % 4),
                                                           i * 24, h - 10) for i in range(12))
    inner = b'0.9 0.3 0.1 rg 20 20 120 100 re f 0.1 0.6 0.9 rg 80 60 120 100 re f'
    grp_n = form(inner)
    grp_i = form(inner, b'<< /S /Transparency /I true >>')
    screen = form(b'0.8 0.1 0.1 rg 20 20 140 120 re f /S gs 0.2 0.8 0.2 rg 70 50 140 120 re f',
                  res=b'<< /ExtGState << /S << /BM /Screen >> >> >>')
    img_alpha = stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 1 /BitsPerComponent 8 '
                       b'/ColorSpace /DeviceGray', bytes(range(0, 256, 32)))
    objs.append(img_alpha)
    ia = 5 + len(objs) - 1
    img = stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
                 b'/SMask ' + n(ia), bytes([0, 0, 0] * 4))
    objs.append(img)
    im = 5 + len(objs) - 1
    amask = form(b'q %g 0 0 %g 0 0 cm /I Do Q' % (w - 10, h - 10), res=b'<< /XObject << /I ' + n(im) + b' >> >>')
    gs = (b'/L1 << /SMask << /S /Luminosity /G %s /BC [0.6] >> >> '
          b'/L2 << /SMask << /S /Luminosity /G %s /BC [1 0 0] >> >> '
          b'/L3 << /SMask << /S /Luminosity /G %s >> >> '
          b'/A1 << /SMask << /S /Alpha /G %s >> >> '
          b'/M << /BM /Multiply >> /D << /BM /Difference >> /H << /ca 0.6 /CA 0.6 >> /N << /SMask /None /BM /Normal '
          b'/ca 1 >>' % (n(ramp), n(ramp_rgb), n(cmyk_mask), n(amask)))
    xo = b' '.join(b'/X%d %s' % (k, n(v)) for k, v in enumerate([grp_n, grp_i, screen]))
    res = b'<< /ExtGState << ' + gs + b' >> /XObject << ' + xo + b' >> >>'
    cases = [b'/L1 gs 0.8 0 0.2 rg 0 0 %g %g re f' % (w - 10, h - 10),
             b'/L2 gs 0 0.4 0 rg 0 0 %g %g re f' % (w - 10, h - 10),
             b'/M gs /X0 Do', b'/M gs /X1 Do', b'/D gs /X0 Do', b'/H gs /X2 Do',
             b'/A1 gs 0.1 0.1 0.7 rg 0 0 %g %g re f' % (w - 10, h - 10),
             b'/L3 gs 0.9 0.5 0 rg 0 0 %g %g re f' % (w - 10, h - 10)]
    c = BG
    for (x, y), case in zip(cells, cases):
        c += b'q 1 0 0 1 %g %g cm ' % (x, y) + stripes + b'q ' + case + b' Q Q '
    return page(c, res, objs)


def image_keys_low_depths():
    """Colour-key masks on 1-, 2- and 4-bit samples and on palettes over ICC
    and Lab spaces, a palette read through a reversing decode array with a
    key, 16-bit grey with a key range, and a stencil mask given as /Mask at
    another size than its image."""
    icc = stream(b'/N 3 /Alternate /DeviceRGB', srgb_profile(), flate=True)
    pal = bytes([250, 30, 30, 30, 160, 30, 30, 30, 250, 240, 200, 0, 0, 0, 0, 255, 255, 255, 120, 0, 160, 0, 200,
                 200])
    lab_pal = bytes([153, 200, 200, 100, 60, 200, 200, 100, 40, 240, 128, 128])

    def row_bits(vals, bpc, width):
        b = Bits()
        for r in range(len(vals) // width):
            for v in vals[r * width:(r + 1) * width]:
                b.put(v, bpc)
            b.align()
        return bytes(b.out)
    stencil = stream(b'/Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true /BitsPerComponent 1',
                     bytes([0xF0, 0x0F, 0xF0, 0x0F, 0x0F, 0xF0, 0x0F, 0xF0] * 2))
    images = [
        (b'/ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1]', row_bits([0, 1, 1, 0, 1, 0, 0, 1], 1, 4), 4, 2),
        (b'/ColorSpace /DeviceGray /BitsPerComponent 2 /Mask [1 2]', row_bits([0, 1, 2, 3, 3, 2, 1, 0], 2, 4), 4, 2),
        (b'/ColorSpace /DeviceRGB /BitsPerComponent 4 /Mask [0 3 0 15 14 15]',
         row_bits([15, 0, 0, 2, 9, 15, 0, 15, 0, 9, 9, 9, 0, 0, 15, 1, 1, 14], 4, 9), 3, 2),
        (b'/ColorSpace [/Indexed [/ICCBased 5 0 R] 7 <%s>] /BitsPerComponent 4 /Mask [4 5]' % pal.hex().encode(),
         row_bits([0, 1, 2, 3, 4, 5, 6, 7], 4, 4), 4, 2),
        (b'/ColorSpace [/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] 3 <%s>] '
         b'/BitsPerComponent 2 /Decode [3 0] /Mask [0 0]' % lab_pal.hex().encode(),
         row_bits([0, 1, 2, 3, 3, 2, 1, 0], 2, 4), 4, 2),
        (b'/ColorSpace /DeviceGray /BitsPerComponent 16 /Mask [30000 40000]',
         b''.join(v.to_bytes(2, 'big') for v in [0, 20000, 35000, 50000, 65535, 38000, 10000, 60000]), 4, 2),
        (b'/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 6 0 R',
         bytes(sum(([x * 60, 200 - x * 40, 90] for x in range(4)), []) * 2), 4, 2),
        (b'/ColorSpace [/Indexed /DeviceRGB 7 <%s>] /BitsPerComponent 1 /Mask [1 1]' % pal.hex().encode(),
         row_bits([0, 1, 0, 1, 1, 0, 1, 0], 1, 4), 4, 2),
    ]
    cells, (w, h) = grid(len(images), 2)
    objs, names = [icc, stencil], []
    c = BG + b'0 0 0 RG 3 w ' + b''.join(b'%g %g m %g %g l S ' % (x, y, x + w - 10, y + h - 10) for x, y in cells)
    for i, ((d, data, iw, ih), (x, y)) in enumerate(zip(images, cells)):
        objs.append(stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d ' % (iw, ih) + d, data))
        names.append(b'/I%d %d 0 R' % (i, 7 + i))
        c += b'q %g 0 0 %g %g %g cm /I%d Do Q ' % (w - 10, h - 10, x, y, i)
    return page(c, b'<< /XObject << ' + b' '.join(names) + b' >> >>', objs)



def type1_under_cid_fonts():
    """Type 1 programs kept under CID fonts, as writers that turn a simple
    font's text into two-byte codes leave them: a CIDFontType0 with
    /FontFile and Identity-H, each CID the index of a glyph in the
    program's CharStrings order; two faces, text with spaces."""
    objs, res, c = [], [], BG + b'0 g '
    for i, name in enumerate(['NimbusSans-Regular.t1', 'NimbusRoman-Bold.t1']):
        prog = type1_program(name)
        if prog is None:
            return None
        data, lengths = prog
        order = charstring_order(data, lengths)
        if order is None:
            return None
        fo = 5 + 4 * i
        res.append(b'/F%d %d 0 R' % (i, fo))
        objs += [b'<< /Type /Font /Subtype /Type0 /BaseFont /ABCDE%c+Face /Encoding /Identity-H '
                 b'/DescendantFonts [%d 0 R] >>' % (65 + i, fo + 1),
                 b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDE%c+Face /CIDSystemInfo << /Registry (Adobe) '
                 b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 600 >>' % (65 + i, fo + 2),
                 b'<< /Type /FontDescriptor /FontName /ABCDE%c+Face /Flags 32 /FontBBox [-200 -300 1200 1000] '
                 b'/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile %d 0 R >>'
                 % (65 + i, fo + 3),
                 stream(b'/Length1 %d /Length2 %d /Length3 %d' % tuple(lengths), data, flate=True)]
        for k, line in enumerate([b'Glyphs by index', b'quick brown fox 0123']):
            codes = b''.join(b'%04X' % order.index(n) for n in
                             [{b' ': 'space', b'0': 'zero', b'1': 'one', b'2': 'two', b'3': 'three'}.get(
                                 bytes([ch]), chr(ch)) for ch in line])
            c += b'BT /F%d 34 Tf 40 %d Td <%s> Tj ET ' % (i, 700 - 220 * i - 60 * k, codes)
    return page(c, b'<< /Font << ' + b' '.join(res) + b' >> >>', objs)


def charstring_order(data, lengths):
    """The glyph names of a Type 1 program in CharStrings order, .notdef
    trading places with the first (None when it does not read)."""
    clear, enc = data[:lengths[0]], data[lengths[0]:lengths[0] + lengths[1]]
    r, out = 55665, bytearray()
    for ch in enc:
        out.append(ch ^ (r >> 8))
        r = ((ch + r) * 52845 + 22719) & 0xFFFF
    body = bytes(out[4:])
    at = body.find(b'/CharStrings')
    if at < 0:
        return None
    names, i = [], body.find(b'begin', at) + 5

    def token(i):
        while i < len(body) and body[i] in b' \t\r\n':
            i += 1
        j = i
        while j < len(body) and body[j] not in b' \t\r\n':
            j += 1
        return body[i:j], j
    while i < len(body):
        name, i = token(i)  # /name
        if not name.startswith(b'/'):
            break
        count, i = token(i)
        _, i = token(i)  # RD or -|
        i += 1 + int(count)
        _, i = token(i)  # ND or |-
        if name[1:].decode('latin-1') not in names:
            names.append(name[1:].decode('latin-1'))
    if '.notdef' not in names:
        return None
    z = names.index('.notdef')
    names[0], names[z] = names[z], names[0]
    return names


def images_with_own_soft_masks():
    """Images with soft masks of their own drawn while the graphics state
    sets a soft mask, as layout programs export placed pictures: under a
    luminosity mask from an empty CMYK group (which shows nothing), under
    one that shows the left half, inside a q and not, with fills before
    and after them; and an image without one under the same masks."""
    ramp = stream(b'/Type /XObject /Subtype /Image /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray',
                  bytes(range(31, 256, 32)))
    pic = bytes([200, 30, 30, 30, 160, 40, 40, 60, 200, 220, 200, 20])
    objs = [ramp,
            stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
                   b'/SMask 5 0 R', pic),
            stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB', pic),
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceCMYK >>',
                   b'q Q'),
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>',
                   b'1 g 0 0 306 792 re f'),
            stream(b'/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceCMYK >>',
                   b'/E gs 500 0 0 120 56 40 cm /I Do')]
    c = (BG + b'0 0 0 RG 4 w 20 20 m 592 772 l S '
         b'q /E gs 0.8 0 0 rg 40 700 532 50 re f q 532 0 0 100 40 590 cm /I Do Q 0 0.5 0 rg 40 540 532 40 re f Q '
         b'q /H gs 0.6 0 0.6 rg 40 480 532 40 re f 532 0 0 100 40 370 cm /I Do 0.00188 0 0 0.01 -0.0752 -3.7 cm '
         b'0 0.4 0.6 rg 40 320 532 40 re f q 532 0 0 100 40 210 cm /J Do Q Q /F Do')
    res = (b'<< /ExtGState << /E << /SMask << /S /Luminosity /G 8 0 R >> >> '
           b'/H << /SMask << /S /Luminosity /G 9 0 R >> >> >> /XObject << /I 6 0 R /J 7 0 R /F 10 0 R >> >>')
    return page(c, res, objs)

FILES = [
    ('text-render-modes.pdf', text_modes),
    ('text-clip-across-objects.pdf', text_clip_across_objects),
    ('text-spacing.pdf', text_spacing),
    ('type3-coloured.pdf', type3_coloured),
    ('cid-vertical.pdf', cid_vertical),
    ('cid-horizontal.pdf', cid_horizontal),
    ('truetype-simple.pdf', truetype_simple),
    ('annot-bbox-matrix.pdf', annot_bbox_matrix),
    ('annot-states-flags.pdf', annot_states_flags),
    ('annot-no-appearance.pdf', annot_no_appearance),
    ('annot-rotated-page.pdf', annot_rotated_page),
    ('optional-content-marked.pdf', optional_content_marked),
    ('optional-content-xobjects.pdf', optional_content_xobjects),
    ('blend-over-soft-mask.pdf', blend_over_soft_mask),
    ('alpha-soft-mask-group.pdf', alpha_soft_mask_group),
    ('soft-mask-transfer.pdf', soft_mask_transfer),
    ('stroke-fill-opacity.pdf', knockout_shapes_alpha),
    ('colour-spaces.pdf', colour_spaces),
    ('indexed-spaces.pdf', indexed_spaces),
    ('icc-and-16bit-images.pdf', icc_image),
    ('jpx-images.pdf', jpx_images),
    ('image-masks.pdf', image_masks),
    ('inline-images.pdf', inline_images),
    ('shadings-edges.pdf', shadings_edges),
    ('shading-patterns.pdf', shading_pattern_fill),
    ('uncoloured-tiling.pdf', uncoloured_tiling),
    ('rotate-90.pdf', lambda: rotated_page(90)),
    ('rotate-180-unit-2.pdf', lambda: rotated_page(180, 2)),
    ('rotate-270-crop.pdf', lambda: rotated_page(270, None, b'[10 30 500 700]')),
    ('rotate-450.pdf', lambda: rotated_page(450)),
    ('rotate-minus-90-unit-1.5.pdf', lambda: rotated_page(-90, 1.5, b'[0 0 400 500]')),
    ('page-boxes.pdf', page_boxes),
    ('line-geometry.pdf', line_geometry),
    ('even-odd-and-clip.pdf', even_odd_and_clip),
    ('groups-blend-inside.pdf', groups_blend_inside),
    ('blend-set-after-mask.pdf', blend_set_after_mask),
    ('standard-symbol-fonts.pdf', standard_symbol_fonts),
    ('text-clip-then-image.pdf', text_clip_then_image),
    ('dotted-lines.pdf', dotted_lines),
    ('unbalanced-state.pdf', unbalanced_state),
    ('stream-filters.pdf', stream_filters),
    ('soft-mask-image-sizes.pdf', soft_mask_image_sizes),
    ('more-shadings.pdf', more_shadings),
    ('annot-appearance-details.pdf', annot_appearance_details),
    ('soft-mask-box-backdrop.pdf', soft_mask_box_backdrop),
    ('pattern-text-and-stencils.pdf', pattern_text_and_stencils),
    ('degenerate-geometry.pdf', degenerate_geometry),
    ('sampled-functions.pdf', sampled_functions),
    ('separation-all-none.pdf', separation_all_none),
    ('glyph-names.pdf', glyph_names),
    ('font-metrics-substitutes.pdf', font_metrics_substitutes),
    ('symbolic-truetype-cmaps.pdf', symbolic_truetype_cmaps),
    ('type3-images.pdf', type3_images),
    ('fax-and-jbig2-images.pdf', fax_and_jbig2_images),
    ('decode-arrays.pdf', decode_arrays),
    ('mesh-shadings.pdf', mesh_shadings),
    ('embedded-type1.pdf', embedded_type1),
    ('text-state-extremes.pdf', text_state_extremes),
    ('type3-page-resources.pdf', type3_page_resources),
    ('images-odd.pdf', images_odd),
    ('blend-modes-all.pdf', blend_modes_all),
    ('cid-gid-map.pdf', cid_gid_map),
    ('tiling-geometry.pdf', tiling_geometry),
    ('font-fallbacks.pdf', font_fallbacks),
    ('knockout-groups.pdf', knockout_groups),
    ('transfer-and-overprint.pdf', transfer_and_overprint),
    ('pattern-strokes.pdf', pattern_strokes),
    ('inline-image-forms.pdf', inline_image_forms),
    ('truetype-flag-mismatches.pdf', truetype_flag_mismatches),
    ('embedded-cff.pdf', embedded_cff),
    ('type1-as-stored.pdf', type1_as_stored),
    ('type3-font-matrices.pdf', type3_font_matrices),
    ('text-state-in-tj.pdf', text_state_in_tj),
    ('truetype-without-cmap.pdf', truetype_without_cmap),
    ('devicen-process.pdf', devicen_process),
    ('shadings-domains.pdf', shadings_domains),
    ('cid-keyed-cff.pdf', cid_keyed_cff),
    ('images-deep-and-keyed.pdf', images_deep_and_keyed),
    ('patterns-in-forms-and-glyphs.pdf', patterns_in_forms_and_glyphs),
    ('images-predicted-and-jpeg.pdf', images_predicted_and_jpeg),
    ('shading-function-arrays.pdf', shading_function_arrays),
    ('rotated-patterns-and-forms.pdf', rotated_patterns_and_forms),
    ('font-matrices-in-programs.pdf', font_matrices_in_programs),
    ('programs-under-other-keys.pdf', programs_under_other_keys),
    ('soft-mask-mattes.pdf', soft_mask_mattes),
    ('encodings-over-programs.pdf', encodings_over_programs),
    ('symbol-stand-ins.pdf', symbol_stand_ins),
    ('thin-line-work.pdf', thin_line_work),
    ('cyrillic-glyph-names.pdf', cyrillic_glyph_names),
    ('mesh-parametric-and-flags.pdf', mesh_parametric_and_flags),
    ('functions-odd-domains.pdf', functions_odd_domains),
    ('groups-masks-and-blends.pdf', groups_masks_and_blends),
    ('image-keys-low-depths.pdf', image_keys_low_depths),
    ('type1-under-cid-fonts.pdf', type1_under_cid_fonts),
    ('images-with-own-soft-masks.pdf', images_with_own_soft_masks),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    os.makedirs(out, exist_ok=True)
    for name, make in FILES:
        data = make()
        if data is None:
            print('left out (ingredient missing): ' + name)
            continue
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
