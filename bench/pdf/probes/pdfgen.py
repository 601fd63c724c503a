# What the probe generators share: PDF objects and files written from
# strings, a one-page document, and the shading, Type 3, widget and CFF font
# builders several classes use. Each generator calls start() with its
# arguments first; the files go into the folder it names (default probes/).
import os, struct, sys
D = 'probes'
def start(argv):
    global D
    D = argv[1] if len(argv) > 1 else 'probes'
    os.makedirs(D, exist_ok=True)
    return D
def stream(d, data):
    if isinstance(data, str): data = data.encode('latin-1')
    if isinstance(d, str): d = d.encode()
    return b"<< " + d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
def build(objs, trailer_extra=b"", root=1):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"; offs = []
    for i, o in enumerate(objs, 1):
        if isinstance(o, str): o = o.encode('latin-1')
        offs.append(len(out)); out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs)+1)
    for o in offs: out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root %d 0 R " % (len(objs)+1, root) + trailer_extra + b">>\nstartxref\n%d\n%%%%EOF\n" % x
    return out, offs, x
def save(name, data): open(os.path.join(D, name + '.pdf'), 'wb').write(data)
def page(content, res="<< >>", extra_objs=(), media="[0 0 200 200]", page_extra=""):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox %s /Resources %s /Contents 4 0 R %s >>" % (media, res, page_extra),
            stream("", content)] + list(extra_objs)
    return objs
def P(name, *a, **k):
    save(name, build(page(*a, **k))[0])
f_rg = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
def sh_page(name, shading, extra=(), pre="", paint="/Sh sh", page_extra=""):
    P(name, pre + "q 20 20 160 160 re W n " + paint + " Q", "<< /Shading << /Sh 5 0 R >> /Pattern << /Pa 6 0 R >> >>", [shading] + list(extra), page_extra=page_extra)
def t3(name, procs, content, fm="[0.01 0 0 0.01 0 0]", fres="", pres="", extra=(), enc="<< /Type /Encoding /Differences [65 /a /b] >>", widths="[100 100]", first=65, last=66, bbox="[0 0 100 100]"):
    n0 = 5 + 1 + len(extra)
    procobjs = []
    names = []
    for i, (nm, body) in enumerate(procs):
        procobjs.append(stream("", body)); names.append("/%s %d 0 R" % (nm, n0 + i))
    font = "<< /Type /Font /Subtype /Type3 /FontBBox %s /FontMatrix %s /CharProcs << %s >> /Encoding %s /FirstChar %d /LastChar %d /Widths %s %s >>" % (bbox, fm, " ".join(names), enc, first, last, widths, fres)
    P(name, content, "<< /Font << /T 5 0 R >> %s >>" % pres, [font] + list(extra) + procobjs)
sq = "100 0 0 0 100 100 d1 10 10 80 80 re f"
tri = "100 0 d0 1 0 0 rg 0 0 m 100 0 l 50 100 l f"
def widget_pdf(name, annot_entries, ap_dict=None, ap_extra_objs=(), acro="", parent=None, ap_content="0 0 1 rg 0 0 100 40 re f 1 1 0 rg 10 10 30 20 re f"):
    objs = page("", "<< >>")
    apn = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >>" + (ap_dict or ""), ap_content)
    w = "<< /Type /Annot /Subtype /Widget /Rect [50 80 150 120] /P 3 0 R %s >>" % annot_entries
    objs[2] = objs[2].replace("/Contents 4 0 R", "/Contents 4 0 R /Annots [5 0 R]")
    objs += [w, "<< /Fields [%s] %s >>" % ("8 0 R" if parent else "5 0 R", acro), apn] + ([parent] if parent else []) + list(ap_extra_objs)
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>"
    save(name, build(objs)[0])
def otf_table(path, tag):
    b = open(path, 'rb').read()
    n = struct.unpack('>H', b[4:6])[0]
    for i in range(n):
        t, cs, off, ln = struct.unpack('>4sIII', b[12+16*i: 28+16*i])
        if t == tag: return b[off:off+ln]
NIMBUS = '/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf'
fd = "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags %d /FontBBox [-168 -281 1031 924] /ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 662 /StemV 80 /FontFile3 7 0 R >>"
# The data of a one-strip TIFF file's strip (tiffcp writes the fax codes so) and its tags.
def tiff_strip(path):
    b = open(path, 'rb').read()
    e = '<' if b[:2] == b'II' else '>'
    off = struct.unpack(e + 'I', b[4:8])[0]
    n = struct.unpack(e + 'H', b[off:off+2])[0]; tags = {}
    for i in range(n):
        t, ty, cnt, val = struct.unpack(e + 'HHII', b[off+2+12*i: off+14+12*i])
        if ty == 3 and cnt == 1: val = val & 0xffff if e == '<' else val >> 16
        tags[t] = (ty, cnt, val)
    so, sc = tags[273][2], tags[279][2]
    return b[so:so+sc], tags
