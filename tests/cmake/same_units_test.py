"""A fresh clone's build and CI's build compile the same translation units.

CI runs ./dev test with CI=true; a newcomer runs it with nothing set. Were the
two configurations to group sources into batches differently, a file leaning
on what a batch neighbour includes would pass CI and break the README's
command. This configures the project itself both ways (no build) and compares
what each compiles: the list of translation units, the files each batch
includes, and each unit's command once the flags CI may change are taken off
(debug information, GCC's heap), which no source can observe.

  same_units_test.py SOURCE_DIR
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
# Flags CI=true may change: they change no translation unit's text.
UNOBSERVABLE = re.compile(r"^(-g[0-9]?|-ggdb[0-9]?|-gsplit-dwarf|-gno-pubnames|--param=ggc-min-heapsize=[0-9]+)$")


def configure(out, ci):
    env = {k: v for k, v in os.environ.items() if k not in ("CI", "VXM_ONE_FILE_REBUILDS")}
    if ci:
        env["CI"] = "true"
    r = subprocess.run(["cmake", "-S", SOURCE, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       capture_output=True, text=True, env=env, timeout=600)
    if r.returncode != 0:
        raise AssertionError(r.stdout + r.stderr)


def units(out):
    """{unit: normalised command} and {batch: its text}, with the build folder's path made neutral."""
    with open(os.path.join(out, "compile_commands.json")) as f:
        entries = json.load(f)
    found = {}
    for e in entries:
        file = os.path.realpath(os.path.join(e["directory"], e["file"])).replace(os.path.realpath(out), "BUILD")
        argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        argv = [a.replace(os.path.realpath(out), "BUILD") for a in argv if not UNOBSERVABLE.match(a)]
        found[file] = argv
    batches = {}
    unity = os.path.join(out, "vxm_unity")
    for name in sorted(os.listdir(unity)) if os.path.isdir(unity) else []:
        with open(os.path.join(unity, name)) as f:
            batches[name] = f.read()
    return found, batches


class SameUnitsTest(unittest.TestCase):
    def test_ci_compiles_what_a_fresh_clone_compiles(self):
        with tempfile.TemporaryDirectory() as d:
            plain, ci = os.path.join(d, "plain"), os.path.join(d, "ci")
            configure(plain, ci=False)
            configure(ci, ci=True)
            plain_units, plain_batches = units(plain)
            ci_units, ci_batches = units(ci)
        self.assertGreater(len(plain_batches), 0, "the build formed no batches")
        self.assertEqual(sorted(plain_units), sorted(ci_units), "the two builds compile different units")
        self.assertEqual(plain_batches, ci_batches, "the two builds batch the sources differently")
        differ = [u for u in plain_units if plain_units[u] != ci_units[u]]
        self.assertEqual(differ[:5], [], "units whose commands differ beyond debug information and GCC's heap")


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
