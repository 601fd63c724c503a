#!/usr/bin/env python3
"""Every program the build made links the process allocator it should
(cmake/VxmAllocator.cmake writes the list): those under [mimalloc] need
libmimalloc ahead of glibc among their shared libraries, so that its malloc
serves the whole process; those under [glibc] (sanitizer programs) must not
link it. Usage: allocator_linked_test.py allocator_programs.txt"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from corpus_tool_libraries_test import needed  # noqa: E402  (a program's DT_NEEDED entries)


def problems(listing):
    kind = None
    found = []
    counts = {"mimalloc": 0, "glibc": 0}
    for line in open(listing):
        line = line.strip()
        if not line:
            continue
        if line in ("[mimalloc]", "[glibc]"):
            kind = line[1:-1]
            continue
        if kind is None:
            found.append(f"{listing}: a program before any [kind] line: {line}")
            continue
        counts[kind] += 1
        name = os.path.basename(line)
        if not os.path.exists(line):
            found.append(f"{name}: not built")
            continue
        libs = needed(line)
        mi = [i for i, lib in enumerate(libs) if lib.startswith("libmimalloc.so")]
        libc = [i for i, lib in enumerate(libs) if lib.startswith("libc.so")]
        if kind == "mimalloc":
            if not mi:
                found.append(f"{name}: does not link libmimalloc")
            elif libc and libc[0] < mi[0]:
                found.append(f"{name}: links libc ahead of libmimalloc, whose malloc would then not serve")
        elif mi:
            found.append(f"{name}: links libmimalloc, but it is built with a sanitizer")
    if counts["mimalloc"] == 0:
        found.append(f"{listing}: lists no program that links mimalloc")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(sys.argv[1])
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
