#!/usr/bin/env python3
"""A scripted MCP session through the built application: piped into
`vxm --mcp-stdio`, then the same session POSTed to `vxm --mcp-http` with its
Mcp-Session-Id. Each reply is checked, and the saved file is checked with
qpdf and pdfinfo (the rotation kept) and opened again in a second stdio
session (the note kept, the undone markup gone). The session ends by signing
a copy with a digital ID kept in a throw-away keyring: the script runs itself
again on the private keyring bus of tests/platform/keystore/private_keyring.sh,
files a self-signed ID made with openssl there as the application files its
IDs, and checks the signed copy with pdfsig.

Usage: session_test.py <vxm>"""
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import hashlib
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_bytes import pdf_bytes  # noqa: E402

VXM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_KEYRING = os.path.join(HERE, "..", "..", "platform", "keystore", "private_keyring.sh")
SIGNER = "Session Signer"
# Where the application keeps digital IDs: items of its key-store schema under
# this service, the certificate's SHA-256 as the account, a PKCS#12 as the secret.
ID_SCHEMA = "com.vexmira.vxm.GenericPassword"
ID_SERVICE = "com.editor.quirnelpro.signing"


def fixture_pdf():
    """Three pages, each with the line "Page N"."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(3):
        content = f"BT /F1 12 Tf 72 720 Td (Page {i}) Tj ET"
        kids.append(f"{len(objs) + 1} 0 R")
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    f"/Contents {len(objs) + 2} 0 R >>")
        objs.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    objs[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count 3 >>"
    return pdf_bytes(objs)


def server_env(folder):
    """The environment of a vxm whose MCP tools may use `folder`: a settings
    store of its own (under a private XDG_CONFIG_HOME) whose Allowed Folders
    setting names it."""
    config = os.path.join(folder, "config")
    os.makedirs(os.path.join(config, "vxm"), exist_ok=True)
    with open(os.path.join(config, "vxm", "defaults.ini"), "w") as f:
        f.write(f"[General]\nVXMMCPAllowedFolders={folder}\n")
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config)


def call(id_, name, arguments):
    return {"jsonrpc": "2.0", "id": id_, "method": "tools/call", "params": {"name": name, "arguments": arguments}}


def script(path, sign):
    """(message, check of its reply or None for a notification); with sign,
    the copy is signed with the ID named SIGNER."""
    def text(expected):
        def check(reply):
            result = reply["result"]
            got = result["content"][0]["text"]
            assert result["isError"] is False, got
            if isinstance(expected, str):
                assert got == expected, (got, expected)
            else:
                assert expected.fullmatch(got), got
        return check

    def refused(expected):
        def check(reply):
            assert reply["result"]["isError"] is True, reply
            assert reply["result"]["content"][0]["text"] == expected, reply
        return check

    def initialized(reply):
        assert reply["result"]["protocolVersion"] == "2025-06-18", reply
        assert reply["result"]["serverInfo"]["name"] == "vxm", reply

    def tools(reply):
        names = [t["name"] for t in reply["result"]["tools"]]
        for name in ("open_pdf", "add_note", "page_rotate", "find_text", "markup_text", "undo", "save",
                     "export_docx", "apply_bates", "mark_redaction", "apply_redactions", "export_pdf",
                     "sign_document", "export_image"):
            assert name in names, name
        assert "compare_page" not in names
        assert len(names) == len(set(names)), names

    def signed(copy):
        def check(reply):
            result = reply["result"]
            assert result["isError"] is False, result
            facts = json.loads(result["content"][0]["text"])
            assert facts["signedCopy"] == copy, facts
            assert facts["signer"] == SIGNER, facts
            assert facts["signaturesInFile"] == 1, facts
            # Self-signed: sound, but nobody vouches for the signer.
            assert facts["verdict"] == "unknown-signer", facts
        return check

    def found(reply):
        hits = json.loads(reply["result"]["content"][0]["text"])
        assert hits["count"] == 3, hits
        assert [m["page"] for m in hits["matches"]] == [0, 1, 2], hits
        assert all(m["text"] == "Page" for m in hits["matches"]), hits

    return [
        ({"jsonrpc": "2.0", "id": 1, "method": "initialize",
          "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "script", "version": "1"}}},
         initialized),
        ({"jsonrpc": "2.0", "method": "notifications/initialized"}, None),
        ({"jsonrpc": "2.0", "id": 2, "method": "tools/list"}, tools),
        (call(3, "page_text", {"page": 0}), refused("No PDF is open. Call open_pdf first.")),
        (call(4, "open_pdf", {"path": path}), text(f"Opened {path} — 3 page(s).")),
        (call(5, "add_note", {"page": 0, "text": "From the script", "x": 200}),
         text(re.compile(r"Added note #\d+ on page 0\."))),
        (call(6, "page_rotate", {"pages": [1], "degrees": 90}),
         text("Rotated 1 page(s) by 90° — one labelled step. Current rotation — 1: 90°.")),
        (call(7, "find_text", {"query": "PAGE"}), found),
        (call(8, "markup_text", {"page": 0, "location": 0, "length": 4}),
         text(re.compile(r"Added highlight markup #\d+ on page 0\."))),
        # Refused by the model, which logs why: standard error stays empty.
        (call(12, "markup_text", {"page": 0, "location": 500, "length": 2}),
         refused("The markup was refused (empty/out-of-range range, or a session-added page).")),
        (call(9, "undo", {}), text(re.compile(r'Undid ".+"\.'))),
        (call(10, "save", {}), text(re.compile(rf"Saved \d+ byte\(s\) to {re.escape(path)}\."))),
        # Waits for a completion the model posts to the main queue.
        (call(11, "export_docx", {"path": path + ".docx"}),
         text(re.compile(rf"Exported 3 page\(s\) → {re.escape(path)}\.docx \(3 paragraph\(s\), 6 word\(s\), "
                         r"\d+ bytes\)\. The document itself is untouched — exporting is not modifying\."))),
        # Numbers, a redaction by text, and a copy through the writer.
        (call(13, "apply_bates", {"prefix": "S-"}),
         text("Bates Numbering applied to 3 page(s) — one labelled step. Numbers S-000001…S-000003.")),
        (call(14, "mark_redaction", {"text": "page"}),
         text('Marked 3 of 3 occurrence(s) of "page" for redaction (one "Mark for Redaction" step each). NOTHING IS '
              'REMOVED YET: the document carries 3 mark(s); apply_redactions takes the content out.')),
        (call(15, "apply_redactions", {}),
         text(re.compile(r"Applied the redaction marks of the whole document — one labelled step\..*", re.S))),
        (call(16, "export_pdf", {"path": path + ".copy.pdf"}),
         text(re.compile(rf"Exported a PDF copy → {re.escape(path)}\.copy\.pdf \(\d+ bytes\)\. The open document is "
                         r"unchanged \(same path, same undo history\)\..*", re.S))),
    ] + ([
        (call(17, "sign_document", {"path": path + ".signed.pdf", "identity": SIGNER.lower(), "reason": "Checked"}),
         signed(path + ".signed.pdf")),
    ] if sign else [])


def check_copy(path):
    """The exported copy: numbered, the redacted word gone, sound for qpdf."""
    copy = path + ".copy.pdf"
    subprocess.run(["qpdf", "--check", copy], check=True, stdout=subprocess.DEVNULL)
    words = subprocess.run(["pdftotext", copy, "-"], check=True, capture_output=True, text=True).stdout
    assert all(f"S-00000{n}" in words for n in (1, 2, 3)), words
    assert "Page" not in words, words


def check_signed(path):
    """The signed copy verifies for poppler and is the exported copy plus the signature."""
    copy = path + ".signed.pdf"
    subprocess.run(["qpdf", "--check", copy], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run(["pdfsig", copy], capture_output=True, text=True).stdout
    assert "Signature #1:" in out and "Signature #2:" not in out, out
    assert f"Signer Certificate Common Name: {SIGNER}" in out, out
    assert "Signature Validation: Signature is Valid." in out, out
    assert "Total document signed" in out, out
    words = subprocess.run(["pdftotext", copy, "-"], check=True, capture_output=True, text=True).stdout
    assert all(f"S-00000{n}" in words for n in (1, 2, 3)) and "Page" not in words, words


def check_saved(path, sign):
    check_copy(path)
    if sign:
        check_signed(path)
    subprocess.run(["qpdf", "--check", path], check=True, stdout=subprocess.DEVNULL)
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "3", path], check=True, capture_output=True, text=True).stdout
    assert re.search(r"^Pages:\s+3$", info, re.M), info
    rotations = [int(r) for r in re.findall(r"^Page\s+\d+ rot:\s+(\d+)$", info, re.M)]
    assert rotations == [0, 90, 0], info
    # The saved file in a fresh server: the note is there, the undone
    # highlight is not.
    stdin = "".join(json.dumps(m) + "\n" for m in (
        call(1, "open_pdf", {"path": path}), call(2, "list_notes", {"page": 0}), call(3, "list_annotations", {})))
    run = subprocess.run([VXM, "--mcp-stdio"], input=stdin.encode(), capture_output=True, timeout=60,
                         env=server_env(os.path.dirname(path)))
    replies = [json.loads(line) for line in run.stdout.decode().splitlines()]
    assert len(replies) == 3, run
    notes = json.loads(replies[1]["result"]["content"][0]["text"])
    assert [n["contents"] for n in notes] == ["From the script"], notes
    annotations = json.loads(replies[2]["result"]["content"][0]["text"])
    assert [a["subtype"] for a in annotations] == ["/Text"], annotations


def over_stdio(folder, sign):
    path = os.path.join(folder, "stdio.pdf")
    with open(path, "wb") as f:
        f.write(fixture_pdf())
    steps = script(path, sign)
    stdin = "".join(json.dumps(message, ensure_ascii=False) + "\n" for message, _ in steps)
    run = subprocess.run([VXM, "--mcp-stdio"], input=stdin.encode(), capture_output=True, timeout=60,
                         env=server_env(folder))
    assert run.returncode == 0, run
    assert run.stderr == b"", run.stderr
    lines = run.stdout.decode().split("\n")
    assert lines[-1] == "", "the last reply ends its line"
    replies = [json.loads(line) for line in lines[:-1]]
    checks = [(m, c) for m, c in steps if c is not None]
    assert len(replies) == len(checks), replies
    for reply, (message, check) in zip(replies, checks):
        assert reply["id"] == message["id"], reply
        check(reply)
    check_saved(path, sign)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def over_http(folder, sign):
    path = os.path.join(folder, "http.pdf")
    with open(path, "wb") as f:
        f.write(fixture_pdf())
    port = free_port()
    server = subprocess.Popen([VXM, "--mcp-http", str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=server_env(folder))
    try:
        line = server.stderr.readline().decode()
        assert line == f"MCP HTTP server listening on http://127.0.0.1:{port}/mcp\n", line
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        session = None
        for message, check in script(path, sign):
            headers = {"Content-Type": "application/json", "Accept": "application/json, text/event-stream"}
            if session:
                headers["Mcp-Session-Id"] = session
            conn.request("POST", "/mcp", json.dumps(message), headers)
            response = conn.getresponse()
            body = response.read()
            if message.get("method") == "initialize":
                session = response.getheader("Mcp-Session-Id")
                assert re.fullmatch(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}", session), session
            if check is None:
                assert response.status == 202 and body == b"", (response.status, body)
                continue
            assert response.status == 200, (response.status, body)
            reply = json.loads(body)
            assert reply["id"] == message["id"], reply
            check(reply)
        conn.request("DELETE", "/mcp", headers={"Mcp-Session-Id": session})
        response = conn.getresponse()
        response.read()
        assert response.status == 200, response.status
        conn.close()
        check_saved(path, sign)
    finally:
        server.terminate()
        server.wait(timeout=10)


def make_digital_id(folder):
    """A self-signed ID for SIGNER, filed in the keyring of this session bus
    as the application files its own (unencrypted PKCS#12: the keyring item
    is what keeps it secret)."""
    import dbus
    key, cert, p12 = (os.path.join(folder, n) for n in ("id.key", "id.pem", "id.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "30", "-subj", f"/CN={SIGNER}", "-addext", "keyUsage=critical,digitalSignature"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-name", SIGNER,
                    "-keypbe", "NONE", "-certpbe", "NONE", "-nomac", "-passout", "pass:", "-out", p12],
                   check=True, capture_output=True)
    der = subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER"], check=True, capture_output=True).stdout
    with open(p12, "rb") as f:
        package = f.read()
    bus = dbus.SessionBus()
    secrets = dbus.Interface(bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
                             "org.freedesktop.Secret.Service")
    _, session = secrets.OpenSession("plain", dbus.String("", variant_level=1))
    collection = secrets.ReadAlias("default")
    assert collection != "/", "the throw-away keyring has no default collection"
    attributes = {"service": ID_SERVICE, "account": hashlib.sha256(der).hexdigest(), "xdg:schema": ID_SCHEMA}
    properties = {"org.freedesktop.Secret.Item.Label": SIGNER,
                  "org.freedesktop.Secret.Item.Attributes": dbus.Dictionary(attributes, signature="ss")}
    secret = dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(package), "application/octet-stream"))
    _, prompt = dbus.Interface(bus.get_object("org.freedesktop.secrets", collection),
                               "org.freedesktop.Secret.Collection").CreateItem(properties, secret, True)
    assert prompt == "/", "the throw-away keyring asked for a prompt"


def keyring_missing():
    """Why the sign step cannot run here (a missing tool), else None."""
    for tool in ("dbus-run-session", "dbus-send", "gnome-keyring-daemon", "openssl", "pdfsig"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    try:
        import dbus  # noqa: F401
    except ImportError:
        return "python3-dbus is not installed"
    return None


def main():
    for tool in ("qpdf", "pdfinfo", "pdftotext"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return 77
    missing = keyring_missing()
    inside = os.environ.get("VXM_TEST_PRIVATE_KEYRING") == "1"
    if not missing and not inside:
        # Again on the private keyring bus; its exit status is this one's.
        os.execv(PRIVATE_KEYRING, [PRIVATE_KEYRING, sys.executable, os.path.abspath(__file__), VXM])
    if missing:
        print(f"the signing step is left out: {missing}")
    folder = tempfile.mkdtemp(prefix="vxm-mcp-session-")
    try:
        sign = not missing
        if sign:
            make_digital_id(folder)
        over_stdio(folder, sign)
        over_http(folder, sign)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("mcp session tests passed" + (" (signed with a keyring ID)" if not missing else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
