#!/usr/bin/env python3
"""The program's temporary folders under kill -9, through the built
application in a temporary folder of the test's own (TMPDIR):

- a Word export through `vxm --mcp-stdio`, killed by write_fault.so at seeded
  random bytes of what it writes into the temporary folder (the half-made
  document sits in a folder of the export's own);
- an office import in the window (`vxm letter.rtf`, offscreen), killed while
  the document converter (a stand-in "soffice" first in PATH, which forks
  and leaves a daemon of its own) is at work on it in the import's folder and
  its profile; then the same with the installed converter, where there is
  one. No process of the converter's is left running once the window is
  killed.

After each kill a folder of the dead process is there; the program started
again (`vxm --mcp-stdio`) removes every one, and leaves alone a folder of a
running process, one of another naming, and the target of a link planted
under the naming (the link itself goes).

Usage: temp_folders_crash_test.py <vxm> <write_fault.so> [--many]
--many (or VXM_CRASH_KILLS=N) runs many kills instead of a few;
VXM_CRASH_SEED picks the seed (the run prints the one it used)."""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from mcp_stdio import session_input, tool_call  # noqa: E402
from pdf_bytes import pdf_bytes  # noqa: E402

VXM, SHIM = sys.argv[1], sys.argv[2]
MANY = "--many" in sys.argv[3:]
KILLS = int(os.environ.get("VXM_CRASH_KILLS", "40" if MANY else "2"))
SEED = int(os.environ.get("VXM_CRASH_SEED", str(random.SystemRandom().randrange(1 << 30) if MANY else 20270104)))
SKIP = 77
BOUND = 90  # seconds a condition may take on a loaded machine

SOURCE = pdf_bytes([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
    "<< /Length 44 >>\nstream\nBT /F1 18 Tf 72 720 Td (Private words) Tj ET\nendstream",
])

# The converter's stand-in: it notes its pid, writes into the profile and the
# folder it is given, as the real one does, and works on until it is killed.
STUB = """#!/bin/sh
for a in "$@"; do
  case "$a" in -env:UserInstallation=file://*) profile="${a#-env:UserInstallation=file://}";; esac
done
mkdir -p "$profile/user" && echo half > "$profile/user/registrymodifications.xcu"
echo half > "$PWD/out/half.pdf"
sleep 600 &
(setsid sleep 600 &)
echo $$ > "%s.tmp" && mv "%s.tmp" "%s"
exec sleep 600
"""


def start_time(pid):
    """The process's start time in clock ticks, as /proc gives it."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    return stat[stat.rindex(")") + 2:].split()[19]


class Run:
    """A folder of the run's own: the temporary folder the program is given,
    documents, settings allowing them, a home and a runtime folder."""

    def __init__(self, root, tag):
        self.root = os.path.join(root, tag)
        self.tmp, self.docs = os.path.join(self.root, "tmp"), os.path.join(self.root, "docs")
        self.config, self.run = os.path.join(self.root, "config"), os.path.join(self.root, "run")
        for d in (self.tmp, self.docs, os.path.join(self.config, "vxm"), self.run, os.path.join(self.root, "home")):
            os.makedirs(d, mode=0o700)
        with open(os.path.join(self.config, "vxm", "defaults.ini"), "w") as f:
            f.write(f"[General]\nVXMMCPAllowedFolders={self.docs}\n")
        self.src = os.path.join(self.docs, "source.pdf")
        with open(self.src, "wb") as f:
            f.write(SOURCE)

    def env(self, **extra):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=self.tmp, HOME=os.path.join(self.root, "home"),
                   XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=os.path.join(self.root, "state"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"), XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_RUNTIME_DIR=self.run)
        env.update(extra)
        return env

    def owned_by(self, pid):
        return sorted(n for n in os.listdir(self.tmp) if n.startswith(f"vxm-tmp-{pid}-"))


def mcp(run, calls, **env):
    """`vxm --mcp-stdio` over the calls; (pid, exit status)."""
    p = subprocess.Popen([VXM, "--mcp-stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=run.env(**env))
    p.communicate(session_input((tool_call(10 + i, n, a) for i, (n, a) in enumerate(calls)), client="crash"),
                  timeout=120)
    return p.pid, p.returncode


def word_export(run):
    return [("open_pdf", {"path": run.src}), ("export_docx", {"path": os.path.join(run.docs, "words.docx")})]


def wait_for(condition):
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


def judge_restart(run, dead, failures, where):
    """Plants a running owner's folder, another naming and a link under the
    naming, starts the program again and judges what is left."""
    if not run.owned_by(dead):
        failures.append(f"{where}: the killed process left no folder of its own, so nothing was tried")
        return
    live = os.path.join(run.tmp, f"vxm-tmp-{os.getpid()}-{start_time(os.getpid())}-live-abcdef")
    other = os.path.join(run.tmp, "vxm-mcp-a1b2c3")
    outside = os.path.join(run.root, "outside")
    os.makedirs(live)
    os.makedirs(other)
    os.makedirs(outside, exist_ok=True)
    with open(os.path.join(outside, "kept"), "w") as f:
        f.write("kept")
    link = os.path.join(run.tmp, f"vxm-tmp-{dead}-1-link-zzzzzz")
    os.symlink(outside, link)
    pid, status = mcp(run, [])
    if status != 0:
        failures.append(f"{where}: the program started again ended with {status}")
    if left := run.owned_by(dead):
        failures.append(f"{where}: left once started again: {left}")
    for kept in (live, other):
        if not os.path.isdir(kept):
            failures.append(f"{where}: {os.path.basename(kept)} was removed")
    if not os.path.exists(os.path.join(outside, "kept")):
        failures.append(f"{where}: the planted link's target lost its file")
    if run.owned_by(pid):
        failures.append(f"{where}: the run started again left its own folders: {run.owned_by(pid)}")


def word_export_kills(root, rng, failures):
    count = os.path.join(root, "count")
    clean = Run(root, "clean")
    _, status = mcp(clean, word_export(clean), LD_PRELOAD=SHIM, VXM_FAULT="count", VXM_FAULT_DIR=clean.tmp,
                    VXM_FAULT_COUNT=count)
    total = int(open(count).read()) if os.path.exists(count) else 0
    if status != 0 or not os.path.exists(os.path.join(clean.docs, "words.docx")) or total == 0:
        failures.append(f"word export: the clean run failed (status {status}, {total} bytes in the temporary folder)")
        return 0
    if left := os.listdir(clean.tmp):
        failures.append(f"word export: the clean run left {left}")
    points = [rng.randrange(total * k // KILLS, total * (k + 1) // KILLS) + 1 for k in range(KILLS)]
    for k, at in enumerate(points):
        run = Run(root, f"kill{k}")
        dead, status = mcp(run, word_export(run), LD_PRELOAD=SHIM, VXM_FAULT="kill", VXM_FAULT_DIR=run.tmp,
                           VXM_FAULT_AT=str(at))
        where = f"word export killed at byte {at} of {total}"
        if status != -signal.SIGKILL:
            failures.append(f"{where}: the program was not killed (status {status})")
            continue
        judge_restart(run, dead, failures, where)
    print(f"word export: {total} bytes into the temporary folder, {len(points)} kill(s)", flush=True)
    return len(points)


def processes_of(run, name=None):
    """The running processes (zombies left out) whose temporary folder (in
    their environment) is the run's or one inside it, whose command name
    starts with name when given."""
    marks = (f"\0TMPDIR={run.tmp}\0".encode(), f"\0TMPDIR={run.tmp}/".encode())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = b"\0" + f.read()
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        command, state = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2]
        if any(m in env for m in marks) and state != "Z" and (name is None or command.startswith(name)):
            found.append(int(entry))
    return found


def office_sockets():
    """The single-instance sockets an office process of this account makes in
    /tmp (whatever TMPDIR says); one killed at work leaves its socket."""
    prefix = f"OSL_PIPE_{os.getuid()}_"
    try:
        return {n for n in os.listdir("/tmp") if n.startswith(prefix)}
    except OSError:
        return set()


def remove_office_sockets_since(before):
    """Removes the sockets the killed converter left: new since `before`, and
    nobody listening on them (an office started meanwhile keeps its own)."""
    for name in office_sockets() - before:
        path = os.path.join("/tmp", name)
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
        except ConnectionRefusedError:
            try:
                os.unlink(path)
            except OSError:
                pass
        except OSError:
            pass
        finally:
            probe.close()


def office_import_kill(root, failures, real):
    """Kills the window in an office import, with the stand-in converter or
    the installed one (real); 0 when there is nothing to try."""
    where = f"office import with the {'installed' if real else 'stand-in'} converter"
    run = Run(root, "office-real" if real else "office")
    path = os.environ.get("PATH", "/usr/bin:/bin")
    ready = os.path.join(run.root, "converter.pid")
    if real:
        if not shutil.which("soffice"):
            print(f"{where}: skipped, no soffice installed", flush=True)
            return 0
    else:
        bin_folder = os.path.join(run.root, "bin")
        os.makedirs(bin_folder)
        with open(os.path.join(bin_folder, "soffice"), "w") as f:
            f.write(STUB % (ready, ready, ready))
        os.chmod(os.path.join(bin_folder, "soffice"), 0o755)
        path = bin_folder + os.pathsep + path
    document = os.path.join(run.docs, "letter.rtf")  # read by the converter
    with open(document, "wb") as f:
        f.write(b"{\\rtf1\\ansi Private words\\par}")
    sockets_before = office_sockets()
    window = subprocess.Popen([VXM, document], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=run.env(PATH=path))
    try:
        # The stand-in says when it is at work; the real converter is seen at it.
        working = (lambda: processes_of(run, "soffice") or processes_of(run, "oosplash")) if real else \
            (lambda: os.path.exists(ready))
        if not wait_for(lambda: working() or window.poll() is not None) or not working():
            failures.append(f"{where}: the converter was never seen at work (status {window.poll()})")
            return 0
        if not real and not wait_for(lambda: len(processes_of(run)) >= 4):  # the window, the stand-in, its two sleeps
            failures.append(f"{where}: the stand-in's processes were never seen")
        window.kill()
        window.wait(timeout=60)
    finally:
        if window.poll() is None:
            window.kill()
            window.wait()
        if not wait_for(lambda: not processes_of(run)):
            left = processes_of(run)
            failures.append(f"{where}: {len(left)} process(es) of the converter outlived the window")
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        remove_office_sockets_since(sockets_before)
    # The installed converter, left running, finishes its work: a converted
    # document in the dead window's folder says it ran on.
    converted = [os.path.join(d, "out", n) for d in run.owned_by(window.pid) if "-OfficeConvert-" in d
                 for n in (os.listdir(os.path.join(run.tmp, d, "out")) if os.path.isdir(os.path.join(run.tmp, d, "out"))
                           else [])]
    if real and converted:
        failures.append(f"{where}: the converter ran on after the window was killed and wrote {converted}")
    judge_restart(run, window.pid, failures, f"{where}, killed while converting")
    print(f"{where}: 1 kill", flush=True)
    return 1


def main():
    if not os.path.exists(SHIM):
        print("needs write_fault.so")
        return SKIP
    rng = random.Random(SEED)
    print(f"seed {SEED}", flush=True)
    failures = []
    root = tempfile.mkdtemp(prefix="vxm-crash-temp-")
    try:
        kills = word_export_kills(root, rng, failures) + office_import_kill(root, failures, real=False) + \
            office_import_kill(root, failures, real=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{kills} kill(s), {len(failures)} fault(s)")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
