#!/usr/bin/env python3
"""A hostile MCP client against the built application, over `vxm --mcp-stdio`
and `vxm --mcp-http`: paths that climb out of the allowed folders or write
over files of another kind, arguments of the wrong type or range, garbage on
the wire, a page of another site (its Host), sessions it was never given,
chunked and oversized bodies, and a process that holds connections open.
Every refusal must be a tool error (or an HTTP status) that changes nothing,
and the server must keep serving.

Usage: hostile_test.py <vxm>"""
import hashlib
import http.client
import json
import os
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


def env_with(config, allowed):
    """A vxm environment whose settings store (private) allows `allowed`."""
    os.makedirs(os.path.join(config, "vxm"), exist_ok=True)
    with open(os.path.join(config, "vxm", "defaults.ini"), "w") as f:
        f.write("[General]\n" + (f"VXMMCPAllowedFolders={allowed}\n" if allowed else ""))
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config)


class Stdio:
    """A vxm --mcp-stdio spoken to line by line."""

    def __init__(self, env):
        self.proc = subprocess.Popen([VXM, "--mcp-stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.next_id = 1

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read(self):
        line = self.proc.stdout.readline()
        assert line, "the server ended its output"
        return json.loads(line)

    def request(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send_raw((json.dumps(message) + "\n").encode())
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
    is_error, text = server.call("save", {})
    assert not is_error, text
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
        self.conn.request("POST", "/mcp", json.dumps(message), h)
        response = self.conn.getresponse()
        return response, response.read()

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
        # within 2 s, and 50 clients x 20 calls all succeed.
        held = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
        try:
            started = time.monotonic()
            newcomer = HttpClient(port).initialize()
            assert not newcomer.call("page_text", {"page": 0})[0]
            waited = time.monotonic() - started
            assert waited < 2, f"the newcomer waited {waited:.2f} s"
            failures = []

            def crowd(n):
                try:
                    c = HttpClient(port).initialize()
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
        assert HttpClient(port).initialize().call("page_text", {"page": 1})[0] is False
        assert server.poll() is None, "the server ended"
    finally:
        server.terminate()
        server.wait(timeout=10)


def main():
    root = tempfile.mkdtemp(prefix="vxm-mcp-hostile-")
    try:
        stdio_without_any_folder(root)
        stdio_paths(root)
        stdio_arguments(root)
        stdio_wire(root)
        stdio_lying_roots(root)
        over_http(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("mcp hostile client tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
