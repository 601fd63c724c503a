#!/usr/bin/env python3
"""Every drawing save road over SVG drawings, each save read by the outside
readers.

For each drawing, svg_save_roads (tests/tools/svg_save_roads.cpp) takes every
editing road that must not change the drawing's look (group then ungroup,
move and move back, a step forward and back, lock and unlock, hide and show,
a layer renamed, paste in front then delete the copy, Add Unused Colors,
gradient stops given themselves again) and one that moves it by 10 user
units each way, and writes what the window's Save writes after each. Each
save and its source are read by xmllint (--noout --nonet), rsvg-convert and
headless Chromium (file:// only, every network switch off), each drawing at
the source's size. A save fails a reader when the reader fails on it where
it read the source, says anything the source did not make it say, or draws
a picture that differs from its picture of the source (shifted by the move)
beyond anti-aliasing.

The suite runs a sample (shared resvg files chosen for what they hold, and
the fixtures in tests/fixtures/svg/roads/, which stand in for the corpus when
it is absent); --all runs every drawing of the shared corpus. A reader that
is not installed is skipped and named; with none the run skips (77). --table
prints the roads x readers table.

Usage: svg_save_roads.py --program P [--shared DIR] [--fixtures DIR]
       [--jobs N] [--all] [--table] [--keep DIR]"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

from road_table import count_verdicts, print_table

# Shared drawings the suite samples: gradients, patterns, markers, text, text
# on a path, masks, clip paths, filters, symbols and use, images, style sheets.
SAMPLE = [
    "paint-servers/linearGradient/attributes-via-xlink-href.svg",
    "paint-servers/radialGradient/attributes-via-xlink-href-complex-order.svg",
    "paint-servers/pattern/everything-via-xlink-href.svg",
    "painting/marker/marker-on-circle.svg",
    "text/text/dx-and-dy-instead-of-x-and-y.svg",
    "text/textPath/two-paths.svg",
    "masking/mask/color-interpolation=linearRGB.svg",
    "masking/clipPath/clip-path-on-children.svg",
    "filters/feGaussianBlur/complex-transform.svg",
    "structure/symbol/simple-case.svg",
    "structure/use/cSS-rules.svg",
    "structure/image/embedded-jpeg-as-image-jpeg.svg",
    "structure/style/resolve-order.svg",
]
READERS = ["xmllint", "rsvg-convert", "chromium"]
# A pixel differs when a channel moves by more than this (of 255) ...
PIXEL_TOLERANCE = 64
# ... and a picture differs when more of its pixels differ than this share
# of them (anti-aliasing moves a few edge pixels a little).
AREA_TOLERANCE = 0.002
# Headless Chromium shows the page in less than the window it is given when
# the window is short (a drawing 120 px high was cut at 35 px), so its
# window is this much taller than the drawing; the drawing's own size (or,
# with a viewBox alone, the viewport it fills) is the same in every picture
# compared.
CHROMIUM_EXTRA_HEIGHT = 100
TIMEOUT = 120


def run(args, cwd=None):
    try:
        p = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT, cwd=cwd)
        return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "timed out"
    except OSError as e:
        return -1, str(e)


def png_pixels(path):
    """(width, height, rows of (r, g, b) on white), or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, head = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not head:
        return None
    w, h, depth, colour, _, _, interlace = head
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        return None
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        row = []
        for x in range(w):
            px = line[x * channels:(x + 1) * channels]
            if channels <= 2:
                v, alpha = px[0], px[1] if channels == 2 else 255
                rgb = (v, v, v)
            else:
                rgb, alpha = tuple(px[:3]), px[3] if channels == 4 else 255
            row.append(tuple((c * alpha + 255 * (255 - alpha)) // 255 for c in rgb))
        rows.append(row)
    return w, h, rows


def differing(a, b, shift):
    """The share of pixels of b that differ from a moved by shift (whole
    pixels; the strips uncovered by the move are left out)."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if (wa, ha) != (wb, hb):
        return 1.0
    s = shift
    bad = total = 0
    for y in range(max(0, s), ha):
        for x in range(max(0, s), wa):
            total += 1
            pa, pb = ra[y - s][x - s], rb[y][x]
            if max(abs(pa[0] - pb[0]), abs(pa[1] - pb[1]), abs(pa[2] - pb[2])) > PIXEL_TOLERANCE:
                bad += 1
    return bad / total if total else 0.0


def length(text):
    m = re.match(r"\s*([0-9.+-eE]+)\s*(px)?\s*$", text or "")
    try:
        return float(m.group(1)) if m else None
    except ValueError:
        return None


def user_unit_scale(path, width, height):
    """Pixels per user unit at the drawing's size, or None when the
    drawing's viewBox and size do not tell."""
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError):
        return None
    box = root.get("viewBox")
    if not box:
        return 1.0
    try:
        _, _, bw, bh = [float(v) for v in re.split(r"[\s,]+", box.strip())]
    except ValueError:
        return None
    if bw <= 0 or bh <= 0:
        return None
    return min(width / bw, height / bh)


def masked(line, path):
    line = line.replace(path, "FILE").strip()
    line = re.sub(r"0x[0-9a-fA-F]+", "#", line)
    return re.sub(r"\d+", "#", line)


def chromium_args(chromium, profile, width, height, out, path):
    args = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-quic", "--hide-scrollbars",
            "--force-device-scale-factor=1", f"--user-data-dir={profile}", f"--window-size={width},{height}",
            f"--screenshot={out}", pathlib.Path(path).resolve().as_uri()]
    # Chromium's sandbox does not start as root, and only there is it off.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    return args


def reader_size(reader, size):
    """The viewport a reader draws a drawing of that size in."""
    return (size[0], size[1] + CHROMIUM_EXTRA_HEIGHT) if reader == "chromium" else size


def read_all(path, avail, scratch, size, tag):
    """{reader: (ok, messages, picture or None)} for one file."""
    out = {}
    if "xmllint" in avail:
        rc, text = run(["xmllint", "--noout", "--nonet", path])
        out["xmllint"] = (rc == 0, {masked(l, path) for l in text.splitlines() if l.strip()}, None)
    if "rsvg-convert" in avail:
        png = os.path.join(scratch, tag + ".rsvg.png")
        args = ["rsvg-convert", "-b", "white"] + (["-w", str(size[0]), "-h", str(size[1])] if size else [])
        rc, text = run(args + ["-o", png, path])
        pic = png_pixels(png) if rc == 0 else None
        out["rsvg-convert"] = (rc == 0 and pic is not None, {masked(l, path) for l in text.splitlines() if l.strip()},
                               pic)
    if "chromium" in avail and size:
        png = os.path.join(scratch, tag + ".chromium.png")
        profile = tempfile.mkdtemp(prefix="profile_", dir=scratch)
        rc, _ = run(chromium_args(avail["chromium"], profile, *reader_size("chromium", size), png, path))
        shutil.rmtree(profile, ignore_errors=True)
        pic = png_pixels(png) if rc == 0 else None
        # (What Chromium prints is about its own start, not the drawing.)
        out["chromium"] = (pic is not None, set(), pic)
    return out


def take_file(path, args, avail):
    """Rows of (file, road, status, {reader: (ok, faults)})."""
    root = next((r for r in args.roots if path.startswith(r + os.sep)), os.path.dirname(path))
    name = os.path.relpath(path, root)
    rows = []
    scratch = tempfile.mkdtemp(prefix="vxm_svg_roads_")
    try:
        out_dir = os.path.join(args.keep, name.replace("/", "__")) if args.keep else os.path.join(scratch, "out")
        os.makedirs(out_dir, exist_ok=True)
        rc, out = run([args.program, path, out_dir])
        if rc != 0:
            return [(name, "(open)", "refused: " + out.strip()[:200], {})]
        saves = []
        for line in out.splitlines():
            parts = line.split("\t")
            if len(parts) < 3:
                continue
            if parts[1] == "saved":
                saves.append((parts[0], float(parts[2]), float(parts[3])))
            else:
                rows.append((name, parts[0], parts[1] + ": " + parts[2][:200], {}))
        # The drawing's size as rsvg-convert reads it sets every reader's.
        size = None
        if "rsvg-convert" in avail:
            probe = os.path.join(scratch, "size.png")
            if run(["rsvg-convert", "-o", probe, path])[0] == 0:
                pic = png_pixels(probe)
                if pic:
                    size = (pic[0], pic[1])
        source = read_all(path, avail, scratch, size, "source")
        with open(path, "rb") as f:
            source_bytes = f.read()
        for road, dx, dy in saves:
            f = os.path.join(out_dir, road + ".svg")
            with open(f, "rb") as s:
                same = s.read() == source_bytes
            # The whole pixels the move shifts each reader's picture by.
            shifts = {}
            for reader in source:
                if not (dx or dy):
                    shifts[reader] = 0
                    continue
                scale = user_unit_scale(path, *reader_size(reader, size)) if size else None
                px = dx * scale if scale else None
                if px is not None and abs(px - round(px)) < 1e-6 and dx == dy:
                    shifts[reader] = int(round(px))
            if len(shifts) < len(source):
                rows.append((name, road, "refused: the move is no whole number of pixels here", {}))
                continue
            reading = source if same and not (dx or dy) else read_all(f, avail, scratch, size, road)
            verdicts = {}
            for reader, (ok, msgs, pic) in reading.items():
                shift = shifts[reader]
                src_ok, src_msgs, src_pic = source.get(reader, (True, set(), None))
                faults = {m for m in msgs - src_msgs}
                if src_ok and not ok:
                    faults.add("the reader failed on the save")
                if src_pic and pic:
                    share = differing(src_pic, pic, shift)
                    if share > AREA_TOLERANCE:
                        faults.add(f"the picture differs at {share:.1%} of its pixels")
                verdicts[reader] = (not faults, faults)
            rows.append((name, road, "saved", verdicts))
        return rows
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def tasks_of(args):
    corpus = os.path.join(args.shared or "", "corpora", "resvg-tests", "tests")
    roots = {}
    tasks = []
    if args.shared and os.path.isdir(corpus):
        if args.all:
            for d, _, files in sorted(os.walk(corpus)):
                tasks += [os.path.join(d, n) for n in sorted(files) if n.endswith(".svg")]
        else:
            tasks += [os.path.join(corpus, n) for n in SAMPLE if os.path.isfile(os.path.join(corpus, n))]
        roots[corpus] = True
    else:
        print(f"svg_save_roads: no shared corpus at {corpus}; the fixtures alone are read")
    if args.fixtures and os.path.isdir(args.fixtures):
        tasks += [os.path.join(args.fixtures, n) for n in sorted(os.listdir(args.fixtures)) if n.endswith(".svg")]
        roots[args.fixtures] = True
    args.roots = list(roots)
    return tasks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--shared")
    ap.add_argument("--fixtures")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--table", action="store_true")
    ap.add_argument("--keep")
    args = ap.parse_args()

    avail, missing = {}, {}
    for reader in READERS:
        found = shutil.which(reader)
        if found:
            avail[reader] = found
        else:
            missing[reader] = "not installed"
    if "chromium" in avail and "rsvg-convert" not in avail:
        missing["chromium"] = "needs rsvg-convert for the drawing's size"
        del avail["chromium"]
    for reader, why in missing.items():
        print(f"svg_save_roads: {reader} skipped ({why})")
    if not avail:
        print("svg_save_roads: no outside reader is installed")
        return 77
    tasks = tasks_of(args)
    if not tasks:
        print("svg_save_roads: no drawing to read")
        return 77
    rows = []
    # Processes, not threads: reading the pictures is Python's own work.
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for result in pool.map(take_file, tasks, [args] * len(tasks), [avail] * len(tasks)):
            rows.extend(result)

    failures = []
    table = {}
    for name, road, status, verdicts in rows:
        if status.startswith("failed"):
            failures.append(f"{name} {road}: {status}")
            continue
        count_verdicts(table, failures, name, road, verdicts)
    saves = sum(1 for r in rows if r[2] == "saved")
    refused = [r for r in rows if r[2].startswith("refused")]
    print(f"svg_save_roads: {len(tasks)} drawing(s), {saves} save(s), {len(refused)} road(s) with nothing to do")
    if args.table:
        print_table(table, [r for r in READERS if r in avail])
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
