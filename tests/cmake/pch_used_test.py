#!/usr/bin/env python3
"""Every object of the build that is compiled with a precompiled header uses
it. GCC uses one only when it is the first file a compile reads, and says
nothing when an -include ahead of it makes it look no further: the object
then parses the header's text, and ninja's dependencies of the object list
cmake_pch.hxx itself (with the precompiled header they do not).

    pch_used_test.py BUILD_DIR"""

import json
import os
import re
import struct
import sys
import unittest

BUILD = None
PCH_INCLUDE = re.compile(r"-include (\S*/cmake_pch\.hxx)(?=\s)")


def deps_by_object(build):
    """{object: [its dependencies]} from ninja's log of them (.ninja_deps,
    read here rather than by `ninja -t deps`, which may rewrite a log that a
    build beside this test is still writing). Its records: a path (its
    number is its place among the paths), or an object's number, mtime and
    the numbers of its dependencies; a later record of an object replaces
    an earlier one, and a record cut short by a running build ends it."""
    with open(os.path.join(build, ".ninja_deps"), "rb") as f:
        data = f.read()
    if not data.startswith(b"# ninjadeps\n") or struct.unpack_from("<i", data, 12)[0] != 4:
        raise AssertionError("not a version 4 .ninja_deps")
    paths, deps, pos = [], {}, 16
    while pos + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, pos)
        is_deps, size = bool(size & 0x80000000), size & 0x7FFFFFFF
        pos += 4
        if pos + size > len(data):
            break
        record = data[pos:pos + size]
        pos += size
        if is_deps:
            deps[struct.unpack_from("<i", record, 0)[0]] = struct.unpack_from(f"<{(size - 12) // 4}i", record, 12)
        else:
            paths.append(record[:-4].rstrip(b"\0").decode())
    return {paths[o]: [paths[i] for i in ids if i < len(paths)] for o, ids in deps.items() if o < len(paths)}


def objects_with_pch(build):
    """{object: the precompiled header's path} for each compile that names one."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    found = {}
    for c in commands:
        cmd = c.get("command", "")
        m = PCH_INCLUDE.search(cmd)
        out = re.search(r" -o (\S+)", cmd)
        if m and out and "-x c++-header" not in cmd:
            found[out.group(1)] = m.group(1)
    return found


def unused(deps, pch_objects):
    """The objects (and their precompiled headers) that parsed the header's text."""
    return sorted((o, h) for o, h in pch_objects.items()
                  if any(d.endswith("/cmake_pch.hxx") or d == "cmake_pch.hxx" for d in deps.get(o, [])))


class PchUsedTest(unittest.TestCase):
    def test_the_check_tells_a_used_header_from_a_parsed_one(self):
        pch = {"a.o": "x/cmake_pch.hxx", "b.o": "y/cmake_pch.hxx", "c.o": "y/cmake_pch.hxx"}
        deps = {"a.o": ["src/a.cpp", "src/a.h"], "b.o": ["vxm_test_paths.h", "y/cmake_pch.hxx", "src/b.cpp"]}
        self.assertEqual(unused(deps, pch), [("b.o", "y/cmake_pch.hxx")])

    def test_every_object_built_with_a_precompiled_header_uses_it(self):
        pch = objects_with_pch(BUILD)
        deps = deps_by_object(BUILD)
        checked = [o for o in pch if o in deps]
        if not checked:
            self.skipTest("no object with a precompiled header is built")
        self.maxDiff = None
        self.assertEqual([o for o, _ in unused(deps, pch)], [], "these objects parsed the text of their header")


if __name__ == "__main__":
    BUILD = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
