# A CFF program read into its parts and written again, plain or CID-keyed
# (FDArray of `fds` font dictionaries sharing the private dictionary, or each
# with local subroutines of its own; FDSelect in ranges); for the probes of
# gen_cff.py and gen_r12.py.
import struct
def read_index(b, p):
    count = struct.unpack('>H', b[p:p+2])[0]
    if count == 0: return [], p + 2
    osz = b[p+2]; offs = []
    q = p + 3
    for i in range(count + 1):
        offs.append(int.from_bytes(b[q:q+osz], 'big')); q += osz
    base = q - 1
    items = [b[base+offs[i]: base+offs[i+1]] for i in range(count)]
    return items, base + offs[-1]
def write_index(items):
    if not items: return b'\x00\x00'
    offs = [1]
    for it in items: offs.append(offs[-1] + len(it))
    osz = 1 if offs[-1] < 256 else 2 if offs[-1] < 65536 else 3 if offs[-1] < 1<<24 else 4
    out = struct.pack('>HB', len(items), osz)
    for o in offs: out += o.to_bytes(osz, 'big')
    return out + b''.join(items)
def parse_dict(d):
    ops = {}; stack = []; i = 0
    while i < len(d):
        b0 = d[i]
        if b0 <= 21:
            if b0 == 12: op = 1200 + d[i+1]; i += 2
            else: op = b0; i += 1
            ops[op] = stack; stack = []
        elif b0 == 28: stack.append(struct.unpack('>h', d[i+1:i+3])[0]); i += 3
        elif b0 == 29: stack.append(struct.unpack('>i', d[i+1:i+5])[0]); i += 5
        elif b0 == 30:
            s = ''; i += 1
            while True:
                c = d[i]; i += 1; done = False
                for n in (c >> 4, c & 15):
                    if n == 15: done = True; break
                    s += '0123456789.EE?-'[n] if n != 12 else 'E-'
                    if n == 11: s = s[:-1] + 'E'
                if done: break
            stack.append(float(s))
        elif 32 <= b0 <= 246: stack.append(b0 - 139); i += 1
        elif 247 <= b0 <= 250: stack.append((b0 - 247) * 256 + d[i+1] + 108); i += 2
        elif 251 <= b0 <= 254: stack.append(-(b0 - 251) * 256 - d[i+1] - 108); i += 2
        else: raise ValueError(b0)
    return ops
def enc_num(v, fixed=False):
    if isinstance(v, float):
        s = repr(v).replace('e', 'E'); nib = []
        for ch in s:
            if ch.isdigit(): nib.append(int(ch))
            elif ch == '.': nib.append(10)
            elif ch == '-': nib.append(14)
            elif ch == 'E': nib.append(11)
        nib.append(15)
        if len(nib) % 2: nib.append(15)
        return bytes([30] + [nib[i] << 4 | nib[i+1] for i in range(0, len(nib), 2)])
    if fixed or not (-1131 <= v <= 1131): return b'\x1d' + struct.pack('>i', v)
    if -107 <= v <= 107: return bytes([v + 139])
    if v > 0: v -= 108; return bytes([247 + (v >> 8), v & 255])
    v = -v - 108; return bytes([251 + (v >> 8), v & 255])
def enc_dict(ops, fixed_ops=()):
    out = b''
    for op, args in ops.items():
        for a in args: out += enc_num(a, op in fixed_ops)
        out += bytes([12, op - 1200]) if op >= 1200 else bytes([op])
    return out
class CFF:
    def __init__(self, b):
        self.hdr = b[:b[2]]
        p = b[2]
        self.names, p = read_index(b, p)
        tops, p = read_index(b, p)
        self.strings, p = read_index(b, p)
        self.gsubrs, p = read_index(b, p)
        self.top = parse_dict(tops[0])
        self.charstrings, _ = read_index(b, self.top[17][0])
        psize, poff = self.top[18]
        self.private = parse_dict(b[poff:poff+psize])
        self.subrs = []
        if 19 in self.private: self.subrs, _ = read_index(b, poff + self.private[19][0])
        self.b = b
        # charset: glyph names (SIDs)
        n = len(self.charstrings); cs = self.top.get(15, [0])[0]; sids = [0]
        fmt = b[cs]; q = cs + 1
        while len(sids) < n:
            if fmt == 0: sids.append(struct.unpack('>H', b[q:q+2])[0]); q += 2
            else:
                first = struct.unpack('>H', b[q:q+2])[0]; q += 2
                if fmt == 1: left = b[q]; q += 1
                else: left = struct.unpack('>H', b[q:q+2])[0]; q += 2
                for k in range(left + 1): sids.append(first + k)
        self.sids = sids[:n]
    def name_of(self, gid):
        sid = self.sids[gid]
        return None if sid < 391 else self.strings[sid - 391].decode()
    def gid_of(self, name):
        for g in range(len(self.sids)):
            if self.name_of(g) == name: return g
    def build(self, cid=False, fds=1, fd_extra=None, iso_charset=False, encoding=None, cids=None, ranges=False, fd_subrs=None):
        # fd_subrs: for CID-keyed programs, each font dictionary's own local subroutines (a list a dictionary)
        # encoding: the bytes of a built-in encoding written after the charset
        # fd_extra: entries added to each FDArray font dictionary; iso_charset:
        # the predefined ISOAdobe charset (glyph i has SID i) in place of one written out
        # layout: header, name, top, strings, gsubrs, charset, [fdselect], charstrings, [fdarray], private(s)+subrs
        top = dict(self.top)
        for k in (15, 16, 17, 18, 1230, 1234, 1236, 1237): top.pop(k, None)
        strings = list(self.strings)
        if cid:
            def sid(s):
                strings.append(s.encode()); return 391 + len(strings) - 1
            top = {1230: [sid('Adobe'), sid('Identity'), 0], **top}
            top[1234] = [max(cids) + 1 if cids else len(self.charstrings)]
        fixed = (15, 16, 17, 18, 1236, 1237)
        def tops_bytes(t): return write_index([enc_dict(t, fixed)])
        n = len(self.charstrings)
        # charset: format 0; for CID: CIDs = gid, or cids[gid] when given
        # (ranges: format 2, one range a run of consecutive CIDs)
        cid_of = (lambda g: cids[g]) if cids else (lambda g: g)
        charset = b'' if iso_charset else b'\x00' + b''.join(struct.pack('>H', (cid_of(g) if cid else self.sids[g])) for g in range(1, n))
        if cid and ranges:
            charset = b'\x02'; g = 1
            while g < n:
                e = g
                while e + 1 < n and cid_of(e + 1) == cid_of(e) + 1: e += 1
                charset += struct.pack('>HH', cid_of(g), e - g); g = e + 1
        fdselect = b''
        if cid:
            fdselect = b'\x03' + struct.pack('>H', fds) + b''.join(struct.pack('>HB', (n * k) // fds, k) for k in range(fds)) + struct.pack('>H', n)
        priv = dict(self.private); priv.pop(19, None)
        subrs = write_index(self.subrs) if self.subrs else b''
        fd_subr_bytes = [write_index(x) for x in fd_subrs] if fd_subrs else None
        if fd_subr_bytes: subrs = fd_subr_bytes[0]
        def priv_bytes(off_subrs):
            p = dict(priv)
            if subrs: p[19] = [off_subrs]
            return enc_dict(p, (19,))
        pb = priv_bytes(0); pb = priv_bytes(len(pb))
        # iterate layout twice for offsets
        for _ in range(2):
            top[15] = [0]; top[17] = [0]; top[18] = [len(pb), 0]
            if cid: top[1236] = [0]; top[1237] = [0]; top.pop(18)
            head = self.hdr + write_index(self.names)
            tb = tops_bytes(top)
            off = len(head) + len(tb) + len(write_index(strings)) + len(write_index(self.gsubrs))
            o_charset = off; off += len(charset)
            o_encoding = off; off += len(encoding or b'')
            o_fdselect = off; off += len(fdselect)
            o_cs = off; cs = write_index(self.charstrings); off += len(cs)
            if cid:
                o_fdarray = off
                # font dicts each with Private [size off]; compute size first
                # placeholder sizes
                def fd_dict(k, priv_off): return enc_dict({**(fd_extra or {}), 18: [len(pb), priv_off]}, (18,))
                fdarr = write_index([fd_dict(k, 0) for k in range(fds)])
                off += len(fdarr)
                privs = []
                for k in range(fds):
                    privs.append(off); off += len(pb) + len(fd_subr_bytes[k] if fd_subr_bytes else subrs)
                fdarr = write_index([fd_dict(k, privs[k]) for k in range(fds)])
                top[1236] = [o_fdarray]; top[1237] = [o_fdselect]
            else:
                o_priv = off
                top[18] = [len(pb), o_priv]
            top[15] = [0 if iso_charset else o_charset]; top[17] = [o_cs]
            if encoding: top[16] = [o_encoding]
        out = head + tops_bytes(top) + write_index(strings) + write_index(self.gsubrs) + charset + (encoding or b'') + fdselect + cs
        if cid:
            out += fdarr
            for k in range(fds): out += pb + (fd_subr_bytes[k] if fd_subr_bytes else subrs)
        else:
            out += pb + subrs
        return out

# Type 2 charstring text: numbers (a float as 16.16) and operator bytes.
def t2(*items):
    out = b''
    for v in items:
        if isinstance(v, bytes): out += v
        elif isinstance(v, float): out += b'\xff' + struct.pack('>i', int(round(v * 65536)))
        elif -107 <= v <= 107: out += bytes([v + 139])
        elif 108 <= v <= 1131: v -= 108; out += bytes([247 + (v >> 8), v & 255])
        elif -1131 <= v <= -108: v = -v - 108; out += bytes([251 + (v >> 8), v & 255])
        else: out += b'\x1c' + struct.pack('>h', v)
    return out
def op(*codes): return bytes(codes)
