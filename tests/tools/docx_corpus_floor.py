#!/usr/bin/env python3
"""The Word export's corpus floor: compares the words the export writes for
each text PDF of the shared corpus (docx_corpus) with those of
`pdftotext -enc UTF-8`, in order, and fails when fewer than MIN_FILES of the
files agree on at least AGREE of their words, or when a file crashes or
times out.

  docx_corpus_floor.py --program BUILD/tests/docx_corpus --shared SHARED_DIR
                       [--max-pages 10] [--jobs 2] [--table]

A file's agreement is 2 * M / (A + B) over its first pages: A and B the
numbers of words of the two texts, M the words they have in common in the
same order (page by page, the longest matching runs). Words are compared
after NFKC normalisation (ligatures count as their letters). A text PDF is one
on whose first pages pdftotext finds at least MIN_WORDS words. --table prints
each file's agreement. Exit 77 (a skip for CTest) when the corpus or
pdftotext is missing.
"""
import argparse
import concurrent.futures
import csv
import difflib
import os
import shutil
import subprocess
import sys
import unicodedata

# Share of the text PDFs that must agree on AGREE of their words: the goal is
# 0.95; this is the floor the export holds now, to be raised as it improves.
MIN_FILES = 0.50
AGREE = 0.95
MIN_WORDS = 30
TIMEOUT = 300
SKIP = 77


def words(text):
    return unicodedata.normalize('NFKC', text).split()


def run(args):
    try:
        p = subprocess.run(args, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, b''
    return p.returncode, p.stdout


def pages(raw):
    return [words(p) for p in raw.decode('utf-8', errors='replace').split('\f')]


def common(a, b):
    return sum(block.size for block in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks())


def score(program, path, password, max_pages):
    """(pdftotext words, our words, words in common) or an error text."""
    args = ['pdftotext', '-enc', 'UTF-8', '-l', str(max_pages)]
    if password:
        args += ['-upw', password]
    rc, theirs = run(args + [path, '-'])
    if rc != 0:
        return None  # not ours to judge
    ours_args = [program, '--pages', str(max_pages)]
    if password:
        ours_args += ['--password', password]
    rc, ours = run(ours_args + [path])
    if rc is None:
        return 'timeout'
    if rc < 0:
        return 'crash (signal %d)' % -rc
    a = pages(theirs)
    if rc != 0:
        # A file the export refuses (it does not open): nothing in common.
        return sum(len(p) for p in a), 0, 0
    b = pages(ours)
    n = max(len(a), len(b))
    a += [[]] * (n - len(a))
    b += [[]] * (n - len(b))
    total_a = sum(len(p) for p in a)
    total_b = sum(len(p) for p in b)
    matched = sum(common(x, y) for x, y in zip(a, b))
    return total_a, total_b, matched


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--shared', required=True)
    ap.add_argument('--max-pages', type=int, default=10)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--table', action='store_true')
    ap.add_argument('--only', nargs='*', default=[])
    args = ap.parse_args()
    corpus = os.path.join(args.shared, 'corpora', 'pdf')
    manifest = os.path.join(corpus, 'MANIFEST.tsv')
    if not os.path.isfile(manifest):
        print('skipped: no PDF corpus at %s' % corpus)
        return SKIP
    if not shutil.which('pdftotext'):
        print('skipped: pdftotext is not installed')
        return SKIP
    rows = []
    with open(manifest, newline='') as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if row.get('split') != 'shared':
                continue
            if args.only and row['file'] not in args.only:
                continue
            if row.get('needs_password') == 'yes' and not row.get('password'):
                continue
            rows.append(row)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(score, args.program, os.path.join(corpus, r['file']), r.get('password', ''),
                               args.max_pages): r['file'] for r in rows}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()
    failures = []
    table = []
    for name in sorted(results):
        r = results[name]
        if r is None:
            continue
        if isinstance(r, str):
            failures.append('%s: %s' % (name, r))
            continue
        a, b, m = r
        if a < MIN_WORDS:
            continue
        agreement = 2.0 * m / (a + b) if a + b else 1.0
        table.append((name, a, agreement))
    if args.table:
        print('file\twords\tagreement %')
        for name, a, agreement in table:
            print('%s\t%d\t%.1f' % (name, a, 100 * agreement))
    passing = sum(1 for _, _, g in table if g >= AGREE)
    share = passing / len(table) if table else 1.0
    print('%d of %d text PDFs agree with pdftotext on at least %.0f%% of their words in order (%.1f%%; floor %.0f%%)'
          % (passing, len(table), 100 * AGREE, 100 * share, 100 * MIN_FILES))
    for f in failures:
        print('FAILED: ' + f)
    if failures or share < MIN_FILES:
        low = sorted(table, key=lambda t: t[2])[:15]
        for name, a, g in low:
            print('  low: %s %.1f%% of %d words' % (name, 100 * g, a))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
