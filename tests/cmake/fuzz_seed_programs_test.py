#!/usr/bin/env python3
"""The fuzz seed programs of cmake/VxmFuzzSeeds.cmake, built for real over a
small folder of fuzz targets: the targets of one library set share a program
in batches, two that define one file-local name kept apart; every ctest entry
fuzz_seeds.<name> runs its own target over its own seeds and nothing else; a
batch program refuses a target it does not hold; with batches of one file each
target is a program of its own."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from fixture_build import configure_and_build  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fuzz_seed_programs_fixture CXX)
set(CMAKE_CXX_STANDARD 20)
enable_testing()
include(cmake/Vxm.cmake)
include(cmake/VxmFuzzSeeds.cmake)
add_library(vxm_fuzz_check STATIC fuzz/check.cpp)
target_include_directories(vxm_fuzz_check PUBLIC ${CMAKE_SOURCE_DIR})
add_library(runner STATIC fuzz/seed_runner.cpp)
target_link_libraries(runner PUBLIC vxm_fuzz_check)
add_library(runner_main STATIC fuzz/seed_main.cpp)
target_link_libraries(runner_main PUBLIC runner)
add_library(lib_one INTERFACE)
add_library(lib_two INTERFACE)
foreach(t alpha:lib_one beta:lib_one gamma:lib_one delta:lib_two)
  string(REPLACE ":" ";" t ${t})
  list(GET t 0 name)
  list(GET t 1 lib)
  vxm_fuzz_seed_target(${name} SOURCE ${CMAKE_SOURCE_DIR}/targets/${name}.cpp
                       SEEDS ${CMAKE_SOURCE_DIR}/seeds/${name} LIBS ${lib})
endforeach()
vxm_fuzz_seed_programs(RUNNER runner MAIN runner_main)
"""


def target_source(name, helper):
    """A target that prints its name and the input's first line; `helper` is
    a file-local name (the same one in two files keeps them apart)."""
    return (f"#include <cstddef>\n#include <cstdint>\n#include <cstdio>\n#include <string>\n"
            f"namespace {{\nstd::string {helper}(const uint8_t* d, size_t n) {{\n"
            f"  std::string s(reinterpret_cast<const char*>(d), n);\n  return s.substr(0, s.find('\\n'));\n}}\n}}\n"
            f"extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {{\n"
            f"  std::printf(\"ran {name} on %s\\n\", {helper}(data, size).c_str());\n  return 0;\n}}\n")


# alpha and beta both define first_line(): they may not share a batch.
TARGETS = {"alpha": "first_line", "beta": "first_line", "gamma": "gamma_line", "delta": "delta_line"}


def build(options):
    """Configures, builds and lists the fixture with options; returns
    {entry: (command, output, exit status)} for every ctest entry and the
    build folder's programs."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "src")
        for sub in ("fuzz", "targets"):
            os.makedirs(os.path.join(src, sub))
        os.symlink(os.path.join(ROOT, "cmake"), os.path.join(src, "cmake"))
        for f in ("check.h", "check.cpp", "seed_runner.h", "seed_runner.cpp", "seed_main.cpp"):
            os.symlink(os.path.join(ROOT, "fuzz", f), os.path.join(src, "fuzz", f))
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT)
        for name, helper in TARGETS.items():
            with open(os.path.join(src, "targets", name + ".cpp"), "w") as f:
                f.write(target_source(name, helper))
            os.makedirs(os.path.join(src, "seeds", name))
            for k in (1, 2):
                with open(os.path.join(src, "seeds", name, f"s{k}"), "w") as f:
                    f.write(f"{name}-{k}\nrest")
        out = os.path.join(d, "build")
        configure_and_build(src, out, options)
        # The limits below only stop a hang: a loaded machine took over a minute for the listing.
        shown = subprocess.run(["ctest", "--test-dir", out, "--show-only=json-v1"], capture_output=True, text=True,
                               timeout=300)
        runs = {}
        for test in json.loads(shown.stdout)["tests"]:
            command = test["command"]
            ran = subprocess.run(command, capture_output=True, text=True, timeout=300)
            runs[test["name"]] = ([os.path.basename(command[0])] + command[1:], ran.stdout + ran.stderr,
                                  ran.returncode)
        programs = sorted(p for p in os.listdir(out) if p.endswith("_seeds") and os.access(os.path.join(out, p),
                                                                                         os.X_OK))
        unknown = None
        batched = [p for p in programs if "_batch" in p]
        if batched:
            ran = subprocess.run([os.path.join(out, batched[0]), "no_such_target", os.path.join(src, "seeds")],
                                 capture_output=True, text=True, timeout=300)
            unknown = (ran.stdout + ran.stderr, ran.returncode)
        return runs, programs, unknown


class FuzzSeedProgramsTest(unittest.TestCase):
    def check_each_entry_runs_its_own_target(self, runs):
        self.assertEqual(sorted(runs), sorted(f"fuzz_seeds.{n}" for n in TARGETS))
        for name in TARGETS:
            command, output, status = runs[f"fuzz_seeds.{name}"]
            self.assertEqual(status, 0, output)
            ran = re.findall(r"^ran (\w+) on (\S+)$", output, re.M)
            self.assertEqual(ran, [(name, f"{name}-1"), (name, f"{name}-2")], output)
            self.assertIn("2 inputs passed", output)

    def test_batches_share_programs_by_library_set(self):
        runs, programs, unknown = build(["-DVXM_UNITY_BATCH=32"])
        self.check_each_entry_runs_its_own_target(runs)
        program = {n: runs[f"fuzz_seeds.{n}"][0][0] for n in TARGETS}
        # alpha and beta define the same helper; gamma joins one of them in a
        # batch program; delta links other libraries and stays alone.
        self.assertNotEqual(program["alpha"], program["beta"])
        self.assertIn(program["gamma"], (program["alpha"], program["beta"]))
        self.assertRegex(program["gamma"], r"^fuzz_lib_one_batch[01]_seeds$")
        self.assertEqual(program["delta"], "fuzz_delta_seeds")
        self.assertEqual(len(programs), 3, programs)
        self.assertEqual(runs["fuzz_seeds.gamma"][0][1], "gamma")
        output, status = unknown
        self.assertEqual(status, 2)
        self.assertIn("no fuzz target no_such_target", output)
        self.assertIn("gamma", output)

    def test_batches_of_one_file_keep_a_program_per_target(self):
        runs, programs, unknown = build(["-DVXM_UNITY_BATCH=1"])
        self.check_each_entry_runs_its_own_target(runs)
        self.assertEqual(programs, sorted(f"fuzz_{n}_seeds" for n in TARGETS))
        self.assertIsNone(unknown)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
