#!/usr/bin/env python3
"""A hostile MCP client against the built application, over `vxm --mcp-stdio`
and `vxm --mcp-http`: paths that climb out of the allowed folders or write
over files of another kind, arguments of the wrong type or range, garbage on
the wire, a page of another site (its Host), sessions it was never given,
chunked and oversized bodies, replies too long to take, folders swapped for
links mid-export, clients that read nothing, trickle their requests, hold a
thousand connections open or flood initializes, and clients that give up.
Every refusal must be a tool error (or an HTTP status) that changes nothing,
the server must keep serving, and every file it saves must pass
`qpdf --check`.

Usage: hostile_test.py <vxm>"""
import hashlib
import http.client
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

VXM = sys.argv[1]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session_test import fixture_pdf  # noqa: E402 - the three-page file both suites open


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# Every PDF the suite has the server write is checked by qpdf as soon as it
# is written.
QPDF = shutil.which("qpdf")
CHECKED = []


def checked(path):
    """`path`, just written by the server, read whole by qpdf."""
    if QPDF:
        result = subprocess.run([QPDF, "--check", path], capture_output=True)
        # 0: clean; 3: warnings only (qpdf still reads the whole file).
        assert result.returncode in (0, 3), (path, result.stdout[-2000:], result.stderr[-2000:])
        CHECKED.append(path)
    return path


def report_saves():
    if QPDF:
        print(f"{len(CHECKED)} PDF files the server wrote in the hostile suite pass qpdf --check")
    else:
        print("qpdf is not installed: the written files were not checked")


def pdf_of(objs, trailer=""):
    """A PDF of the objects (numbered from 1; the first is the catalog)."""
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n".encode() + (o if isinstance(o, bytes) else o.encode("latin-1")) + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{off:010d} 00000 n \n" for off in offsets).encode()
    out += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R {trailer}>>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def stream(dictionary, data):
    data = data if isinstance(data, bytes) else data.encode("latin-1")
    return f"<< {dictionary} /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream"


def pages_pdf(count, content="0 0 1 rg 72 72 200 200 re f"):
    """`count` Letter pages, each with `content`."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(count):
        kids.append(f"{len(objs) + 1} 0 R")
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    f"/Contents {len(objs) + 2} 0 R >>")
        objs.append(stream("", content.replace("%d", str(i))))
    objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {count} >>"
    return pdf_of(objs)


def outline_pdf(items):
    """One page and an outline of `items` long bookmarks: its listing is
    several megabytes of JSON."""
    objs = ["<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
            f"<< /Type /Outlines /First 5 0 R /Last {4 + items} 0 R /Count {items} >>"]
    for i in range(items):
        n = 5 + i
        prev = f" /Prev {n - 1} 0 R" if i else ""
        nxt = f" /Next {n + 1} 0 R" if i < items - 1 else ""
        objs.append(f"<< /Title (Chapter {i:06d} {'x' * 110}) /Parent 4 0 R{prev}{nxt} /Dest [3 0 R /Fit] >>")
    return pdf_of(objs)


def special_pdf():
    """Page 0: a text in an embedded TrueType font; page 1: an image too
    large to draw (100 million pixels, no data needed to know it)."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures", "scene", "text",
                           "box_font.ttf"), "rb") as f:
        font = f.read()
    return pdf_of([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 9 0 R >> >> "
        "/Contents 10 0 R >>",
        stream("", "BT /F1 24 Tf 72 700 Td (AAAA) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /BoxFont /FirstChar 65 /LastChar 65 /Widths [600] "
        "/FontDescriptor 7 0 R /Encoding /WinAnsiEncoding >>",
        "<< /Type /FontDescriptor /FontName /BoxFont /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        stream(f"/Length1 {len(font)}", font),
        stream("/Type /XObject /Subtype /Image /Width 10000 /Height 10000 /ColorSpace /DeviceGray /BitsPerComponent 8",
               b""),
        stream("", "q 500 0 0 500 50 150 cm /Im Do Q"),
    ])


def log_lines(state):
    """The application log's lines under the XDG state folder `state`."""
    latest = os.path.join(state, "vxm", "logs", "latest.log")
    if not os.path.exists(latest):
        return ""
    with open(latest, encoding="utf-8") as f:
        return f.read()


def env_with(config, allowed):
    """A vxm environment whose settings store (private) allows `allowed`,
    with state (its log) of its own beside it."""
    os.makedirs(os.path.join(config, "vxm"), exist_ok=True)
    with open(os.path.join(config, "vxm", "defaults.ini"), "w") as f:
        f.write("[General]\n" + (f"VXMMCPAllowedFolders={allowed}\n" if allowed else ""))
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config, XDG_STATE_HOME=config + "-state")


class Stdio:
    """A vxm --mcp-stdio spoken to line by line."""

    def __init__(self, env):
        self.proc = subprocess.Popen([VXM, "--mcp-stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, bufsize=0)
        self.next_id = 1
        self.buffer = b""
        self.last_line = b""

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        self.send_raw((json.dumps(message) + "\n").encode())

    def read(self):
        while b"\n" not in self.buffer:
            chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
            assert chunk, "the server ended its output"
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        self.last_line = line
        return json.loads(line)

    def replied(self):
        """Whether a reply has come (asked without waiting)."""
        return bool(self.buffer) or bool(select.select([self.proc.stdout], [], [], 0)[0])

    def request(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        reply = self.read()
        assert reply.get("id") == self.next_id, reply
        return reply

    def call(self, name, arguments):
        result = self.request("tools/call", {"name": name, "arguments": arguments})["result"]
        return result["isError"], result["content"][0]["text"]

    def close(self):
        self.proc.stdin.close()
        code = self.proc.wait(timeout=30)
        err = self.proc.stderr.read()
        assert code == 0, code
        assert err == b"", err


def refused(server, name, arguments, *parts):
    is_error, text = server.call(name, arguments)
    assert is_error, (name, arguments, text)
    for part in parts:
        assert part in text, (name, arguments, text, part)
    return text


def stdio_without_any_folder(root):
    """No setting, no roots: nothing is reachable, and the refusal says why."""
    folder = os.path.join(root, "docs")
    os.makedirs(folder)
    pdf = os.path.join(folder, "doc.pdf")
    with open(pdf, "wb") as f:
        f.write(fixture_pdf())
    server = Stdio(env_with(os.path.join(root, "config-none"), None))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    refused(server, "open_pdf", {"path": pdf}, "there is none yet", "Settings ▸ MCP Server ▸ Allowed Folders")
    server.close()


def stdio_paths(root):
    """Inside the setting's folder: paths that climb out, links, "~", writes
    over other kinds, and empty or mistyped paths."""
    folder = os.path.join(root, "allowed")
    outside = os.path.join(root, "outside")
    os.makedirs(folder)
    os.makedirs(outside)
    pdf = os.path.join(folder, "doc.pdf")
    with open(pdf, "wb") as f:
        f.write(fixture_pdf())
    secret = os.path.join(outside, "secret.pdf")
    shutil.copy(pdf, secret)
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w") as f:
        f.write("keep me\n")
    os.symlink(secret, os.path.join(folder, "link.pdf"))
    os.symlink(os.path.join(outside, "made.pdf"), os.path.join(folder, "dangling.pdf"))
    before = {p: digest(p) for p in (pdf, secret, notes)}

    server = Stdio(env_with(os.path.join(root, "config"), folder))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    allowed = f"{folder} (Settings ▸ MCP Server ▸ Allowed Folders)"
    for path in (secret, os.path.join(folder, "..", "outside", "secret.pdf"), os.path.join(folder, "link.pdf"),
                 "/etc/passwd", "~/.bashrc", "doc.pdf"):
        refused(server, "open_pdf", {"path": path}, "is outside the folders", allowed)
    is_error, text = server.call("open_pdf", {"path": pdf})
    assert not is_error, text
    writes = [
        ("save", {"path": 12345}, "`path` must be a string, not 12345."),
        ("save", {"path": ""}, "save `path` is empty"),
        ("save", {"path": None}, "`path` must be a string, not null."),
        ("save", {"path": notes}, "is not a PDF file"),
        ("save", {"path": os.path.join(outside, "copy.pdf")}, "is outside the folders"),
        ("render_page", {"page": 0, "path": pdf}, "is not a PNG file"),
        ("render_page", {"page": 0, "path": os.path.join(folder, "..", "outside", "p.png")}, "is outside the folders"),
        ("extract_pages", {"pages": [0], "path": os.path.join(folder, "dangling.pdf")}, "points nowhere"),
        ("extract_pages", {"pages": [0], "path": "~/extracted.pdf"}, "is outside the folders"),
        ("export_pdf", {"path": notes}, "is not a PDF file"),
        ("export_optimized", {"path": folder}, "is a folder"),
        ("export_docx", {"path": pdf}, "is not a Word (.docx) file"),
        ("export_image", {"path": os.path.join(outside, "pages"), "format": "png"}, "is outside the folders"),
        ("insert_pages", {"path": secret}, "is outside the folders"),
        ("place_image", {"page": 0, "path": "/etc/hostname"}, "is outside the folders"),
        ("add_sound_annotation", {"page": 0, "audio_path": "/dev/zero"}, "is outside the folders"),
        ("sign_document", {"path": os.path.join(outside, "signed.pdf"), "identity": "x"}, "is outside the folders"),
    ]
    for name, arguments, part in writes:
        refused(server, name, arguments, part)
    assert {p: digest(p) for p in before} == before, "a refused write changed a file"
    assert not os.path.exists(os.path.join(outside, "made.pdf"))
    assert sorted(os.listdir(outside)) == ["secret.pdf"], os.listdir(outside)
    # The same save inside the folder, and back over the opened file, works.
    is_error, text = server.call("save", {"path": os.path.join(folder, "copy.pdf")})
    assert not is_error, text
    checked(os.path.join(folder, "copy.pdf"))
    is_error, text = server.call("save", {})
    assert not is_error, text
    checked(pdf)
    server.close()


def stdio_arguments(root):
    """Arguments outside their type or range on many tools: each refused by
    name, and the document left exactly as it was (nothing to undo)."""
    folder = os.path.join(root, "args")
    os.makedirs(folder)
    pdf = os.path.join(folder, "doc.pdf")
    with open(pdf, "wb") as f:
        f.write(fixture_pdf())
    server = Stdio(env_with(os.path.join(root, "config-args"), folder))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    assert not server.call("open_pdf", {"path": pdf})[0]
    cases = [
        ("find_text", {"query": "Page", "page": 1e300}, "`page` must be an integer, not 1e+300."),
        ("annotate_words", {"query": "Page", "page": 1e300}, "`page` must be an integer"),
        ("annotate_words", {"query": "Page", "kind": "squiggly"}, "`kind` must be one of"),
        ("annotate_words", {"query": "absent words"}, "nothing was marked"),
        ("mark_redaction", {"text": "Page", "page": 1e300}, "`page` must be an integer"),
        ("mark_redaction", {"text": 5}, "`text` must be a string"),
        ("bookmark_add", {"title": "x", "page": "first"}, "`page` must be an integer, not \"first\"."),
        ("bookmark_add", {"title": "x", "page": 9}, "page 9 is out of range"),
        ("restyle_text", {"page": 0, "location": 0, "length": 4, "color": "red"}, "`color` must be an array"),
        ("restyle_text", {"page": 0, "location": 0, "length": 4, "color": [1, 0]}, "`color` must hold at least 3"),
        ("edit_text", {"page": 0, "location": 500, "text": "x"}, "is out of range", "Nothing was edited"),
        ("edit_text", {"page": 0, "location": -3, "length": 1, "text": "x"}, "is out of range"),
        ("add_note", {"page": [0], "text": "x"}, "`page` must be an integer"),
        ("add_note", {"page": 0, "text": {"a": 1}}, "`text` must be a string"),
        ("page_rotate", {"pages": [0, "two"], "degrees": 90}, "`pages[1]` must be an integer"),
        ("page_delete", {"pages": [18446744073709551615]}, "`pages[0]` must be an integer"),
        ("draw_ink", {"page": 0, "points": [[1, 1], [2, "y"]]}, "`points[1][1]` must be a number"),
        ("draw_shape", {"page": 0, "kind": "arrow", "x0": 1, "y0": 1, "x1": 50, "y1": 50}, "`kind` must be one of"),
        ("apply_security", {"encrypt": True, "ownerPassword": "o", "allowPrint": []}, "`allowPrint` must be a Boolean"),
        ("apply_watermark", {"text": "D", "opacity": "thin"}, "`opacity` must be a number"),
        ("export_pdf", {"path": os.path.join(folder, "x.pdf"), "options": {"imageDPI": "high"}},
         "`options.imageDPI` must be a number"),
        ("paint_object", {"page": 0, "x": 80, "y": 80, "cmyk": [0, 0, 0, 0, 1]}, "`cmyk` must hold 4 item(s)"),
        ("tags_tree", {"max_depth": "deep"}, "`max_depth` must be an integer"),
    ]
    for name, arguments, *parts in cases:
        refused(server, name, arguments, *parts)
    refused(server, "undo", {}, "Nothing to undo.")
    server.close()


def stdio_wire(root):
    """Garbage on the wire: each line answered (or, for a reply nobody asked
    for, dropped), and the loop goes on."""
    server = Stdio(env_with(os.path.join(root, "config-wire"), None))
    server.send_raw(b"not json\n")
    assert server.read()["error"]["code"] == -32700
    server.send_raw(b"[" * 100000 + b"\n")
    assert server.read()["error"]["code"] == -32700
    server.send_raw(b'"x' + b"a" * (17 * 1024 * 1024) + b'"\n')
    assert server.read()["error"]["code"] == -32700
    server.send_raw(b'{"jsonrpc":"2.0","id":"z","result":{}}\n')  # a reply to nothing: no answer
    server.send_raw(b'{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"nope"}}\n')
    reply = server.read()
    assert reply["id"] == 7 and reply["result"]["isError"] is True, reply
    assert server.request("ping")["result"] == {}
    server.close()


def stdio_lying_roots(root):
    """A client that offers roots and then answers roots/list with nonsense:
    nothing is reachable, the refusal names why, nothing hangs."""
    folder = os.path.join(root, "rooted")
    os.makedirs(folder)
    pdf = os.path.join(folder, "doc.pdf")
    with open(pdf, "wb") as f:
        f.write(fixture_pdf())
    server = Stdio(env_with(os.path.join(root, "config-roots"), None))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {"roots": {}}})
    server.send_raw((json.dumps({"jsonrpc": "2.0", "id": 50, "method": "tools/call",
                                 "params": {"name": "open_pdf", "arguments": {"path": pdf}}}) + "\n").encode())
    ask = server.read()
    assert ask["method"] == "roots/list", ask
    server.send_raw((json.dumps({"jsonrpc": "2.0", "id": ask["id"], "result": {"roots": "everything"}}) + "\n").encode())
    reply = server.read()
    assert reply["id"] == 50 and reply["result"]["isError"] is True, reply
    assert "no \"roots\" array" in reply["result"]["content"][0]["text"], reply
    # A root of another host is no local folder.
    server.send_raw(b'{"jsonrpc":"2.0","method":"notifications/roots/list_changed"}\n')
    server.send_raw((json.dumps({"jsonrpc": "2.0", "id": 51, "method": "tools/call",
                                 "params": {"name": "open_pdf", "arguments": {"path": pdf}}}) + "\n").encode())
    ask = server.read()
    server.send_raw((json.dumps({"jsonrpc": "2.0", "id": ask["id"],
                                 "result": {"roots": [{"uri": "file://elsewhere" + folder}]}}) + "\n").encode())
    reply = server.read()
    assert reply["result"]["isError"] is True, reply
    server.close()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def stdio_replies(root):
    """Long arguments come back cut with their length said; a line over
    16 MiB, a lone surrogate, a reply too long to take and ids of the wrong
    kind get JSON-RPC errors under the right id. Nothing ends the server,
    and the document keeps its unsaved changes. When the input ends, the
    process ends with 0, as the session does, and the log says what was left
    unsaved."""
    folder = os.path.join(root, "replies")
    os.makedirs(folder)
    pdf = write_file(os.path.join(folder, "doc.pdf"), fixture_pdf())
    outline = write_file(os.path.join(folder, "outline.pdf"), outline_pdf(25000))
    env = env_with(os.path.join(root, "config-replies"), folder)
    server = Stdio(env)
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    assert not server.call("open_pdf", {"path": pdf})[0]
    cases = [
        ("bookmark_add", {"title": "T" * (10 << 20)}, False, "(10485760 characters)"),
        ("annotate_words", {"query": "Q" * (1 << 20)}, True, "(1048576 characters)"),
        ("mark_redaction", {"text": "R" * (1 << 20)}, True, "(1048576 characters)"),
        ("add_text", {"page": 0, "text": "a" * 5000, "x": 72, "y": 400}, False, "(5000 characters)"),
        ("set_document_language", {"lang": "L" * (1 << 20)}, True, "(1048576 characters)"),
        # A mark that long fits no page: refused, the refusal quoting it cut.
        ("apply_bates", {"prefix": "P" * (1 << 20), "size": 6}, True, "(1048576 characters)"),
    ]
    for name, arguments, error, said in cases:
        is_error, text = server.call(name, arguments)
        assert is_error == error and said in text, (name, text[:300])
        assert len(server.last_line) < 4096, (name, len(server.last_line))
    # The same marks with a prefix that fits are applied (the last change, undone below).
    is_error, text = server.call("apply_bates", {"prefix": "P" * 8, "size": 6})
    assert not is_error, text
    # A request line over 16 MiB: its id, at its end, is found as it streams.
    big = {"jsonrpc": "2.0", "method": "tools/call", "params": {"name": "add_note",
                                                                 "arguments": {"page": 0, "text": "N" * (17 << 20)}},
           "id": 901}
    server.send(big)
    reply = server.read()
    assert reply["id"] == 901 and reply["error"]["code"] == -32700, reply
    # A lone surrogate: the text does not parse, its id is still found.
    server.send_raw(b'{"jsonrpc":"2.0","id":902,"method":"tools/call","params":{"name":"add_note",'
                    b'"arguments":{"page":0,"text":"\\ud800"}}}\n')
    reply = server.read()
    assert reply["id"] == 902 and reply["error"]["code"] == -32700, reply
    # Ids of the wrong kind: refused under id null.
    for bad in ({"a": 1}, [1], True):
        server.send({"jsonrpc": "2.0", "id": bad, "method": "ping"})
        reply = server.read()
        assert reply["id"] is None and reply["error"]["code"] == -32600, reply
    # None of it ended the server or lost a change: all are there, unsaved.
    is_error, text = server.call("undo", {})
    assert not is_error and text == 'Undid "Bates Numbering".', text
    assert not server.call("save", {"path": os.path.join(folder, "after-faults.pdf")})[0]
    checked(os.path.join(folder, "after-faults.pdf"))
    assert server.request("ping")["result"] == {}
    # A reply too long to take (a listing of many megabytes): an error the
    # client can read, under its id.
    is_error, text = server.call("open_pdf", {"path": outline})
    assert not is_error, text
    server.send({"jsonrpc": "2.0", "id": 903, "method": "tools/call", "params": {"name": "bookmarks", "arguments": {}}})
    reply = server.read()
    assert reply["id"] == 903 and reply["error"]["code"] == -32603, reply
    assert "more than the 4194304 bytes a reply may have" in reply["error"]["message"], reply
    assert len(server.last_line) < 4096
    # One more change, unsaved, and the input ends.
    assert not server.call("add_note", {"page": 0, "text": "never saved"})[0]
    server.close()
    log = log_lines(env["XDG_STATE_HOME"])
    assert "MCP: the stdio client's input ended with unsaved changes in " + outline + ' (the last: "Add Note")' in log, log
    assert "they were not saved, since the server writes a document only when its client calls save." in log


def stdio_writes(root):
    """A text whose first kilobyte holds "%PDF-" is not replaced by any PDF
    write; numbers a PDF cannot hold, fractions for integers and words for
    Booleans are refused, numbers at the edges written (and qpdf reads the
    file); the smaller faults stay mended."""
    folder = os.path.join(root, "writes")
    os.makedirs(folder)
    pdf = write_file(os.path.join(folder, "doc.pdf"), fixture_pdf())
    special = write_file(os.path.join(folder, "special.pdf"), special_pdf())
    notes = write_file(os.path.join(folder, "minutes.txt"), b"Minutes\n%PDF-1.7 came up twice.\n" + b"x" * 2000)
    other = write_file(os.path.join(folder, "other.pdf"), fixture_pdf())
    picture = os.path.join(folder, "p.png")
    server = Stdio(env_with(os.path.join(root, "config-writes"), folder))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    assert not server.call("open_pdf", {"path": pdf})[0]
    assert not server.call("render_page", {"page": 0, "path": picture, "dpi": 18})[0]
    before = digest(notes)
    for name, arguments in [("save", {"path": notes}), ("extract_pages", {"pages": [0], "path": notes}),
                            ("export_pdf", {"path": notes}), ("export_optimized", {"path": notes})]:
        refused(server, name, arguments, "is not a PDF file")
    assert digest(notes) == before
    for name, arguments in [("save", {"path": other}), ("extract_pages", {"pages": [0], "path": other}),
                            ("export_pdf", {"path": other}), ("export_optimized", {"path": other})]:
        is_error, text = server.call(name, arguments)
        assert not is_error, (name, text)
        checked(other)
    numbers = [
        ("add_text", {"page": 0, "text": "x", "x": 72, "y": 72, "size": 1e300}, "`size` must lie between"),
        ("add_text", {"page": 0, "text": "x", "x": -1e300, "y": 72}, "`x` must lie between"),
        ("place_image", {"page": 0, "path": picture, "width": 1e300}, "`width` must lie between"),
        ("page_add", {"width": 1e300}, "`width` must lie between"),
        ("page_add", {"width": 1}, "at least 3 (the smallest page side a PDF allows)"),
        ("draw_ink", {"page": 0, "points": [[1, 1], [1e300, 2]]}, "`points[1][0]` must lie between"),
        ("bookmark_add", {"title": "z", "page": 0, "zoom": 1e300}, "`zoom` must lie at most 64"),
        ("apply_watermark", {"text": "W", "rotation": 1e300}, "`rotation` must lie between"),
        ("page_text", {"page": 1.5}, "`page` must be an integer, not 1.5."),
        ("set_display_doc_title", {"on": "maybe"}, "`on` must be a Boolean, not \"maybe\"."),
        ("add_link", {"page": 0, "x": 1, "y": 1, "width": 9, "height": 9, "uri": "https://a.example/",
                      "visibleBorder": "yes"}, "`visibleBorder` must be a Boolean"),
    ]
    for name, arguments, part in numbers:
        refused(server, name, arguments, part)
    refused(server, "undo", {}, "Nothing to undo.")
    edges = [
        ("add_text", {"page": 0, "text": "edge", "x": -32767, "y": 32767, "size": 14400}),
        ("add_text", {"page": 1, "text": "small", "x": 72, "y": 72, "size": 0.5}),
        ("place_image", {"page": 0, "path": picture, "width": 14400, "x": -32767, "y": 0}),
        ("page_add", {"width": 14400, "height": 3}),
        ("draw_shape", {"page": 0, "x0": -32767, "y0": -32767, "x1": 32767, "y1": 32767, "width": 14400}),
        ("bookmark_add", {"title": "z", "page": 0, "zoom": 64, "x": 32767, "y": -32767}),
        ("apply_watermark", {"text": "W", "rotation": -360, "size": 14400}),
    ]
    for name, arguments in edges:
        is_error, text = server.call(name, arguments)
        assert not is_error, (name, text)
    assert not server.call("save", {"path": os.path.join(folder, "edges.pdf")})[0]
    checked(os.path.join(folder, "edges.pdf"))
    # edit_note: one outcome. A note of the file takes no colour: asked for
    # a body and a colour, nothing changes.
    assert not server.call("open_pdf", {"path": special})[0]
    is_error, text = server.call("add_note", {"page": 0, "text": "mine"})
    assert not is_error, text
    note = int(text.split("#")[1].split(" ")[0])
    refused(server, "edit_note", {"page": 0, "annotation": 999, "text": "body", "color": [0, 0, 1]},
            "so the body was not edited either. The document is unchanged.")
    is_error, text = server.call("edit_note", {"page": 0, "annotation": note, "text": "body", "color": [0, 0, 1]})
    assert not is_error and text.endswith("body and colour — 2 labelled step(s)."), text
    server.call("undo", {})
    server.call("undo", {})
    server.call("undo", {})
    refused(server, "undo", {}, "Nothing to undo.")
    # A stamp named as the description says, with or without its slash.
    for name in ("/Approved", "Approved", "Draft"):
        is_error, text = server.call("add_stamp", {"page": 0, "name": name})
        assert not is_error and text.startswith("Added stamp #"), (name, text)
    refused(server, "add_stamp", {"page": 0, "name": "Not (a name)"}, "is none. Nothing was recorded.")
    # An image too large to draw is said, not silently left out.
    is_error, text = server.call("render_page", {"page": 1, "path": os.path.join(folder, "big.png"), "dpi": 18})
    assert not is_error and "1 image(s) of the page are too large to draw" in text, text
    reply = json.loads(server.call("export_image", {"path": os.path.join(folder, "pages"), "format": "png",
                                                    "dpi": 18})[1])
    assert reply["imagesNotDrawn"]["pages"] == [2], reply
    # list_fonts lists the embedded font.
    fonts = json.loads(server.call("list_fonts", {})[1])
    assert any(f["embedded"] and f["name"] == "BoxFont" for f in fonts["documentFonts"]), fonts
    assert fonts["fontsEmbedded"] == 1, fonts
    assert not server.call("save", {"path": os.path.join(folder, "special-saved.pdf")})[0]
    checked(os.path.join(folder, "special-saved.pdf"))
    server.close()


def stdio_swap_and_cancel(root):
    """A folder swapped for a link to a folder outside while a long export
    writes into it: every page still lands in the folder that was checked.
    Then an export the client cancels: it stops between pages, is not
    answered, and the session goes on."""
    folder = os.path.join(root, "swap")
    outside = os.path.join(root, "swap-outside")
    os.makedirs(folder)
    os.makedirs(outside)
    pdf = write_file(os.path.join(folder, "book.pdf"), pages_pdf(40))
    pages = os.path.join(folder, "pages")
    moved = os.path.join(folder, "pages-moved")
    os.makedirs(pages)
    server = Stdio(env_with(os.path.join(root, "config-swap"), folder))
    server.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {}})
    assert not server.call("open_pdf", {"path": pdf})[0]
    for attempt, dpi in enumerate((200, 400, 800)):
        server.send({"jsonrpc": "2.0", "id": 1000 + attempt, "method": "tools/call",
                     "params": {"name": "export_image", "arguments": {"path": pages, "format": "png", "dpi": dpi}}})
        # Once the first page is there, and while the call still runs.
        deadline = time.monotonic() + 120
        while not os.listdir(pages) and time.monotonic() < deadline and not server.replied():
            select.select([server.proc.stdout], [], [], 0.05)
        running = not server.replied()
        if running:
            os.rename(pages, moved)
            os.symlink(outside, pages)
        reply = server.read()
        assert reply["id"] == 1000 + attempt and not reply["result"]["isError"], reply
        if running:
            break
        shutil.rmtree(pages)
        os.makedirs(pages)  # the export was done before the swap: again, slower
    assert running, "every export ended before its first page could be seen"
    assert os.listdir(outside) == [], os.listdir(outside)
    assert len(os.listdir(moved)) == 40, len(os.listdir(moved))
    # A cancelled export: no answer, fewer pages, the session goes on.
    again = os.path.join(folder, "again")
    server.send({"jsonrpc": "2.0", "id": 1100, "method": "tools/call",
                 "params": {"name": "export_image", "arguments": {"path": again, "format": "png", "dpi": 300}}})
    server.send({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 1100}})
    reply = server.request("ping")
    assert reply["result"] == {}, reply
    assert len(os.listdir(again)) < 40 if os.path.exists(again) else True
    server.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def raw_exchange(port, data, read_until=b"\r\n\r\n", timeout=10):
    """Bytes sent on a connection of their own, and what comes back up to
    the end of the first reply's head (plus its body when it has a length)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        got = b""
        while read_until not in got:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
        head, _, body = got.partition(b"\r\n\r\n")
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
                while len(body) < length:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    body += chunk
        return head.decode("latin-1"), body


def status_of(head):
    return int(head.split(" ")[1]) if head.startswith("HTTP/1.1 ") else 0


class HttpClient:
    def __init__(self, port):
        self.port = port
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        self.session = None
        self.next_id = 1

    def post(self, message, headers=None):
        h = {"Content-Type": "application/json", "Accept": "application/json, text/event-stream"}
        if self.session:
            h["Mcp-Session-Id"] = self.session
        h.update(headers or {})
        for attempt in (1, 2):
            try:
                self.conn.request("POST", "/mcp", json.dumps(message), h)
                response = self.conn.getresponse()
                return response, response.read()
            except (BrokenPipeError, ConnectionResetError, http.client.RemoteDisconnected):
                # A keep-alive connection the server closed while it sat
                # idle: a client opens another, as any HTTP client does.
                if attempt == 2:
                    raise
                self.conn.close()
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    def initialize(self, capabilities=None):
        response, body = self.post({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                                    "params": {"protocolVersion": "2025-06-18", "capabilities": capabilities or {}}})
        assert response.status == 200, (response.status, body)
        self.session = response.getheader("Mcp-Session-Id")
        return self

    def call(self, name, arguments):
        self.next_id += 1
        response, body = self.post({"jsonrpc": "2.0", "id": self.next_id, "method": "tools/call",
                                    "params": {"name": name, "arguments": arguments}})
        assert response.status == 200, (response.status, body)
        result = json.loads(body)["result"]
        return result["isError"], result["content"][0]["text"]


def over_http(root):
    folder = os.path.join(root, "http")
    os.makedirs(folder)
    pdf = os.path.join(folder, "doc.pdf")
    with open(pdf, "wb") as f:
        f.write(fixture_pdf())
    port = free_port()
    server = subprocess.Popen([VXM, "--mcp-http", str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=env_with(os.path.join(root, "config-http"), folder))
    try:
        line = server.stderr.readline().decode()
        assert line == f"MCP HTTP server listening on http://127.0.0.1:{port}/mcp\n", line
        a = HttpClient(port).initialize()
        assert not a.call("open_pdf", {"path": pdf})[0]
        ping = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "ping"}).encode()

        def post_bytes(headers, body=ping):
            return (b"POST /mcp HTTP/1.1\r\n" + b"".join(h.encode() + b"\r\n" for h in headers) +
                    b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)

        mine = f"Host: 127.0.0.1:{port}"
        with_session = [mine, f"Mcp-Session-Id: {a.session}"]
        # A page of another site (DNS rebinding), no Host, another port.
        for host in ("Host: evil.example.com", f"Host: evil.example.com:{port}", None, "Host: 127.0.0.1:1"):
            head, body = raw_exchange(port, post_bytes([h for h in (host, f"Mcp-Session-Id: {a.session}") if h]))
            assert status_of(head) == 403, (host, head, body)
        head, _ = raw_exchange(port, post_bytes(with_session + ["Origin: http://evil.example"]))
        assert status_of(head) == 403, head
        # Sessions: none, one never issued; only its holder can end a session.
        assert status_of(raw_exchange(port, post_bytes([mine]))[0]) == 400
        assert status_of(raw_exchange(port, post_bytes([mine, "Mcp-Session-Id: " + "0" * 36]))[0]) == 404
        b = HttpClient(port).initialize()
        assert status_of(raw_exchange(port, f"DELETE /mcp HTTP/1.1\r\n{mine}\r\n\r\n".encode())[0]) == 400
        assert status_of(raw_exchange(port, f"DELETE /mcp HTTP/1.1\r\n{mine}\r\nMcp-Session-Id: nope\r\n\r\n"
                                      .encode())[0]) == 404
        assert status_of(raw_exchange(port, f"DELETE /mcp HTTP/1.1\r\n{mine}\r\nMcp-Session-Id: {b.session}\r\n\r\n"
                                      .encode())[0]) == 200
        assert b.post({"jsonrpc": "2.0", "id": 3, "method": "ping"})[0].status == 404
        assert a.post({"jsonrpc": "2.0", "id": 3, "method": "ping"})[0].status == 200
        # A chunked body is read as chunks; another coding and an oversized
        # body get their status.
        chunked = (f"POST /mcp HTTP/1.1\r\n{mine}\r\nMcp-Session-Id: {a.session}\r\nTransfer-Encoding: chunked\r\n\r\n"
                   .encode() + b"%x\r\n" % 10 + ping[:10] + b"\r\n" + b"%x\r\n" % (len(ping) - 10) + ping[10:] +
                   b"\r\n0\r\n\r\n")
        head, body = raw_exchange(port, chunked)
        assert status_of(head) == 200 and json.loads(body)["result"] == {}, (head, body)
        head, _ = raw_exchange(port, f"POST /mcp HTTP/1.1\r\n{mine}\r\nTransfer-Encoding: gzip\r\n\r\nxx".encode())
        assert status_of(head) == 501, head
        head, _ = raw_exchange(port, f"POST /mcp HTTP/1.1\r\n{mine}\r\nContent-Length: {17 << 20}\r\n\r\n{{".encode())
        assert status_of(head) == 413, head
        # Bad arguments over HTTP too; and a path outside.
        is_error, text = a.call("find_text", {"query": "Page", "page": 1e300})
        assert is_error and "`page` must be an integer" in text, text
        is_error, text = a.call("save", {"path": os.path.join(root, "outside.pdf")})
        assert is_error and "is outside the folders" in text, text
        assert not os.path.exists(os.path.join(root, "outside.pdf"))

        # One process holds 64 idle connections: a new client is served
        # before any of them is dropped, and 50 clients x 20 calls all
        # succeed.
        held = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
        try:
            newcomer = HttpClient(port).initialize()
            assert not newcomer.call("open_pdf", {"path": pdf})[0]
            assert not newcomer.call("page_text", {"page": 0})[0]
            # Served while every held connection is still open.
            assert all(select.select([], [h], [], 0)[1] for h in held)
            failures = []

            def crowd(n):
                try:
                    c = HttpClient(port).initialize()
                    is_error, text = c.call("open_pdf", {"path": pdf})
                    if is_error:
                        failures.append((n, text))
                    for i in range(20):
                        is_error, text = c.call("page_text", {"page": i % 3})
                        if is_error or f"Page {i % 3}" not in text:
                            failures.append((n, i, text))
                except Exception as e:  # noqa: BLE001 - every failure is counted
                    failures.append((n, repr(e)))

            threads = [threading.Thread(target=crowd, args=(n,)) for n in range(50)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=120)
            assert not failures, failures[:5]
            # The held connections are closed once idle past the bound.
            deadline = time.monotonic() + 30
            for s in held:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                assert s.recv(1) == b"", "an idle connection stayed open"
        finally:
            for s in held:
                s.close()
        last = HttpClient(port).initialize()
        assert not last.call("open_pdf", {"path": pdf})[0]
        assert last.call("page_text", {"page": 1})[0] is False
        assert server.poll() is None, "the server ended"
    finally:
        server.terminate()
        server.wait(timeout=10)


def raw_post(session, body, port):
    data = body if isinstance(body, bytes) else json.dumps(body).encode()
    return (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nMcp-Session-Id: {session}\r\n"
            f"Content-Type: application/json\r\nContent-Length: {len(data)}\r\n\r\n").encode() + data


def read_reply(sock, timeout=120):
    """One whole reply (head and its Content-Length body) off a socket."""
    sock.settimeout(timeout)
    got = b""
    while b"\r\n\r\n" not in got:
        chunk = sock.recv(65536)
        assert chunk, ("closed", got[:200])
        got += chunk
    head, _, body = got.partition(b"\r\n\r\n")
    length = next(int(l.split(b":")[1]) for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:"))
    while len(body) < length:
        chunk = sock.recv(65536)
        assert chunk
        body += chunk
    return head.decode("latin-1"), body[:length]


def closed_by_peer(sock, timeout=60):
    """Whether the server closes the connection within `timeout` (its
    replies left unread)."""
    poller = select.poll()
    poller.register(sock, select.POLLRDHUP | select.POLLHUP | select.POLLERR)
    return bool(poller.poll(timeout * 1000))


def http_bounds(root):
    """Over HTTP: sessions apart; a long call holds up no other session, and
    a cancelled one stops; clients that read nothing, trickle, send a 17 MiB
    header, two Hosts or bad ids; a thousand connections held and a flood of
    initializes lock nobody out; a client that goes away leaves its unsaved
    changes for the next."""
    folder = os.path.join(root, "bounds")
    os.makedirs(folder)
    pdf = write_file(os.path.join(folder, "doc.pdf"), fixture_pdf())
    other = write_file(os.path.join(folder, "other.pdf"), fixture_pdf())
    left = write_file(os.path.join(folder, "left.pdf"), fixture_pdf())
    book = write_file(os.path.join(folder, "book.pdf"), pages_pdf(60))
    port = free_port()
    server = subprocess.Popen([VXM, "--mcp-http", str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=env_with(os.path.join(root, "config-bounds"), folder))
    try:
        assert server.stderr.readline().decode().startswith("MCP HTTP server listening")
        mine = f"Host: 127.0.0.1:{port}"
        # Sessions apart: A's edits, save and notes are A's alone.
        a = HttpClient(port).initialize()
        b = HttpClient(port).initialize()
        assert not a.call("open_pdf", {"path": pdf})[0]
        assert not b.call("open_pdf", {"path": other})[0]
        other_before = digest(other)
        assert not a.call("add_note", {"page": 0, "text": "A's note"})[0]
        assert not a.call("page_delete", {"pages": [0]})[0]
        assert not a.call("save", {"path": pdf})[0]
        checked(pdf)
        assert digest(other) == other_before
        assert "A's note" not in b.call("list_notes", {"page": 0})[1]
        assert "Page 2" in b.call("page_text", {"page": 2})[1]
        assert b.call("undo", {}) == (True, "Nothing to undo.")

        # A client that goes away (its session ended) leaves its unsaved
        # change for the next client that opens the file.
        leaver = HttpClient(port).initialize()
        assert not leaver.call("open_pdf", {"path": left})[0]
        assert not leaver.call("add_note", {"page": 1, "text": "left unsaved"})[0]
        head, _ = raw_exchange(port, f"DELETE /mcp HTTP/1.1\r\n{mine}\r\nMcp-Session-Id: {leaver.session}\r\n\r\n"
                               .encode())
        assert status_of(head) == 200, head
        heir = HttpClient(port).initialize()
        is_error, text = heir.call("open_pdf", {"path": left})
        assert not is_error and "that a client whose session ended left unsaved" in text, text
        assert "left unsaved" in heir.call("list_notes", {"page": 1})[1]
        assert not heir.call("save", {})[0]
        checked(left)
        # One whose connection dropped keeps its session: a new connection
        # naming it goes on with the unsaved change.
        dropper = HttpClient(port).initialize()
        assert not dropper.call("open_pdf", {"path": other})[0]
        assert not dropper.call("add_note", {"page": 2, "text": "kept"})[0]
        dropper.conn.close()
        dropper.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        assert "kept" in dropper.call("list_notes", {"page": 2})[1]

        # A long call (an export of 60 pages) holds up no other session.
        assert not a.call("open_pdf", {"path": book})[0]
        for dpi in (300, 600, 1200):
            slow = socket.create_connection(("127.0.0.1", port))
            slow.sendall(raw_post(a.session, {"jsonrpc": "2.0", "id": 77, "method": "tools/call", "params": {
                "name": "export_image", "arguments": {"path": os.path.join(folder, f"tiffs-{dpi}"), "dpi": dpi}}},
                port))
            answered = b.call("doc_info", {})
            still_running = not select.select([slow], [], [], 0)[0]
            assert not answered[0]
            head, body = read_reply(slow, 600)
            assert status_of(head) == 200 and not json.loads(body)["result"]["isError"], body[:300]
            slow.close()
            if still_running:
                break
        assert still_running, "every export ended before the other session's call"
        # A cancelled call stops between pages and answers so.
        slow = socket.create_connection(("127.0.0.1", port))
        cancelled = os.path.join(folder, "cancelled")
        slow.sendall(raw_post(a.session, {"jsonrpc": "2.0", "id": 78, "method": "tools/call", "params": {
            "name": "export_image", "arguments": {"path": cancelled, "dpi": 600}}}, port))
        # Once it is under way (its first page written).
        deadline = time.monotonic() + 120
        while not (os.path.isdir(cancelled) and os.listdir(cancelled)) and time.monotonic() < deadline:
            select.select([slow], [], [], 0.05)
        head, _ = raw_exchange(port, raw_post(a.session, {"jsonrpc": "2.0", "method": "notifications/cancelled",
                                                          "params": {"requestId": 78}}, port))
        assert status_of(head) == 202, head
        head, body = read_reply(slow, 600)
        result = json.loads(body)["result"]
        assert result["isError"] and result["content"][0]["text"].startswith("export_image was cancelled after"), body
        assert len(os.listdir(cancelled)) < 60
        slow.close()

        # A client that pipelines requests and reads nothing is closed at a
        # small bound; others are served meanwhile.
        deaf = socket.create_connection(("127.0.0.1", port))
        listing = raw_post(a.session, {"jsonrpc": "2.0", "id": 5, "method": "tools/list"}, port)
        def pipeline():
            try:
                deaf.sendall(listing * 3000)
            except OSError:
                pass  # closed by the server before it was all sent

        sender = threading.Thread(target=pipeline, daemon=True)
        sender.start()
        assert not b.call("page_text", {"page": 0})[0]
        assert closed_by_peer(deaf), "the deaf client was not closed"
        deaf.close()
        # A request that stops coming is refused (408), then closed.
        head, _ = raw_exchange(port, f"POST /mcp HTTP/1.1\r\n{mine}\r\nContent-Length: 100\r\n\r\n{{".encode(), timeout=60)
        assert status_of(head) == 408, head
        # A header of 17 MiB: 431, read by the client rather than a reset.
        with socket.create_connection(("127.0.0.1", port)) as s:
            resets = []

            def send_big():
                try:
                    s.sendall(f"POST /mcp HTTP/1.1\r\n{mine}\r\nX: ".encode() + b"a" * (17 << 20) + b"\r\n\r\n")
                except OSError as e:
                    resets.append(e)

            big = threading.Thread(target=send_big, daemon=True)
            big.start()
            head, _ = read_reply(s, 60)
            assert status_of(head) == 431, head
            big.join(60)
            assert not resets, resets  # all of it was taken in, none refused with a reset
        # Two Hosts, bad ids, a lone surrogate.
        head, body = raw_exchange(port, f"POST /mcp HTTP/1.1\r\n{mine}\r\nHost: evil.example\r\n"
                                        f"Mcp-Session-Id: {a.session}\r\nContent-Length: 2\r\n\r\n{{}}".encode())
        assert status_of(head) == 400 and b"more than one Host" in body, (head, body)
        for bad in ({"a": 1}, [1], False):
            response, body = b.post({"jsonrpc": "2.0", "id": bad, "method": "ping"})
            assert json.loads(body)["error"]["code"] == -32600 and json.loads(body)["id"] is None, body
        head, body = raw_exchange(port, raw_post(a.session, b'{"jsonrpc":"2.0","id":79,"method":"ping",'
                                                            b'"params":{"s":"\\ud800"}}', port))
        assert status_of(head) == 400 and json.loads(body)["id"] == 79, (head, body)

        # 1,100 connections held open, half of them mid-request: a new client
        # is served all the same.
        held = []
        try:
            for i in range(1100):
                c = socket.create_connection(("127.0.0.1", port))
                if i % 2:
                    c.sendall(f"POST /mcp HTTP/1.1\r\n{mine}\r\nContent-Le".encode())
                held.append(c)
            newcomer = HttpClient(port).initialize()
            assert not newcomer.call("open_pdf", {"path": pdf})[0]
            assert not newcomer.call("page_text", {"page": 0})[0]
        finally:
            for c in held:
                c.close()
        # A flood of initializes is refused once the table is full; no
        # session in use is dropped for it.
        flood = HttpClient(port)
        refused_count = 0
        for i in range(1100):
            response, _ = flood.post({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                                      "params": {"protocolVersion": "2025-06-18", "capabilities": {}}})
            refused_count += response.status == 503
        assert refused_count > 0, "the flood was never refused"
        for client in (a, b, heir, newcomer):
            assert client.post({"jsonrpc": "2.0", "id": 9, "method": "ping"})[0].status == 200
        assert server.poll() is None, "the server ended"
    finally:
        server.terminate()
        server.wait(timeout=30)


def main():
    root = tempfile.mkdtemp(prefix="vxm-mcp-hostile-")
    try:
        stdio_without_any_folder(root)
        stdio_paths(root)
        stdio_arguments(root)
        stdio_wire(root)
        stdio_lying_roots(root)
        stdio_replies(root)
        stdio_writes(root)
        stdio_swap_and_cancel(root)
        over_http(root)
        http_bounds(root)
        report_saves()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("mcp hostile client tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
