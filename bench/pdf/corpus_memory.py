#!/usr/bin/env python3
"""Peak resident memory and CPU per PDF file, ours beside mutool, in the same run.

    bench/pdf/corpus_memory.py [--build build] [--corpus ../shared/corpora/pdf] [--jobs 4] [--out DIR]

Every file's pages 1-20 are drawn at 150 dpi by the build's tests/pdf_render_corpus and by
`mutool draw`, through ../shared/tools/pdfscore.py (which interleaves the renderers' jobs, so both
meet the same load, and reads each process's own peak resident memory and user + system CPU).
Prints the spread of ours over mutool per file (median, 90th percentile, largest), the totals,
and every file outside the goals: peak resident memory within 2x mutool's plus 32 MB, CPU
within 2x mutool's.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def spread(v):
    v = sorted(v)
    return "median %.2f, p90 %.2f, max %.2f" % (v[len(v) // 2], v[min(len(v) - 1, int(0.9 * len(v)))], v[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpora", "pdf"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--out", default=None)
    a = ap.parse_args()
    score = os.path.join(ROOT, "..", "shared", "tools", "pdfscore.py")
    program = os.path.join(os.path.abspath(a.build), "tests", "pdf_render_corpus")
    if not os.path.exists(score) or not os.path.exists(program) or not os.path.isdir(a.corpus):
        sys.exit("corpus_memory: needs %s, %s and the corpus" % (score, program))
    out = a.out or tempfile.mkdtemp(prefix="vxm-pdf-memory-")
    subprocess.run([sys.executable, score, "--corpus", a.corpus, "--out", out, "--renderers", "mutool",
                    "--second", "", "--jobs", str(a.jobs), "--renderer",
                    "ours=" + program + " --dpi {dpi} --pages {first}-{last} ?--password ?{password} {pdf} {outdir}"],
                   check=True, stdout=subprocess.DEVNULL)
    by = {}
    with open(os.path.join(out, "files.tsv")) as f:
        for r in csv.DictReader(f, delimiter="\t"):
            by.setdefault(r["file"], {})[r["renderer"]] = r
    rss, cpu, over = [], [], []
    cpu_ours = cpu_mutool = 0.0
    for name, v in sorted(by.items()):
        m, o = v.get("mutool"), v.get("ours")
        if not m or not o or m["ok"] != "True":
            continue
        mr, orr = float(m["maxrss_kb"]) / 1024, float(o["maxrss_kb"]) / 1024
        mc, oc = float(m["cpu"]), float(o["cpu"])
        cpu_ours += oc
        cpu_mutool += mc
        rss.append(orr / mr if mr else 0)
        cpu.append(oc / mc if mc else 0)
        if orr > 2 * mr + 32 or oc > 2 * mc:
            over.append("%s: %.1f MB against %.1f, CPU %.3f s against %.3f" % (name, orr, mr, oc, mc))
    print("files %d; peak resident memory over mutool's: %s" % (len(rss), spread(rss)))
    print("CPU over mutool's: %s; total CPU ours %.1f s, mutool %.1f s" % (spread(cpu), cpu_ours, cpu_mutool))
    print("outside 2x mutool's memory + 32 MB or 2x its CPU: %d" % len(over))
    for line in over:
        print("  " + line)
    print("scores: %s" % os.path.join(out, "summary.md"))


if __name__ == "__main__":
    main()
