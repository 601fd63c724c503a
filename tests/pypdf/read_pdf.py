#!/usr/bin/env python3
"""Reads PDF files with pypdf as a program that takes them apart would, for
tests/tools/pdf_save_roads.py: one JSON line per file,
  {"file": NAME, "ok": BOOL, "warnings": [...], "error": TEXT}
where warnings are what pypdf logged (its `pypdf` loggers and the warnings
module) while it read the file, what it raised reading it strictly, what
it raised on a part of the file it read leniently, and what this reader
found wrong: a page count the page tree does not hold, a destination that
leads to no page, an annotation whose /P is not the page that holds it, a
signature whose ByteRange does not cover its revision but the contents.

Each file is read twice, with PdfReader(strict=True) and then as pypdf
reads by default; each time the page tree is walked, and of the pages read
their content streams, resources (each stream decoded, form XObjects
walked), text and annotations; then the form fields, the outline, the
named destinations and the signatures.

  python3 read_pdf.py [--password=P] [--pages=N] FILE...

--pages=N reads the first N pages (0: the first four and the last)."""
import io
import json
import logging
import os
import sys
import warnings

from pypdf import PdfReader
from pypdf.generic import ArrayObject, ContentStream, DictionaryObject, IndirectObject, NullObject, NumberObject, StreamObject

RESOURCE_KINDS = ("/Font", "/XObject", "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/Properties")


class Collect(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


def fault(e):
    return f"{type(e).__name__}: {e}"


def page_index(reader, ref):
    """The index of the page an object of a destination names, or -1."""
    if isinstance(ref, IndirectObject):
        return reader._get_page_number_by_indirect(ref)
    if isinstance(ref, NumberObject):
        # (A page number where a page belongs: read as an index, as
        # viewers do.)
        return int(ref) if 0 <= int(ref) < len(reader.pages) else -1
    return -1


def destination_page(reader, named, dest):
    """The page a destination (an array, a name or a dictionary holding /D)
    leads to, or -1; None when it names none."""
    if isinstance(dest, IndirectObject):
        dest = dest.get_object()
    if isinstance(dest, DictionaryObject):
        dest = dest.get("/D")
        if isinstance(dest, IndirectObject):
            dest = dest.get_object()
    if isinstance(dest, str):
        found = named.get(str(dest))
        return -1 if found is None else page_index(reader, found.page)
    if isinstance(dest, ArrayObject):
        return page_index(reader, dest[0]) if len(dest) else -1
    return None


def action_destination(action):
    if isinstance(action, IndirectObject):
        action = action.get_object()
    if isinstance(action, DictionaryObject) and action.get("/S") == "/GoTo":
        return action.get("/D")
    return None


def walk_resources(resources, seen, found):
    """Decodes every stream the resources name and walks the resources of
    each form XObject once."""
    if isinstance(resources, IndirectObject):
        resources = resources.get_object()
    if not isinstance(resources, DictionaryObject):
        return
    for kind in RESOURCE_KINDS:
        group = resources.get(kind)
        if isinstance(group, IndirectObject):
            group = group.get_object()
        if not isinstance(group, DictionaryObject):
            continue
        for name in list(group.keys()):
            ref = group.raw_get(name)
            key = (ref.idnum, ref.generation) if isinstance(ref, IndirectObject) else None
            if key is not None and key in seen:
                continue
            if key is not None:
                seen.add(key)
            obj = group[name]
            if isinstance(obj, IndirectObject):
                obj = obj.get_object()
            if isinstance(obj, StreamObject):
                try:
                    obj.get_data()
                except NotImplementedError:
                    # (A filter pypdf does not decode, JBIG2 and the like:
                    # no fault of the file.)
                    pass
                except Exception as e:
                    found.append(f"resource {kind} {name} not decoded: {fault(e)}")
                if kind == "/XObject" and obj.get("/Subtype") == "/Form":
                    walk_resources(obj.get("/Resources"), seen, found)
            elif kind == "/Font" and isinstance(obj, DictionaryObject):
                walk_resources(obj.get("/Resources"), seen, found)


def read_page(reader, named, page, found):
    try:
        contents = page.get_contents()
        if contents is not None:
            ContentStream(contents, reader).operations
    except Exception as e:
        found.append(f"page contents not read: {fault(e)}")
    try:
        walk_resources(page.get("/Resources"), set(), found)
    except Exception as e:
        found.append(f"page resources not read: {fault(e)}")
    try:
        page.extract_text()
    except Exception as e:
        found.append(f"page text not read: {fault(e)}")
    try:
        annots = page.get("/Annots")
        if isinstance(annots, IndirectObject):
            annots = annots.get_object()
        for a in annots if isinstance(annots, ArrayObject) else []:
            a = a.get_object()
            if not isinstance(a, DictionaryObject):
                found.append("annotation that is no dictionary")
                continue
            subtype = a.get("/Subtype", "")
            p = a.raw_get("/P") if "/P" in a else None
            if p is not None and not (isinstance(p, IndirectObject) and page.indirect_reference is not None
                                      and p.idnum == page.indirect_reference.idnum):
                at = page_index(reader, p)
                found.append(f"annotation {subtype} /P names " + ("no page of the document" if at < 0
                                                                  else "another page"))
            dest = a.get("/Dest")
            if dest is None:
                dest = action_destination(a.get("/A"))
            to = destination_page(reader, named, dest)
            if to is not None and to < 0:
                found.append(f"unresolved destination: annotation {subtype}")
    except Exception as e:
        found.append(f"annotations not read: {fault(e)}")


def walk_outline(reader, named, items, found, depth=0):
    for item in items:
        if isinstance(item, list):
            if depth < 64:
                walk_outline(reader, named, item, found, depth + 1)
            continue
        node = getattr(item, "node", None)
        if not isinstance(node, DictionaryObject):
            continue
        dest = node.get("/Dest")
        if dest is None:
            dest = action_destination(node.get("/A"))
        to = destination_page(reader, named, dest)
        if to is not None and to < 0:
            found.append(f"unresolved destination: outline item \"{item.title}\"")


def signature_values(fields, inherited_ft=None, depth=0):
    """Each signature field's value dictionary, down the field tree."""
    if isinstance(fields, IndirectObject):
        fields = fields.get_object()
    for f in fields if isinstance(fields, ArrayObject) and depth < 64 else []:
        f = f.get_object()
        if not isinstance(f, DictionaryObject):
            continue
        ft = f.get("/FT", inherited_ft)
        v = f.get("/V")
        if isinstance(v, IndirectObject):
            v = v.get_object()
        if ft == "/Sig" and isinstance(v, DictionaryObject):
            yield v
        yield from signature_values(f.get("/Kids"), ft, depth + 1)


def check_signatures(reader, data, found):
    """Each signature's ByteRange: from the start of the file to its
    contents' "<", from after their ">" to the end of a revision."""
    form = reader.trailer["/Root"].get("/AcroForm")
    if isinstance(form, IndirectObject):
        form = form.get_object()
    if not isinstance(form, DictionaryObject):
        return
    for v in signature_values(form.get("/Fields")):
        r = v.get("/ByteRange")
        if isinstance(r, IndirectObject):
            r = r.get_object()
        try:
            r = [int(x) for x in r] if isinstance(r, ArrayObject) else None
        except (TypeError, ValueError):
            r = None
        if r is None or len(r) != 4:
            found.append("signature without a ByteRange of four numbers")
            continue
        end = r[2] + r[3]
        if r[0] != 0 or r[1] <= 0 or r[2] <= r[1] or r[3] < 0 or end > len(data):
            found.append("signature ByteRange outside the file")
            continue
        if data[r[1]:r[1] + 1] != b"<" or data[r[2] - 1:r[2]] != b">":
            found.append("signature ByteRange leaves out more than the contents")
            continue
        if not data[max(0, end - 8):end].rstrip(b"\r\n").endswith(b"%%EOF"):
            found.append("signature ByteRange does not end at a revision's end")


def read(data, password, first, strict, found):
    reader = PdfReader(io.BytesIO(data), strict=strict)
    if reader.is_encrypted and not reader.decrypt(password or ""):
        raise ValueError("the password does not open the file")
    root = reader.trailer["/Root"]
    count = len(reader.pages)
    stated = root["/Pages"].get("/Count")
    if stated != count:
        found.append(f"page tree holds {count} pages, its /Count says {stated}")
    chosen = list(range(min(first, count))) if first > 0 else list(range(min(4, count))) + (
        [count - 1] if count > 4 else [])
    try:
        named = reader.named_destinations
    except Exception as e:
        found.append(f"named destinations not read: {fault(e)}")
        named = {}
    for name, dest in named.items():
        if page_index(reader, dest.page) < 0:
            found.append(f"unresolved destination: named destination \"{name}\"")
    for i in chosen:
        read_page(reader, named, reader.pages[i], found)
    try:
        reader.get_fields()
    except Exception as e:
        found.append(f"form fields not read: {fault(e)}")
    try:
        walk_outline(reader, named, reader.outline, found)
    except Exception as e:
        found.append(f"outline not read: {fault(e)}")
    try:
        check_signatures(reader, data, found)
    except Exception as e:
        found.append(f"signatures not read: {fault(e)}")


def main(argv):
    password, first = "", 0
    collect = Collect()
    log = logging.getLogger("pypdf")
    log.addHandler(collect)
    log.setLevel(logging.WARNING)
    log.propagate = False
    for a in argv:
        if a.startswith("--password="):
            password = a[len("--password="):]
            continue
        if a.startswith("--pages="):
            first = int(a[len("--pages="):])
            continue
        collect.lines = []
        found, error = [], None
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                with open(a, "rb") as f:
                    data = f.read()
                # What the strict reading raises is said where the lenient
                # reading does not say it too (a strict reading that fails
                # early never reaches what the lenient one says); the
                # lenient reading's failure fails the file.
                strict = []
                try:
                    read(data, password, first, True, strict)
                except Exception as e:
                    strict.append(fault(e))
                failed = None
                try:
                    read(data, password, first, False, found)
                except Exception as e:
                    failed = e
                found += ["strict: " + s for s in dict.fromkeys(strict) if s not in found and s != fault(failed)]
                if failed is not None:
                    raise failed
            except Exception as e:
                error = fault(e)
        said = collect.lines + [f"{w.category.__name__}: {w.message}" for w in caught
                                if not issubclass(w.category, DeprecationWarning)]
        answer = {"file": os.path.basename(a), "ok": error is None, "warnings": said + found}
        if error is not None:
            answer["error"] = error
        print(json.dumps(answer), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
