# The CFF probe PDFs built from a program rewritten by cff.py, into the folder given (default probes/).
import struct, sys
from pdfgen import *
from cff import CFF
D = start(sys.argv)
cff = otf_table(NIMBUS, b'CFF ')
c = CFF(cff)

def simple(name, prog, enc="", text="(Hello \\351t\\351 AVAZ) Tj", flags=34):
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular %s /FontDescriptor 6 0 R >>" % enc
    P(name, "BT /F 22 Tf 10 100 Td " + text + " ET", "<< /Font << /F 5 0 R >> >>", [font, fd % flags, stream("/Subtype /Type1C", prog)])
def cidfont(name, prog, gids, sub="/CIDFontType0C", w=""):
    cidd = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600 %s >>" % w
    font = "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [8 0 R] >>"
    hexs = ''.join('%04x' % g for g in gids)
    P(name, "BT /F 22 Tf 10 100 Td <%s> Tj ET" % hexs, "<< /Font << /F 5 0 R >> >>", [font, fd % 4, stream("/Subtype %s" % sub, prog), cidd])
simple("cff-rebuilt", c.build())
sid_gid = {sd: g for g, sd in enumerate(c.sids)}
gA = [sid_gid[sd] for sd in (41, 70, 77, 77, 80, 34, 55, 59)]
cidfont("cff-cidkeyed-1fd", c.build(cid=True, fds=1), gA)
cidfont("cff-cidkeyed-3fd", c.build(cid=True, fds=3), gA)
cidfont("cff-cidkeyed-w", c.build(cid=True, fds=2), gA, w="/W [%d [900] %d %d 300]" % (gA[0], gA[1], gA[3]))
# seac: Z becomes A with a grave (standard codes 65, 193)
import copy
z = sid_gid[59]
cs2 = list(c.charstrings)
def t2num(v):
    if -107 <= v <= 107: return bytes([v + 139])
    if 108 <= v <= 1131: v -= 108; return bytes([247 + (v >> 8), v & 255])
    return b'\x1c' + struct.pack('>h', v)
cs2[z] = t2num(722) + t2num(0) + t2num(0) + t2num(65) + t2num(193) + bytes([14])
c.charstrings = cs2
simple("cff-seac", c.build(), text="(AZA Z) Tj")
cs2[z] = t2num(722) + t2num(150) + t2num(180) + t2num(65) + t2num(194) + bytes([14])
simple("cff-seac-offset", c.build(), text="(AZA Z) Tj")
