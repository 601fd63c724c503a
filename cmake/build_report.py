#!/usr/bin/env python3
"""Where a build's time went, from ninja's log (build/.ninja_log).

    cmake/build_report.py [--last-run] [--top N] [--depth D] [LOG]

Prints the total CPU time of the build steps, the time by kind of step
(compiles of tests, libraries, benchmarks and fuzz targets, precompiled
headers, links, the rest), the time per source folder and the slowest steps.

By default each output counts once, with its latest entry: the build as it
stands. --last-run counts only the steps of the last ninja invocation (what a
warm rebuild did). A step that writes several outputs counts once.
"""

import argparse
import os
import signal
import sys
from collections import defaultdict

class Step:
    def __init__(self, start_ms, end_ms, outputs):
        self.start_ms = start_ms
        self.end_ms = end_ms
        self.outputs = outputs

    @property
    def seconds(self):
        return (self.end_ms - self.start_ms) / 1000.0

    @property
    def output(self):
        return self.outputs[0]


def read_log(lines, build_dir=""):
    """Returns the runs of the log, oldest first, each a list of
    (start_ms, end_ms, output, command_hash) in the order ninja wrote them.
    A new run starts where an entry ends before the one written ahead of it
    (ninja writes entries as steps finish and counts from 0 in each run)."""
    runs = []
    current = []
    last_end = None
    prefix = build_dir.rstrip("/") + "/" if build_dir else None
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            if line.startswith("# ninja log") and current:
                runs.append(current)
                current, last_end = [], None
            continue
        fields = line.split("\t")
        if len(fields) < 5:
            raise ValueError(f"line {number}: not a ninja log entry: {line!r}")
        try:
            start, end = int(fields[0]), int(fields[1])
        except ValueError:
            raise ValueError(f"line {number}: not a ninja log entry: {line!r}") from None
        output = fields[3]
        if prefix and output.startswith(prefix):
            output = output[len(prefix):]
        if last_end is not None and end < last_end:
            runs.append(current)
            current = []
        current.append((start, end, output, fields[4]))
        last_end = end
    if current:
        runs.append(current)
    return runs


def steps_of(entries):
    """Joins the outputs of one step (same times and command) into one Step."""
    by_key = {}
    for start, end, output, command in entries:
        key = (start, end, command)
        if key in by_key:
            by_key[key].outputs.append(output)
        else:
            by_key[key] = Step(start, end, [output])
    return list(by_key.values())


def select(runs, last_run):
    if not runs:
        return []
    if last_run:
        return steps_of(runs[-1])
    latest = {}
    for run in runs:
        for entry in run:
            latest[entry[2]] = entry
    return steps_of(latest.values())


def classify(output):
    """(kind, source folder) of a step from its first output."""
    parts = output.split("/")
    if "CMakeFiles" in parts:
        at = parts.index("CMakeFiles")
        top = parts[:at]
        rest = parts[at + 2:]  # after "<target>.dir"
        if output.endswith(".gch") or output.endswith(".pch"):
            return "precompiled header", "/".join(top) or "."
        if output.endswith(".o"):
            folder = top + rest[:-1]
            if "vxm_unity" in rest:
                # A batch (cmake/Vxm.cmake): a library's batches count for its
                # folder, a test program's for the program.
                target = parts[at + 1][:-len(".dir")]
                folder = top + [target] if top and top[0] in ("tests", "bench", "fuzz") else top
            area = top[0] if top else ""
            kind = {"tests": "compile tests", "bench": "compile benchmarks", "fuzz": "compile fuzz"}.get(
                area, "compile library")
            return kind, "/".join(folder) or "."
        return "other", "/".join(top) or "."
    name = parts[-1]
    if any(p.endswith("_autogen") for p in parts):
        return "code generation", "/".join(parts[:parts.index(next(p for p in parts if p.endswith("_autogen")))]) or "."
    if name.endswith(".a"):
        return "archive", "/".join(parts[:-1]) or "."
    if "." not in name and len(parts) > 1 and not name.startswith("cmake"):
        return "link", "/".join(parts[:-1])
    return "other", "/".join(parts[:-1]) or "."


def folder_key(folder, depth):
    return "/".join(folder.split("/")[:depth])


def report(steps, top=10, depth=2, out=None):
    out = out or sys.stdout
    total = sum(s.seconds for s in steps)
    if not steps:
        print("no build steps in the log", file=out)
        return
    wall = (max(s.end_ms for s in steps) - min(s.start_ms for s in steps)) / 1000.0
    print(f"{len(steps)} steps, {total:.0f} s of step time, {wall:.0f} s from first start to last end", file=out)

    by_kind = defaultdict(lambda: [0, 0.0])
    by_folder = defaultdict(lambda: [0, 0.0])
    for s in steps:
        kind, folder = classify(s.output)
        by_kind[kind][0] += 1
        by_kind[kind][1] += s.seconds
        if kind.startswith("compile") or kind == "precompiled header":
            key = folder_key(folder, depth)
            by_folder[key][0] += 1
            by_folder[key][1] += s.seconds

    def table(title, rows):
        print(f"\n{title}", file=out)
        for name, (count, seconds) in sorted(rows.items(), key=lambda kv: (-kv[1][1], kv[0])):
            share = 100.0 * seconds / total if total else 0.0
            print(f"  {seconds:8.1f} s {share:5.1f}% {count:5d}  {name}", file=out)

    table("By kind (seconds, share of all step time, steps):", by_kind)
    table(f"Compiles by source folder (depth {depth}):", by_folder)

    print(f"\nSlowest {min(top, len(steps))} steps:", file=out)
    for s in sorted(steps, key=lambda s: (-s.seconds, s.output))[:top]:
        print(f"  {s.seconds:8.1f} s  {s.output}", file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("log", nargs="?", default="build/.ninja_log", help="ninja log (default: build/.ninja_log)")
    parser.add_argument("--last-run", action="store_true", help="only the steps of the last ninja invocation")
    parser.add_argument("--top", type=int, default=10, help="how many of the slowest steps to list (default 10)")
    parser.add_argument("--depth", type=int, default=2, help="folder levels to group compiles by (default 2)")
    args = parser.parse_args(argv)
    try:
        with open(args.log, encoding="utf-8") as f:
            runs = read_log(f, os.path.dirname(os.path.abspath(args.log)))
    except (OSError, ValueError) as e:
        print(f"build_report: {args.log}: {e}", file=sys.stderr)
        return 1
    report(select(runs, args.last_run), top=args.top, depth=max(1, args.depth))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quietly, into `head`
    sys.exit(main())
