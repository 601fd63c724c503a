#!/usr/bin/env python3
"""vxm's leading libraries (app/CMakeLists.txt) only reorder what the launch
loads anyway: they come right after the allocator among the program's needed
libraries, in the order given, and each is either a library the program calls
itself (it defines a symbol the program imports) or one that those libraries
bring. A library named there that nothing else needs (qpdf no longer bringing
GnuTLS, say) would be loaded for nothing at every launch.
Usage: leading_libraries_test.py PROGRAM SONAME..."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from corpus_tool_libraries_test import needed  # noqa: E402  (a program's DT_NEEDED entries)


def paths(program):
    """Soname -> file of every library the loader maps for PROGRAM."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[2].startswith("/"):
            found[parts[0]] = parts[2]
    return found


def symbols(path, which):
    out = subprocess.run(["nm", "-D", which, path], capture_output=True, text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.split()}


def problems(program, leading):
    found = []
    names = needed(program)
    start = 1 if names and names[0].startswith("libmimalloc.so") else 0
    if names[start:start + len(leading)] != leading:
        missing = [n for n in leading if n not in names]
        if missing:
            found.append(f"not among the program's needed libraries: {' '.join(missing)}")
        else:
            found.append("the leading libraries do not come first, in their order: " + " ".join(names))
        return found
    where = paths(program)
    imported = symbols(program, "--undefined-only")
    # The libraries the program calls itself, then everything they bring.
    roots = [n for n in names[start:] if n in where and imported & symbols(where[n], "--defined-only")]
    brought = set(roots)
    todo = list(roots)
    while todo:
        for n in needed(where[todo.pop()]):
            if n not in brought and n in where:
                brought.add(n)
                todo.append(n)
    for n in leading:
        if n not in brought:
            found.append(f"{n}: neither called by the program nor brought by a library it calls")
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(sys.argv[1], sys.argv[2:])
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
