#!/usr/bin/env python3
"""The PDF model's projection floor: scores pdf_model_view (pages projected
through the document model and drawn by the scene renderer) and
pdf_render_corpus (the page renderer) against mutool and pdftoppm on the
shared part of the PDF corpus with ../shared/tools/pdfscore.py, in one run,
and fails when the renderer misses its own floors (pdf_render_floor.py: shares
of files and pages, crashes, --fixtures), when the projection's share of pages
matching either reader falls more than --margin points below the renderer's,
or when the projection crashes or times out on any file. One run serves both,
so the corpus and its peers are drawn once.

  pdf_model_floor.py --view BUILD/tests/pdf_model_view --renderer BUILD/tests/pdf_render_corpus
                     --shared SHARED_DIR [--fixtures DIR] [--dpi 72] [--max-pages 4] [--jobs 2] [--margin 3] [--keep OUT]

Exit 77 (a skip for CTest) when the corpus, the scoring tool, its Python
modules or the peer readers are missing.
"""
import argparse
import os
import shutil
import sys
import tempfile

from pdf_render_floor import SKIP, add_scoring_args, find_scorer, pass_rates, renderer_floor_ok, run_scorer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--view', required=True)
    ap.add_argument('--renderer', required=True)
    ap.add_argument('--margin', type=float, default=3.0)
    ap.add_argument('--fixtures', help="folder of fixture files the renderer must each match the reference on")
    add_scoring_args(ap)
    a = ap.parse_args()

    scorer = find_scorer(a.shared)
    if not scorer:
        return SKIP
    out = a.keep or tempfile.mkdtemp(prefix='pdf-model-floor-')
    try:
        summ = run_scorer(scorer, out, a, [('renderer', a.renderer), ('model', a.view)], shown=6000)
        if summ is None:
            return 1
        rates = pass_rates(out, summ['threshold'])
        model, renderer = summ['renderers']['model'], summ['renderers']['renderer']
        mp, mt = rates.get('model', (0, 0))
        rp, rt = rates.get('renderer', (0, 0))
        m_share = 100.0 * mp / mt if mt else 0.0
        r_share = 100.0 * rp / rt if rt else 0.0
        print(f'pages matching either reader: model {mp}/{mt} ({m_share:.1f}%), renderer {rp}/{rt} ({r_share:.1f}%); '
              f'files: model {model["either_pass"]}/{model["scored_files"]}, renderer '
              f'{renderer["either_pass"]}/{renderer["scored_files"]}; model crashes {model["crashes"]}, '
              f'timeouts {model["timeouts"]}')
        a.program = a.renderer
        ok = renderer_floor_ok(scorer, out, summ, 'renderer', a)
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
