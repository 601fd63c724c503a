#!/usr/bin/env python3
"""Scores pairs of page images with the page metric of pdfscore.py.

  page_score.py --scorer PATH/pdfscore.py --dpi 144 CANDIDATE.png REFERENCE.png [CANDIDATE.png REFERENCE.png ...]

Prints one line per pair: "structure colour pass" (pass is 1 when the pair
meets the scorer's default thresholds, else 0). Exit 77 when the scorer or its
Python modules are missing, 2 on bad arguments.
"""
import importlib.util
import sys


def main(argv):
    if len(argv) < 5 or argv[0] != '--scorer' or argv[2] != '--dpi' or (len(argv) - 4) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    scorer, dpi, images = argv[1], int(argv[3]), argv[4:]
    try:
        spec = importlib.util.spec_from_file_location('pdfscore', scorer)
        pdfscore = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(pdfscore)
    except (OSError, ImportError, SystemExit):
        return 77
    thr = (0.95, 0.98)
    for i in range(0, len(images), 2):
        m = pdfscore.compare(pdfscore.load_rgb(images[i]), pdfscore.load_rgb(images[i + 1]), dpi)
        print(f"{m['structure']:.4f} {m['colour']:.4f} {1 if pdfscore.page_pass(m, thr) else 0}")
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
