#!/usr/bin/env python3
"""Runs ../shared/tools/pdfscore.py with its renders started by one helper
process per worker instead of one per render.

  pdfscore_direct.py PATH/pdfscore.py [pdfscore's own arguments...]

The scoring tool starts every render through a Python helper process of its
own, which reads the renderer's CPU time and peak RSS; a Python start costs
more than most renders of a corpus run at 72 dpi. Here the tool is loaded as
a module and its run_cmd is replaced by one that asks a long-lived helper
(this file with --spawner, started by each of the tool's worker processes on
first use) to run the command: the helper starts it in its own process group,
kills the group on the timeout and answers the same figures as a JSON line.
The helper is a small process, as the tool's own helper is, so that a
renderer's peak RSS is not the forking worker's (a child's ru_maxrss starts
from the RSS of the process it was forked from).

The tool compares each page of every renderer with the reference's and the
second opinion's, and works out each image's ink masks and colour blocks
again for every comparison it takes part in (and the reference with the
second opinion twice, once each way). While the tool's metric is the one
this file was written against (its functions' text and constants, checked
when loaded), its compare is replaced by CachedCompare: the same steps, in
the same order and types, with each image's own part kept for the page's
other comparisons and a pair's answer kept for the pair taken the other way.
Everything else (the renders, the outputs) is the tool's own code.
"""
import collections
import hashlib
import importlib.util
import inspect
import json
import multiprocessing
import multiprocessing.util
import os
import signal
import subprocess
import sys
import threading
import time


def run_cmd_here(argv, timeout):
    """What pdfscore.run_cmd answers, run from this process: dict(rc, wall,
    cpu, maxrss_kb, timeout, stderr_tail), rc negative for a signal (-9 for
    the timeout)."""
    t0 = time.monotonic()
    try:
        p = subprocess.Popen(list(argv), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, start_new_session=True)
    except OSError as e:
        return {'rc': 127, 'wall': 0.0, 'cpu': 0.0, 'maxrss_kb': 0, 'timeout': False, 'stderr_tail': str(e)}
    timed_out = threading.Event()

    def kill_group():
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def on_timeout():
        timed_out.set()
        kill_group()
    timer = threading.Timer(timeout, on_timeout)
    timer.start()
    chunks = []

    def read_errors():
        for chunk in iter(lambda: p.stderr.read(65536), b''):
            chunks.append(chunk)
            if len(chunks) > 64:
                del chunks[1:-32]
    reader = threading.Thread(target=read_errors)
    reader.start()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)  # reaped here: Popen must not wait again
    wall = time.monotonic() - t0
    timer.cancel()
    kill_group()  # stray grandchildren that still hold the pipe
    reader.join(5)
    p.stderr.close()
    err = b''.join(chunks).decode('utf-8', 'replace')
    return {'rc': p.returncode, 'wall': wall, 'cpu': usage.ru_utime + usage.ru_stime, 'maxrss_kb': usage.ru_maxrss,
            'timeout': timed_out.is_set(), 'stderr_tail': err[-300:].replace('\n', ' | ').replace('\t', ' ')}


def serve_spawns():
    """The helper: runs each request line {"argv": [...], "timeout": s} of
    standard input and answers it with a line of run_cmd_here's figures; ends
    when its standard input closes (its worker is gone)."""
    for line in sys.stdin:
        request = json.loads(line)
        sys.stdout.write(json.dumps(run_cmd_here(request['argv'], request['timeout'])) + '\n')
        sys.stdout.flush()
    return 0


_spawner = None  # this worker's helper, started on first use


def end_spawner(spawner):
    try:
        spawner.stdin.close()  # it ends at the end of its input
    except OSError:
        pass
    spawner.wait()


def run_cmd_served(argv, timeout, tool_run_cmd):
    """run_cmd through this worker's helper; through the tool's own run_cmd
    when the helper cannot be reached (started again for the next render)."""
    global _spawner
    try:
        if _spawner is None or _spawner.poll() is not None:
            _spawner = subprocess.Popen([sys.executable, os.path.abspath(__file__), '--spawner'],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            # Ended and waited for when the worker ends, as the pool ends it.
            multiprocessing.util.Finalize(_spawner, end_spawner, args=(_spawner,), exitpriority=10)
        _spawner.stdin.write(json.dumps({'argv': list(argv), 'timeout': timeout}) + '\n')
        _spawner.stdin.flush()
        return json.loads(_spawner.stdout.readline())
    except (OSError, ValueError):
        if _spawner is not None:
            _spawner.kill()
            end_spawner(_spawner)
            _spawner = None
        return tool_run_cmd(argv, timeout)


# The text of the tool's metric functions and its constants, as CachedCompare
# repeats them; another metric keeps the tool's own compare.
METRIC_FUNCTIONS = ('compare', '_fit', '_blocks', '_dilate', 'metric_params')
METRIC_SHA256 = 'd2232e4a8ef232c9a6461ff55d8588f054c3b49d3c84c19acf3d5a6e2631666d'
METRIC_CONSTANTS = {'STRONG': 96, 'WEAK': 24, 'COLOUR_TOL': 40}


def metric_digest(tool):
    """sha256 of the tool's metric functions' source text."""
    text = ''.join(inspect.getsource(getattr(tool, name)) for name in METRIC_FUNCTIONS)
    return hashlib.sha256(text.encode('utf-8')).hexdigest()


class CachedCompare:
    """The tool's compare(a, b, dpi), answered from the same steps with each
    image's part (fitted to the compared size: its ink masks and colour
    blocks) kept for its next comparisons, and each answer kept for the same
    pair the other way round (the metric is symmetric). The last few images
    and pairs are kept, held so that their ids stay theirs."""

    def __init__(self, tool, kept=6):
        self.tool = tool
        self.kept = kept
        self.parts = collections.OrderedDict()
        self.answers = collections.OrderedDict()

    def _keep(self, table, key, value):
        table[key] = value
        while len(table) > self.kept:
            table.popitem(last=False)

    def part(self, a, h, w, r, k):
        """(a fitted to h x w, its strong ink, the strong ink's count, its weak
        ink dilated by r, its k x k block means)."""
        key = (id(a), h, w, r, k)
        hit = self.parts.get(key)
        if hit is not None and hit[0] is a:
            self.parts.move_to_end(key)
            return hit[1]
        np, t = self.tool.np, self.tool
        f = t._fit(a, h, w)
        ink = 255 - np.minimum(np.minimum(f[:, :, 0], f[:, :, 1]), f[:, :, 2])
        strong = ink > t.STRONG
        part = (f, strong, np.count_nonzero(strong), t._dilate(ink > t.WEAK, r), t._blocks(f, k))
        self._keep(self.parts, key, (a, part))
        return part

    def __call__(self, a, b, dpi=150):
        key = (id(b), id(a), dpi)
        hit = self.answers.get(key)
        if hit is not None and hit[0] is b and hit[1] is a:
            return dict(hit[2])
        np, t = self.tool.np, self.tool
        r, k = t.metric_params(dpi)
        size_delta = max(abs(a.shape[0] - b.shape[0]), abs(a.shape[1] - b.shape[1]))
        if size_delta <= 3:
            h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
        else:
            h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
        fa, sa, na, wa, ba = self.part(a, h, w, r, k)
        fb, sb, nb, wb, bb = self.part(b, h, w, r, k)
        d = fa.astype(np.int32) - fb.astype(np.int32)
        mse = float(np.einsum('ijk,ijk->', d, d, dtype=np.int64)) / d.size if d.size else 0.0
        psnr = 99.0 if mse == 0 else min(99.0, 10 * t.math.log10(255.0 ** 2 / mse))
        del d
        e = 1e-4 * h * w
        rec = (np.count_nonzero(sa & wb) + e) / (na + e)
        pre = (np.count_nonzero(sb & wa) + e) / (nb + e)
        colour = float((np.abs(ba - bb).max(axis=2) <= t.COLOUR_TOL).mean())
        answer = {'structure': float(min(rec, pre)), 'colour': colour, 'psnr': psnr, 'size_delta': size_delta}
        self._keep(self.answers, (id(a), id(b), dpi), (a, b, answer))
        return dict(answer)


def metric_is_repeated(tool):
    """True when the tool's metric is the one CachedCompare repeats."""
    try:
        return metric_digest(tool) == METRIC_SHA256 and all(
            getattr(tool, name) == value for name, value in METRIC_CONSTANTS.items())
    except (AttributeError, OSError, TypeError):
        return False


def use_cached_compare(tool):
    """Replaces tool.compare by a CachedCompare when the tool's metric is the
    one it repeats; True when replaced."""
    if not metric_is_repeated(tool):
        return False
    tool.compare = CachedCompare(tool)
    return True


def main(argv):
    if argv == ['--spawner']:
        return serve_spawns()
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    tool = argv[0]
    spec = importlib.util.spec_from_file_location('pdfscore', tool)
    pdfscore = importlib.util.module_from_spec(spec)
    sys.modules['pdfscore'] = pdfscore  # the pool's workers find its functions by this name
    spec.loader.exec_module(pdfscore)
    tool_run_cmd = pdfscore.run_cmd
    pdfscore.run_cmd = lambda argv, timeout: run_cmd_served(argv, timeout, tool_run_cmd)
    if not use_cached_compare(pdfscore):
        print('pdfscore_direct: the scoring tool has another metric than CachedCompare repeats; '
              'its own compare is used', file=sys.stderr)
    # The workers must inherit the replaced function: forked, not started afresh.
    multiprocessing.set_start_method('fork', force=True)
    sys.argv = [tool] + argv[1:]
    pdfscore.main()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
