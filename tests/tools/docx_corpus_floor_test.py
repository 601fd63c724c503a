#!/usr/bin/env python3
"""The loss audit of docx_corpus_floor.py: each kind of difference between a
reader's words and the export's lands under its own cause, and the causes
account for every word the agreement loses."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docx_corpus_floor as floor  # noqa: E402

BASE = 'one two three four five six seven eight nine ten'.split()


class Words(unittest.TestCase):
    def test_letters_written_two_ways_compare_alike(self):
        for theirs, ours in (('\u2206c', '\u0394c'), ('\ufb01ne', 'fine'), ('10 \u00b5m', '10 \u03bcm'),
                             ('co\u00adop', 'coop')):
            with self.subTest(theirs=theirs):
                self.assertEqual(floor.words(theirs), floor.words(ours))


class Causes(unittest.TestCase):
    def test_each_difference_has_its_cause(self):
        cases = [
            # (reader's words, the export's, the cause, words of both sides)
            (BASE, BASE[5:] + BASE[:5], 'order', 10),
            (BASE + ['adip-', 'iscing', 'x'], ['adipiscing'] + BASE + ['x'], 'hyphen', 3),
            (BASE + ['12', '345', 'x'], ['12345'] + BASE + ['x'], 'split/glued', 3),
            (BASE + ['caf\u00e9'], BASE + ['cafe'], 'diacritic', 2),
            (BASE + ['end.'], BASE + ['end'], 'punctuation', 2),
            (BASE + ['Page', '7'], BASE, 'reader only', 2),
            (BASE, BASE + ['Draft'], 'export only', 1),
        ]
        for theirs, ours, cause, n in cases:
            with self.subTest(cause=cause):
                by_cause, _, _ = floor.causes(theirs, ours)
                self.assertEqual({k: v for k, v in by_cause.items() if v}, {cause: n})

    def test_what_the_measure_forgives_costs_nothing(self):
        for theirs, ours in ((BASE + ['adip-', 'iscing'], BASE + ['adipiscing']),
                             (BASE + ['12', '345'], BASE + ['12345'])):
            with self.subTest(ours=ours[-1]):
                by_cause, _, _ = floor.causes(theirs, ours)
                self.assertEqual(sum(by_cause.values()), 0)

    def test_the_causes_add_up_to_the_words_lost(self):
        theirs = BASE + ['Page', '7', 'adip-', 'iscing']
        ours = BASE[3:] + BASE[:3] + ['adipiscing', 'Draft']
        by_cause, only_a, only_b = floor.causes(theirs, ours)
        a, b, m = floor.agreement([theirs], [ours])
        self.assertEqual(sum(by_cause.values()), a + b - 2 * m)
        self.assertEqual((only_a, only_b), (['Page', '7'], ['Draft']))


if __name__ == '__main__':
    unittest.main()
