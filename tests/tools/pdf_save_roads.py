#!/usr/bin/env python3
"""Every save road over PDF files, each save read by the outside readers.

For each file, pdf_save_roads (tests/tools/pdf_save_roads.cpp) takes every
save road of the engine from the file as opened and writes what each saves.
Each save and its source are then read by qpdf (--check), mutool (show
trailer and outline, draw), poppler (pdfinfo, pdftotext, pdftoppm),
Ghostscript (the nullpage device), pdf.js (tests/pdfjs/read.mjs under
node: every page's text and operators, annotations and outline, every
destination resolved) and Apache PDFBox (tests/pdfbox/ReadPdf.java, compiled
here with javac: its strict parser, then the page tree, every page drawn at
low resolution, text, form fields, outline, each annotation's /P and
destination, each signature's ByteRange; what PDFBox logs as warnings) and
pypdf (tests/pypdf/read_pdf.py: strictly and then leniently, the page tree
against its /Count, each page's contents, resources and text, annotations,
form fields, outline, named destinations, signatures' ByteRange; what pypdf
logs and warns) and PDFium (tests/pdfium/read.mjs under node: the document
loaded, its page count against qpdf's, the form fill environment
initialised, each page read loaded, drawn at low resolution, its
characters, annotations and form fields counted, links', outline items' and
named destinations' pages resolved; a save's pages are compared with the
source's pages they show, as pdf_save_roads names them, and a save with
fewer characters, annotations, form fields or signatures than its source
fails). A save fails a reader when the reader fails on it
where it read the source, or says anything the source did not make it say
(messages compared with their numbers, positions and wording of the same
damage masked; for a reader that fails on the source, against what it says
of the source's pages in a page tree qpdf makes whole); pdf.js also fails
a save with a destination that leads to no page.

The suite runs a sample (a few shared files chosen for what they hold, and
the fixtures in tests/fixtures/pdf/roads/, which stand in for the corpus
when it is absent); --all runs every readable file of the shared corpus.
A reader that is not installed is skipped and named; with none the run
skips (77). --table prints the roads x readers table.

Usage: pdf_save_roads.py --program P [--shared DIR] [--fixtures DIR]
       [--pdfjs read.mjs] [--pdfbox-source ReadPdf.java] [--pdfbox-jars DIR]
       [--pypdf read_pdf.py] [--pdfium read.mjs]
       [--readers a,b] [--jobs N] [--all] [--table] [--keep DIR]"""
import argparse
import ast
import concurrent.futures
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from road_table import count_verdicts, print_table, save_faults

# Shared files the suite samples: links, an outline and object streams; a
# form with appearances; two signatures; an owner-password-only file; a
# small text file with an image; an outline with object streams.
SAMPLE = [
    "opf__436840.pdf",
    "pdfjs__annotation-text-widget.pdf",
    "pdfium__two_signatures.pdf",
    "pypdf__r4-owner-password.pdf",
    "opf__lorem-ipsum-plus-image-updated.pdf",
    "pdfminer__simple5.pdf",
]
# Roads the sample takes on shared files (the fixtures take every road).
SAMPLE_ROADS = ["export", "export-optimised", "note", "delete-first", "duplicate-first", "add-blank-page", "redact",
                "bates", "form-fill", "encrypt", "extract"]
READERS = ["qpdf", "mutool", "poppler", "gs", "pdf.js", "pdfbox", "pypdf", "pdfium"]
# PDFBox's jars as Debian installs them (libpdfbox2-java).
PDFBOX_JARS = ["pdfbox2.jar", "fontbox2.jar", "commons-logging.jar"]
# What a reader says of a save that is no fault of the file: mutool lists a
# bookmark without a destination (which a road that deletes the page a
# bookmark led to leaves) as an unknown link.
# Ghostscript 10.0 reads a JPX image of an encrypted file without
# decrypting it (a copy qpdf itself encrypts draws the same warning).
ALLOWED = {
    ("mutool", "delete-first"): ["unknown link uri '(null)'"],
    ("mutool", "delete-first-rebuilt"): ["unknown link uri '(null)'"],
    ("gs", "encrypt"): ["invalid JPX header"],
}
# What a reader says of a save that rewrote the file whole: the earlier
# signatures no longer cover it (the window says so and names them before
# such a save runs), so their ByteRange leaves the file or its contents.
ALLOWED_REWRITTEN = {
    "pdfbox": ["signature ByteRange"],
    "pypdf": ["signature ByteRange"],
}
# What a reader says of a save that appended a revision: pypdf's strict
# reader warns of every classic cross-reference section whose first
# subsection does not start at object 0, taking it for a table numbered
# from the wrong object, yet an update section lists the objects it changes
# and no others (the sources' own updates draw the same warning, as the
# eight of opf__436840.pdf do; the objects it then reads are the ones the
# table names).
ALLOWED_INCREMENTAL = {
    "pypdf": ["Xref table not zero-indexed"],
}
# What PDFBox says wherever a page it draws holds a JBIG2 image, because
# Debian's PDFBox comes without the optional JBIG2 decoder: no fault of the
# file, and a road shows such a page where the source's pages read did not.
PDFBOX_LACKS = ["jbig2-imageio is not installed"]
# The roads that take text and annotations off the first page on purpose.
PDFIUM_REDACTING = {"redact"}
# The roads that turn or crop the first page.
PDFIUM_RESHAPING = {"rotate-crop"}
# The roads that write chosen pages as a new file.
PDFIUM_EXTRACTING = {"extract"}
TIMEOUT = 300


def run(args, password_args=()):
    try:
        p = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "timed out"
    except OSError as e:
        return -1, str(e)


def masked(line, path):
    line = line.replace(path, "FILE").strip()
    line = re.sub(r"0x[0-9a-fA-F]+", "#", line)
    line = re.sub(r"\d+", "#", line)
    # Where a reader says it is no part of what it says: poppler's offset in
    # a content stream, qpdf's object stream around an object. Nor is how
    # mutool words a damaged stream or font the source already holds.
    line = re.sub(r"^(Syntax (?:Error|Warning)) \(#\):", r"\1:", line)
    line = line.replace("FILE object stream # (", "FILE (")
    line = re.sub(r"^(?:warning|error): (?:ignoring )?zlib error:", "zlib error:", line)
    return re.sub(r"^error: (FT_New_Memory_Face\([^)]*\)):.*", r"error: \1", line)


def messages(text, path, keep):
    # (mutool's "... repeated N times..." counts a message already there.)
    return {masked(l, path) for l in text.splitlines()
            if l.strip() and keep(l) and "repeated" not in l and "operation succeeded with warnings" not in l}


def warning_line(line):
    return re.search(r"warning|error|unknown|invalid|cannot|can't|not found|missing|damaged|repair", line, re.I)


def read_qpdf(path, password):
    rc, out = run(["qpdf", "--check"] + ([f"--password={password}"] if password else []) + [path])
    # (qpdf's closing lines on a clean file say "errors" too.)
    msgs = messages(out, path, lambda l: re.match(r"(WARNING|ERROR|qpdf:)", l.strip()))
    return rc in (0, 3), msgs


def read_mutool(path, password, pages):
    pw = ["-p", password] if password else []
    ok = True
    msgs = set()
    spans = ",".join(f"{a}-{b}" for a, b in pages)
    for args in (["show"] + pw + [path, "trailer"], ["show"] + pw + [path, "outline"],
                 ["draw", "-q"] + pw + ["-r", "24", "-o", "/dev/null", path, spans]):
        rc, out = run(["mutool"] + args)
        ok = ok and rc == 0
        msgs |= messages(out, path, lambda l: l.startswith(("warning", "error")))
    return ok, msgs


def read_poppler(path, password, scratch, pages):
    pw = ["-upw", password] if password else []
    ok = True
    msgs = set()
    prefix = os.path.join(scratch, "pp")
    runs = [["pdfinfo"] + pw + [path]]
    for a, b in pages:
        span = ["-f", str(a), "-l", str(b)]
        runs += [["pdftotext"] + pw + span + [path, os.devnull], ["pdftoppm"] + pw + ["-r", "20"] + span + [path, prefix]]
    for args in runs:
        rc, out = run(args)
        ok = ok and rc == 0
        msgs |= messages(out, path, lambda l: re.match(r"(Syntax |Internal |Command Line )?(Error|Warning)", l))
    for f in os.listdir(scratch):
        if f.startswith("pp"):
            os.remove(os.path.join(scratch, f))
    return ok, msgs


def read_gs(path, password, pages):
    ok = True
    msgs = set()
    for a, b in pages:
        args = ["gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "-q", f"-dFirstPage={a}", f"-dLastPage={b}"]
        if password:
            args.append(f"-sPDFPassword={password}")
        rc, out = run(args + [path])
        # (Ghostscript exits 0 on a file it cannot open at all.)
        ok = ok and rc == 0 and "Couldn't initialise file" not in out
        msgs |= messages(out, path, warning_line)
    return ok, msgs


def page_count(path, password):
    rc, out = run(["qpdf", "--show-npages"] + ([f"--password={password}"] if password else []) + [path])
    try:
        return int(out.split()[0])
    except (ValueError, IndexError):
        return 0


def json_answers(args, paths, program):
    """(path, answer) for each file of a reader that prints one JSON line
    {"file": NAME, "ok", ...} per file it reads, in the order given."""
    rc, out = run(args)
    by_name = {}
    for line in out.splitlines():
        try:
            r = json.loads(line)
        except ValueError:
            continue
        by_name.setdefault(r.get("file"), []).append(r)
    for p in paths:
        rows = by_name.get(os.path.basename(p)) or []
        yield p, rows.pop(0) if rows else {"ok": False, "error": f"no answer ({program} exit {rc})"}


def read_pdfjs(node, script, paths, password):
    """{path: (ok, messages)} for the files, read in one node process."""
    args = [node, script] + ([f"--password={password}"] if password else []) + paths
    answers = {}
    for p, r in json_answers(args, paths, "node"):
        msgs = {masked(w, p) for w in r.get("warnings", [])}
        msgs |= {"unresolved destination: " + masked(u, p) for u in r.get("unresolved", [])}
        if not r.get("ok"):
            msgs.add("error: " + masked(r.get("error", ""), p))
        answers[p] = (bool(r.get("ok")), msgs)
    return answers


def pdfbox_message(line):
    # How PDFBox builds its font cache is no part of the file; nor is the
    # fallback it names for each standard font this machine lacks ("Using
    # fallback font X for base font Symbol"), logged once per process when
    # its font mapper starts, so against whichever file first asks for a
    # standard font. (A file's own font without a program here is worded
    # "Using fallback font 'X' for 'Y'" and still counts.)
    return ("font cache" not in line and not re.match(r"Using fallback font \S+ for base font ", line)
            and not any(w in line for w in PDFBOX_LACKS))


def read_pdfbox(java, paths, password, first_pages):
    """{path: (ok, messages)} for the files, read in one Java process."""
    classes, cache = java["classes"], java["cache"]
    args = [java["java"], "-Djava.awt.headless=true", "-Dorg.apache.commons.logging.Log=ReadPdf$Collect",
            f"-Dpdfbox.fontcache={cache}", "-cp", os.pathsep.join([classes] + java["jars"]), "ReadPdf",
            f"--pages={first_pages}"] + ([f"--password={password}"] if password else []) + paths
    answers = {}
    for p, r in json_answers(args, paths, "java"):
        msgs = {masked(w, p) for w in r.get("warnings", []) if pdfbox_message(w)}
        if not r.get("ok"):
            msgs.add("error: " + masked(r.get("error", ""), p))
        answers[p] = (bool(r.get("ok")), msgs)
    return answers


# pypdf's word for an object it cannot parse: what it cannot parse and the
# bytes around it, from about 20 before it.
PYPDF_UNPARSED = re.compile(r"Invalid Elementary Object starting with (b'.*?') @\d+: (b'(?:[^'\\]|\\.)*')")


def pypdf_misread(line):
    """pypdf 3.4 reads an array whose closing bracket comes after a comment
    as one that goes on at the bracket (it skips the comment, then reads the
    bracket as an object), yet a comment is white space between the tokens
    of an object. Such arrays are the source's, kept by a save (as the
    colour space of pdfjs__calgray.pdf, "[ /CalGray << ... >>" with its "]"
    on the line after a comment, which a save that leaves it as it is shows
    where the source's page tree, written the same way, kept pypdf from
    reaching it)."""
    m = PYPDF_UNPARSED.search(line)
    if not m or m.group(1) != "b']'":
        return False
    try:
        around = ast.literal_eval(m.group(2))
        # (Where pypdf logs the error it met reading an object, it logs the
        # error's repr, and the bytes are escaped twice.)
        if line[:m.start()].endswith('Error("'):
            around = around.decode("unicode_escape").encode("latin-1")
    except (ValueError, SyntaxError, UnicodeError):
        return False
    # (The bracket is the 20th or the 21st byte shown, as pypdf peeked on.)
    at = around.find(b"]", 19, 21)
    if at < 0:
        return False
    before = around[:at]
    line_start = max(before.rfind(b"\n"), before.rfind(b"\r"))
    return line_start >= 0 and not before[line_start + 1:].strip() and b"%" in before[:line_start]


def pypdf_message(line):
    # Where pypdf says it met an object it cannot parse, the bytes it shows
    # around it are no part of what it says.
    return PYPDF_UNPARSED.sub(lambda m: "Invalid Elementary Object starting with " + m.group(1), line)


def read_pypdf(python, script, paths, password, first_pages):
    """{path: (ok, messages)} for the files, read in one Python process."""
    args = [python, script, f"--pages={first_pages}"] + ([f"--password={password}"] if password else []) + paths
    answers = {}
    for p, r in json_answers(args, paths, "python3"):
        msgs = {masked(pypdf_message(w), p) for w in r.get("warnings", []) if not pypdf_misread(w)}
        if not r.get("ok"):
            msgs.add("error: " + masked(r.get("error", ""), p))
        answers[p] = (bool(r.get("ok")), msgs)
    return answers


def page_origins(text):
    """The source's page (1-based, 0 for none) each page of a save shows, as
    pdf_save_roads names them."""
    try:
        return [int(x) for x in text.split(",") if x.strip()]
    except ValueError:
        return []


def read_pdfium(node, script, paths, password, spans):
    """{path: (ok, messages, answer)} for the files, read in one node
    process, the pages of spans ([(first, last)], 1-based) each; the answer
    is the reader's, with what it found on each page it read."""
    pages = ",".join(f"{a}-{b}" for a, b in spans)
    args = [node, script, f"--pages={pages}"] + ([f"--password={password}"] if password else []) + paths
    answers = {}
    for p, r in json_answers(args, paths, "node"):
        msgs = {masked(w, p) for w in r.get("warnings", [])}
        if not r.get("ok"):
            msgs.add("error: " + masked(r.get("error", ""), p))
        answers[p] = (bool(r.get("ok")), msgs, r)
    return answers


def pdfium_pages_differ(answer, qpdf_pages):
    """What PDFium's page count of a file says against qpdf's."""
    pages = answer.get("pages")
    if pages is None or qpdf_pages is None or pages == qpdf_pages:
        return set()
    return {f"PDFium reads {pages} page(s) where qpdf reads {qpdf_pages}"}


def pdfium_losses(source, save, origins, road):
    """What PDFium finds on a save's pages and signatures that it found more
    of on the source's pages they show (origins: the source's page, 1-based,
    of each page of the save, 0 for none): the objects of its content,
    characters of text (and of those the characters it finds a Unicode value
    for), annotations, links, form fields other than signatures, and the
    document's signatures; and a page shown at another size. The redacting
    road takes content, text, annotations and links off its first page on
    purpose, the turning road turns and crops it; an extraction takes off the links to pages it leaves out and
    writes no signature (a signed field's widget becomes a stamp)."""
    lost = set()
    by_page = {p["page"]: p for p in source.get("read", [])}
    for i, page in enumerate(save.get("read", [])):
        src = by_page.get(origins[i] if i < len(origins) else 0)
        if src is None or page.get("chars", -1) < 0:
            continue
        at = f"page {i + 1} (the source's page {src['page']})"
        redacted = road in PDFIUM_REDACTING and i == 0
        if (page["width"], page["height"]) != (src["width"], src["height"]) and not (
                road in PDFIUM_RESHAPING and i == 0):
            lost.add(f"{at}: it shows {page['width']} x {page['height']} pt where the source's page shows "
                     f"{src['width']} x {src['height']}")
        if page["objects"] < src["objects"] and not redacted:
            lost.add(f"{at}: its content's objects drop from {src['objects']} to {page['objects']}")
        if page["chars"] < src["chars"] and not redacted:
            lost.add(f"{at}: its text drops from {src['chars']} to {page['chars']} characters")
        if page["unmapped"] > src["unmapped"] and not redacted:
            lost.add(f"{at}: its characters without a Unicode value grow from {src['unmapped']} to "
                     f"{page['unmapped']}")
        if page["annots"] < src["annots"] and not redacted:
            lost.add(f"{at}: its annotations drop from {src['annots']} to {page['annots']}")
        if page["links"] < src["links"] and not redacted and road not in PDFIUM_EXTRACTING:
            lost.add(f"{at}: its links drop from {src['links']} to {page['links']}")
        if page["fields"] < src["fields"] and not redacted:
            lost.add(f"{at}: its form fields drop from {src['fields']} to {page['fields']}")
    if save.get("signatures", 0) < source.get("signatures", 0) and road not in PDFIUM_EXTRACTING:
        lost.add(f"its signatures drop from {source['signatures']} to {save.get('signatures', 0)}")
    return lost


def prepare_pypdf():
    """A Python that imports pypdf (this one, or the system's, where Debian
    installs python3-pypdf), or the reason there is none."""
    lacking = "pypdf is not installed (Debian's python3-pypdf)"
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if python and os.path.isfile(python) and run([python, "-c", "import pypdf"])[0] == 0:
            # (pypdf reads no AES-encrypted file without PyCryptodome.)
            if run([python, "-c", "import Cryptodome"])[0] == 0:
                return python, ""
            lacking = "PyCryptodome, which pypdf needs for AES, is not installed (Debian's python3-pycryptodome)"
    return None, lacking


def prepare_pdfbox(args, work):
    """The Java reader compiled into work, or the reason it cannot be."""
    java, javac = shutil.which("java"), shutil.which("javac")
    if not java or not javac:
        return None, "java or javac is not installed"
    jars = [os.path.join(args.pdfbox_jars, j) for j in PDFBOX_JARS]
    lacking = [os.path.basename(j) for j in jars if not os.path.isfile(j)]
    if lacking:
        return None, "not installed: " + ", ".join(lacking) + " (Debian's libpdfbox2-java)"
    classes = os.path.join(work, "classes")
    os.makedirs(classes, exist_ok=True)
    rc, out = run([javac, "-nowarn", "-d", classes, "-cp", os.pathsep.join(jars), args.pdfbox_source])
    if rc != 0:
        return None, "the reader does not compile: " + out.strip()[:300]
    cache = os.path.join(work, "fontcache")
    os.makedirs(cache, exist_ok=True)
    return {"java": java, "jars": jars, "classes": classes, "cache": cache}, ""


def have(tool):
    return shutil.which(tool) is not None


def readers_available(args):
    avail, missing = {}, {}
    for name, tools in (("qpdf", ["qpdf"]), ("mutool", ["mutool"]), ("poppler", ["pdfinfo", "pdftotext", "pdftoppm"]),
                        ("gs", ["gs"])):
        lacking = [t for t in tools if not have(t)]
        if lacking:
            missing[name] = "not installed: " + ", ".join(lacking)
        else:
            avail[name] = True
    node = shutil.which("node")
    # The readers run under node, each from the packages ./dev setup installs beside its script.
    for name, script, package, label in (("pdf.js", args.pdfjs, "pdfjs-dist", "pdf.js"),
                                         ("pdfium", args.pdfium, "@embedpdf/pdfium/dist/pdfium.wasm", "PDFium")):
        installed = os.path.exists(os.path.join(os.path.dirname(script), "node_modules", package))
        if not node:
            missing[name] = "node is not installed"
        elif not installed:
            folder = os.path.basename(os.path.dirname(os.path.abspath(script)))
            missing[name] = "%s is not installed in tests/%s (./dev setup installs it)" % (label, folder)
        else:
            avail[name] = node
    java, why = prepare_pdfbox(args, args.work)
    if java:
        avail["pdfbox"] = java
    else:
        missing["pdfbox"] = why
    python, why = prepare_pypdf()
    if python:
        avail["pypdf"] = python
    else:
        missing["pypdf"] = why
    return avail, missing


def take_file(task, args, avail):
    """Runs the roads over one file and reads every save; answers rows of
    (file, road, status, {reader: (ok, new messages)})."""
    path, password, roads = task
    name = os.path.basename(path)
    rows = []
    scratch = tempfile.mkdtemp(prefix="vxm_roads_")
    try:
        out_dir = os.path.join(args.keep, name) if args.keep else os.path.join(scratch, "out")
        os.makedirs(out_dir, exist_ok=True)
        cmd = [args.program] + (["--password", password] if password else [])
        if roads:
            cmd += ["--roads", ",".join(roads)]
        rc, out = run(cmd + [path, out_dir])
        if rc != 0:
            # A file the engine does not open has no save road to read.
            return [(name, "(open)", "refused: " + out.strip()[:200], {})]
        saves = []
        tiers = {}
        origins = {}
        for line in out.splitlines():
            parts = line.split("\t")
            if len(parts) < 3:
                continue
            road, status = parts[0], parts[1]
            if status == "saved":
                saves.append(road)
                tiers[road] = parts[2]
                origins[road] = page_origins(parts[3] if len(parts) > 3 else "")
            else:
                rows.append((name, road, status + ": " + parts[2][:200], {}))
        files = [path] + [os.path.join(out_dir, r + ".pdf") for r in saves]
        # The pages drawn: the first three of a save, and of the source its
        # first four and its last, which hold every page a road puts among
        # a save's first three (a deletion, a move of the last page to the
        # front, an insertion, an extraction).
        count = page_count(path, password) if have("qpdf") else 0
        source_pages = [(1, 4)] + ([(count, count)] if count > 4 else [])
        reading = {}
        for f in files:
            # The encrypted road's save opens without a password (it sets
            # none); every other save is read with the source's.
            pw = "" if f.endswith("/encrypt.pdf") else password
            pages = source_pages if f == path else [(1, 3)]
            reading[f] = {}
            if "qpdf" in avail:
                reading[f]["qpdf"] = read_qpdf(f, pw)
            if "mutool" in avail:
                reading[f]["mutool"] = read_mutool(f, pw, pages)
            if "poppler" in avail:
                reading[f]["poppler"] = read_poppler(f, pw, scratch, pages)
            if "gs" in avail:
                reading[f]["gs"] = read_gs(f, pw, pages)
        if "pdf.js" in avail:
            script = os.path.abspath(args.pdfjs)
            plain = [f for f in files if not f.endswith("/encrypt.pdf")]
            for f, answer in read_pdfjs(avail["pdf.js"], script, plain, password).items():
                reading[f]["pdf.js"] = answer
            enc = [f for f in files if f.endswith("/encrypt.pdf")]
            if enc:
                for f, answer in read_pdfjs(avail["pdf.js"], script, enc, "").items():
                    reading[f]["pdf.js"] = answer
        if "pdfbox" in avail:
            java = avail["pdfbox"]
            reading[path]["pdfbox"] = read_pdfbox(java, [path], password, 0)[path]
            plain = [f for f in files[1:] if not f.endswith("/encrypt.pdf")]
            enc = [f for f in files[1:] if f.endswith("/encrypt.pdf")]
            for group, pw in ((plain, password), (enc, "")):
                if group:
                    for f, answer in read_pdfbox(java, group, pw, 3).items():
                        reading[f]["pdfbox"] = answer
        if "pypdf" in avail:
            script = os.path.abspath(args.pypdf)
            reading[path]["pypdf"] = read_pypdf(avail["pypdf"], script, [path], password, 0)[path]
            plain = [f for f in files[1:] if not f.endswith("/encrypt.pdf")]
            enc = [f for f in files[1:] if f.endswith("/encrypt.pdf")]
            for group, pw in ((plain, password), (enc, "")):
                if group:
                    for f, answer in read_pypdf(avail["pypdf"], script, group, pw, 3).items():
                        reading[f]["pypdf"] = answer
        pdfium = {}
        if "pdfium" in avail:
            script = os.path.abspath(args.pdfium)
            node = avail["pdfium"]
            groups = [([path], password, source_pages),
                      ([f for f in files[1:] if not f.endswith("/encrypt.pdf")], password, [(1, 3)]),
                      ([f for f in files[1:] if f.endswith("/encrypt.pdf")], "", [(1, 3)])]
            for group, pw, spans in groups:
                if not group:
                    continue
                for f, (ok, msgs, answer) in read_pdfium(node, script, group, pw, spans).items():
                    if have("qpdf") and ok:
                        msgs |= pdfium_pages_differ(answer, page_count(f, "" if f.endswith("/encrypt.pdf")
                                                                       else password))
                    reading[f]["pdfium"] = (ok, msgs)
                    pdfium[f] = answer
        source = dict(reading[path])
        # A reader that fails on the source never reaches what its pages
        # hold, so what it says of a save that it can read is measured
        # against what it says of the source's pages once qpdf has put them
        # in a whole page tree (the faults of their own content are the
        # source's, not the save's).
        failed_on_source = [r for r, (ok, _) in source.items() if not ok and r != "pdf.js"]
        if failed_on_source and have("qpdf"):
            whole = os.path.join(scratch, "whole.pdf")
            pw = [f"--password={password}"] if password else []
            rc, _ = run(["qpdf", "--empty", "--decrypt", "--pages", path] + pw + ["1-z", "--", whole])
            if rc in (0, 3) and os.path.isfile(whole):
                def whole_pdfium(whole):
                    # (The whole file's pages are the source's, in order:
                    # what PDFium finds on them stands for the source's.)
                    ok, msgs, answer = read_pdfium(avail["pdfium"], os.path.abspath(args.pdfium), [whole], "",
                                                   source_pages)[whole]
                    if ok:
                        pdfium[path] = answer
                    return ok, msgs

                readers = {"qpdf": lambda: read_qpdf(whole, ""), "mutool": lambda: read_mutool(whole, "", [(1, 3)]),
                           "poppler": lambda: read_poppler(whole, "", scratch, [(1, 3)]),
                           "gs": lambda: read_gs(whole, "", [(1, 3)]),
                           "pdfbox": lambda: read_pdfbox(avail.get("pdfbox"), [whole], "", 3)[whole],
                           "pypdf": lambda: read_pypdf(avail.get("pypdf"), os.path.abspath(args.pypdf), [whole], "",
                                                       3)[whole],
                           "pdfium": lambda: whole_pdfium(whole)}
                for r in failed_on_source:
                    ok, msgs = source[r]
                    source[r] = (ok, msgs | readers[r]()[1])
        for road in saves:
            f = os.path.join(out_dir, road + ".pdf")
            verdicts = {}
            for reader, (ok, msgs) in reading[f].items():
                src_ok, src_msgs = source.get(reader, (True, set()))
                allowed = (ALLOWED.get((reader, road), [])
                           + (ALLOWED_REWRITTEN.get(reader, []) if tiers.get(road) == "3" else [])
                           + (ALLOWED_INCREMENTAL.get(reader, []) if tiers.get(road) == "2" else []))
                if reader == "pdfium" and ok and pdfium.get(path, {}).get("ok"):
                    msgs = msgs | pdfium_losses(pdfium[path], pdfium[f], origins.get(road, []), road)
                failed = save_faults(ok, msgs, src_ok, src_msgs, lambda m: not any(a in m for a in allowed))
                verdicts[reader] = (not failed, failed)
            rows.append((name, road, "saved", verdicts))
        return rows
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def corpus_tasks(args):
    manifest = os.path.join(args.shared or "", "corpora", "pdf", "MANIFEST.tsv")
    tasks = []
    if args.shared and os.path.isfile(manifest):
        with open(manifest, newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        by_file = {r["file"]: r for r in rows}
        names = [r["file"] for r in rows] if args.all else [n for n in SAMPLE if n in by_file]
        for n in names:
            r = by_file[n]
            if r.get("needs_password") == "unknown":
                continue
            path = os.path.join(os.path.dirname(manifest), n)
            if os.path.isfile(path):
                tasks.append((path, r.get("password", ""), None if args.all else SAMPLE_ROADS))
    else:
        print(f"pdf_save_roads: no shared corpus at {manifest}; the fixtures alone are read")
    if args.fixtures and os.path.isdir(args.fixtures):
        for n in sorted(os.listdir(args.fixtures)):
            if n.endswith(".pdf"):
                tasks.append((os.path.join(args.fixtures, n), "", None))
    return tasks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--shared")
    ap.add_argument("--fixtures")
    ap.add_argument("--pdfjs", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdfjs",
                                                    "read.mjs"))
    ap.add_argument("--pdfbox-source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                            "pdfbox", "ReadPdf.java"))
    ap.add_argument("--pdfbox-jars", default="/usr/share/java")
    ap.add_argument("--pypdf", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pypdf",
                                                    "read_pdf.py"))
    ap.add_argument("--pdfium", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdfium",
                                                     "read.mjs"))
    ap.add_argument("--readers", help="the readers to run, by name, comma-separated (all when absent)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--table", action="store_true")
    ap.add_argument("--keep")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="vxm_roads_run_") as work:
        args.work = work
        return run_all(args)


def run_all(args):
    avail, missing = readers_available(args)
    if args.readers:
        chosen = args.readers.split(",")
        avail = {r: v for r, v in avail.items() if r in chosen}
        missing = {r: v for r, v in missing.items() if r in chosen}
    for reader, why in missing.items():
        print(f"pdf_save_roads: {reader} skipped ({why})")
    if not avail:
        print("pdf_save_roads: no outside reader is installed")
        return 77
    tasks = corpus_tasks(args)
    if not tasks:
        print("pdf_save_roads: no file to read")
        return 77
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for result in pool.map(lambda t: take_file(t, args, avail), tasks):
            rows.extend(result)

    failures = []
    table = {}
    for name, road, status, verdicts in rows:
        if status == "failed":
            failures.append(f"{name} {road}: {verdicts}")
            continue
        if status != "saved":
            continue
        count_verdicts(table, failures, name, road, verdicts)
    saves = sum(1 for r in rows if r[2] == "saved")
    refused = [r for r in rows if r[2].startswith("refused")]
    print(f"pdf_save_roads: {len(tasks)} file(s), {saves} save(s), {len(refused)} road(s) refused by the engine")
    if args.table:
        print_table(table, [r for r in READERS if r in avail])
        for name, road, status, _ in refused:
            print(f"  refused: {name} {road}: {status}")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
