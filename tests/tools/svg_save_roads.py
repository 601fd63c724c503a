#!/usr/bin/env python3
"""Every drawing save road over SVG drawings, each save read by the outside
readers.

For each drawing, svg_save_roads (tests/tools/svg_save_roads.cpp) takes every
editing road that must not change the drawing's look (group then ungroup,
move and move back, a step forward and back, lock and unlock, hide and show,
a layer renamed, paste in front then delete the copy, Add Unused Colors,
gradient stops given themselves again, duplicate then delete the originals,
everything copied and pasted into a new drawing, or pasted twice into one
whose definitions hold every id of the source and the first paste deleted,
a quarter turn and back, twice the size and back, delete then undo, every
object converted to a path), two that move it by 10 user units each way
(at once, and by ten nudges of one) and five that transform every object
about the middle of the drawing (scaled evenly and unevenly, rotated,
skewed, flipped), and writes what the window's Save writes after each.
A transform's save is read against the source with everything inside its
root wrapped in a group of the same transform: the edit made by hand. Each save and its source are read by
xmllint (--noout --nonet), rsvg-convert and headless Chromium (file:// only,
every network switch off), each drawing at the source's size. A save fails a
reader when the reader fails on it where it read the source, says anything
the source did not make it say, or draws a picture that differs from its
picture of the source (shifted by the move) beyond anti-aliasing. Show All
shows what the source hid too: hide then Show All is read against Show All
alone. Every road undone must save the bytes it started from (the "undo"
column).

The suite runs a sample (shared resvg files chosen for what they hold, and
the fixtures in tests/fixtures/svg/roads/, which stand in for the corpus when
it is absent); --all runs every drawing of the shared corpus, --files only
those of the corpus its patterns name (shell patterns of paths inside it,
comma-separated: "paint-servers/pattern/*href*"); --roads only the roads it
names (comma-separated). A reader that
is not installed is skipped and named; with none the run skips (77). --table
prints the roads x readers table. A save is written where the files its
source names by a relative path are found from it (linked there).

Usage: svg_save_roads.py --program P [--shared DIR] [--fixtures DIR]
       [--jobs N] [--all | --files P,...] [--roads R,...] [--table] [--keep DIR]"""
import argparse
import base64
import concurrent.futures
import fnmatch
import json
import os
import pathlib
import re
import select
import shutil
import struct
import subprocess
import signal
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

from road_table import count_verdicts, print_table, save_faults

# Shared drawings the suite samples: gradients, patterns, markers, text, text
# on a path, masks, clip paths, filters, symbols and use, images, style sheets,
# a transform-origin.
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
    "structure/transform-origin/right-bottom.svg",
]
READERS = ["xmllint", "rsvg-convert", "chromium"]
# Show All shows every element, the source's own hidden ones too, so its
# picture is not the source's; hide then Show All must draw what Show All
# alone draws.
SHOWS_MORE = {"show-all"}
REFERENCE = {"hide-show": "show-all"}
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
# Where a reader draws the source against the rule, a road that writes the
# same thing in a plainer form draws differently in that reader alone. Each
# such complaint is named here with the reader's fault (every one checked
# against the corpus's reference picture, which the save matches), or with the
# road's where a road cannot keep the look by the editor's rules, and printed
# as KNOWN, not counted as a fault: (readers, roads, corpus paths, why), each
# a shell pattern ("[mn][ou][vd]*e" is the move and the nudge, the same move
# made by keys).
READER_DIFFERS = [
    ("*", "[mn][ou][vd]*e", "painting/visibility/hidden-on-group.svg",
     "Select All takes the layer's objects as wholes and leaves hidden ones out, so a shown child of a hidden "
     "group is not moved"),
    *[("*", road, "painting/visibility/hidden-on-group.svg",
       "Select All takes the layer's objects as wholes and leaves hidden ones out, so a shown child of a hidden "
       "group is not transformed")
      for road in ("scale", "scale-uneven", "rotate", "skew", "flip")],
    ("*", "paste-*", "painting/visibility/hidden-on-group.svg",
     "Select All takes the layer's objects as wholes and leaves hidden ones out, so a shown child of a hidden "
     "group is not copied"),
    ("rsvg-convert", "gradient-stops", "paint-servers/*Gradient/*recursive-xlink-href*.svg",
     "rsvg-convert paints nothing with a gradient whose href chain loops; the rule follows the chain until it "
     "loops and draws what it found, as Chromium does"),
    ("rsvg-convert", "gradient-stops", "paint-servers/radialGradient/xlink-href-not-to-gradient.svg",
     "rsvg-convert paints nothing with a gradient whose href names no gradient; the rule ignores that href"),
    ("rsvg-convert", "gradient-stops", "paint-servers/radialGradient/attributes-via-xlink-href-from-rect.svg",
     "rsvg-convert paints nothing with a gradient whose href names a rect; the rule ignores that href"),
    ("rsvg-convert", "gradient-stops", "paint-servers/linearGradient/invalid-spreadMethod.svg",
     "rsvg-convert does not take an unknown spreadMethod for pad, its initial value"),
    # A move puts translate() ahead of these elements' transforms, which moves
    # them, their filter regions and primitives whole; rsvg-convert draws the
    # source itself wrapped in translate(10 10) differently by the same share
    # (its filters under a rotation or skew, and its BackgroundImage,
    # BackgroundAlpha and FillPaint inputs, depend on where they stand on the
    # canvas), while Chromium draws the save shifted exactly.
    *[("rsvg-convert", "[mn][ou][vd]*e", f"filters/{name}.svg",
       "rsvg-convert draws this filter otherwise where it stands elsewhere on the canvas (the source wrapped "
       "in translate(10 10) differs as much); Chromium draws the save shifted exactly")
      for name in ("enable-background/with-transform", "feOffset/complex-transform", "feTile/complex-transform",
                   "filter/in=BackgroundAlpha", "filter/in=BackgroundAlpha-with-enable-background",
                   "filter/in=FillPaint-on-g-without-children")],
    ("rsvg-convert", "gradient-stops", "paint-servers/stop/invalid-offset-1.svg",
     "rsvg-convert reads a stop offset given as a length (5mm) as a number; the rule takes a number or a "
     "percentage only, else 0, as Chromium does"),
    # An edit writes what the drawing's sheets set on its elements and drops
    # the sheets; a sheet of another type than text/css sets nothing by the
    # rule (the corpus's reference picture is green), but rsvg-convert applies
    # it to the source.
    ("rsvg-convert", "*", "structure/style/invalid-type.svg",
     "rsvg-convert applies a style sheet whose type is not text/css to the source; by the rule it sets "
     "nothing (the reference picture and Chromium draw the save's green)"),
    # Context paint in a marker: by the rule a pattern there lies in the space
    # of the element the marker stands on, which the move moves with the
    # pattern. Chromium draws each save exactly as it draws the source wrapped
    # in translate(10 10); rsvg-convert lays the pattern in the marker's own
    # space.
    *[("rsvg-convert", "[mn][ou][vd]*e", f"painting/context/{name}.svg",
       "rsvg-convert lays a context-fill pattern in the marker's own space, not the marked element's; "
       "Chromium draws the save as the source wrapped in translate(10 10)")
      for name in ("with-viewbox", "with-pattern-on-marker")],
    *[("rsvg-convert", road, f"painting/context/{name}.svg",
       "rsvg-convert lays a context-fill pattern in the marker's own space, not the marked element's; "
       "Chromium draws the save as the source wrapped in the same transform")
      for name in ("with-viewbox", "with-pattern-on-marker") for road in ("scale", "scale-uneven")],
    ("rsvg-convert", "[mn][ou][vd]*e", "text/textPath/complex.svg",
     "the place of text after a textPath is undefined (the corpus names the case so); Chromium draws the "
     "save as the source wrapped in translate(10 10)"),
    # A gradient under a defs with display none or a systemLanguage that does
    # not match, or with display none itself, paints by the rule (display
    # does not apply to it; the reference picture and rsvg-convert paint it);
    # Chromium paints nothing with it in the source, and the saves that
    # write it afresh (its own stops, a paste's definitions) paint it.
    *[("chromium", road, name,
       "Chromium paints nothing with a gradient under display none or an unmatched systemLanguage; by the "
       "rule it paints (the reference picture and rsvg-convert draw the save's gradient)")
      for road, name in (("paste-*", "painting/display/none-on-defs.svg"),
                         ("paste-*", "structure/systemLanguage/on-defs.svg"),
                         ("gradient-stops", "painting/display/none-on-linearGradient.svg"))],
    # A clip path on the root svg (a case the corpus calls undefined) clips
    # the drawing, not an object: a move of every object leaves it where it
    # was, and a copy of the objects does not carry it into another drawing.
    ("*", "[mn][ou][vd]*e", "masking/clipPath/on-the-root-svg-without-size.svg",
     "the root's clip path clips the drawing and stays where it is while every object moves under it"),
    ("*", "paste-*", "masking/clipPath/on-the-root-svg-without-size.svg",
     "a copy takes the objects, not the root's clip path, so they are pasted unclipped"),
    # Duplicate then delete: the originals go, and a filter outside the
    # copied set that draws one of them by feImage draws nothing after, as it
    # does when the user deletes what it draws.
    *[("chromium", "duplicate-delete", name,
     "the road deletes the element a filter's feImage draws (the copies take fresh ids); deleting it "
     "empties that image by the rule")
      for name in ("filters/feImage/*.svg", "filter-images.svg")],
    # A filter whose feImage draws the filtered element itself is a cycle the
    # rule ignores (the corpus's reference picture draws the element
    # unfiltered). The move draws the image through a use that takes its
    # second move back; Chromium, which draws the cycle round once in the
    # source, draws it round once more through the use.
    # rsvg-convert 2.54 draws every transform-origin as 0 0 (the source of
    # structure/transform-origin/center.svg leaves its red square uncovered); a
    # transform road writes its matrix outside the element's origin, which
    # Chromium draws as the source wrapped in the same transform.
    *[("rsvg-convert", road, "structure/transform-origin/*.svg",
       "rsvg-convert draws transform-origin as 0 0; Chromium draws the save as the source wrapped in the "
       "same transform")
      for road in ("scale", "scale-uneven", "rotate", "skew", "flip")],
    # A use inside the group it draws is a cycle the rule draws as nothing
    # (the corpus's reference picture and Chromium draw the rect alone);
    # rsvg-convert draws the cycle some rounds deep, each round under the
    # group's transform again, which the save gives the group itself.
    *[("rsvg-convert", road, "structure/use/indirect-recursive-3.svg",
       "rsvg-convert draws a use of its own ancestor (a cycle the rule draws as nothing) rounds deep, each under "
       "the ancestor's transform; Chromium draws the save as the source wrapped in the same transform")
      for road in ("scale", "scale-uneven", "rotate", "skew", "flip")],
    # The transform written before the filtered rect's own skew and turn is
    # exactly the hand-made one; rsvg-convert tiles a filter under a skew
    # by where it stands on the canvas (the corpus names the case undefined).
    *[("rsvg-convert", road, "filters/feTile/complex-transform.svg",
       "rsvg-convert tiles this filter under a skew by where it stands on the canvas; Chromium "
       "draws the save as the source wrapped in the same transform")
      for road in ("scale", "scale-uneven", "rotate", "skew", "flip")],
    ("chromium", "[mn][ou][vd]*e*", "filters/feImage/self-recursive.svg",
     "Chromium draws a filter image of the filtered element itself (a cycle the rule ignores) one round more "
     "when it goes through a use"),
    # A transform road leaves that cycle as it is; Chromium draws the round
    # under the element's own transform, which the save gives the element.
    *[("chromium", road, "filters/feImage/self-recursive.svg",
       "Chromium draws a filter image of the filtered element itself (a cycle the rule ignores) under the "
       "element's own transform, which the save gives the element and the edit by hand a group around it")
      for road in ("scale", "scale-uneven", "rotate", "skew", "flip")],
]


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


def differing(a, b, shift, rows=None):
    """The share of pixels of b that differ from a moved by shift ((x, y)
    in whole pixels; the strips uncovered by the move are left out), in its
    first rows only when those are given."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if (wa, ha) != (wb, hb):
        return 1.0
    sx, sy = shift
    bad = total = 0
    for y in range(max(0, sy), min(ha, rows) if rows else ha):
        for x in range(max(0, sx), wa):
            total += 1
            pa, pb = ra[y - sy][x - sx], rb[y][x]
            if max(abs(pa[0] - pb[0]), abs(pa[1] - pb[1]), abs(pa[2] - pb[2])) > PIXEL_TOLERANCE:
                bad += 1
    return bad / total if total else 0.0


def length(text):
    m = re.match(r"\s*([0-9.+-eE]+)\s*(px)?\s*$", text or "")
    try:
        return float(m.group(1)) if m else None
    except ValueError:
        return None


def own_size(root):
    """The drawing's own width and height in pixels when its root element
    gives both, else None."""
    own = length(root.get("width")), length(root.get("height"))
    return own if own[0] and own[1] else None


def compared_rows(reader, path, size):
    """The rows of a reader's picture that show the drawing, or None for
    all. Chromium's window is taller than the drawing; a drawing of its own
    size ends at its height there, so what a move pushes past it leaves the
    picture as it does in the other readers' (the strip below shows nothing
    of the save)."""
    if reader != "chromium" or not size:
        return None
    try:
        return size[1] if own_size(ET.parse(path).getroot()) else None
    except (ET.ParseError, OSError):
        return None


def user_unit_scale(path, width, height):
    """Pixels per user unit across and down at the drawing's size (as its
    viewBox and preserveAspectRatio fit it), or None when they do not
    tell."""
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError):
        return None
    box = root.get("viewBox")
    if not box:
        return 1.0, 1.0
    try:
        _, _, bw, bh = [float(v) for v in re.split(r"[\s,]+", box.strip())]
    except ValueError:
        return None
    if bw <= 0 or bh <= 0:
        return None
    # A drawing of its own size is drawn at it, whatever the viewport.
    own = own_size(root)
    if own:
        width, height = own
    fit = (root.get("preserveAspectRatio") or "").split()
    if fit[:1] == ["none"]:
        return width / bw, height / bh
    scale = max(width / bw, height / bh) if fit[1:2] == ["slice"] else min(width / bw, height / bh)
    return scale, scale


def masked(line, path):
    line = line.replace(path, "FILE").strip()
    line = re.sub(r"0x[0-9a-fA-F]+", "#", line)
    return re.sub(r"\d+", "#", line)


class Browser:
    """One headless Chromium for a worker's pictures, driven through its
    DevTools pipe (fds 3 and 4): a start of the browser for each picture
    would cost most of the run. Every network switch is off and only file://
    pages are opened; it leads a process group of its own, noted in the
    run's folder, which the run ends."""

    def __init__(self, chromium, folder):
        self.profile = tempfile.mkdtemp(prefix="profile_", dir=folder)
        to_browser, from_us = os.pipe()
        to_us, from_browser = os.pipe()

        def fds():
            a, b = os.dup(to_browser), os.dup(from_browser)
            os.dup2(a, 3)
            os.dup2(b, 4)

        args = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--hide-scrollbars",
                "--force-device-scale-factor=1", "--disable-breakpad", "--disable-crash-reporter",
                "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                "about:blank"]
        # Chromium's sandbox does not start as root, and only there is it off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # A temporary folder of its own (its singleton socket's, left when it is ended), removed with the
        # profile; under /tmp, where the socket's path stays within a socket address's length.
        self.tmp = tempfile.mkdtemp(prefix="vxm-chromium-", dir="/tmp")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=fds, close_fds=False,
                                        start_new_session=True, env=dict(os.environ, TMPDIR=self.tmp))
        os.close(to_browser)
        os.close(from_browser)
        self.out, self.inp = from_us, to_us
        # (The run ends the browsers, which their workers never close: their temporary folders are noted
        # with them, for the run to remove.)
        with open(os.path.join(folder, f"browser.{self.process.pid}"), "w") as note:
            note.write(self.tmp)
        self.next_id, self.pending = 0, b""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)

    def message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.inp], [], [], left)[0]:
                raise TimeoutError
            chunk = os.read(self.inp, 1 << 20)
            if not chunk:
                raise EOFError
            self.pending += chunk
        text, self.pending = self.pending.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=False, until=None):
        """The result of one command; with until, also waits for that event
        after it."""
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = self.session
        os.write(self.out, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        result, seen = None, until is None
        while result is None or not seen:
            m = self.message(deadline)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(str(m["error"]))
                result = m.get("result", {})
            elif until and m.get("method") == until:
                seen = True
        return result

    def picture(self, path, width, height, out):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=True)
        self.call("Page.navigate", {"url": pathlib.Path(path).resolve().as_uri()}, session=True,
                  until="Page.loadEventFired")
        data = self.call("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        with open(out, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        for fd in (self.out, self.inp):
            try:
                os.close(fd)
            except OSError:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=TIMEOUT)
        except (OSError, subprocess.TimeoutExpired):
            pass
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


BROWSER = None


def chromium_picture(chromium, folder, path, width, height, out):
    """Chromium's picture of the file, or None; a browser that fails is
    ended and the next picture starts another."""
    global BROWSER
    try:
        if BROWSER is None:
            BROWSER = Browser(chromium, folder)
        BROWSER.picture(path, width, height, out)
        return png_pixels(out)
    except (OSError, EOFError, TimeoutError, RuntimeError, KeyError, ValueError):
        if BROWSER is not None:
            BROWSER.close()
        BROWSER = None
        return None


def end_browsers(folder):
    """Ends the workers' browsers (their pids noted in folder) and removes
    their temporary folders."""
    for name in os.listdir(folder):
        if name.startswith("browser."):
            try:
                os.killpg(int(name.split(".", 1)[1]), signal.SIGKILL)
            except (OSError, ValueError):
                pass
            try:
                with open(os.path.join(folder, name)) as note:
                    tmp = note.read().strip()
            except OSError:
                tmp = ""
            if os.path.basename(tmp).startswith("vxm-chromium-"):
                shutil.rmtree(tmp, ignore_errors=True)
    shutil.rmtree(folder, ignore_errors=True)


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
        pic = chromium_picture(avail["chromium"], avail["browsers"], path, *reader_size("chromium", size), png)
        # (What Chromium prints is about its own start, not the drawing.)
        out["chromium"] = (pic is not None, set(), pic)
    return out


def relative_refs(path):
    """The files the drawing names by a relative path (images, other
    drawings), as written, without their fragments."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return []
    refs = []
    for ref in re.findall(r"""href\s*=\s*["']([^"'#][^"']*)["']""", text):
        ref = ref.split("#", 1)[0]
        if ref and not re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", ref) and not ref.startswith("/"):
            refs.append(ref)
    return refs


def saves_folder(path, base):
    """A folder under base for a drawing's saves from which each file the
    drawing names by a relative path is found where it is from the drawing
    (linked there), so that a save reads its images as the source does."""
    base = os.path.abspath(base)
    refs = relative_refs(path)
    ups = max([len(re.match(r"^(\.\./)*", r).group(0)) // 3 for r in refs] + [0])
    out_dir = os.path.join(base, *(["in"] * ups), "out")
    os.makedirs(out_dir, exist_ok=True)
    for ref in refs:
        src = os.path.normpath(os.path.join(os.path.dirname(path), ref))
        dst = os.path.normpath(os.path.join(out_dir, ref))
        if os.path.exists(src) and dst.startswith(base + os.sep) and not os.path.lexists(dst):
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            os.symlink(os.path.abspath(src), dst)
    return out_dir


def take_file(path, args, avail):
    """Rows of (file, road, status, {reader: (ok, faults)})."""
    root = next((r for r in args.roots if path.startswith(r + os.sep)), os.path.dirname(path))
    name = os.path.relpath(path, root)
    rows = []
    scratch = tempfile.mkdtemp(prefix="vxm_svg_roads_")
    try:
        out_dir = saves_folder(path, os.path.join(args.keep, name.replace("/", "__")) if args.keep else scratch)
        rc, out = run([args.program] + (["--roads", args.roads] if args.roads else []) + [path, out_dir])
        if rc != 0:
            return [(name, "(open)", "refused: " + out.strip()[:200], {})]
        saves = []
        for line in out.splitlines():
            parts = line.split("\t")
            if len(parts) < 3:
                continue
            if parts[1] == "saved":
                saves.append((parts[0], float(parts[2]), float(parts[3]), parts[4] == "undo-same",
                              parts[5] if len(parts) > 5 else ""))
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
        readings, by_road = {}, {}
        # The source with its content wrapped in each transform a road
        # made, read once for each.
        references = {}
        for road, dx, dy, undone, matrix in saves:
            f = os.path.join(out_dir, road + ".svg")
            with open(f, "rb") as s:
                saved_bytes = s.read()
            same = saved_bytes == source_bytes
            # The whole pixels the move shifts each reader's picture by.
            shifts = {}
            for reader in source:
                if not (dx or dy):
                    shifts[reader] = (0, 0)
                    continue
                scale = user_unit_scale(path, *reader_size(reader, size)) if size else None
                px = (dx * scale[0], dy * scale[1]) if scale else None
                if px is not None and all(abs(p - round(p)) < 1e-6 for p in px):
                    shifts[reader] = (int(round(px[0])), int(round(px[1])))
            if len(shifts) < len(source):
                rows.append((name, road, "refused: the move is no whole number of pixels here", {}))
                continue
            # Roads that save the same bytes are read once.
            if same and not (dx or dy):
                reading = source
            else:
                reading = readings.get(saved_bytes)
                if reading is None:
                    reading = readings[saved_bytes] = read_all(f, avail, scratch, size, road)
            by_road[road] = reading
            against = by_road.get(REFERENCE.get(road), source)
            if matrix:
                if matrix not in references:
                    wrapped = os.path.join(out_dir, road + ".reference.svg")
                    references[matrix] = (read_all(wrapped, avail, scratch, size, road + ".reference")
                                          if wrap_content(source_bytes, matrix, wrapped) else None)
                against = references[matrix]
                if against is None:
                    rows.append((name, road, "refused: the source's content cannot be wrapped", {}))
                    continue
            verdicts = {}
            for reader, (ok, msgs, pic) in reading.items():
                shift = shifts[reader]
                src_ok, src_msgs, _ = source.get(reader, (True, set(), None))
                if matrix:
                    # What the reader says of the edit made by hand (or its
                    # failing on it) is no fault of the road's.
                    ref_ok, ref_msgs, _ = against.get(reader, (True, set(), None))
                    src_ok, src_msgs = src_ok and ref_ok, src_msgs | ref_msgs
                src_pic = None if road in SHOWS_MORE else against.get(reader, (True, set(), None))[2]
                faults = save_faults(ok, msgs, src_ok, src_msgs)
                if src_pic and pic:
                    share = differing(src_pic, pic, shift, compared_rows(reader, path, size))
                    if share > AREA_TOLERANCE:
                        faults.add(f"the picture differs at {share:.1%} of its pixels")
                why = reader_differs(reader, road, name) if faults else None
                if why:
                    rows.append((name, road, f"known: {reader}: {why} ({'; '.join(sorted(faults))})", {}))
                    faults = set()
                verdicts[reader] = (not faults, faults)
            verdicts["undo"] = (undone, set() if undone else {"undoing the road saves other bytes than before it"})
            rows.append((name, road, "saved", verdicts))
        return rows
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def wrap_content(data, matrix, out):
    """Writes the drawing with everything inside its root element wrapped in
    a group of that transform (the root's own prefix on it); False when the
    root element is not found or is empty. The bytes are kept as they are
    (read one a character), so a drawing in another encoding than UTF-8
    keeps its text and the declaration that names its encoding."""
    text = data.decode("latin-1") if isinstance(data, bytes) else data
    i = 0
    # Past the prolog: declarations, instructions, comments, the document type.
    while True:
        i = text.find("<", i)
        if i < 0:
            return False
        if text.startswith("<?", i):
            i = text.find("?>", i)
        elif text.startswith("<!--", i):
            i = text.find("-->", i)
        elif text.startswith("<!", i):
            depth, j = 0, i
            while j < len(text):
                if text[j] == "[":
                    depth += 1
                elif text[j] == "]":
                    depth -= 1
                elif text[j] == ">" and depth <= 0:
                    break
                j += 1
            i = j
        else:
            break
        if i < 0:
            return False
        i += 1
    m = re.match(r"<([^\s/>]+)", text[i:])
    if not m:
        return False
    name = m.group(1)
    j, quote = i + len(m.group(0)), None
    while j < len(text):
        c = text[j]
        if quote:
            quote = None if c == quote else quote
        elif c in "\"'":
            quote = c
        elif c == ">":
            break
        j += 1
    if j >= len(text) or text[j - 1] == "/":
        return False
    close = text.rfind("</" + name)
    if close <= j:
        return False
    prefix = name.split(":")[0] + ":" if ":" in name else ""
    wrapped = (text[:j + 1] + f'<{prefix}g transform="{matrix}">' + text[j + 1:close] + f"</{prefix}g>" +
               text[close:])
    with open(out, "wb") as f:
        f.write(wrapped.encode("latin-1") if isinstance(data, bytes) else wrapped.encode("utf-8"))
    return True


def reader_differs(reader, road, name):
    """Why the reader's complaint about that save is its own, or None."""
    for r, rd, pattern, why in READER_DIFFERS:
        if fnmatch.fnmatch(reader, r) and fnmatch.fnmatch(road, rd) and fnmatch.fnmatch(name, pattern):
            return why
    return None


def tasks_of(args):
    corpus = os.path.join(args.shared or "", "corpora", "resvg-tests", "tests")
    roots = {}
    tasks = []
    if args.shared and os.path.isdir(corpus):
        if args.all or args.files:
            patterns = [p for p in (args.files or "").split(",") if p]
            for d, _, files in sorted(os.walk(corpus)):
                for n in sorted(files):
                    rel = os.path.relpath(os.path.join(d, n), corpus)
                    if n.endswith(".svg") and (not patterns or any(fnmatch.fnmatch(rel, p) for p in patterns)):
                        tasks.append(os.path.join(d, n))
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
    ap.add_argument("--files")
    ap.add_argument("--table", action="store_true")
    ap.add_argument("--keep")
    ap.add_argument("--roads")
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
    avail["browsers"] = tempfile.mkdtemp(prefix="vxm_svg_roads_browsers_")
    try:
        # Processes, not threads: reading the pictures is Python's own work.
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for result in pool.map(take_file, tasks, [args] * len(tasks), [avail] * len(tasks)):
                rows.extend(result)
    finally:
        end_browsers(avail.pop("browsers"))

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
        print_table(table, [r for r in READERS if r in avail] + ["undo"])
    for name, road, status, _ in rows:
        if status.startswith("known: "):
            print(f"KNOWN {name} {road} {status[len('known: '):]}")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
