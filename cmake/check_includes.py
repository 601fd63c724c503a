#!/usr/bin/env python3
"""Compiles sources one at a time, each alone, with the build's own flags.

Sources compile in batches (cmake/Vxm.cmake), so a file that uses a header
without including it builds as long as a neighbour of its batch includes that
header first, and breaks the day the batches are formed otherwise. This check
takes each named source's command from the build's compile_commands.json (the
command of the batch that includes it, for a batched file), compiles the file
alone with -fsyntax-only, and prints every file that fails with its first
error.

The precompiled header is left out: it is an optimisation, not an include,
and a file that compiles only because its program's precompiled header carries
<vector> or <QString> breaks in a program below the size that gets one. The
headers a batch reads ahead of its files (its prelude: the test paths, a
program's path macros) stay, as every file of the program gets them.

  check_includes.py BUILD_DIR [--all] [FILE...]

With no FILE and no --all: the sources changed since the merge base with
origin/main, or else since the last tag (committed, staged and unstaged).
Exit status 0 when every file compiles, 1 when one fails, 2 on a usage error.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SOURCE_SUFFIXES = (".cpp", ".cc", ".c")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_commands(build_dir):
    """{absolute source: (directory, argv, prelude or None)} for every source the build compiles."""
    path = os.path.join(build_dir, "compile_commands.json")
    with open(path) as f:
        entries = json.load(f)
    commands = {}
    unity = os.path.join(os.path.realpath(build_dir), "vxm_unity") + os.sep
    for e in entries:
        argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        file = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not file.startswith(unity):
            commands.setdefault(file, (e["directory"], argv, None))
            continue
        # A batch: its files are the project files it includes; a prelude
        # header comes first where the program has one.
        here = os.path.dirname(file)
        prelude = None
        with open(file) as f:
            for line in f:
                m = INCLUDE_LINE.match(line)
                if not m:
                    continue
                target = os.path.realpath(os.path.join(here, m.group(1)))
                if target.endswith(".prelude.h"):
                    prelude = target
                elif target.endswith(SOURCE_SUFFIXES):
                    commands.setdefault(target, (e["directory"], argv, prelude))
    return commands


def alone(argv, source, prelude):
    """The batch's (or file's) command turned into a syntax check of SOURCE alone."""
    out = []
    skip = False
    for i, a in enumerate(argv):
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-Winvalid-pch"):
            continue
        if a == "-include" and i + 1 < len(argv) and re.search(r"cmake_pch(_[A-Za-z]+)?\.hxx$", argv[i + 1]):
            skip = True
            continue
        if re.match(r"^-include.*cmake_pch(_[A-Za-z]+)?\.hxx$", a):
            continue
        out.append(a)
    # The compiler first (ccache or cmake -E env launchers never reach
    # compile_commands.json), then the flags, then the file.
    if prelude:
        out += ["-include", prelude]
    return out + ["-fsyntax-only", "-fno-diagnostics-color", source]


def first_error(text, source):
    """The first error, with the line of SOURCE that led to it when it was found in another file."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if re.search(r"\b(fatal )?error\b", line):
            error = line.strip()
            if not error.startswith(source):
                for earlier in reversed(lines[:i]):
                    if earlier.startswith(source + ":"):
                        where = earlier.split(":", 3)[:3]
                        error += f" (from {':'.join(where)})"
                        break
            return error
    lines = [l for l in lines if l.strip()]
    return lines[0].strip() if lines else "failed without a message"


def changed_sources(root):
    def git(*args):
        r = subprocess.run(["git", "-C", root] + list(args), capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else ""

    base = git("merge-base", "HEAD", "origin/main")
    if not base:
        tag = git("describe", "--tags", "--abbrev=0")
        base = git("rev-parse", tag) if tag else ""
    names = set()
    if base:
        names.update(git("diff", "--name-only", "--diff-filter=AMR", base).splitlines())
    names.update(git("diff", "--name-only", "--diff-filter=AMR", "HEAD").splitlines())
    names.update(git("ls-files", "--others", "--exclude-standard").splitlines())
    if not base:
        print("check-includes: no origin/main and no tag to compare with: checking the uncommitted changes",
              file=sys.stderr)
    return sorted(os.path.join(root, n) for n in names if n.endswith(SOURCE_SUFFIXES))


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = argv[1]
    args = argv[2:]
    every = "--all" in args
    files = [a for a in args if a != "--all"]
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    try:
        commands = read_commands(build_dir)
    except OSError as e:
        print(f"check-includes: cannot read the build's compile commands: {e}", file=sys.stderr)
        return 2
    if every:
        wanted = sorted(f for f in commands if f.startswith(root + os.sep) and
                        not f.startswith(os.path.realpath(build_dir) + os.sep))
    elif files:
        wanted = [os.path.realpath(f) for f in files]
    else:
        wanted = changed_sources(root)
    if not wanted:
        print("check-includes: no sources to check")
        return 0
    unknown = [f for f in wanted if f not in commands]
    for f in unknown:
        # A source this build does not compile (a libFuzzer-only target, a
        # removed file) has no flags to check it with.
        if os.path.exists(f):
            print(f"check-includes: skipped {os.path.relpath(f, root)}: this build does not compile it")
    todo = [f for f in wanted if f in commands]

    def check(f):
        directory, argv, prelude = commands[f]
        r = subprocess.run(alone(argv, f, prelude), cwd=directory, capture_output=True, text=True)
        return f, r.returncode, r.stderr

    jobs = int(os.environ.get("JOBS") or os.cpu_count() or 2)
    failed = 0
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for f, rc, err in pool.map(check, todo):
            if rc != 0:
                failed += 1
                print(f"{os.path.relpath(f, root)}: {first_error(err, f)}", flush=True)
    print(f"check-includes: {len(todo)} sources compiled alone, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
