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
from the RSS of the process it was forked from). Everything else (the
renders, the metric, the outputs) is the tool's own code.
"""
import importlib.util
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
    # The workers must inherit the replaced function: forked, not started afresh.
    multiprocessing.set_start_method('fork', force=True)
    sys.argv = [tool] + argv[1:]
    pdfscore.main()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
