#!/usr/bin/env python3
"""One ctest entry per GoogleTest suite (cmake/VxmGTestSuites.cmake), run by
ctest itself over a program whose suites pass, skip, fail and are disabled:
every test runs, a failure fails its suite's entry and names the test, a
suite is skipped only when none of its tests ran to a pass or a failure."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "VxmGTestSuites.cmake")
PROGRAM = None


def run_ctest(entries_of):
    """Writes a ctest folder whose entries come from entries_of(list_dir) and
    runs it; returns {name: (status, output)} and ctest's own output."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "CTestTestfile.cmake"), "w") as f:
            f.write(f"include([==[{SCRIPT}]==])\n" + entries_of(d))
        junit = os.path.join(d, "out.xml")
        run = subprocess.run(["ctest", "--test-dir", d, "-j2", "--output-junit", junit, "--output-on-failure"],
                             capture_output=True, text=True, timeout=120)
        results = {}
        for case in ET.parse(junit).getroot().iter("testcase"):
            out = case.findtext("system-out") or ""
            status = case.get("status")
            skipped = case.find("skipped")
            if status == "notrun" and skipped is not None and "SKIP_REGULAR_EXPRESSION" in skipped.get("message", ""):
                status = "skipped"
            results[case.get("name")] = (status, out)
        return results, run.stdout + run.stderr


def program_entries(d, name, program):
    listing = os.path.join(d, name + ".txt")
    return (f"vxm_gtest_suites_list([==[{program}]==] [==[{d}]==] 60 [==[{listing}]==])\n"
            f"vxm_gtest_suites_add([==[{program}]==] {name} [==[{d}]==] [==[{listing}]==] "
            "ENVIRONMENT VXM_SUITES_FIXTURE=set)\n")


class SuiteEntriesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.results, cls.ctest_output = run_ctest(lambda d: program_entries(d, "fixture", PROGRAM))

    def test_each_suite_is_one_entry_with_the_outcome_of_its_tests(self):
        expected = {
            "Passes": "run",  # and it saw the ENVIRONMENT given to the entries
            "Mixed": "run",  # one test passed, one skipped
            "AllSkip": "skipped",
            "SkipThenFail": "fail",
            "Fails": "fail",
            "Shards/SuitesFixtureShard": "run",
            "SuitesFixtureTyped/0": "run",
            "SuitesFixtureTyped/1": "run",
            "Mixed.Later": "disabled",
            "AllSkip.Off": "disabled",
            "Parked.Any": "disabled",
        }
        self.assertEqual({n: s for n, (s, _) in self.results.items()}, expected)

    def test_every_test_that_is_not_disabled_runs_once(self):
        listed = subprocess.run([PROGRAM, "--gtest_list_tests"], capture_output=True, text=True).stdout
        runnable = set()
        suite = None
        for line in listed.splitlines():
            line = re.sub(r" *#.*$", "", line)
            if line.startswith("  "):
                test = line.strip()
                if not suite.startswith("DISABLED_") and not test.startswith("DISABLED_"):
                    runnable.add(f"{suite}.{test}")
            elif line.endswith("."):
                suite = line[:-1]
        ran = []
        for _, out in self.results.values():
            ran += re.findall(r"^\[ RUN      \] (\S+)$", out, re.M)
        self.assertEqual(sorted(ran), sorted(runnable))
        self.assertEqual(len(runnable), 15)

    def test_a_failure_names_its_test_in_the_run_output(self):
        self.assertIn("[  FAILED  ] Fails.ThisOneFails", self.results["Fails"][1])
        self.assertIn("[  FAILED  ] SkipThenFail.FailsAfterASkip", self.ctest_output)
        self.assertRegex(self.ctest_output, r"Fails \.+\*+Failed")


class SuiteEntriesNamingTest(unittest.TestCase):
    def test_a_second_program_with_the_same_suites_and_a_program_that_cannot_list(self):
        with tempfile.TemporaryDirectory() as d:
            broken = os.path.join(d, "broken")
            with open(broken, "w") as f:
                f.write("#!/bin/sh\necho 'cannot start: no display' >&2\nexit 3\n")
            os.chmod(broken, 0o755)
            results, output = run_ctest(lambda c: program_entries(c, "first", PROGRAM)
                                        + program_entries(c, "second", PROGRAM) + program_entries(c, "broken", broken))
        self.assertEqual(results["Passes"][0], "run")
        self.assertEqual(results["Passes@second"][0], "run")
        self.assertEqual(results["Fails@second"][0], "fail")
        self.assertEqual(results["Mixed@second.Later"][0], "disabled")
        self.assertEqual(results["broken_NOT_LISTED"][0], "fail")
        self.assertIn("cannot start: no display", output)
        self.assertEqual(len(results), 23)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
