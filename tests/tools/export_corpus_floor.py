#!/usr/bin/env python3
"""The export engine's corpus floor: every SVG of the resvg corpus is exported
by export_corpus to PNG (144 dpi) and vector PDF (one export_corpus process
per worker serves file after file; one that crashes or hangs fails its file
and is started again for the next).

  - the PNG, decoded by Pillow (a decoder of its own, in this process: a
    decoder program started per file cost more than the export), must equal
    the renderer's own picture (every file; a mismatch fails);
  - the PDF must pass qpdf --check (every file);
  - mutool's drawing of the PDF at 144 dpi must pass the page metric of
    ../shared/tools/pdfscore.py against the PNG composited over white on at
    least MIN_PDF_SHARE of the files.

  export_corpus_floor.py --program BUILD/tests/export_corpus --shared SHARED_DIR [--jobs 3] [--list]

Exit 77 (a skip for CTest) when the corpus, the scoring tool, numpy, Pillow
or the peers (qpdf, mutool) are missing.
"""
import argparse
import importlib.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

MIN_PDF_SHARE = 0.95
SKIP = 77
DPI = 144


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, **kw)


TIMEOUT = 120


class Exporter:
    """An export_corpus --batch process of one worker thread, started on
    first use and again after a file that it failed to answer."""

    def __init__(self, program):
        self.program = program
        self.proc = None

    def export(self, svg, prefix):
        """True when every output of the file was made."""
        if self.proc is None:
            self.proc = subprocess.Popen([self.program, '--batch'], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, bufsize=0)
        try:
            self.proc.stdin.write(('%s\t%s\n' % (svg, prefix)).encode())
            self.proc.stdin.flush()
            deadline = time.monotonic() + TIMEOUT
            while True:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                    break  # hung
                line = self.proc.stdout.readline()
                if not line:
                    break  # crashed
                if line.strip() in (b'0', b'1'):
                    return line.strip() == b'0'
        except OSError:
            pass
        self.close()
        return False

    def close(self):
        if self.proc is not None:
            self.proc.kill()
            self.proc.wait()
            self.proc = None


_exporters = []
_mine = threading.local()


def exporter(program):
    if not hasattr(_mine, 'exporter'):
        _mine.exporter = Exporter(program)
        _exporters.append(_mine.exporter)
    return _mine.exporter


def one(job):
    # Named by the file's place in the list: names made from a hash of the
    # path collided, and two workers then wrote and removed the same files.
    program, index, svg, work, score = job
    prefix = os.path.join(work, 'f%05d' % index)
    try:
        if not exporter(program).export(svg, prefix):
            return svg, 'export', None
        w, h = map(int, open(prefix + '.size').read().split())
        with score.Image.open(prefix + '.png') as im:
            decoded = im.convert('RGBA').tobytes()
        if decoded != open(prefix + '.rgba', 'rb').read():
            return svg, 'png', None
        if run(['qpdf', '--check', prefix + '.pdf']).returncode not in (0, 3):
            return svg, 'qpdf', None
        # mutool's pixels as PPM: what its PNG holds, without the deflate and inflate.
        if run(['mutool', 'draw', '-q', '-r', str(DPI), '-o', prefix + '-p%d.ppm', prefix + '.pdf', '1']).returncode != 0:
            return svg, 'mutool', None
        page = score.load_rgb(prefix + '-p1.ppm')
        ref = score.load_rgb(prefix + '.png')
        m = score.compare(page, ref, DPI)
        ok = m['structure'] >= 0.95 and m['colour'] >= 0.98
        return svg, 'ok' if ok else 'metric', m
    except Exception as e:  # a file that breaks a peer is reported, not fatal
        return svg, 'error: %s' % e, None
    finally:
        for suffix in ('.png', '.rgba', '.size', '.pdf', '-p1.ppm'):
            try:
                os.remove(prefix + suffix)
            except OSError:
                pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--shared', required=True)
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--list', action='store_true', help='list the files that fail and why')
    a = ap.parse_args()
    corpus = os.path.join(a.shared, 'corpora', 'resvg-tests', 'tests')
    tool = os.path.join(a.shared, 'tools', 'pdfscore.py')
    if not os.path.isdir(corpus) or not os.path.isfile(tool):
        print('skip: no corpus or scoring tool')
        return SKIP
    for peer in ('qpdf', 'mutool'):
        if not shutil.which(peer):
            print('skip: %s is not installed' % peer)
            return SKIP
    try:
        spec = importlib.util.spec_from_file_location('pdfscore', tool)
        score = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(score)
        score.np  # numpy and Pillow load with the tool
    except BaseException as e:  # the tool exits when numpy or Pillow is missing
        print('skip: %s' % e)
        return SKIP
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.endswith('.svg'))
    work = tempfile.mkdtemp(prefix='export-corpus-')
    try:
        with ThreadPoolExecutor(a.jobs) as pool:
            results = list(pool.map(one, [(a.program, i, f, work, score) for i, f in enumerate(files)]))
    finally:
        for e in _exporters:
            e.close()
        shutil.rmtree(work, ignore_errors=True)
    counts = {}
    for _, verdict, _ in results:
        counts[verdict.split(':')[0]] = counts.get(verdict.split(':')[0], 0) + 1
    total = len(results)
    hard = [r for r in results if r[1] in ('png', 'qpdf', 'export', 'mutool') or r[1].startswith('error')]
    ok = counts.get('ok', 0)
    print('files %d: %s' % (total, ', '.join('%s %d' % kv for kv in sorted(counts.items()))))
    print('PDF page metric passed on %d of %d (%.1f%%), floor %.0f%%' % (ok, total, 100.0 * ok / max(1, total),
                                                                         100 * MIN_PDF_SHARE))
    if a.list or hard:
        for svg, verdict, m in results:
            if verdict != 'ok' and (a.list or verdict != 'metric'):
                extra = '' if not m else ' structure %.3f colour %.3f' % (m['structure'], m['colour'])
                print('  %s: %s%s' % (os.path.relpath(svg, corpus), verdict, extra))
    if hard or ok < MIN_PDF_SHARE * total:
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
