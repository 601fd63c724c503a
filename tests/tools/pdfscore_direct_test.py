#!/usr/bin/env python3
"""pdfscore_direct.py's renders through a worker's helper answer what the
scoring tool's own run_cmd answers (exit status, signal, timeout, stderr),
with a peak RSS that is the command's own and not the large caller's.

  pdfscore_direct_test.py SHARED_DIR

Exit 77 (a skip for CTest) when the scoring tool or numpy and Pillow are
missing."""

import importlib.util
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfscore_direct  # noqa: E402

SKIP = 77
TOOL = None  # the scoring tool, loaded in main()

# (name, command, timeout): each answered alike by the helper and the tool.
CASES = [
    ('exit status and stderr', ['sh', '-c', 'echo complaint >&2; exit 3'], 30),
    ('clean exit', ['true'], 30),
    ('killed by a signal', ['sh', '-c', 'kill -SEGV $$'], 30),
    ('over the timeout', ['sleep', '30'], 0.5),
    ('no such program', ['/nonexistent/renderer'], 30),
]


class ServedRuns(unittest.TestCase):
    def setUp(self):
        pdfscore_direct._spawner = None

    def tearDown(self):
        if pdfscore_direct._spawner is not None:
            pdfscore_direct.end_spawner(pdfscore_direct._spawner)
            pdfscore_direct._spawner = None

    def served(self, argv, timeout):
        return pdfscore_direct.run_cmd_served(argv, timeout, TOOL.run_cmd)

    def test_answers_what_the_tool_answers(self):
        for name, argv, timeout in CASES:
            with self.subTest(name):
                mine, theirs = self.served(argv, timeout), TOOL.run_cmd(argv, timeout)
                self.assertEqual(set(mine), set(theirs))
                for key in ('rc', 'timeout'):
                    self.assertEqual(mine[key], theirs[key], key)
                if name == 'exit status and stderr':
                    self.assertIn('complaint', mine['stderr_tail'])
                    self.assertEqual(mine['rc'], 3)
                if name == 'killed by a signal':
                    self.assertEqual(mine['rc'], -11)
                if name == 'over the timeout':
                    self.assertTrue(mine['timeout'])
                    self.assertLess(mine['wall'], 10)
        self.assertIsNotNone(pdfscore_direct._spawner)  # one helper served every case

    def test_one_helper_serves_the_worker(self):
        self.served(['true'], 30)
        first = pdfscore_direct._spawner.pid
        self.served(['true'], 30)
        self.assertEqual(pdfscore_direct._spawner.pid, first)

    def test_cpu_time_is_the_commands(self):
        r = self.served(['sh', '-c', 'i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done'], 60)
        self.assertEqual(r['rc'], 0)
        self.assertGreater(r['cpu'], 0.05)

    def test_peak_rss_is_not_the_callers(self):
        ballast = bytearray(400 << 20)  # a worker holding page images
        for i in range(0, len(ballast), 4096):
            ballast[i] = 1
        r = self.served(['true'], 30)
        self.assertLess(r['maxrss_kb'], 100 << 10)
        del ballast

    def test_a_grandchild_holding_stderr_does_not_hold_the_answer(self):
        t0 = time.monotonic()
        r = self.served(['sh', '-c', 'sleep 30 & exit 0'], 30)
        self.assertEqual(r['rc'], 0)
        self.assertLess(time.monotonic() - t0, 10)

    def test_a_dead_helper_is_replaced(self):
        self.served(['true'], 30)
        dead = pdfscore_direct._spawner
        dead.kill()
        dead.wait()
        r = self.served(['sh', '-c', 'exit 4'], 30)
        self.assertEqual(r['rc'], 4)
        self.assertIsNot(pdfscore_direct._spawner, dead)


def main():
    global TOOL
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = os.path.join(sys.argv[1], 'tools', 'pdfscore.py')
    try:
        spec = importlib.util.spec_from_file_location('pdfscore', path)
        TOOL = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(TOOL)
    except (OSError, ImportError, SystemExit) as e:
        print('skip: no scoring tool (%s)' % e)
        return SKIP
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
