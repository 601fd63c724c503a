#!/usr/bin/env python3
"""The text layer's corpus floor: compares the words of each page that
pdf_text_corpus extracts with those of `pdftotext -enc UTF-8` and
`mutool draw -F txt` on the shared part of the PDF corpus (first pages of
each file), and fails when our text agrees with either reader on fewer than
MIN_EITHER of the pages on which the two readers agree with each other, or
when a file crashes or times out.

  pdf_text_floor.py --program BUILD/tests/pdf_text_corpus --shared SHARED_DIR
                    [--max-pages 20] [--jobs 2] [--list] [--count-undecodable]

Words are compared as multisets after NFKC normalisation (so ligatures count
as their letters); a page agrees when the word F1 score is at least 0.9.
Pages on which we met Type 3, vertical or otherwise undecodable text are
counted apart, unless --count-undecodable counts them like any other (what
the document model's page text must meet: no text only where the readers
have none either). Exit 77 (a skip for CTest) when the corpus or a reader is
missing.
"""
import argparse
import collections
import concurrent.futures
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

# Share of the pages on which the peers agree that must agree with either
# of them; raise it as the text layer improves.
MIN_EITHER = 0.97
AGREE_F1 = 0.9
TIMEOUT = 300
SKIP = 77


def words(text):
    return collections.Counter(unicodedata.normalize('NFKC', text).split())


def f1(a, b):
    if not a and not b:
        return 1.0
    if not a or not b:
        return 0.0
    common = sum((a & b).values())
    if common == 0:
        return 0.0
    p = common / sum(a.values())
    r = common / sum(b.values())
    return 2 * p * r / (p + r)


def run(args, timeout=TIMEOUT):
    try:
        p = subprocess.run(args, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b'', b'timeout'
    return p.returncode, p.stdout, p.stderr


def pages_of(raw):
    text = raw.decode('utf-8', errors='replace')
    pages = text.split('\f')
    return pages


def score_file(program, path, password, max_pages):
    """A list of per-page rows, or an error text."""
    args = [program, '--pages', str(max_pages), '--kinds']
    if password:
        args += ['--password', password]
    rc, out, err = run(args + [path])
    if rc is None:
        return 'timeout'
    if rc < 0:
        return 'crash (signal %d)' % -rc
    if rc != 0:
        return None  # a file we cannot open is not scored
    ours = pages_of(out)
    kinds = {}
    for line in err.decode('utf-8', 'replace').splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] == 'page':
            kinds[int(parts[1])] = any(int(p.split('=')[1]) > 0 for p in parts[2:])
    n = len(ours)
    pw = ['-upw', password] if password else []
    rc, out, _ = run(['pdftotext', '-q', '-enc', 'UTF-8', '-l', str(n)] + pw + [path, '-'])
    poppler = pages_of(out) if rc == 0 else []
    mupdf = []
    with tempfile.TemporaryDirectory() as tmp:
        mpw = ['-p', password] if password else []
        rc, _, _ = run(['mutool', 'draw', '-q', '-F', 'txt'] + mpw +
                       ['-o', os.path.join(tmp, 'p%d.txt'), path, '1-%d' % n])
        for i in range(1, n + 1):
            try:
                with open(os.path.join(tmp, 'p%d.txt' % i), encoding='utf-8', errors='replace') as f:
                    mupdf.append(f.read())
            except OSError:
                mupdf.append(None)
    rows = []
    for i in range(n):
        w = words(ours[i])
        p = words(poppler[i]) if i < len(poppler) else None
        m = words(mupdf[i]) if i < len(mupdf) and mupdf[i] is not None else None
        rows.append({
            'page': i + 1,
            'undecodable': kinds.get(i + 1, False),
            'poppler': p is not None and f1(w, p) >= AGREE_F1,
            'mupdf': m is not None and f1(w, m) >= AGREE_F1,
            'peers': p is not None and m is not None and f1(p, m) >= AGREE_F1,
        })
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--shared', required=True)
    ap.add_argument('--max-pages', type=int, default=20)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--list', action='store_true', help='list the pages that disagree')
    ap.add_argument('--count-undecodable', action='store_true',
                    help='score the pages with undecodable text like the others')
    a = ap.parse_args()
    corpus = os.path.join(a.shared, 'corpora', 'pdf')
    manifest = os.path.join(corpus, 'MANIFEST.tsv')
    if not os.path.isfile(manifest):
        print('corpus not present')
        return SKIP
    for tool in ('pdftotext', 'mutool'):
        if not shutil.which(tool):
            print(tool + ' not installed')
            return SKIP
    files = []
    with open(manifest, encoding='utf-8') as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if row.get('split') == 'shared':
                files.append((row['file'], row.get('password') or ''))
    failures = []
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        futures = {pool.submit(score_file, a.program, os.path.join(corpus, name), pw, a.max_pages): name
                   for name, pw in files}
        for fut in concurrent.futures.as_completed(futures):
            name = futures[fut]
            result = fut.result()
            if isinstance(result, str):
                failures.append('%s: %s' % (name, result))
            elif result:
                for r in result:
                    r['file'] = name
                rows.extend(result)

    decodable = [r for r in rows if a.count_undecodable or not r['undecodable']]
    apart = len(rows) - len(decodable)

    def share(sel, key):
        return sum(1 for r in sel if r[key]) / len(sel) if sel else 1.0

    for r in decodable:
        r['either'] = r['poppler'] or r['mupdf']
    agreed = [r for r in decodable if r['peers']]
    floor = share(agreed, 'either')
    print('pages scored %d (%d with undecodable text counted apart) in %d files' %
          (len(decodable), apart, len({r['file'] for r in rows})))
    print('ours vs pdftotext %.3f, vs mutool %.3f, vs either %.3f; pdftotext vs mutool %.3f' %
          (share(decodable, 'poppler'), share(decodable, 'mupdf'), share(decodable, 'either'),
           share(decodable, 'peers')))
    print('on the %d pages where the readers agree: ours agrees with either on %.3f (floor %.2f)' %
          (len(agreed), floor, MIN_EITHER))
    if apart:
        undec = [r for r in rows if r['undecodable']]
        print('pages with undecodable text: %d, ours vs either there %.3f' %
              (apart, sum(1 for r in undec if r['poppler'] or r['mupdf']) / apart))
    if a.list:
        for r in sorted(agreed, key=lambda r: (r['file'], r['page'])):
            if not r['either']:
                print('  disagrees: %s page %d' % (r['file'], r['page']))
    for f in failures:
        print('FAILED: ' + f)
    if failures or floor < MIN_EITHER:
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
