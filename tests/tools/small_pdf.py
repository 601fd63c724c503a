"""Small PDF files written from a table of objects, for the outside readers' tests."""


def pdf_bytes(objects):
    """A file holding `objects` (number -> the bytes between "obj" and
    "endobj"), object 1 its catalog, with a cross-reference table naming
    every number up to the largest (the missing ones free)."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    size = max(objects) + 1
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n] if n in objects else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def with_changes(objects, **changes):
    """`objects` with each o<N>=bytes given replacing object N."""
    objects = dict(objects)
    for key, value in changes.items():
        objects[int(key[1:])] = value
    return objects
