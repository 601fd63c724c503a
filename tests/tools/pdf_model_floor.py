#!/usr/bin/env python3
"""The PDF model's projection floor: scores pdf_model_view (pages projected
through the document model and drawn by the scene renderer) and
pdf_render_corpus (the page renderer) against mutool and pdftoppm on the
shared part of the PDF corpus with ../shared/tools/pdfscore.py, in one run,
and fails when the projection's share of pages matching either reader falls
more than --margin points below the renderer's, or when the projection
crashes or times out on any file.

  pdf_model_floor.py --view BUILD/tests/pdf_model_view --renderer BUILD/tests/pdf_render_corpus
                     --shared SHARED_DIR [--dpi 72] [--max-pages 4] [--jobs 2] [--margin 3] [--keep OUT]

Exit 77 (a skip for CTest) when the corpus, the scoring tool, its Python
modules or the peer readers are missing.
"""
import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def page_passes(row, key, thr):
    s, c = row.get(key + '_structure'), row.get(key + '_colour')
    if not s or not c:
        return False
    return float(s) >= thr[0] and float(c) >= thr[1]


def pass_rates(out, thr):
    """Pages matching either reader, per renderer: (passed, scored)."""
    rates = {}
    with open(os.path.join(out, 'pages.tsv')) as f:
        for row in csv.DictReader(f, delimiter='\t'):
            if not row.get('ref_structure'):
                continue  # the reference drew no such page
            name = row['renderer']
            passed, total = rates.get(name, (0, 0))
            rates[name] = (passed + (page_passes(row, 'ref', thr) or page_passes(row, 'second', thr)), total + 1)
    return rates


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--view', required=True)
    ap.add_argument('--renderer', required=True)
    ap.add_argument('--shared', required=True)
    ap.add_argument('--dpi', type=int, default=72)
    ap.add_argument('--max-pages', type=int, default=4)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--margin', type=float, default=3.0)
    ap.add_argument('--keep', help='keep the scoring output in this folder')
    a = ap.parse_args()

    tool = os.path.join(a.shared, 'tools', 'pdfscore.py')
    corpus = os.path.join(a.shared, 'corpora', 'pdf')
    if not os.path.isfile(tool) or not os.path.isfile(os.path.join(corpus, 'MANIFEST.tsv')):
        print('corpus or scoring tool not present')
        return SKIP
    for peer in ('mutool', 'pdftoppm'):
        if not shutil.which(peer):
            print(peer + ' not installed')
            return SKIP
    python = next((p for p in ('/usr/bin/python3', sys.executable)
                   if p and subprocess.run([p, '-c', 'import numpy, PIL'], capture_output=True).returncode == 0),
                  None)
    if not python:
        print('no python3 with numpy and Pillow')
        return SKIP

    out = a.keep or tempfile.mkdtemp(prefix='pdf-model-floor-')
    try:
        tail = ' --dpi {dpi} --pages {first}-{last} ?--password ?{password} {pdf} {outdir}'
        cmd = [python, tool, '--corpus', corpus, '--out', out, '--part', 'shared', '--dpi', str(a.dpi),
               '--max-pages', str(a.max_pages), '--jobs', str(a.jobs),
               '--renderer', 'renderer=' + a.renderer + tail, '--renderer', 'model=' + a.view + tail]
        env = dict(os.environ, VXM_RENDER_THREADS=os.environ.get('VXM_RENDER_THREADS', '1'))
        r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(r.stdout[-6000:])
        if r.returncode != 0:
            print('pdfscore failed with', r.returncode)
            return 1
        with open(os.path.join(out, 'summary.json')) as f:
            summ = json.load(f)
        thr = summ['threshold']
        rates = pass_rates(out, thr)
        model, renderer = summ['renderers']['model'], summ['renderers']['renderer']
        mp, mt = rates.get('model', (0, 0))
        rp, rt = rates.get('renderer', (0, 0))
        m_share = 100.0 * mp / mt if mt else 0.0
        r_share = 100.0 * rp / rt if rt else 0.0
        print(f'pages matching either reader: model {mp}/{mt} ({m_share:.1f}%), renderer {rp}/{rt} ({r_share:.1f}%); '
              f'files: model {model["either_pass"]}/{model["scored_files"]}, renderer '
              f'{renderer["either_pass"]}/{renderer["scored_files"]}; model crashes {model["crashes"]}, '
              f'timeouts {model["timeouts"]}')
        ok = True
        if model['crashes'] or model['timeouts']:
            print('FAIL: the model crashed or timed out')
            ok = False
        if mt == 0 or m_share < r_share - a.margin:
            print(f'FAIL: the projection is more than {a.margin} points below the renderer')
            ok = False
        return 0 if ok else 1
    finally:
        if not a.keep:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
