#!/usr/bin/env python3
"""The build report counts each step once, splits ninja's runs and names the
folder and kind of each step."""

import io
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import build_report  # noqa: E402

# Two ninja runs (entries in the order steps finish): a cold build, then a rebuild
# after touching one library file.
LOG = """# ninja log v5
0\t40\t0\t/b/CMakeFiles/cmake.verify_globs\taa
10\t2010\t0\tpdf/CMakeFiles/pdf.dir/core/doc.cpp.o\t01
10\t3010\t0\tpdf/CMakeFiles/pdf.dir/cmake_pch.hxx.gch\t02
3010\t3020\t0\tpdf/CMakeFiles/pdf.dir/cmake_pch.hxx.cxx.o\t02
20\t5020\t0\ttests/CMakeFiles/pdf_core_tests.dir/pdf/core/history_test.cpp.o\t03
30\t7030\t0\ttests/CMakeFiles/pdf_core_tests.dir/pdf/core/memory_test.cpp.o\t04
7100\t7600\t0\tpdf/libpdf.a\t05
7600\t8100\t0\tbench/CMakeFiles/pdf_save_bench.dir/pdf/save.cpp.o\t07
8100\t8200\t0\tcanvas/canvas_autogen/timestamp\t09
8100\t8200\t0\tcanvas/canvas_autogen/mocs_compilation.cpp\t09
8100\t8300\t0\tbench/pdf_save_bench\t08
7600\t8600\t0\ttests/pdf_core_tests\t06
12\t1512\t0\tpdf/CMakeFiles/pdf.dir/core/doc.cpp.o\t01
1512\t1612\t0\tpdf/libpdf.a\t05
1612\t1912\t0\ttests/pdf_core_tests\t06
"""


def steps(last_run):
    return build_report.select(build_report.read_log(io.StringIO(LOG), "/b"), last_run)


def by_output(steps_):
    return {s.output: s.seconds for s in steps_}


class BuildReportTest(unittest.TestCase):
    def test_runs_split_where_end_times_start_again(self):
        runs = build_report.read_log(io.StringIO(LOG), "/b")
        self.assertEqual([len(r) for r in runs], [12, 3])
        self.assertEqual(runs[0][0][2], "CMakeFiles/cmake.verify_globs")

    def test_last_run_holds_only_the_rebuild(self):
        self.assertEqual(by_output(steps(True)), {
            "pdf/CMakeFiles/pdf.dir/core/doc.cpp.o": 1.5,
            "pdf/libpdf.a": 0.1,
            "tests/pdf_core_tests": 0.3,
        })

    def test_latest_entry_per_output_and_one_count_per_step(self):
        got = by_output(steps(False))
        self.assertEqual(got["pdf/CMakeFiles/pdf.dir/core/doc.cpp.o"], 1.5)
        self.assertEqual(got["tests/pdf_core_tests"], 0.3)
        # The moc step wrote two outputs and counts once.
        self.assertEqual(len([o for o in got if "_autogen" in o]), 1)
        self.assertEqual(len(got), 11)

    def test_kind_and_folder_of_each_output(self):
        cases = [
            ("tests/CMakeFiles/pdf_core_tests.dir/pdf/core/history_test.cpp.o", ("compile tests", "tests/pdf/core")),
            ("pdf/CMakeFiles/pdf.dir/core/doc.cpp.o", ("compile library", "pdf/core")),
            ("gfx/CMakeFiles/gfx.dir/canvas.cpp.o", ("compile library", "gfx")),
            ("scene/CMakeFiles/scene.dir/__/vxm_unity/scene_3.cpp.o", ("compile library", "scene")),
            ("canvas/CMakeFiles/canvas_core.dir/__/vxm_unity/canvas_core_0.cpp.o", ("compile library", "canvas")),
            ("tests/CMakeFiles/pdf_core_tests.dir/__/vxm_unity/pdf_core_tests_1.cpp.o",
             ("compile tests", "tests/pdf_core_tests")),
            ("bench/CMakeFiles/pdf_save_bench.dir/pdf/save.cpp.o", ("compile benchmarks", "bench/pdf")),
            ("fuzz/CMakeFiles/fuzz_pdf_content_seeds.dir/pdf_content.cpp.o", ("compile fuzz", "fuzz")),
            ("tests/CMakeFiles/pdf_core_tests.dir/cmake_pch.hxx.gch", ("precompiled header", "tests")),
            ("pdf/libpdf.a", ("archive", "pdf")),
            ("tests/pdf_core_tests", ("link", "tests")),
            ("canvas/canvas_autogen/timestamp", ("code generation", "canvas")),
            ("build.ninja", ("other", ".")),
        ]
        for output, want in cases:
            with self.subTest(output=output):
                self.assertEqual(build_report.classify(output), want)

    def test_report_totals_shares_and_slowest_steps(self):
        out = io.StringIO()
        build_report.report(steps(False), top=2, depth=1, out=out)
        text = out.getvalue()
        # 0.04 + 1.5 + 3.01 (gch and its object) + 5 + 7 + 0.1 + 0.3 + 0.5 + 0.2 + 0.1 = 17.75 s
        self.assertIn("11 steps, 18 s of step time", text)
        self.assertIn("      12.0 s  67.6%     2  tests\n", text)
        self.assertIn("Slowest 2 steps:\n       7.0 s  tests/CMakeFiles/pdf_core_tests.dir/pdf/core/memory_test.cpp.o\n"
                      "       5.0 s  tests/CMakeFiles/pdf_core_tests.dir/pdf/core/history_test.cpp.o\n", text)

    def test_bad_line_names_its_number(self):
        with self.assertRaisesRegex(ValueError, "line 2"):
            build_report.read_log(io.StringIO("# ninja log v5\nnot an entry\n"))

    def test_main_reads_a_log_file_and_fails_on_a_missing_one(self):
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, ".ninja_log")
            with open(path, "w", encoding="utf-8") as f:
                f.write(LOG)
            old = sys.stdout
            sys.stdout = io.StringIO()
            try:
                self.assertEqual(build_report.main([path, "--last-run"]), 0)
                self.assertIn("3 steps", sys.stdout.getvalue())
            finally:
                sys.stdout = old
            self.assertEqual(build_report.main([os.path.join(d, "missing")]), 1)


if __name__ == "__main__":
    unittest.main()
