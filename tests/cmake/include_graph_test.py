#!/usr/bin/env python3
"""The include graph of the source tree runs one way.

Engines and models at the bottom (never Qt, never an application folder; the
Qt adapters platform/qt/ and canvas/view/ alone see Qt), then the application
core app/, then its plug-ins, low to high: services/, palettes/, pdfui/,
sync/. A folder includes the core, the engines and the plug-ins below it,
never one above it. The composition root (app/main.cpp and app/startup/)
alone includes everything, and nothing includes it. tests/, bench/, fuzz/ and
tools/ use the layers and are used by none. No circle runs between top-level
folders, nor between app/'s subfolders outside the knot named below.

Run with the source folder as its argument (else the one above tests/)."""

import os
import re
import sys
import tempfile
import unittest

SOURCE = None

ENGINES = ("platform", "gfx", "scene", "pdf", "models", "export", "canvas", "engines")
# The engines' Qt sides: the adapters the application reaches the platform and the canvas through.
QT_ADAPTERS = ("platform/qt/", "canvas/view/")
CORE = "app"
PLUGINS = ("services", "palettes", "pdfui", "sync")  # low to high
CONSUMERS = ("tests", "bench", "fuzz", "tools")
COMPOSITION_ROOT = ("app/main.cpp", "app/startup/")

RANK = {**{e: 0 for e in ENGINES}, CORE: 1, **{p: 2 + i for i, p in enumerate(PLUGINS)}}

# The subfolders of app/ that still include each other round (the document
# manager, the palette framework, the window, the menus and what they use).
# Every other subfolder stays out of circles; a subfolder that leaves the
# knot is taken off the list, so that it cannot fall back in.
APP_KNOT = frozenset(("commands", "controller", "dialogs", "fields", "icons", "menus", "palettes",
                      "paste", "pdfui", "perf", "settings", "shell", "toolbox", "window"))

# Includes against the order that are being removed on another branch, as
# they stand: allowed until then. An entry that no longer exists fails, so
# the list empties as they go.
PENDING = frozenset()

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".ipp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CLOSE = {'"': '"', "<": ">"}
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$")


def top(path):
    return path.split("/", 1)[0]


def app_part(path):
    """The subfolder of app/ a file is in (the file's own name at app/'s top)."""
    return path.split("/")[1]


def is_root(path):
    return path == COMPOSITION_ROOT[0] or path.startswith(COMPOSITION_ROOT[1])


def read_includes(source):
    """[(file, line, kind, written, target)]: target is the included file
    relative to source, or None for a header from outside the tree."""
    found = []
    folders = sorted(d for d in os.listdir(source) if os.path.isdir(os.path.join(source, d)) and
                     not d.startswith(".") and not d.startswith("build"))
    for folder in folders:
        for here, dirs, names in os.walk(os.path.join(source, folder)):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "node_modules"]
            for name in names:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(here, name), source).replace(os.sep, "/")
                with open(os.path.join(here, name), encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        kind, written = m.groups()
                        target = None
                        if "/" in written and top(written) in folders and os.path.isfile(os.path.join(source, written)):
                            target = written
                        else:
                            near = os.path.normpath(os.path.join(os.path.dirname(path), written)).replace(os.sep, "/")
                            if not near.startswith("..") and os.path.isfile(os.path.join(source, near)):
                                target = near
                        found.append((path, number, kind, written, target))
    return found


def rule_breaks(includes, pending=PENDING):
    """The includes against the order, as 'file:line: #include <x>: rule'."""
    breaks = []
    for path, number, kind, written, target in includes:
        here = top(path)
        if here in CONSUMERS or is_root(path):
            continue
        shown = f"{path}:{number}: #include {kind}{written}{CLOSE[kind]}"
        if here not in RANK:
            breaks.append(f"{shown}: {here}/ has no place in the layering")
            continue
        if target is None:
            if RANK[here] == 0 and QT_HEADER.match(written) and not path.startswith(QT_ADAPTERS):
                breaks.append(f"{shown}: the engines and models never include Qt")
            continue
        there = top(target)
        if (path, target) in pending:
            continue
        if is_root(target):
            breaks.append(f"{shown}: only the composition root includes the start-up wiring")
        elif there in CONSUMERS:
            breaks.append(f"{shown}: {there}/ uses the layers; no layer includes it")
        elif there not in RANK:
            breaks.append(f"{shown}: {there}/ has no place in the layering")
        elif RANK[there] > RANK[here]:
            if RANK[here] == 0:
                rule = "the engines and models never include an application folder"
            elif RANK[here] == 1:
                rule = f"the application core includes no plug-in ({there}/)"
            else:
                rule = f"{here}/ includes {there}/, a plug-in above it (order: {' < '.join(PLUGINS)})"
            breaks.append(f"{shown}: {rule}")
    return breaks


def circles(edges):
    """The strongly connected groups of more than one node (Tarjan), sorted."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(groups)


def folder_edges(includes, part, pending=PENDING):
    """{(from, to): an include that makes the edge}, between the parts that
    part() names (None: not counted), without the root and the pending list."""
    edges = {}
    for path, number, _, written, target in includes:
        if target is None or is_root(path) or is_root(target) or (path, target) in pending:
            continue
        a, b = part(path), part(target)
        if a is not None and b is not None and a != b:
            edges.setdefault((a, b), f"{path}:{number} includes {written}")
    return edges


def circle_breaks(includes, pending=PENDING, knot=APP_KNOT):
    breaks = []
    layered = folder_edges(includes, lambda p: top(p) if top(p) in RANK else None, pending)
    for group in circles(layered):
        ways = [f"{layered[e]}" for e in sorted(layered) if e[0] in group and e[1] in group]
        breaks.append(f"a circle between the folders {', '.join(g + '/' for g in group)}: " + "; ".join(ways))
    inside = folder_edges(includes, lambda p: app_part(p) if top(p) == CORE and p.count("/") > 1 else None,
                          pending)
    for group in circles(inside):
        outside = [g for g in group if g not in knot]
        if outside:
            ways = [inside[e] for e in sorted(inside) if e[0] in group and e[1] in group and
                    (e[0] in outside or e[1] in outside)]
            breaks.append(f"app/{', app/'.join(outside)} joined a circle of app/'s subfolders: " + "; ".join(ways))
    return breaks


def stale_pending(includes, pending=PENDING):
    present = {(path, target) for path, _, _, _, target in includes if target is not None}
    return sorted(f"{path} no longer includes {header}" for path, header in pending - present)


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


class CheckerTest(unittest.TestCase):
    """The checks themselves, over a small tree that breaks each rule once."""

    FILES = {
        "gfx/canvas.h": "#pragma once\n",
        "gfx/bad_qt.cpp": "#include <QImage>\n#include <vector>\n",
        "gfx/bad_app.cpp": '#include "app/window/window.h"\n',
        "platform/qt/adapter.cpp": "#include <QString>\n",
        "app/window/window.h": '#include "gfx/canvas.h"\n',
        "app/window/bad.cpp": '#include "palettes/swatches/swatch_palette.h"\n',
        "app/window/pending.cpp": '#include "services/mcp/server.h"\n',
        "app/window/test_header.cpp": '#include "tests/app/util.h"\n',
        "app/main.cpp": '#include "sync/app/sync_app.h"\n#include "app/startup/wiring.h"\n',
        "app/startup/wiring.h": '#include "pdfui/pdfui.h"\n',
        "app/stores/store.h": '#include "app/window/window.h"\n',
        "app/window/uses_store.h": '#include "app/stores/store.h"\n',
        "services/mcp/server.h": '#include "app/window/window.h"\n',
        "palettes/swatches/swatch_palette.h": '#include "services/mcp/server.h"\n#include "../../pdfui/pdfui.h"\n',
        "pdfui/pdfui.h": '#include "palettes/swatches/swatch_palette.h"\n',
        "sync/app/sync_app.h": '#include "pdfui/pdfui.h"\n#include "app/startup/wiring.h"\n',
        "tests/app/util.h": '#include "sync/app/sync_app.h"\n',
        "newfolder/thing.cpp": '#include "gfx/canvas.h"\n',
    }

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as d:
            write_tree(d, cls.FILES)
            cls.includes = read_includes(d)
        cls.pending = frozenset({("app/window/pending.cpp", "services/mcp/server.h"),
                                 ("app/window/gone.cpp", "services/mcp/server.h")})

    def test_each_rule_names_the_file_the_line_the_include_and_the_rule(self):
        breaks = rule_breaks(self.includes, self.pending)
        expected = [
            ("app/window/bad.cpp:1: #include \"palettes/swatches/swatch_palette.h\"",
             "the application core includes no plug-in (palettes/)"),
            ("app/window/test_header.cpp:1:", "tests/ uses the layers"),
            ("gfx/bad_app.cpp:1: #include \"app/window/window.h\"", "never include an application folder"),
            ("gfx/bad_qt.cpp:1: #include <QImage>", "the engines and models never include Qt"),
            ("newfolder/thing.cpp:1:", "newfolder/ has no place in the layering"),
            ("palettes/swatches/swatch_palette.h:2: #include \"../../pdfui/pdfui.h\"",
             "palettes/ includes pdfui/, a plug-in above it"),
            ("sync/app/sync_app.h:2:", "only the composition root includes the start-up wiring"),
        ]
        for where, rule in expected:
            self.assertTrue(any(b.startswith(where) and rule in b for b in breaks), f"{where} ({rule}) in {breaks}")
        self.assertEqual(len(breaks), len(expected), breaks)

    CIRCLES = {
        "gfx/a.h": '#include "app/window/w.h"\n',
        "app/window/w.h": '#include "gfx/a.h"\n#include "app/stores/store.h"\n',
        "app/stores/store.h": '#include "app/window/w.h"\n',
        "app/window/pending.cpp": '#include "services/s.h"\n',
        "services/s.h": '#include "app/window/w.h"\n',
        "palettes/p.h": '#include "../pdfui/q.h"\n',
        "pdfui/q.h": '#include "palettes/p.h"\n',
        "sync/r.h": '#include "pdfui/q.h"\n',
        "app/main.cpp": '#include "sync/r.h"\n',
        "app/startup/wiring.h": '#include "sync/r.h"\n',
        "sync/wired.h": '#include "app/startup/wiring.h"\n',
    }

    def test_circles_between_folders_and_app_subfolders_outside_the_knot(self):
        with tempfile.TemporaryDirectory() as d:
            write_tree(d, self.CIRCLES)
            includes = read_includes(d)
        pending = frozenset({("app/window/pending.cpp", "services/s.h")})
        breaks = circle_breaks(includes, pending, knot=frozenset({"window"}))
        self.assertEqual(len(breaks), 3, breaks)
        self.assertEqual(breaks[0], "a circle between the folders app/, gfx/: "
                                    "app/window/w.h:1 includes gfx/a.h; gfx/a.h:1 includes app/window/w.h")
        self.assertEqual(breaks[1], "a circle between the folders palettes/, pdfui/: "
                                    "palettes/p.h:1 includes ../pdfui/q.h; pdfui/q.h:1 includes palettes/p.h")
        self.assertEqual(breaks[2], "app/stores joined a circle of app/'s subfolders: "
                                    "app/stores/store.h:1 includes app/window/w.h; "
                                    "app/window/w.h:2 includes app/stores/store.h")
        # The knot may hold the pair; a pending include makes no circle until it is taken off the list.
        self.assertEqual(len(circle_breaks(includes, pending, knot=frozenset({"window", "stores"}))), 2)
        self.assertIn("app/, gfx/, services/", circle_breaks(includes, frozenset(), knot=APP_KNOT)[0])

    def test_a_pending_include_is_allowed_until_it_is_gone(self):
        self.assertFalse(any("pending.cpp" in b for b in rule_breaks(self.includes, self.pending)))
        self.assertTrue(any("pending.cpp" in b for b in rule_breaks(self.includes, frozenset())))
        self.assertEqual(stale_pending(self.includes, self.pending),
                         ["app/window/gone.cpp no longer includes services/mcp/server.h"])


class TreeTest(unittest.TestCase):
    """This tree."""

    @classmethod
    def setUpClass(cls):
        cls.includes = read_includes(SOURCE)

    def test_the_tree_was_read(self):
        between = {(top(p), top(t)) for p, _, _, _, t in self.includes if t is not None}
        for pair in (("app", "platform"), ("palettes", "app"), ("sync", "app"), ("tests", "app")):
            self.assertIn(pair, between)

    def test_every_include_follows_the_order(self):
        breaks = rule_breaks(self.includes)
        self.assertFalse(breaks, f"{len(breaks)} includes against the order:\n" + "\n".join(breaks))

    def test_no_circle_between_folders(self):
        breaks = circle_breaks(self.includes)
        self.assertFalse(breaks, "\n".join(breaks))

    def test_every_pending_include_still_exists(self):
        stale = stale_pending(self.includes)
        self.assertFalse(stale, "take these off the pending list:\n" + "\n".join(stale))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    SOURCE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", ".."))
    unittest.main(argv=sys.argv[:1])
