#!/usr/bin/env python3
"""The rendering test over the shared part of the PDF corpus.

Runs render_test_corpus once per file (a process each, with a time limit;
encrypted files decrypted by qpdf with MANIFEST.tsv's password first) and
prints: crashes and hangs, the files the test refuses and why, the MAD
distribution of the measured pages with OURS' text inked twice and once, the
pages at MAD 12 or more and the failed pages, and for the flagged pages
mutool's second opinion: whether mutool sides with poppler (OURS alone
differs), with OURS (poppler alone differs) or with neither.

  render_test_corpus.py --program build/tests/render_test_corpus --shared ../shared [--jobs 3] [--timeout 600]
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

FLAG = 12.0


def run_file(program, corpus, row, timeout, scale):
    name = row["file"]
    path = os.path.join(corpus, name)
    tmp = None
    if row.get("encryption"):
        fd, tmp = tempfile.mkstemp(suffix=".pdf", prefix="vxm-rt-corpus-")
        os.close(fd)
        cmd = ["qpdf", "--decrypt", path, tmp]
        if row.get("password"):
            cmd.insert(1, "--password=" + row["password"])
        if subprocess.run(cmd, capture_output=True).returncode in (0, 3):
            path = tmp
    result = {"file": name, "pages": [], "rc": None, "error": "", "hang": False}
    try:
        p = subprocess.run([program, "--scale", str(scale), "--mutool", path], capture_output=True, text=True,
                           timeout=timeout)
        result["rc"] = p.returncode
        result["error"] = p.stderr.strip().splitlines()[-1] if p.stderr.strip() else ""
        out = p.stdout
    except subprocess.TimeoutExpired as e:
        result["hang"] = True
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
    finally:
        if tmp:
            os.unlink(tmp)
    for line in out.splitlines():
        f = line.split("\t")
        if len(f) >= 3 and f[1] == "FAIL":
            result["pages"].append({"page": int(f[0]), "fail": f[2]})
        elif len(f) >= 7:
            page = {"page": int(f[0]), "on": float(f[3]), "off": float(f[5])}
            if len(f) >= 9:
                page["mutool_ours"], page["mutool_poppler"] = float(f[7]), float(f[8])
            result["pages"].append(page)
    return result


def percentile(values, q):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(q * (len(values) - 1) + 0.5))]


def distribution(label, values):
    buckets = [sum(v < 3 for v in values), sum(3 <= v < FLAG for v in values), sum(v >= FLAG for v in values)]
    print(f"  {label}: pages {len(values)}; mean {sum(values) / max(len(values), 1):.3f}; "
          f"median {percentile(values, 0.5):.3f}; p90 {percentile(values, 0.9):.3f}; "
          f"p99 {percentile(values, 0.99):.3f}; max {max(values, default=float('nan')):.3f}; "
          f"MAD < 3: {buckets[0]}, 3-12: {buckets[1]}, >= 12: {buckets[2]}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--shared", required=True)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--scale", type=float, default=2)
    ap.add_argument("--only", default="", help="a comma-separated list of file names")
    a = ap.parse_args()
    corpus = os.path.join(a.shared, "corpora", "pdf")
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r.get("split") == "shared"]
    if a.only:
        wanted = set(a.only.split(","))
        rows = [r for r in rows if r["file"] in wanted]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(lambda r: run_file(a.program, corpus, r, a.timeout, a.scale), rows))

    crashes = [r for r in results if not r["hang"] and r["rc"] is not None and r["rc"] < 0]
    hangs = [r for r in results if r["hang"]]
    refused = [r for r in results if r["rc"] == 2]
    pages = [p for r in results for p in r["pages"]]
    measured = [p for p in pages if "on" in p]
    failed = [p for p in pages if "fail" in p]
    print(f"files {len(results)}; crashes {len(crashes)}; hangs {len(hangs)}; refused {len(refused)}")
    for r in crashes + hangs:
        print(f"  {'HANG' if r['hang'] else 'CRASH rc ' + str(r['rc'])}: {r['file']}")
    reasons = {}
    for r in refused:
        reasons.setdefault(r["error"], []).append(r["file"])
    for reason, files in sorted(reasons.items(), key=lambda kv: -len(kv[1])):
        print(f"  refused x{len(files)}: {reason}")
    print(f"pages measured {len(measured)}; failed {len(failed)}")
    fails = {}
    for p in failed:
        fails[p["fail"]] = fails.get(p["fail"], 0) + 1
    for reason, n in sorted(fails.items(), key=lambda kv: -kv[1]):
        print(f"  failed x{n}: {reason}")
    distribution("double ink", [p["on"] for p in measured])
    distribution("single ink", [p["off"] for p in measured])
    flagged = [(r["file"], p) for r in results for p in r["pages"] if p.get("on", 0) >= FLAG]
    seconded = [(f, p) for f, p in flagged if "mutool_ours" in p]
    ours_alone = [(f, p) for f, p in seconded if p["mutool_ours"] >= FLAG and p["mutool_poppler"] < FLAG]
    poppler_alone = [(f, p) for f, p in seconded if p["mutool_ours"] < FLAG and p["mutool_poppler"] >= FLAG]
    neither = [(f, p) for f, p in seconded if p["mutool_ours"] >= FLAG and p["mutool_poppler"] >= FLAG]
    print(f"flagged (MAD >= 12, double ink) {len(flagged)} in {len({f for f, _ in flagged})} files; "
          f"mutool drew {len(seconded)}: ours alone differs {len(ours_alone)}, poppler alone differs "
          f"{len(poppler_alone)}, all three differ {len(neither)}, "
          f"mutool near both {len(seconded) - len(ours_alone) - len(poppler_alone) - len(neither)}")
    for f, p in sorted(flagged, key=lambda fp: -fp[1]["on"]):
        extra = (f"  mutool-ours {p['mutool_ours']:.2f}  mutool-poppler {p['mutool_poppler']:.2f}"
                 if "mutool_ours" in p else "")
        print(f"  {f} p{p['page']}: MAD {p['on']:.2f} (single ink {p['off']:.2f}){extra}")
    return 1 if crashes or hangs else 0


if __name__ == "__main__":
    sys.exit(main())
