#!/usr/bin/env python3
"""fuzz/campaign.sh over a small libFuzzer program of its own: an input that
times out or runs out of memory stops the campaign and fails it, and is kept
in the seed set, whether it comes from the inputs the campaign starts from
or from the fuzzing, with two workers or one.

Skips (77) without clang-16 and its libFuzzer runtime. Run with the source
folder as its argument (else the one above tests/)."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None

# The input "vxm-time" loops and "vxm-oom!" takes a gigabyte; anything else
# returns at once. They are told by a hash, so that mutation hardly reaches
# them: a finding comes from the inputs a campaign starts from.
PROGRAM = r"""
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
static uint64_t fnv(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint64_t h = fnv(data, size);
  if (h == fnv((const uint8_t*)"vxm-time", 8)) { volatile int x = 0; for (;;) x++; }
  if (h == fnv((const uint8_t*)"vxm-oom!", 8)) { size_t n = (size_t)1 << 30; char* p = malloc(n); memset(p, 1, n); free(p); }
  return 0;
}
"""


def campaign_program(folder):
    """The program built in folder, or None when clang-16 cannot build one."""
    compiler = shutil.which("clang-16")
    if not compiler:
        return None
    source = os.path.join(folder, "toy.c")
    with open(source, "w") as f:
        f.write(PROGRAM)
    exe = os.path.join(folder, "fuzz_toy")
    built = subprocess.run([compiler, "-fsanitize=fuzzer,address", source, "-o", exe], capture_output=True)
    return exe if built.returncode == 0 else None



class KillTreeTest(unittest.TestCase):
    """The campaign's stop ends every worker, also one that ignores being asked
    (a worker out of memory under the sanitizer once hung in its own exit and
    outlived its campaign)."""

    def test_a_tree_that_ignores_its_ending_is_ended(self):
        mark = f"{300 + os.getpid() % 1000}.25"
        script = f"""
eval "$(sed -n '/^held_tree() {{/,/^}}/p;/^kill_tree() {{/,/^}}/p' "$1")"
bash -c 'trap "" TERM; sleep {mark} & sleep {mark}; wait' &
top=$!
for i in $(seq 200); do [ -n "$(ps -o pid= --ppid $top)" ] && break; sleep 0.05; done
kill_tree $top
wait $top 2>/dev/null || true
"""
        run = subprocess.run(["bash", "-c", script, "-", os.path.join(SOURCE, "fuzz", "campaign.sh")],
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        left = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read()
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if mark.encode() in command and state != "Z":
                left.append(int(pid))
        for pid in left:
            os.kill(pid, 9)
        self.assertEqual(left, [], "processes of the tree left running")

class CampaignTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vxm-campaign-")
        cls.exe = campaign_program(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def campaign(self, name, seeds, corpus, fork, seconds=600, start_max="-"):
        """Runs one campaign of the program: (exit status, summary row, seed folder, output)."""
        root = os.path.join(self.folder, name)
        build = os.path.join(root, "build")
        seed_dir, corpus_dir = os.path.join(root, "seeds"), os.path.join(root, "corpus")
        for folder, files in ((seed_dir, seeds), (corpus_dir, corpus)):
            os.makedirs(folder)
            for i, data in enumerate(files):
                with open(os.path.join(folder, f"input{i}"), "wb") as f:
                    f.write(data)
        os.makedirs(os.path.join(build, "fuzz"))
        os.makedirs(os.path.join(root, "tmp"))
        with open(os.path.join(build, "fuzz", "fuzz-targets.tsv"), "w") as f:
            f.write(f"toy\t{self.exe}\t{seed_dir}\t64\t-\t{start_max}\t{corpus_dir}\n")
        env = dict(os.environ, FUZZ_PREBUILT="1", FUZZ_BUILD_DIR=build, FUZZ_FORK=str(fork), FUZZ_TIMEOUT="2",
                   TMPDIR=os.path.join(root, "tmp"),
                   FUZZ_RSS_MB="512", ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
        # A generous bound: a campaign that went on would run its whole 600 s.
        run = subprocess.run(["bash", os.path.join(SOURCE, "fuzz", "campaign.sh"), "run", "toy", str(seconds)], env=env,
                             capture_output=True, text=True, timeout=900)
        with open(os.path.join(build, "fuzz-logs", "summary.tsv")) as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        with open(os.path.join(build, "fuzz-logs", "toy.log"), errors="replace") as f:
            log = f.read()
        return run.returncode, rows[0], seed_dir, run.stdout + run.stderr + log

    def expect_kept(self, seed_dir, kind, data, output):
        kept = f"{kind}-{hashlib.sha1(data).hexdigest()[:12]}"
        self.assertIn(kept, os.listdir(seed_dir), output)
        with open(os.path.join(seed_dir, kept), "rb") as f:
            self.assertEqual(f.read(), data)

    def setUp(self):
        if not self.exe:
            self.skipTest("no clang-16 with libFuzzer")

    def test_a_time_out_in_the_starting_corpus_stops_and_fails_a_campaign_of_two_workers(self):
        status, row, seeds, output = self.campaign("fork-timeout", [b"a"], [b"vxm-time"], 2)
        self.assertEqual(status, 1, output)
        self.assertEqual((row[6], row[8]), ("1", "fault"), row)
        self.expect_kept(seeds, "timeout", b"vxm-time", output)

    def test_running_out_of_memory_in_the_seed_set_stops_and_fails_a_campaign_of_two_workers(self):
        status, row, seeds, output = self.campaign("fork-oom", [b"a", b"vxm-oom!"], [], 2)
        self.assertEqual(status, 1, output)
        self.assertEqual((row[7], row[8]), ("1", "fault"), row)
        self.expect_kept(seeds, "oom", b"vxm-oom!", output)

    def test_a_time_out_in_the_starting_corpus_stops_and_fails_a_campaign_of_one_worker(self):
        status, row, seeds, output = self.campaign("one-timeout", [b"a"], [b"vxm-time"], 1)
        self.assertEqual(status, 1, output)
        self.assertEqual((row[6], row[8]), ("1", "fault"), row)
        self.expect_kept(seeds, "timeout", b"vxm-time", output)

    def test_a_bounded_start_runs_the_seed_set_and_a_sample_and_keeps_what_it_finds(self):
        corpus = [b"c%d" % i for i in range(10)]
        status, row, seeds, output = self.campaign("bounded", [b"s1", b"s2"], corpus, 1, seconds=3, start_max=5)
        self.assertEqual((status, row[8]), (0, "ok"), output)
        self.assertIn("fuzz: toy starts from 5 of its 12 inputs", output)
        self.assertIn("seed corpus: files: 5 ", output)
        build = os.path.join(self.folder, "bounded", "build")
        self.assertFalse(os.path.exists(os.path.join(build, "fuzz-start", "toy")), "the sample is gone")
        self.assertFalse(os.path.exists(os.path.join(build, "fuzz-fresh", "toy")), "what it found was kept")
        self.assertTrue(os.path.isdir(os.path.join(build, "fuzz-corpus", "toy")))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    SOURCE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", ".."))
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    if result.wasSuccessful() and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)
