#!/usr/bin/env python3
"""read.mjs (the PDFium reader of pdf_save_roads.py) says each fault it
looks for in a small file made here, and nothing of the same file whole;
pdf_save_roads.py's comparison of a save's pages with the source's pages
they show names what PDFium finds less of, page by page.

Exit 77 (a skip for CTest) when node or PDFium is not installed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "read.mjs")
WASM = os.path.join(HERE, "node_modules", "@embedpdf", "pdfium", "dist", "pdfium.wasm")
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import pdf_save_roads  # noqa: E402
import small_pdf  # noqa: E402
from small_pdf import pdf_bytes  # noqa: E402

SKIP = 77


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def text(words):
    return stream(b"BT /F1 12 Tf 72 720 Td (" + words + b") Tj ET")


def base_objects():
    """A two-page file, text on both, a link, a note, a text field and a
    signed signature field on the first page, an outline item and a named
    destination, all leading to pages of the file."""
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Dests << /Two [4 0 R /Fit] >>"
           b" /AcroForm << /Fields [11 0 R 14 0 R] /SigFlags 3 >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R"
           b" /Resources << /Font << /F1 10 0 R >> >> /Annots [5 0 R 11 0 R 13 0 R 14 0 R] >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
           b" /Resources << /Font << /F1 10 0 R >> >> >>",
        5: b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
        6: text(b"Second page"),
        7: b"<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
        8: text(b"Hello"),
        9: b"<< /Title (One) /Parent 7 0 R /Dest [4 0 R /Fit] >>",
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        11: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 100 200 120] /P 3 0 R >>",
        13: b"<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (A note) >>",
        14: b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (signature) /Rect [0 0 0 0] /P 3 0 R /V 15 0 R >>",
        15: b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0]"
            b" /Contents <00> >>",
    }


def with_changes(**changes):
    return small_pdf.with_changes(base_objects(), **changes)


def read_bytes(data, *options):
    with tempfile.TemporaryDirectory(prefix="vxm_pdfium_test_") as d:
        path = os.path.join(d, "t.pdf")
        with open(path, "wb") as f:
            f.write(data)
        out = subprocess.run(["node", READER, *options, path], capture_output=True, text=True, timeout=120)
    return json.loads(out.stdout.splitlines()[0])


def read(objects, *options):
    return read_bytes(pdf_bytes(objects), *options)


# (what the file holds, its objects, what the reader says of it)
FAULTS = [
    ("a link to a page outside the tree",
     with_changes(o5=b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [12 0 R /Fit] >>",
                  o12=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     "unresolved destination: link"),
    ("an outline item to a page outside the tree",
     with_changes(o9=b"<< /Title (One) /Parent 7 0 R /Dest [12 0 R /Fit] >>",
                  o12=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     "unresolved destination: outline item"),
    ("an outline item whose go-to action leads to no page",
     with_changes(o9=b"<< /Title (One) /Parent 7 0 R /A << /S /GoTo /D [12 0 R /Fit] >> >>",
                  o12=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     "unresolved destination: outline item"),
    ("a named destination to a page outside the tree",
     with_changes(o1=b"<< /Type /Catalog /Pages 2 0 R /Dests << /Two [12 0 R /Fit] >> >>",
                  o12=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     "unresolved destination: named destination"),
]


class Reader(unittest.TestCase):
    def test_a_whole_file_is_read_page_by_page_without_a_complaint(self):
        answer = read(base_objects())
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(answer["warnings"], [])
        self.assertEqual((answer["pages"], answer["signatures"]), (2, 1))
        # (Neither the space nor the signature's widget counts.)
        counts = [(p["page"], p["chars"], p["annots"], p["links"], p["fields"]) for p in answer["read"]]
        self.assertEqual(counts, [(1, 5, 2, 1, 1), (2, 10, 0, 0, 0)])

    def test_a_page_s_rotation_leaves_its_character_count(self):
        # (Turned, PDFium takes the space of the first line for a line
        # break of its own.)
        lines = stream(b"BT 1 0 0 1 100 600 Tm /F1 48 Tf (Hello World!) Tj ET"
                       b" BT 1 0 0 1 100 500 Tm /F1 48 Tf (Hello World!) Tj ET"
                       b" BT 1 0 0 1 100 400 Tm /F1 48 Tf (Hello ) Tj (World!) Tj ET")
        counts = []
        for rotate in (b"", b" /Rotate 90"):
            page = base_objects()[4].replace(b"/MediaBox", rotate + b" /MediaBox")
            counts.append(read(with_changes(o4=page, o6=lines), "--pages=2")["read"][0]["chars"])
        self.assertEqual(counts, [33, 33])

    def test_only_the_pages_asked_for_are_read(self):
        for spans, pages in (("1-1", [1]), ("2-9", [2]), ("1-4,2-2", [1, 2]), ("5-6", [])):
            with self.subTest(spans):
                answer = read(base_objects(), "--pages=" + spans)
                self.assertEqual([p["page"] for p in answer["read"]], pages)

    def test_each_fault_is_said(self):
        for what, objects, said in FAULTS:
            with self.subTest(what):
                answer = read(objects)
                self.assertTrue(answer["ok"], answer)
                self.assertIn(said, answer["warnings"])

    def test_a_file_that_does_not_load_names_pdfium_s_error(self):
        answer = read_bytes(b"not a PDF file at all\n")
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["error"], "document not loaded (format error)")

    def test_a_password_not_taken_is_said(self):
        if not shutil.which("qpdf"):
            self.skipTest("qpdf is not installed (it encrypts the file)")
        with tempfile.TemporaryDirectory(prefix="vxm_pdfium_test_") as d:
            plain, locked = os.path.join(d, "plain.pdf"), os.path.join(d, "locked.pdf")
            with open(plain, "wb") as f:
                f.write(pdf_bytes(base_objects()))
            subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", plain, locked], check=True)
            with open(locked, "rb") as f:
                data = f.read()
        self.assertEqual(read_bytes(data)["error"], "document not loaded (password error)")
        self.assertTrue(read_bytes(data, "--password=user")["ok"])


class Losses(unittest.TestCase):
    """What PDFium reads of a save against what it read of the source's
    pages the save's pages show."""

    def setUp(self):
        self.source = read(base_objects())

    def test_pages_moved_by_a_road_are_compared_with_their_own_source_page(self):
        # The second page alone, as a road that deletes the first page
        # leaves it: compared with the source's second page, nothing is
        # lost; compared as if it were still the first, its marks.
        moved = with_changes(o2=b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
        save = read(moved)
        self.assertEqual(pdf_save_roads.pdfium_losses(self.source, save, [2], "delete-first"), set())
        self.assertEqual(pdf_save_roads.pdfium_losses(self.source, save, [1], "delete-first"),
                         {"page 1 (the source's page 1): its annotations drop from 2 to 0",
                          "page 1 (the source's page 1): its links drop from 1 to 0",
                          "page 1 (the source's page 1): its form fields drop from 1 to 0"})

    def test_each_loss_is_named(self):
        page1 = "page 1 (the source's page 1): "
        cases = [
            ("text cut", with_changes(o8=text(b"He")), {page1 + "its text drops from 5 to 2 characters"}),
            ("a link lost", with_changes(o3=base_objects()[3].replace(b"5 0 R ", b"")),
             {page1 + "its links drop from 1 to 0"}),
            ("a note lost", with_changes(o3=base_objects()[3].replace(b"13 0 R ", b"")),
             {page1 + "its annotations drop from 2 to 1"}),
            ("a field no longer a field",
             with_changes(o11=b"<< /Type /Annot /Subtype /Widget /Rect [100 100 200 120] /P 3 0 R >>"),
             {page1 + "its form fields drop from 1 to 0"}),
            ("a signature field lost",
             with_changes(o1=base_objects()[1].replace(b" 14 0 R", b""), o3=base_objects()[3].replace(b" 14 0 R", b"")),
             {"its signatures drop from 1 to 0"}),
        ]
        for what, objects, said in cases:
            with self.subTest(what):
                self.assertEqual(pdf_save_roads.pdfium_losses(self.source, read(objects), [1, 2], "export"), said)

    def test_an_extraction_may_take_off_links_and_signatures(self):
        # (Its signed field's widget a stamp, as an extraction writes it.)
        objects = with_changes(o1=base_objects()[1].replace(b" 14 0 R", b""),
                               o3=base_objects()[3].replace(b"5 0 R ", b""),
                               o14=b"<< /Type /Annot /Subtype /Stamp /Rect [0 0 0 0] >>")
        self.assertEqual(pdf_save_roads.pdfium_losses(self.source, read(objects), [1, 2], "extract"), set())

    def test_a_redacting_road_may_take_the_first_page_s_text_and_marks(self):
        cut = read(with_changes(o8=text(b"He"), o6=text(b"Second")))
        lost = pdf_save_roads.pdfium_losses(self.source, cut, [1, 2], "redact")
        self.assertEqual(lost, {"page 2 (the source's page 2): its text drops from 10 to 6 characters"})

    def test_added_pages_and_more_text_are_no_loss(self):
        more = read(with_changes(o8=text(b"Hello there")))
        self.assertEqual(pdf_save_roads.pdfium_losses(self.source, more, [1, 2], "bates"), set())
        # A blank page in front, the source's first page after it.
        blank_first = read(with_changes(o2=b"<< /Type /Pages /Kids [12 0 R 3 0 R] /Count 2 >>",
                                        o12=b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"))
        self.assertEqual(pdf_save_roads.pdfium_losses(self.source, blank_first, [0, 1], "add-blank-page"), set())

    def test_a_page_count_qpdf_reads_otherwise_is_said(self):
        self.assertEqual(pdf_save_roads.pdfium_pages_differ(self.source, 2), set())
        self.assertEqual(pdf_save_roads.pdfium_pages_differ(self.source, 3),
                         {"PDFium reads 2 page(s) where qpdf reads 3"})


if __name__ == "__main__":
    if not shutil.which("node"):
        print("read_test: node is not installed")
        sys.exit(SKIP)
    if not os.path.isfile(WASM):
        print("read_test: PDFium is not installed in tests/pdfium (./dev setup installs it)")
        sys.exit(SKIP)
    unittest.main()
