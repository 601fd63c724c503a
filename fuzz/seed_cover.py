#!/usr/bin/env python3
"""Prunes a seed set to a small cover of its coverage.

Usage: seed_cover.py FUZZ_PROGRAM SEED_DIR WORK_DIR

Runs every input of SEED_DIR alone through the libFuzzer program (a merge of
one file, `-use_counters=0`, so that it reports the edges the input reaches)
and keeps a cover: the named seeds (hand-made inputs and saved findings: every
file whose name is not a bare 40-digit hash) always, then, one at a time, the
campaign seed that adds the most edges not reached yet, the smaller one on a
tie, until none adds any. The campaign seeds left out are deleted.

libFuzzer's own merge takes inputs smallest first, keeping every one that adds
an edge the smaller ones missed; many tiny inputs that each add one edge stay.
This cover keeps fewer inputs for the same edges.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HASH_NAME = re.compile(r"^[0-9a-f]{40}$")
WORKERS = 2  # the machine is shared


def features_of(program, path, work_dir):
    with tempfile.TemporaryDirectory(dir=work_dir) as tmp:
        inputs = os.path.join(tmp, "in")
        out = os.path.join(tmp, "out")
        os.mkdir(inputs)
        os.mkdir(out)
        shutil.copy(path, inputs)
        control = os.path.join(tmp, "control")
        # An input that times out or crashes is written into the temporary
        # folder, not where the script runs (the merge before the cover keeps
        # such inputs with the findings).
        subprocess.run([program, "-merge=1", "-use_counters=0", "-timeout=25",
                        "-artifact_prefix=" + tmp + "/",
                        "-merge_control_file=" + control, out, inputs],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
        found = set()
        try:
            with open(control, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("FT "):
                        found.update(map(int, line.split()[2:]))
        except OSError:
            pass
        return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, seed_dir, work_dir = sys.argv[1:]
    os.makedirs(work_dir, exist_ok=True)
    paths = sorted(os.path.join(seed_dir, n) for n in os.listdir(seed_dir))
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        reached = list(pool.map(lambda p: features_of(program, p, work_dir), paths))

    covered = set()
    candidates = []
    for path, found in zip(paths, reached):
        if HASH_NAME.match(os.path.basename(path)):
            candidates.append((os.path.getsize(path), path, found))
        else:
            covered |= found
    kept = []
    while candidates:
        best = max(candidates, key=lambda c: (len(c[2] - covered), -c[0]))
        if not best[2] - covered:
            break
        covered |= best[2]
        kept.append(best[1])
        candidates.remove(best)
    for _, path, _ in candidates:
        os.remove(path)
    print(f"seed cover: kept {len(kept)} campaign seeds, removed {len(candidates)}; "
          f"{len(covered)} edges")


if __name__ == "__main__":
    main()
