#!/usr/bin/env python3
"""User CPU of drawing an SVG test corpus in one process, ours beside resvg-js, in the same run.

    bench/scene/svg_corpus_cpu.py [--build build] [--corpus ../shared/corpora/resvg-tests]
                                  [--illustrations tests/fixtures/scene_render/illustrations] [--rounds 3]

Ours is the build's tests/scene_render_corpus_tests on one thread; resvg-js (npm @resvg/resvg-js, the
version pinned in bench/scene/peers, installed with `npm ci` into $VXM_PEERS_DIR or a scratch folder)
draws the same files in one node process, one Resvg a file, with the corpus fonts
(peers/resvg_corpus.js). The two alternate, round after round; each figure is the median of the
rounds' user CPU (the process's, from wait4; node's start-up and module load are left out of
resvg's). Rows: the corpus with PNG files written (ours at zlib level 1, resvg-js's own encoder),
the corpus drawn only, and the illustrations at 1x and 4x (drawn only; their NAME.rsvg.png gives
the size). Files that make resvg-js abort (a Rust panic ends the process) are left out of both.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# Files on which resvg-js 2.6.2 panics (the whole process aborts).
RESVG_ABORTS = {"tests/filters/feComposite/operator=arithmetic-with-huge-region"}
HEAVY_FOR_RESVG = "tests/filters/feMorphology/huge-radius"


def peers_dir():
    d = os.environ.get("VXM_PEERS_DIR") or os.path.join(tempfile.gettempdir(), "vxm-bench-peers")
    os.makedirs(d, exist_ok=True)
    for f in ("package.json", "package-lock.json", "resvg_corpus.js"):
        shutil.copyfile(os.path.join(HERE, "peers", f), os.path.join(d, f))
    if not os.path.isdir(os.path.join(d, "node_modules", "@resvg", "resvg-js")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=d, check=True, stdout=subprocess.DEVNULL)
    return d


def resvg_user_cpu(cmd, stdin_text, env, cwd):
    """The user CPU seconds resvg_corpus.js reports for its drawing (node's start-up left out)."""
    out = subprocess.run(cmd, input=stdin_text, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                         cwd=cwd, text=True).stdout
    for part in out.split(";"):
        part = part.strip()
        if part.startswith("user "):
            return float(part.split()[1])
    return float("nan")


def ours_cpu(binary, corpus, ids, scale, png):
    env = dict(os.environ, VXM_CORPUS_THREADS="1", VXM_CORPUS_SCALE=str(scale),
               VXM_CORPUS_PNG_LEVEL="1" if png else "none")
    out = tempfile.mkdtemp(prefix="vxm-svg-bench-")
    try:
        p = subprocess.Popen([binary, corpus, out], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=env, text=True)
        p.stdin.write("\n".join(ids) + "\n")
        p.stdin.close()
        _, _, ru = os.wait4(p.pid, 0)
        return ru.ru_utime
    finally:
        shutil.rmtree(out, ignore_errors=True)


def resvg_cpu(peers, corpus, ids, scale, png):
    env = dict(os.environ)
    if not png:
        env["RESVG_CORPUS_NO_PNG"] = "1"
    out = tempfile.mkdtemp(prefix="vxm-svg-bench-") if png else "-"
    try:
        return resvg_user_cpu(["node", os.path.join(peers, "resvg_corpus.js"), corpus, out, str(scale)],
                        "\n".join(ids) + "\n", env=env, cwd=peers)
    finally:
        if out != "-":
            shutil.rmtree(out, ignore_errors=True)


def corpus_ids(corpus):
    ids = []
    for base in ("tests", "extra"):
        for d, _, files in os.walk(os.path.join(corpus, base)):
            for f in files:
                if f.endswith(".svg") and os.path.exists(os.path.join(d, f[:-4] + ".png")):
                    ids.append(os.path.relpath(os.path.join(d, f[:-4]), corpus))
    return sorted(i for i in ids if i not in RESVG_ABORTS)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpora", "resvg-tests"))
    ap.add_argument("--illustrations", default=os.path.join(ROOT, "tests", "fixtures", "scene_render", "illustrations"))
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    binary = os.path.join(a.build, "tests", "scene_render_corpus_tests")
    if not os.path.exists(binary) or not shutil.which("node"):
        sys.exit("svg_corpus_cpu: needs %s and node" % binary)
    peers = peers_dir()
    rows = []
    corpus = os.path.abspath(a.corpus)
    if os.path.isdir(corpus):
        ids = corpus_ids(corpus)
        rows += [("corpus (%d files), PNG written" % len(ids), corpus, ids, 1, True),
                 ("corpus (%d files), drawn only" % len(ids), corpus, ids, 1, False)]
        # One file costs resvg-js most of its time: the rest alone too.
        rest = [i for i in ids if i != HEAVY_FOR_RESVG]
        if len(rest) < len(ids):
            rows += [("  without %s, PNG written" % HEAVY_FOR_RESVG.split("/", 1)[1], corpus, rest, 1, True),
                     ("  the same, drawn only", corpus, rest, 1, False)]
    # The illustrations as a corpus of their own: NAME.svg beside NAME.png.
    ill = tempfile.mkdtemp(prefix="vxm-illustrations-")
    names = sorted(f[:-4] for f in os.listdir(a.illustrations) if f.endswith(".svg"))
    for n in names:
        os.symlink(os.path.join(os.path.abspath(a.illustrations), n + ".svg"), os.path.join(ill, n + ".svg"))
        os.symlink(os.path.join(os.path.abspath(a.illustrations), n + ".rsvg.png"), os.path.join(ill, n + ".png"))
    for scale in (1, 4):
        rows.append(("illustrations (%d) at %dx, drawn only" % (len(names), scale), ill, names, scale, False))
    print("%-56s %10s %10s %7s" % ("user CPU, median of %d rounds (s)" % a.rounds, "ours", "resvg-js", "ratio"))
    for label, c, ids, scale, png in rows:
        ours, theirs = [], []
        for _ in range(a.rounds):
            ours.append(ours_cpu(binary, c, ids, scale, png))
            theirs.append(resvg_cpu(peers, c, ids, scale, png))
        o, t = statistics.median(ours), statistics.median(theirs)
        print("%-56s %10.3f %10.3f %7.2f" % (label, o, t, o / t if t else float("nan")), flush=True)
    shutil.rmtree(ill, ignore_errors=True)


if __name__ == "__main__":
    main()
