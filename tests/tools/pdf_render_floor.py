#!/usr/bin/env python3
"""The PDF renderer's corpus floor: scores pdf_render_corpus against mutool and
pdftoppm on the shared part of the PDF corpus with ../shared/tools/pdfscore.py
and fails when the files or pages that match either reader fall below the
floors, or when any file crashes or times out.

  pdf_render_floor.py --program BUILD/tests/pdf_render_corpus --shared SHARED_DIR
                      [--fixtures DIR] [--dpi 72] [--max-pages 4] [--jobs 2] [--keep OUT]

--fixtures names a folder of the renderer's own fixture files, each made to
show one class of fault; every one of them must match the reference reader
(mutool) on every page.

Exit 77 (a skip for CTest) when the corpus, the scoring tool, its Python
modules or the peer readers are missing.
"""
import argparse
import csv
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

# Shares of the scored files and pages that must match either reader; raise
# them when the renderer improves.
MIN_FILES_EITHER = 0.97
MIN_PAGES_EITHER = 0.97
SKIP = 77


def page_passes(row, key, thr):
    s, c = row.get(key + '_structure'), row.get(key + '_colour')
    if not s or not c:
        return False
    return float(s) >= thr[0] and float(c) >= thr[1]


def pass_rates(out, thr):
    """Pages matching either reader, per renderer: {name: (passed, scored)}."""
    rates = {}
    with open(os.path.join(out, 'pages.tsv')) as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if not row.get('ref_structure'):
                continue  # the reference drew no such page
            name = row['renderer']
            passed, total = rates.get(name, (0, 0))
            rates[name] = (passed + (page_passes(row, 'ref', thr) or page_passes(row, 'second', thr)), total + 1)
    return rates


def find_scorer(shared):
    """(python, pdfscore.py, corpus folder), or None (the reason printed) when
    the corpus, the scoring tool, its Python modules or the peer readers are
    missing."""
    tool = os.path.join(shared, 'tools', 'pdfscore.py')
    corpus = os.path.join(shared, 'corpora', 'pdf')
    if not os.path.isfile(tool) or not os.path.isfile(os.path.join(corpus, 'MANIFEST.tsv')):
        print('corpus or scoring tool not present')
        return None
    for peer in ('mutool', 'pdftoppm'):
        if not shutil.which(peer):
            print(peer + ' not installed')
            return None
    # The scoring tool needs numpy and Pillow: Debian's python has them.
    python = next((p for p in ('/usr/bin/python3', sys.executable)
                   if p and subprocess.run([p, '-c', 'import numpy, PIL'], capture_output=True).returncode == 0),
                  None)
    if not python:
        print('no python3 with numpy and Pillow')
        return None
    return python, tool, corpus


def add_scoring_args(ap):
    """The options of a scoring run: the shared folder, resolution, pages per
    file, parallel files and where to keep the output."""
    ap.add_argument('--shared', required=True)
    ap.add_argument('--dpi', type=int, default=72)
    ap.add_argument('--max-pages', type=int, default=4)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--keep', help='keep the scoring output in this folder')


HERE = os.path.dirname(os.path.abspath(__file__))
# The reference: mutool with the scorer's own options, its pages written as
# PPM under .png names (the pixels of its PNG pages, RGB as those are, without
# the deflate and inflate; the scorer reads a page by its content).
MUTOOL = 'mutool draw -q -r {dpi} -F ppm -c rgb -o {outdir}/p%d.png ?-p ?{password} {pdf} {first}-{last}'
# The second opinion: pdftoppm with the scorer's own options, its pages
# written uncompressed (the same pixels as its PNG pages; see the script).
PDFTOPPM = ('/bin/sh ' + shlex.quote(os.path.join(HERE, 'pdftoppm_pages.sh')) +
            ' {outdir} -q -r {dpi} -f {first} -l {last} ?-opw ?{password} ?-upw ?{password} {pdf}')
# The scorer's runs start each render directly, not through a Python helper.
DIRECT = os.path.join(HERE, 'pdfscore_direct.py')


def run_scorer(scorer, out, a, programs, shown=4000, corpus=None):
    """Scores each (name, program) on the shared part (or all of `corpus`)
    into `out`; the summary, or None (said) when the scoring tool fails."""
    python, tool, shared_corpus = scorer
    part = 'all' if corpus else 'shared'
    tail = ' --dpi {dpi} --pages {first}-{last} ?--password ?{password} {pdf} {outdir}'
    cmd = [python, DIRECT, tool, '--corpus', corpus or shared_corpus, '--out', out, '--part', part,
           '--dpi', str(a.dpi), '--max-pages', str(a.max_pages), '--jobs', str(a.jobs), '--renderers', '',
           '--renderer', 'mutool=' + MUTOOL, '--renderer', 'pdftoppm=' + PDFTOPPM]
    for name, program in programs:
        cmd += ['--renderer', name + '=' + program + tail]
    env = dict(os.environ, VXM_RENDER_THREADS=os.environ.get('VXM_RENDER_THREADS', '1'))
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(r.stdout[-shown:])
    if r.returncode != 0:
        print('pdfscore failed with', r.returncode)
        return None
    with open(os.path.join(out, 'summary.json')) as f:
        return json.load(f)


def fixtures_match(scorer, out, a, program):
    """True when every fixture file matches the reference on every page."""
    summ = run_scorer(scorer, out, a, [('ours', program)], shown=1500, corpus=a.fixtures)
    if summ is None:
        return False
    with open(os.path.join(out, 'files.tsv')) as f:
        rows = [r for r in csv.DictReader(f, delimiter='\t') if r['renderer'] == 'ours']
    failed = [r['file'] for r in rows if r['ref_pass'] != 'True']
    print(f'fixtures: {len(rows) - len(failed)}/{len(rows)} match the reference')
    for name in failed:
        print('FAIL: fixture ' + name)
    return bool(rows) and not failed


def renderer_floor_ok(scorer, out, summ, name, a):
    """True when renderer `name` of a scoring run in `out` meets the floors
    (no crash or timeout, MIN_FILES_EITHER, MIN_PAGES_EITHER) and, with
    --fixtures, matches the reference on every fixture; failures said."""
    ours = summ['renderers'][name]
    pages, total = pass_rates(out, summ['threshold']).get(name, (0, 0))
    files, scored = ours['either_pass'], ours['scored_files']
    print(f'{name}: files {files}/{scored} match either reader, pages {pages}/{total}; '
          f'crashes {ours["crashes"]}, timeouts {ours["timeouts"]}')
    ok = True
    if ours['crashes'] or ours['timeouts']:
        print('FAIL: crashes or timeouts')
        ok = False
    if scored == 0 or files < MIN_FILES_EITHER * scored:
        print(f'FAIL: files below {MIN_FILES_EITHER:.0%}')
        ok = False
    if total == 0 or pages < MIN_PAGES_EITHER * total:
        print(f'FAIL: pages below {MIN_PAGES_EITHER:.0%}')
        ok = False
    if getattr(a, 'fixtures', None) and not fixtures_match(scorer, os.path.join(out, 'fixtures'), a, a.program):
        ok = False
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--fixtures', help='folder of fixture files that must each match the reference')
    add_scoring_args(ap)
    a = ap.parse_args()

    scorer = find_scorer(a.shared)
    if not scorer:
        return SKIP
    out = a.keep or tempfile.mkdtemp(prefix='pdf-render-floor-')
    try:
        summ = run_scorer(scorer, out, a, [('ours', a.program)])
        if summ is None:
            return 1
        return 0 if renderer_floor_ok(scorer, out, summ, 'ours', a) else 1
    finally:
        if not a.keep:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
