#!/usr/bin/env python3
"""The benchmark programs of cmake/Vxm.cmake (vxm_bench_programs), built for
real over a small folder of benchmark files: one program per file in a build
for figures; in a build that only checks that they compile, one program per
batch, two files that define one benchmark function kept apart, and
vxm_bench_program() naming the program that holds each file's benchmarks."""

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
project(bench_programs_fixture CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(benchmark REQUIRED)
include(cmake/Vxm.cmake)
add_library(fixture_lib INTERFACE)
vxm_bench_programs(lay DIR ${CMAKE_CURRENT_SOURCE_DIR}/bench LIBS fixture_lib)
foreach(n lay_alpha_bench lay_beta_bench lay_gamma_bench lay_missing_bench)
  vxm_bench_program(p ${n})
  message(STATUS "holds ${n}=${p}")
endforeach()
vxm_bench_program(many lay_alpha_bench lay_missing_bench lay_gamma_bench lay_alpha_bench)
message(STATUS "holds many=${many}")
"""

# alpha and beta both define BM_Shared (external linkage): one program may
# hold only one of them. gamma clashes with neither.
FILES = {
    "alpha.cpp": "#include <benchmark/benchmark.h>\n"
                 "void BM_Shared(benchmark::State& s) { for (auto _ : s) {} }\n"
                 "BENCHMARK(BM_Shared)->Name(\"alpha\");\n",
    "beta.cpp": "#include <benchmark/benchmark.h>\n"
                "void BM_Shared(benchmark::State& s) { for (auto _ : s) {} }\n"
                "BENCHMARK(BM_Shared)->Name(\"beta\");\n",
    "gamma.cpp": "#include <benchmark/benchmark.h>\n"
                 "static void BM_Gamma(benchmark::State& s) { for (auto _ : s) {} }\n"
                 "BENCHMARK(BM_Gamma)->Name(\"gamma\");\n",
}


def build(options):
    """Configures and builds the fixture with options; returns {bench name:
    program target} and {program file: the benchmarks it lists}."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "src")
        os.makedirs(os.path.join(src, "bench"))
        os.symlink(os.path.join(ROOT, "cmake"), os.path.join(src, "cmake"))
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT)
        for name, text in FILES.items():
            with open(os.path.join(src, "bench", name), "w") as f:
                f.write(text)
        out = os.path.join(d, "build")
        configured = configure_and_build(src, out, options)
        holds = dict(re.findall(r"holds (\w+)=([\w;]*)", configured))
        lists = {}
        for program in sorted(os.listdir(os.path.join(out, "bench"))):
            path = os.path.join(out, "bench", program)
            if os.path.isfile(path) and os.access(path, os.X_OK):
                listed = subprocess.run([path, "--benchmark_list_tests"], capture_output=True, text=True)
                lists[program] = sorted(listed.stdout.split())
        return holds, lists


def held_once(holds, *names):
    """What vxm_bench_program(OUT names...) should answer: each program once, in order."""
    programs = []
    for n in names:
        if holds[n] and holds[n] not in programs:
            programs.append(holds[n])
    return ";".join(programs)


class BenchProgramsTest(unittest.TestCase):
    def test_a_build_for_figures_makes_one_program_per_file(self):
        holds, lists = build(["-DVXM_BENCH_OPTIMIZE=ON", "-DVXM_UNITY_BATCH=32"])
        self.assertEqual(holds.pop("many"), "lay_alpha_bench;lay_gamma_bench")
        self.assertEqual(holds, {"lay_alpha_bench": "lay_alpha_bench", "lay_beta_bench": "lay_beta_bench",
                                 "lay_gamma_bench": "lay_gamma_bench", "lay_missing_bench": ""})
        self.assertEqual(lists, {"lay_alpha_bench": ["alpha"], "lay_beta_bench": ["beta"],
                                 "lay_gamma_bench": ["gamma"]})

    def test_a_build_that_only_compiles_them_makes_one_program_per_batch(self):
        holds, lists = build(["-DVXM_BENCH_OPTIMIZE=OFF", "-DVXM_UNITY_BATCH=32"])
        self.assertEqual(holds.pop("many"), held_once(holds, "lay_alpha_bench", "lay_gamma_bench"))
        self.assertEqual(holds.pop("lay_missing_bench"), "")
        # alpha and beta define the same BM_Shared: two programs. gamma joins
        # one of them, whose program is named after its batch; the other,
        # alone, keeps its own name.
        self.assertNotEqual(holds["lay_alpha_bench"], holds["lay_beta_bench"])
        self.assertIn(holds["lay_gamma_bench"], (holds["lay_alpha_bench"], holds["lay_beta_bench"]))
        self.assertEqual(len(lists), 2)
        for program, benchmarks in lists.items():
            held = sorted(re.sub(r"^lay_|_bench$", "", n) for n, p in holds.items() if p == program)
            self.assertEqual(benchmarks, held, program)
            self.assertRegex(program, r"^lay_batch[01]_bench$" if len(held) > 1 else f"^lay_{held[0]}_bench$")

    def test_batches_of_one_file_keep_the_programs_apart(self):
        holds, lists = build(["-DVXM_BENCH_OPTIMIZE=OFF", "-DVXM_UNITY_BATCH=1"])
        self.assertEqual(lists, {"lay_alpha_bench": ["alpha"], "lay_beta_bench": ["beta"],
                                 "lay_gamma_bench": ["gamma"]})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
