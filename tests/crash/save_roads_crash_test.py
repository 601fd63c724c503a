#!/usr/bin/env python3
"""Every save and export road of the MCP server under faults, through the
built application (`vxm --mcp-stdio`), with write_fault.so preloaded so that
the fault strikes at a chosen byte of what the road writes into the
documents' folder:

- kill -9 at seeded random bytes spread over the whole write: the target then
  holds the old bytes or the new bytes, whole (an outside reader opens it),
  and once the program has run the road again no temporary file is left;
- a full disk (ENOSPC from a random byte on): the reply is an error that says
  the disk is full, the target keeps its old bytes and nothing is left beside;
- a read-only folder (chattr +i): an error, the old bytes, nothing beside.

Usage: save_roads_crash_test.py <vxm> <write_fault.so> [--many]
--many (or VXM_CRASH_KILLS=N) runs many kills per road instead of a few;
VXM_CRASH_SEED picks the seed (the run prints the one it used)."""
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from mcp_stdio import session_input, tool_call as call  # noqa: E402
from pdf_bytes import pdf_bytes  # noqa: E402

VXM, SHIM = sys.argv[1], sys.argv[2]
MANY = "--many" in sys.argv[3:]
KILLS = int(os.environ.get("VXM_CRASH_KILLS", "60" if MANY else "3"))
SEED = int(os.environ.get("VXM_CRASH_SEED", str(random.SystemRandom().randrange(1 << 30) if MANY else 20270104)))
SKIP = 77


def fixture_pdf(pages, word):
    """`pages` pages, each with the line "<word> N" and a little drawing."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(pages):
        content = f"BT /F1 18 Tf 72 720 Td ({word} {i}) Tj ET 0.2 0.4 0.8 rg 72 500 {200 + 20 * i} 120 re f"
        objs.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {len(objs)} 0 R "
                    f"/Resources << /Font << /F1 3 0 R >> >> >>")
        kids.append(f"{len(objs)} 0 R")
    objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>"
    return pdf_bytes(objs)


# Each road: its name, the tool call that writes (given the documents'
# folder), the file it writes, what that file is read with, and whether the
# road writes the same bytes twice (an encrypted file takes fresh keys).
def roads(docs):
    src = os.path.join(docs, "source.pdf")
    out = lambda name: os.path.join(docs, name)  # noqa: E731
    return [
        ("incremental save", [call(10, "save", {})], src, "pdf", True),
        ("save as", [call(10, "save", {"path": out("saved-as.pdf")})], out("saved-as.pdf"), "pdf", True),
        ("export pdf", [call(10, "export_pdf", {"path": out("copy.pdf")})], out("copy.pdf"), "pdf", True),
        ("optimised export", [call(10, "export_optimized", {"path": out("small.pdf")})], out("small.pdf"), "pdf",
         True),
        ("extract pages", [call(10, "extract_pages", {"pages": [1, 2], "path": out("part.pdf")})], out("part.pdf"),
         "pdf", True),
        ("word export", [call(10, "export_docx", {"path": out("words.docx")})], out("words.docx"), "docx", True),
        ("image export", [call(10, "export_image", {"path": out("page.png"), "format": "png", "pages": [0],
                                                    "dpi": 72})], out("page.png"), "png", True),
        ("encrypted save", [call(9, "apply_security", {"encrypt": True, "ownerPassword": "owner-secret"}),
                            call(10, "save", {"path": out("locked.pdf")})], out("locked.pdf"), "pdf", False),
    ]


class Folder:
    """A run's folder: the documents' folder (the only one the fault
    watches) and a settings store of its own allowing it."""

    def __init__(self, root):
        self.root = root
        self.docs = os.path.join(root, "docs")
        self.config = os.path.join(root, "config")
        os.makedirs(self.docs)
        os.makedirs(os.path.join(self.config, "vxm"))
        with open(os.path.join(self.config, "vxm", "defaults.ini"), "w") as f:
            f.write(f"[General]\nVXMMCPAllowedFolders={self.docs}\n")

    def env(self, fault=None, at=0, count=None):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.config,
                   XDG_STATE_HOME=os.path.join(self.root, "state"), XDG_CACHE_HOME=os.path.join(self.root, "cache"))
        if fault:
            env.update(LD_PRELOAD=SHIM, VXM_FAULT=fault, VXM_FAULT_DIR=self.docs, VXM_FAULT_AT=str(at))
            if count:
                env["VXM_FAULT_COUNT"] = count
        return env


def run_road(folder, calls, src, **fault):
    """The session that opens src, adds a note and makes the road's calls;
    (exit status, replies by id)."""
    stdin = session_input([call(2, "open_pdf", {"path": src}),
                           call(3, "add_note", {"page": 0, "text": "Written under faults", "x": 100, "y": 100})] + calls,
                          client="crash")
    run = subprocess.run([VXM, "--mcp-stdio"], input=stdin, capture_output=True, timeout=120,
                         env=folder.env(**fault))
    replies = {}
    for line in run.stdout.decode(errors="replace").splitlines():
        try:
            reply = json.loads(line)
        except ValueError:
            break  # a line cut by the kill
        replies[reply.get("id")] = reply
    return run.returncode, replies


def reply_text(reply):
    result = reply["result"]
    return result["isError"], result["content"][0]["text"]


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def check_reader(path, kind):
    """The file opens in outside readers; None when it does, else why not."""
    def tool(argv):
        run = subprocess.run(argv, capture_output=True, timeout=120)
        return None if run.returncode in (0, 3) else f"{argv[0]}: {run.stdout[-400:]!r} {run.stderr[-400:]!r}"
    if kind == "pdf":
        # An encrypted file here has an empty open password.
        for argv in (["qpdf", "--check", path], ["pdfinfo", path], ["mutool", "info", path]):
            if shutil.which(argv[0]) and (why := tool(argv)):
                return why
        return None
    if kind == "docx":
        try:
            with zipfile.ZipFile(path) as z:
                bad = z.testzip()
                return f"damaged member {bad}" if bad else (None if "word/document.xml" in z.namelist()
                                                            else "no word/document.xml")
        except zipfile.BadZipFile as e:
            return str(e)
    data = read_file(path)
    return None if data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"IEND\xaeB`\x82") else "not a whole PNG"


def listing(folder):
    return sorted(os.listdir(folder.docs))


def backdate_leftovers(folder, expected):
    """Moves what a killed writer left two minutes into the past: the
    clean-up leaves a file written in the last minute alone (a live writer of
    another process namespace may own it), and this run restarts at once."""
    for name in listing(folder):
        if name not in expected:
            p = os.path.join(folder.docs, name)
            st = os.stat(p)
            os.utime(p, (st.st_atime - 120, st.st_mtime - 120))


class Road:
    def __init__(self, root, n, spec):
        self.name, self.calls, self.target_name, self.kind, self.stable = spec
        self.root, self.n = root, n
        self.failures = []

    def fresh(self, tag):
        folder = Folder(os.path.join(self.root, f"{self.n}-{tag}"))
        self.src = os.path.join(folder.docs, "source.pdf")
        with open(self.src, "wb") as f:
            f.write(SOURCE)
        # The file the road writes, standing there already (but for the
        # road that saves the source itself, where the source is it).
        self.calls = roads(folder.docs)[self.n][1]
        self.target = roads(folder.docs)[self.n][2]
        if self.target != self.src:
            with open(self.target, "wb") as f:
                f.write(OLD[self.kind])
        self.old = read_file(self.target)
        self.expected = {"source.pdf", os.path.basename(self.target)}
        return folder

    def fail(self, what):
        self.failures.append(f"{self.name}: {what}")
        print("FAIL", self.failures[-1], flush=True)

    def check_new(self, data, where):
        """data is the road's new file: its bytes when the road writes the
        same bytes each time, else whole as an outside reader sees it."""
        if self.stable:
            if data != self.new:
                self.fail(f"{where}: the target is neither the old nor the new file ({len(data)} bytes)")
        else:
            probe = os.path.join(self.root, "probe." + self.kind)
            with open(probe, "wb") as f:
                f.write(data)
            if why := check_reader(probe, self.kind):
                self.fail(f"{where}: the target is not a whole file: {why}")
            os.remove(probe)

    def measure(self):
        """A run without a fault: the new bytes and how many bytes the road
        writes into the folder."""
        folder = self.fresh("clean")
        count = os.path.join(self.root, f"{self.n}.count")
        status, replies = run_road(folder, self.calls, self.src, fault="count", count=count)
        if status != 0 or 10 not in replies or reply_text(replies[10])[0]:
            self.fail(f"the road did not run cleanly: {status} {replies.get(10) or replies}")
            return False
        self.new = read_file(self.target)
        self.total = int(open(count).read())
        if why := check_reader(self.target, self.kind):
            self.fail(f"the new file does not open: {why}")
        if self.new == self.old:
            self.fail("the road wrote what stood there already")
        if self.stable:
            again = self.fresh("again")
            run_road(again, self.calls, self.src)
            if read_file(self.target) != self.new:
                self.stable = False  # keys or times change between runs: checked by the readers instead
        return True

    def kill_at(self, at, k):
        # A road's bytes can carry the time (a note's date, compressed with
        # the rest): a run in another second than the measured one can write a
        # byte or two fewer, and a kill meant for the very end then never
        # strikes. Such a run is made again with its own length as the mark.
        for attempt in range(3):
            folder = self.fresh(f"kill{k}-{attempt}")
            count = os.path.join(self.root, f"{self.n}-kill{k}-{attempt}.count")
            status, replies = run_road(folder, self.calls, self.src, fault="kill", at=at, count=count)
            reached = open(count).read().strip() if os.path.exists(count) else "?"
            shorter = status == 0 and reached.isdigit() and 0 < int(reached) < at
            if not shorter or attempt == 2:
                break
            at = int(reached)
        where = f"kill -9 at byte {at} of {self.total}"
        if status != -9:
            self.fail(f"{where}: the program was not killed (status {status}, {reached} bytes written into the "
                      f"folder, the road's reply {replies.get(10)})")
            return
        if not os.path.exists(self.target):
            self.fail(f"{where}: the target is gone")
            return
        data = read_file(self.target)
        if data != self.old:
            self.check_new(data, where)
        # Started again, the road run once more leaves nothing beside.
        backdate_leftovers(folder, self.expected)
        status, replies = run_road(folder, self.calls, self.src)
        if status != 0 or 10 not in replies or reply_text(replies[10])[0]:
            self.fail(f"{where}: the road failed when run again: {replies.get(10)}")
        if (left := [n for n in listing(folder) if n not in self.expected]):
            self.fail(f"{where}: left beside once run again: {left}")

    def full_disk_at(self, at):
        folder = self.fresh(f"full{at}")
        status, replies = run_road(folder, self.calls, self.src, fault="enospc", at=at)
        where = f"a full disk from byte {at} of {self.total}"
        reply = replies.get(10)
        if status != 0 or not reply:
            self.fail(f"{where}: no reply (status {status})")
            return
        is_error, text = reply_text(reply)
        if not is_error or "No space left on device" not in text:
            self.fail(f"{where}: the reply does not say the disk is full: {text!r}")
        if read_file(self.target) != self.old:
            self.fail(f"{where}: the target changed")
        if (left := [n for n in listing(folder) if n not in self.expected]):
            self.fail(f"{where}: left beside: {left}")

    def read_only(self):
        folder = self.fresh("readonly")
        if subprocess.run(["chattr", "+i", folder.docs], capture_output=True).returncode != 0:
            return False
        try:
            status, replies = run_road(folder, self.calls, self.src)
        finally:
            subprocess.run(["chattr", "-i", folder.docs], capture_output=True)
        where = "a read-only folder"
        reply = replies.get(10)
        if status != 0 or not reply:
            self.fail(f"{where}: no reply (status {status})")
            return True
        is_error, text = reply_text(reply)
        if not is_error or "ermission" not in text and "not permitted" not in text and "read-only" not in text:
            self.fail(f"{where}: the reply does not say the folder cannot be written: {text!r}")
        if read_file(self.target) != self.old:
            self.fail(f"{where}: the target changed")
        if (left := [n for n in listing(folder) if n not in self.expected]):
            self.fail(f"{where}: left beside: {left}")
        return True


def fixture_docx():
    """A one-paragraph Word file."""
    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml",
                   '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/'
                   '2006/main"><w:body><w:p><w:r><w:t>Earlier</w:t></w:r></w:p></w:body></w:document>')
    return buf.getvalue()


def fixture_png():
    """A 1 x 1 white PNG."""
    import struct
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\xff\xff")) + chunk(b"IEND", b""))


SOURCE = fixture_pdf(3, "Page")
# What stands where each kind of road writes before it runs.
OLD = {"pdf": fixture_pdf(1, "Earlier"), "docx": fixture_docx(), "png": fixture_png()}


def main():
    if not os.path.exists(SHIM) or not shutil.which("qpdf"):
        print("needs write_fault.so and qpdf")
        return SKIP
    rng = random.Random(SEED)
    print(f"seed {SEED}, {KILLS} kill(s) per road", flush=True)
    failures, kills, fulls, readonly = [], 0, 0, 0
    root = tempfile.mkdtemp(prefix="vxm-crash-")
    try:
        for n, spec in enumerate(roads("/")):
            road = Road(root, n, spec)
            if road.measure():
                # Spread over the write: one point in each of KILLS equal
                # stretches, and the very end (written, not yet in place).
                points = [rng.randrange(road.total * k // KILLS, road.total * (k + 1) // KILLS) + 1
                          for k in range(KILLS)] + [road.total]
                for k, at in enumerate(points):
                    road.kill_at(at, k)
                    kills += 1
                road.full_disk_at(rng.randrange(road.total))
                fulls += 1
                readonly += road.read_only()
            print(f"{road.name}: {road.total if hasattr(road, 'total') else '?'} bytes, "
                  f"{len(road.failures)} fault(s)", flush=True)
            failures += road.failures
            shutil.rmtree(os.path.join(root), ignore_errors=True)
            os.makedirs(root, exist_ok=True)
    finally:
        subprocess.run(["chattr", "-R", "-i", root], capture_output=True)
        shutil.rmtree(root, ignore_errors=True)
    print(f"{len(roads('/'))} roads, {kills} kills, {fulls} full disks, {readonly} read-only folders, "
          f"{len(failures)} fault(s)")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
