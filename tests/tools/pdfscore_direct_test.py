#!/usr/bin/env python3
"""pdfscore_direct.py's renders through a worker's helper answer what the
scoring tool's own run_cmd answers (exit status, signal, timeout, stderr),
with a peak RSS that is the command's own and not the large caller's; its
cached comparison answers what the tool's compare answers, and stands in for
it only while the tool's metric is the one it repeats.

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


def cached_compare_pages():
    """Four renderers' pictures of each of a few pages, made to take the
    metric's paths: ink moved, a wrong colour block, sizes within and past
    the crop, near-blank and tiny pages."""
    np = TOOL.np
    rng = np.random.default_rng(11)
    page = np.full((200, 150, 3), 255, np.uint8)
    for _ in range(40):  # glyph-like dark strokes and grey fills
        y, x = int(rng.integers(0, 190)), int(rng.integers(0, 140))
        page[y:y + int(rng.integers(1, 10)), x:x + int(rng.integers(1, 10))] = rng.integers(0, 200, 3)
    moved = np.roll(page, 2, axis=1)
    recoloured = page.copy()
    recoloured[40:80, 40:80] = (200, 30, 30)
    shifted = np.ascontiguousarray(np.roll(page, 1, axis=0)[:198, :149])  # 2 px smaller: cropped
    larger = np.full((215, 150, 3), 255, np.uint8)  # 15 px taller: padded
    larger[:200] = page
    blank = np.full((200, 150, 3), 255, np.uint8)
    speck = blank.copy()
    speck[100, 75] = 0
    tiny = rng.integers(0, 256, (5, 3, 3), dtype=np.uint8)
    return [('moved and recoloured', [page, moved, recoloured, page.copy()]),
            ('cropped and padded', [page, shifted, larger, moved]),
            ('near blank', [blank, speck, blank.copy(), page]),
            ('tiny', [tiny, tiny.copy(), np.full((5, 3, 3), 255, np.uint8), np.zeros((4, 3, 3), np.uint8)])]


class CachedComparison(unittest.TestCase):
    def setUp(self):
        if pdfscore_direct.metric_digest(TOOL) != pdfscore_direct.METRIC_SHA256:
            self.skipTest('the scoring tool has another metric: its own compare is used')

    def test_answers_what_the_tool_answers(self):
        # The tool's order over a page: each renderer against the reference
        # (the first) and the second opinion (the second), never itself.
        cached = pdfscore_direct.CachedCompare(TOOL)
        for dpi in (72, 150):
            for name, images in cached_compare_pages():
                for i, mine in enumerate(images):
                    for other in (0, 1):
                        if other == i:
                            continue
                        with self.subTest(name, dpi=dpi, renderer=i, against=other):
                            self.assertEqual(cached(mine, images[other], dpi),
                                             TOOL.compare(mine, images[other], dpi))

    def test_a_pair_taken_again_the_other_way_is_answered_alike(self):
        cached = pdfscore_direct.CachedCompare(TOOL)
        _, (a, b, c, _) = cached_compare_pages()[0]
        first = cached(a, b, 72)
        self.assertLess(first['structure'], 1.0)
        self.assertEqual(cached(b, a, 72), first)
        self.assertEqual(cached(c, a, 72), TOOL.compare(c, a, 72))
        first['colour'] = -1  # an answer handed out is the caller's own
        self.assertEqual(cached(b, a, 72), TOOL.compare(b, a, 72))

    def test_is_used_only_for_the_metric_it_repeats(self):
        for change, value in (('STRONG', 97), ('COLOUR_TOL', 41), ('_dilate', lambda m, r: m)):
            with self.subTest(change):
                spec = importlib.util.spec_from_file_location('pdfscore_copy', TOOL.__file__)
                other = importlib.util.module_from_spec(spec)
                spec.loader.exec_module(other)
                own = other.compare
                setattr(other, change, value)
                self.assertFalse(pdfscore_direct.use_cached_compare(other))
                self.assertIs(other.compare, own)
        spec = importlib.util.spec_from_file_location('pdfscore_copy', TOOL.__file__)
        same = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(same)
        self.assertTrue(pdfscore_direct.use_cached_compare(same))
        self.assertIsInstance(same.compare, pdfscore_direct.CachedCompare)


class PageScoreOrder(unittest.TestCase):
    def test_lines_follow_the_pairs(self):
        # Pairs of two candidates against three references, interleaved as a
        # corpus child sends them (peer after peer): page_score.py scores a
        # candidate's pairs together and answers in the pairs' order.
        import tempfile
        import page_score
        _, (page, moved, recoloured, _) = cached_compare_pages()[0]
        _, (_, cropped, padded, _) = cached_compare_pages()[1]
        with tempfile.TemporaryDirectory() as d:
            names = {}
            for name, image in (('a', recoloured), ('b', moved), ('r1', page), ('r2', cropped), ('r3', padded)):
                names[name] = os.path.join(d, name + '.png')
                TOOL.Image.fromarray(image).save(names[name])
            pairs = [('a', 'r1'), ('b', 'r1'), ('a', 'r2'), ('b', 'r2'), ('b', 'r3'), ('a', 'r3')]
            images = [names[n] for pair in pairs for n in pair]
            want = []
            for c, r in pairs:
                m = TOOL.compare(TOOL.load_rgb(names[c]), TOOL.load_rgb(names[r]), 72)
                want.append(f"{m['structure']:.4f} {m['colour']:.4f} {1 if TOOL.page_pass(m, page_score.THRESHOLDS) else 0}")
            self.assertGreater(len(set(want)), 2)  # the pairs score apart
            self.assertEqual(page_score.score_lines(TOOL, 72, images), want)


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
