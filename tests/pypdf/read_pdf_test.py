#!/usr/bin/env python3
"""read_pdf.py (the pypdf reader of pdf_save_roads.py) says each fault it
looks for in a small file made here, and nothing of the same file whole;
pdf_save_roads.py's known list of pypdf's misreads takes what pypdf says of
an array closed after a comment, and nothing else it says of a bracket.

Exit 77 (a skip for CTest) when pypdf is not installed."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "read_pdf.py")
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import pdf_save_roads  # noqa: E402
import small_pdf  # noqa: E402
from small_pdf import pdf_bytes  # noqa: E402

SKIP = 77

CONTENT = b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET"


def base_objects():
    """A two-page file with a link, a note, an outline item and a named
    destination, all leading to pages of the file."""
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Dests << /Two [4 0 R /Fit] >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R"
           b" /Resources << /Font << /F1 10 0 R >> >> /Annots [5 0 R 6 0 R] >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        5: b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
        6: b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 3 0 R /Contents (A note) >>",
        7: b"<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
        8: b"<< /Length %d >>\nstream\n" % len(CONTENT) + CONTENT + b"\nendstream",
        9: b"<< /Title (One) /Parent 7 0 R /Dest [4 0 R /Fit] >>",
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }


def with_changes(**changes):
    return small_pdf.with_changes(base_objects(), **changes)


def signed(byte_range):
    return with_changes(
        o1=b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [11 0 R] >> >>",
        o11=b"<< /FT /Sig /T (Signature) /V 12 0 R >>",
        o12=b"<< /Type /Sig /ByteRange [" + byte_range + b"] /Contents <00> >>")


# (what the file holds, its objects, what the reader says of it)
FAULTS = [
    ("a page count the tree does not hold",
     with_changes(o2=b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"), "page tree holds 2 pages, its /Count says 3"),
    ("a note whose /P is the other page",
     with_changes(o6=b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 4 0 R >>"),
     "annotation /Text /P names another page"),
    ("a link to a page outside the tree",
     with_changes(o5=b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [11 0 R /Fit] >>",
                  o11=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     "unresolved destination: annotation /Link"),
    ("an outline item naming no destination of the file",
     with_changes(o9=b"<< /Title (One) /Parent 7 0 R /Dest /Missing >>"), 'unresolved destination: outline item "One"'),
    ("a named destination to a page outside the tree",
     with_changes(o1=b"<< /Type /Catalog /Pages 2 0 R /Dests << /Two [11 0 R /Fit] >> >>",
                  o11=b"<< /Type /Page /MediaBox [0 0 10 10] >>"),
     'unresolved destination: named destination "/Two"'),
    ("a content stream that does not decode",
     with_changes(o8=b"<< /Length 7 /Filter /LZWDecode >>\nstream\nnot lzw\nendstream"), "page contents not read"),
    ("an outline item without a title, which only the strict reading refuses",
     with_changes(o9=b"<< /Parent 7 0 R /Dest [4 0 R /Fit] >>"), "strict: outline not read"),
    ("a signature whose ByteRange leaves the file", signed(b"0 10 20 99999"), "signature ByteRange outside the file"),
]


def read(objects, *options):
    with tempfile.TemporaryDirectory(prefix="vxm_pypdf_test_") as d:
        path = os.path.join(d, "t.pdf")
        with open(path, "wb") as f:
            f.write(pdf_bytes(objects))
        out = subprocess.run([sys.executable, READER, *options, path], capture_output=True, text=True, timeout=120)
    return json.loads(out.stdout.splitlines()[0])


class Reader(unittest.TestCase):
    def test_a_whole_file_draws_no_complaint(self):
        for options in ([], ["--pages=1"]):
            answer = read(base_objects(), *options)
            self.assertTrue(answer["ok"], answer)
            self.assertEqual(answer["warnings"], [], options)

    def test_each_fault_is_said(self):
        for what, objects, said in FAULTS:
            with self.subTest(what):
                answer = read(objects)
                self.assertTrue(answer["ok"], answer)
                self.assertTrue(any(said in w for w in answer["warnings"]), answer["warnings"])

    def test_a_file_that_does_not_open_fails(self):
        answer = read({1: b"<< /Type /Catalog >>"})
        self.assertFalse(answer["ok"])
        self.assertIn("error", answer)


class KnownMisreads(unittest.TestCase):
    def test_an_array_closed_after_a_comment_is_pypdf_s_misread(self):
        # pypdf's own words for the misread, from a file that holds it.
        objects = base_objects()
        objects[3] = objects[3].replace(b"/MediaBox [0 0 612 792]", b"/MediaBox [0 0 612 792 % the box\n   ]")
        objects[3] = objects[3].replace(b"/F1 10 0 R >>", b"/F1 10 0 R >> /ColorSpace << /C 11 0 R >>")
        objects[11] = b"[ /CalGray << /WhitePoint [1 1 1] >>   % gray\n ]"
        said = [w for w in read(objects)["warnings"] if "Invalid Elementary Object" in w]
        self.assertTrue(said, "pypdf read the array whole: the known misread may be gone")
        for w in said:
            self.assertTrue(pdf_save_roads.pypdf_misread(w), w)

    def test_other_unparsed_brackets_still_count(self):
        cases = [
            # (what pypdf says, a misread)
            ("Invalid Elementary Object starting with b']' @6680: b'          1 0 R       \\n]    %\\n'", False),
            ("Invalid Elementary Object starting with b']' @6680: b'  % a comment\\n 1 0 R ]    %\\n'", False),
            ("Invalid Elementary Object starting with b'\\xf1' @0: b'\\xf1q\\nq\\n1 0 0 1 5 36 cm\\n'", False),
            ("Invalid Elementary Object starting with b']' @6680: b'                  %\\n]     %\\n% f'", True),
        ]
        for line, misread in cases:
            with self.subTest(line):
                self.assertEqual(pdf_save_roads.pypdf_misread(line), misread)

    def test_the_bytes_shown_around_an_unparsed_object_are_masked(self):
        a = "page contents not read: PdfReadError: Invalid Elementary Object starting with b'\\xf1' @0: b'\\xf1q\\nq\\n'"
        b = "page contents not read: PdfReadError: Invalid Elementary Object starting with b'\\xf1' @9: b'\\xf1q\\nBT\\n'"
        self.assertEqual(pdf_save_roads.pypdf_message(a), pdf_save_roads.pypdf_message(b))
        self.assertNotEqual(pdf_save_roads.pypdf_message(a),
                            pdf_save_roads.pypdf_message(a.replace("b'\\xf1' @0", "b'\\xf2' @0")))


if __name__ == "__main__":
    try:
        import pypdf  # noqa: F401
    except ImportError:
        print("read_pdf_test: pypdf is not installed (Debian's python3-pypdf)")
        sys.exit(SKIP)
    unittest.main()
