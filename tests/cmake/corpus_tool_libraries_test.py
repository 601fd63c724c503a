#!/usr/bin/env python3
"""The corpus tools, started once a file, load neither tesseract nor poppler
(tests/CMakeLists.txt links them --as-needed; text recognition, page pictures
and the signing facade are objects of their own in the engine's archive). An
object of theirs folded back into a batch, or a call from the page renderer's
path, would bring back the libraries those two load at every start. A program
that does read scanned pages is named as well: it opens tesseract itself on
first use (so it must not need it either, yet hold its file name), so the
check reads what it claims to. In a build whose own libraries are shared,
what those libraries need counts as the program's, and the file name may be
held by one of them.

The page renderer, when built with the archives of the PDF parser, the
crypto libraries and the codecs (tests/CMakeLists.txt), names none of them
as shared libraries: each costs its start-up a mapping and relocations.

The page renderer reads no font configuration for a page whose fonts are
all embedded: the configuration and the font caches are loaded by the
first lookup of an installed font, not at the first font.

    corpus_tool_libraries_test.py --ocr PROGRAM [--archived-renderer PROGRAM] TOOL..."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
HEAVY = ("libtesseract.so", "libpoppler.so", "libpoppler-cpp.so")
# Linked from their archives into the page renderer.
ARCHIVED = ("libqpdf.so", "libjpeg.so", "libopenjp2.so", "libjbig2dec.so", "libgif.so", "libwebp.so",
            "libwebpdemux.so", "libcrypto.so", "libgnutls.so", "libidn2.so", "libtasn1.so", "libhogweed.so",
            "libnettle.so", "libgmp.so")
ARGS = None


def needed(program):
    """The shared libraries PROGRAM names itself (its DT_NEEDED entries)."""
    out = subprocess.run(["readelf", "-d", "-W", program], capture_output=True, text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        if "(NEEDED)" in line and "[" in line:
            names.append(line[line.index("[") + 1:line.rindex("]")])
    return names


def heavy(names):
    return sorted(n for n in names if n.startswith(HEAVY))


def own_libraries(program):
    """The project's own shared libraries PROGRAM loads (those of its build
    folder: a developer's build links them shared, CI's as archives)."""
    build = os.path.dirname(os.path.dirname(os.path.realpath(program))) + os.sep
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and os.path.realpath(parts[2]).startswith(build):
            found.append(parts[2])
    return found


def needed_with_own(program):
    """What PROGRAM and the project's libraries it loads name themselves."""
    names = list(needed(program))
    for lib in own_libraries(program):
        names += needed(lib)
    return names


class CorpusToolLibraries(unittest.TestCase):
    def test_the_reader_of_scanned_pages_opens_tesseract_on_first_use(self):
        names = needed(ARGS.ocr)
        self.assertTrue(any(n.startswith("libc.so") for n in names), ARGS.ocr)
        self.assertEqual(heavy(needed_with_own(ARGS.ocr)), [], ARGS.ocr)
        holders = [ARGS.ocr] + own_libraries(ARGS.ocr)
        held = False
        for path in holders:
            with open(path, "rb") as f:
                held = held or b"libtesseract.so." in f.read()
        self.assertTrue(held, "no file name of tesseract in " + " ".join(holders))

    def test_the_corpus_tools_load_neither(self):
        for tool in ARGS.tools:
            with self.subTest(tool=tool):
                names = needed(tool)
                self.assertTrue(any(n.startswith("libc.so") for n in names), tool)
                self.assertEqual(heavy(needed_with_own(tool)), [], tool)

    def test_the_page_renderer_takes_its_parser_crypto_and_codecs_from_archives(self):
        if not ARGS.archived_renderer:
            self.skipTest("the renderer was linked with the shared libraries (an archive is missing, or the "
                          "project's own libraries are shared: VXM_SHARED_LIBS)")
        names = needed(ARGS.archived_renderer)
        self.assertTrue(any(n.startswith("libc.so") for n in names))
        self.assertEqual(sorted(n for n in names if n.startswith(ARCHIVED)), [])
        # What it loads in all, the shared libraries' own included.
        out = subprocess.run(["ldd", ARGS.archived_renderer], capture_output=True, text=True, check=True).stdout
        loaded = [line.split()[0] for line in out.splitlines() if line.strip()]
        self.assertEqual(sorted(n for n in loaded if n.startswith(ARCHIVED)), [])

    def test_the_page_renderer_loads_the_font_configuration_only_for_an_installed_font(self):
        renderer = next((t for t in ARGS.tools if os.path.basename(t) == "pdf_render_corpus"), None)
        if not renderer:
            self.skipTest("no page renderer among the tools")

        def config_files_read(pdf):
            # Fontconfig names each configuration file it reads under FC_DEBUG=1024.
            with tempfile.TemporaryDirectory() as out:
                run = subprocess.run([renderer, "--dpi", "36", "--pages", "1-1", pdf, out], capture_output=True,
                                     text=True, env=dict(os.environ, FC_DEBUG="1024"), timeout=120)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(any(f.endswith(".png") for f in os.listdir(out)), pdf)
            return sum(1 for line in run.stdout.splitlines() if "config file" in line.lower())

        # Three DejaVu Sans subsets, all embedded.
        self.assertEqual(config_files_read(os.path.join(FIXTURES, "pdfui", "imports", "three-pages.pdf")), 0)
        # Helvetica, not embedded: an installed face stands in.
        self.assertGreater(config_files_read(os.path.join(FIXTURES, "pdf", "render", "text-metrics.pdf")), 0)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--ocr", required=True)
    ap.add_argument("--archived-renderer")
    ap.add_argument("tools", nargs="+")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
