#!/usr/bin/env python3
"""Scores pairs of page images with the page metric of pdfscore.py.

  page_score.py --scorer PATH/pdfscore.py --dpi 144 CANDIDATE.png REFERENCE.png [CANDIDATE.png REFERENCE.png ...]

Prints one line per pair: "structure colour pass" (pass is 1 when the pair
meets the scorer's default thresholds, else 0). Exit 77 when the scorer or its
Python modules are missing, 2 on bad arguments.

  page_score.py --scorer PATH/pdfscore.py --serve SOCKET

Serves the same scoring on a Unix socket, so that a corpus run whose
children each score a few pages pays for Python, numpy and Pillow once
rather than once a file. It prints "ready" when it listens and stops when
its standard input closes (the process that started it is gone). Each
connection sends one line, the dpi and the image paths separated by tabs,
and is answered in a process of its own with the lines above and then
"end", or "error" when the images cannot be scored (where the command line
form would fail).
"""
import importlib.util
import os
import select
import socket
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfscore_direct  # noqa: E402

THRESHOLDS = (0.95, 0.98)


def load_scorer(path):
    """The pdfscore module, or None when it or its Python modules are missing."""
    try:
        spec = importlib.util.spec_from_file_location('pdfscore', path)
        pdfscore = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(pdfscore)
        return pdfscore
    except (OSError, ImportError, SystemExit):
        return None


def score_lines(pdfscore, dpi, images):
    """One "structure colour pass" line per (candidate, reference) pair, in
    the pairs' order. The pairs of one candidate (a page scored against each
    peer) are scored one after the other, the candidate read once and, while
    the scorer's metric is the one pdfscore_direct repeats, its part of the
    metric worked out once."""
    pairs = [(images[i], images[i + 1]) for i in range(0, len(images), 2)]
    compare = pdfscore_direct.CachedCompare(pdfscore, kept=2) if pdfscore_direct.metric_is_repeated(pdfscore) \
        else pdfscore.compare
    lines = [None] * len(pairs)
    candidate = (None, None)
    for k in sorted(range(len(pairs)), key=lambda k: (pairs[k][0], k)):
        if candidate[0] != pairs[k][0]:
            candidate = (pairs[k][0], pdfscore.load_rgb(pairs[k][0]))
        m = compare(candidate[1], pdfscore.load_rgb(pairs[k][1]), dpi)
        lines[k] = f"{m['structure']:.4f} {m['colour']:.4f} {1 if pdfscore.page_pass(m, THRESHOLDS) else 0}"
    return lines


def answer(pdfscore, conn):
    """Reads one request from conn and writes its scores (or "error")."""
    request = b''
    while not request.endswith(b'\n'):
        chunk = conn.recv(65536)
        if not chunk:
            break
        request += chunk
    try:
        fields = request.decode().rstrip('\n').split('\t')
        dpi, images = int(fields[0]), fields[1:]
        if len(images) % 2:
            raise ValueError('an odd number of images')
        reply = '\n'.join(score_lines(pdfscore, dpi, images) + ['end']) + '\n'
    except Exception:  # the command line form would exit non-zero
        reply = 'error\n'
    conn.sendall(reply.encode())


def serve(pdfscore, path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print('ready', flush=True)
    children = set()
    try:
        while True:
            readable = select.select([server, sys.stdin], [], [], 1.0)[0]
            for pid in list(children):
                if os.waitpid(pid, os.WNOHANG)[0]:
                    children.discard(pid)
            if sys.stdin in readable and not os.read(sys.stdin.fileno(), 4096):
                return 0
            if server in readable:
                conn, _ = server.accept()
                pid = os.fork()
                if pid == 0:
                    server.close()
                    try:
                        answer(pdfscore, conn)
                    finally:
                        os._exit(0)
                conn.close()
                children.add(pid)
    finally:
        server.close()
        try:
            os.unlink(path)
        except OSError:
            pass


def main(argv):
    if len(argv) == 4 and argv[0] == '--scorer' and argv[2] == '--serve':
        pdfscore = load_scorer(argv[1])
        return serve(pdfscore, argv[3]) if pdfscore else 77
    if len(argv) < 5 or argv[0] != '--scorer' or argv[2] != '--dpi' or (len(argv) - 4) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    pdfscore = load_scorer(argv[1])
    if not pdfscore:
        return 77
    for line in score_lines(pdfscore, int(argv[3]), argv[4:]):
        print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
