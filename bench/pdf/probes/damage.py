#!/usr/bin/env python3
"""damage.py SRC_DIR OUT_DIR [NAME...]: damaged variants of each PDF of SRC_DIR,
as readers meet them, written as OUT_DIR/<stem>~<kind>.pdf (kinds below).

Each kind breaks one thing and keeps the rest: numbers are rewritten in place
at the same width where they can be, so that only the damage named moves.
A kind that does not apply to a file (no object stream, no /Prev) is not
written. Compare the variants with count.sh and score.sh.
"""
import os
import re
import sys


def same_width(data, start, end, value):
    """data with the number at [start, end) replaced by value, padded with
    spaces (or widened when it cannot fit)."""
    s = str(value).encode()
    if len(s) < end - start:
        s = s + b' ' * (end - start - len(s))
    return data[:start] + s + data[end:]


def last_startxref(data):
    m = None
    for m in re.finditer(rb'startxref\s+(\d+)', data):
        pass
    return m


def kinds(data):
    out = {}
    n = len(data)
    nl = data.find(b'\n') + 1
    # every offset off by the same amount: bytes before the header, and a
    # comment after it
    out['prefix'] = b'garbage before the header\n' * 20 + data
    out['shift'] = data[:nl] + b'%' + b'x' * 999 + b'\n' + data[nl:]
    sx = last_startxref(data)
    if sx:
        a, b = sx.span(1)
        out['startxref0'] = same_width(data, a, b, 0)
        out['startxref_past'] = same_width(data, a, b, n + 1000)
        # into the middle of some object
        objs = [m.start() for m in re.finditer(rb'\d+ \d+ obj', data)]
        if objs:
            out['startxref_inobj'] = same_width(data, a, b, objs[len(objs) // 2] + 7)
        out['no_startxref'] = data[:sx.start()] + data[sx.end():]
        off = int(sx.group(1))
        if data[off:off + 4] == b'xref':
            t = data.find(b'trailer', off)
            if t > 0:
                out['no_table'] = data[:off] + data[t:]
        else:
            m = re.match(rb'\d+ \d+ obj', data[off:off + 40])
            e = data.find(b'endobj', off)
            if m and e > 0:
                out['no_table'] = data[:off] + b' ' * (e + 6 - off) + data[e + 6:]
    for frac in (50, 80, 95):
        out['cut%d' % frac] = data[:n * frac // 100]
    m = None
    for m in re.finditer(rb'/Prev\s+(\d+)', data):
        pass
    if m:
        out['prev_garbage'] = same_width(data, m.start(1), m.end(1), n * 2 // 3)
    elif sx:
        # a /Prev added to the last trailer or cross-reference stream
        t = data.rfind(b'<<', 0, sx.start())
        t2 = data.rfind(b'trailer', 0, sx.start())
        at = data.find(b'<<', t2) if t2 > 0 else t
        if at > 0:
            out['prev_garbage'] = data[:at + 2] + b' /Prev %d ' % (n * 2 // 3) + data[at + 2:]
    for key, new in ((rb'/N\s+(\d+)', lambda v: v + 2), (rb'/First\s+(\d+)', lambda v: v + 3)):
        for o in re.finditer(rb'/Type\s*/ObjStm', data):
            d0 = data.rfind(b'<<', 0, o.start())
            d1 = data.find(b'stream', o.start())
            mm = re.search(key, data[d0:d1])
            if mm:
                name = 'objstm_' + key[1:key.find(b'\\')].decode().lower()
                v = int(mm.group(1))
                out[name] = same_width(data, d0 + mm.start(1), d0 + mm.end(1), new(v))
                break
    for o in re.finditer(rb'/Type\s*/XRef', data):
        d0 = data.rfind(b'<<', 0, o.start())
        d1 = data.find(b'stream', o.start())
        w = re.search(rb'/W\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s*\]', data[d0:d1])
        if w:
            a, b = d0 + w.start(2), d0 + w.end(2)
            out['xref_w'] = same_width(data, a, b, int(w.group(2)) + 1)
        i = re.search(rb'/Index\s*\[\s*(\d+)', data[d0:d1])
        if i:
            out['xref_index'] = same_width(data, d0 + i.start(1), d0 + i.end(1), int(i.group(1)) + 1)
        else:
            sz = re.search(rb'/Size\s+(\d+)', data[d0:d1])
            if sz:
                out['xref_index'] = data[:d0 + 2] + b' /Index [1 %d] ' % (int(sz.group(1)) - 1) + data[d0 + 2:]
        break
    # an object number used again by an appended revision for another object
    if sx:
        nums = [int(m.group(1)) for m in re.finditer(rb'(?m)^(\d+) 0 obj', data)]
        if nums:
            k = nums[len(nums) // 2]
            body = b'\n%d 0 obj\n<< /Reused true >>\nendobj\n' % k
            x = n + len(body)
            tail = (b'xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n' % (k, n + 1)
                    + b'trailer\n<< /Size %d /Prev %d ' % (max(nums) + 1, int(sx.group(1))))
            root = re.findall(rb'/Root\s+(\d+\s+\d+\s+R)', data)
            if root:
                tail += b'/Root ' + root[-1] + b' '
                out['reused'] = data + body + tail + b'>>\nstartxref\n%d\n%%%%EOF\n' % x
    streams = list(re.finditer(rb'/Length\s+(\d+)(?!\s+\d+\s+R)', data))
    if streams:
        m = streams[len(streams) // 2]
        v = int(m.group(1))
        out['length_short'] = same_width(data, m.start(1), m.end(1), max(v // 2, 0))
        out['length_long'] = same_width(data, m.start(1), m.end(1), v + 100)
    return out


def main():
    src, dst = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or sorted(f for f in os.listdir(src) if f.lower().endswith('.pdf'))
    os.makedirs(dst, exist_ok=True)
    for name in names:
        data = open(os.path.join(src, name), 'rb').read()
        stem = name[:-4]
        for kind, bytes_ in kinds(data).items():
            if bytes_ != data:
                open(os.path.join(dst, '%s~%s.pdf' % (stem, kind)), 'wb').write(bytes_)


if __name__ == '__main__':
    main()
