// Area redaction: what leaves the page and the saved file (glyphs, images,
// replacement texts, annotations with their popups, resource names), the
// painting piece, coverage, the refusals with the document as it was, undo,
// and the summary.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/redact/redact.h"
#include "pdf/save/save.h"

namespace {

using pdfm::RedactBox;
using pdfm::RedactReport;

// Objects 4.. of the fixture: an image with recognisable samples, a note
// inside the box with its popup outside it, and a square crossing the box.
const std::vector<std::string> redact_fixture_extra = {
    pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8",
                        "ZQXJ"),
    "<< /Type /Annot /Subtype /Text /Rect [170 720 180 730] /Contents (Secret note) /Popup 6 0 R >>",
    "<< /Type /Annot /Subtype /Popup /Rect [400 600 500 700] /Parent 5 0 R >>",
    "<< /Type /Annot /Subtype /Square /Rect [150 700 250 800] >>",
};

// "Keep" at x 72, "Secret" at 172 (inside replacement-text marked content),
// "Also" at 272, all on the baseline 700; the image fills 300 400 100 50.
const char* redact_fixture_content =
    "BT /F1 12 Tf 72 700 Td (Keep) Tj ET\n"
    "/Span << /ActualText (Secret) /Lang (en) >> BDC\n"
    "BT /F1 12 Tf 172 700 Td (Secret) Tj ET\n"
    "EMC\n"
    "BT /F1 12 Tf 272 700 Td (Also) Tj ET\n"
    "q 100 0 0 50 300 400 cm /Im1 Do Q\n";

std::string redact_fixture_pdf()
{
    return edittest::pages_pdf({redact_fixture_content}, "/XObject << /Im1 4 0 R >>", redact_fixture_extra, false,
                               "/Annots [5 0 R 6 0 R 7 0 R]");
}

const std::vector<RedactBox> redact_fixture_boxes = {{165, 690, 225, 735}, {290, 390, 410, 460}};

// `qpdf --qdf --object-streams=disable` of the bytes (streams decoded).
std::string redact_qdf(const std::string& bytes)
{
    pdftest::TempFile in(bytes), out("");
    if (pdftest::run({"qpdf", "--qdf", "--object-streams=disable", in.path(), out.path()}) != 0)
        return "<qpdf failed>";
    return pdftest::read_file(out.path());
}

// The words of `pdftotext -bbox` with their boxes, one "word x0 y0" a line.
std::string redact_words(const std::string& bytes)
{
    const std::string html = pdftest::pdftotext(bytes, {"-bbox"});
    std::string out;
    size_t at = 0;
    while ((at = html.find("<word ", at)) != std::string::npos) {
        const size_t end = html.find("</word>", at);
        const size_t gt = html.find('>', at);
        double x0 = 0, y0 = 0;
        std::sscanf(html.c_str() + html.find("xMin=\"", at) + 6, "%lf", &x0);
        std::sscanf(html.c_str() + html.find("yMin=\"", at) + 6, "%lf", &y0);
        char line[160];
        std::snprintf(line, sizeof line, "%s %.2f %.2f\n", html.substr(gt + 1, end - gt - 1).c_str(), x0, y0);
        out += line;
        at = end;
    }
    return out;
}

TEST(Redact, FixtureLeavesTheSavedFile)
{
    auto doc = edittest::open(redact_fixture_pdf());
    const std::string original = edittest::page_bytes(*doc, 0);
    const RedactReport r = pdfm::redact(*doc, 0, redact_fixture_boxes, 0, 0, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.label, "Redact");
    EXPECT_EQ(pdfm::redact_summary(r),
              "2 box(es): 6 glyph(s) removed (1 op(s) rewritten, 0 dropped), 0 path(s), 1 image(s), 0 inline "
              "image(s), 0 form(s), 2 annotation(s) removed");
    EXPECT_EQ(r.notes, (std::vector<std::string>{"document metadata (/Info, XMP) and file attachments are not "
                                                 "touched by this redaction"}));
    EXPECT_TRUE(doc->redacted);

    const std::string page = edittest::page_bytes(*doc, 0);
    EXPECT_EQ(page.find("Secret"), std::string::npos) << page;
    EXPECT_EQ(page.find("ActualText"), std::string::npos) << page;
    EXPECT_NE(page.find("/Lang (en)"), std::string::npos) << page;
    EXPECT_EQ(page.find("Do"), std::string::npos) << page;
    EXPECT_NE(page.find("q\n/VX_RDG gs\n0 0 0 rg\n165 690 60 45 re\n290 390 120 70 re\nf\nQ\n"), std::string::npos)
        << page;
    EXPECT_FALSE(doc->rows[0].names.xobject.count("/Im1"));

    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 3);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    const std::string qdf = redact_qdf(saved.bytes);
    ASSERT_NE(qdf, "<qpdf failed>");
    EXPECT_EQ(qdf.find("Secret"), std::string::npos);  // the glyphs, ActualText, the note and its popup
    EXPECT_EQ(qdf.find("ZQXJ"), std::string::npos);    // the image samples
    EXPECT_EQ(qdf.find("/Popup"), std::string::npos);
    EXPECT_EQ(qdf.find("/Square"), std::string::npos);  // it crossed the box: it went too

    if (pdftest::have_tool("pdftotext")) {
        const std::string before = redact_words(redact_fixture_pdf());
        const std::string after = redact_words(saved.bytes);
        EXPECT_NE(before.find("Secret"), std::string::npos) << before;
        EXPECT_EQ(after.find("Secret"), std::string::npos) << after;
        std::string expected;
        std::istringstream lines(before);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Secret", 0) != 0)
                expected += line + "\n";
        EXPECT_EQ(after, expected);
    }
    if (pdftest::have_tool("pdfimages")) {
        pdftest::TempFile in(saved.bytes), list("", ".txt");
        ASSERT_EQ(pdftest::run({"pdfimages", "-list", in.path()}, list.path()), 0);
        EXPECT_EQ(pdftest::read_file(list.path()).find(" image "), std::string::npos)
            << pdftest::read_file(list.path());
    }

    // Both peers paint the boxes black (centres at 195 712 and 350 425; 72 dpi, y from the top).
    for (const char* tool : {"mutool", "pdftoppm"}) {
        if (!pdftest::have_tool(tool))
            continue;
        const pdftest::Picture picture = pdftest::render_page(tool, saved.bytes, 72);
        ASSERT_TRUE(picture.ok()) << tool;
        for (const auto& [x, y] : {std::pair{195, 80}, std::pair{350, 367}}) {
            const unsigned char* px = picture.at(x, y);
            EXPECT_TRUE(px[0] < 30 && px[1] < 30 && px[2] < 30) << tool << " at " << x << " " << y;
        }
    }

    // One step: undo gives the page and its resources back; the flag stays.
    pdfm::History& h = pdfm::Doc::history(*doc);
    EXPECT_EQ(h.step_count(), 1);
    ASSERT_TRUE(h.undo(*doc));
    EXPECT_EQ(edittest::page_bytes(*doc, 0), original);
    EXPECT_TRUE(doc->rows[0].names.xobject.count("/Im1"));
    EXPECT_TRUE(doc->rows[0].hidden_annots.empty());
    EXPECT_TRUE(doc->redacted);
    EXPECT_EQ(pdfm::Doc::assemble_default(*doc, 0).report.tier, 3);
}

// A tagged page whose link (its address in an action of its own, named by
// the structure tree too), note and two text fields (one a field of its
// own, one the widget of a parent field) meet the box, and a square far
// from it.
std::string redact_annots_pdf()
{
    const std::string w = "/Type /Annot /Subtype /Widget /P 3 0 R";
    return pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> /AcroForm 9 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>"
         " /Contents 4 0 R /Annots [6 0 R 10 0 R 11 0 R 12 0 R 16 0 R] /StructParents 0 >>",
         pdftest::stream_obj("", "BT /F1 12 Tf 100 700 Td (Visit) Tj ET BT /F1 12 Tf 200 700 Td (Hidden) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Annot /Subtype /Link /Rect [95 695 260 715] /A 7 0 R /Contents (Link to the vault)"
         " /StructParent 1 >>",
         "<< /S /URI /URI (http://vault.example/plans) >>",
         "<< /Type /StructTreeRoot /K 13 0 R >>",
         "<< /Fields [10 0 R 14 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>",
         "<< /FT /Tx /T (ssn) /V (CodeValue) /Rect [300 700 400 720] " + w + " /AP << /N 15 0 R >> >>",
         "<< /Type /Annot /Subtype /Text /Rect [380 690 400 710] /Contents (NoteWords) >>",
         "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /Contents (FarSquare) >>",
         "<< /Type /StructElem /S /Link /P 8 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 6 0 R >> >>",
         "<< /FT /Tx /T (acct) /V (AcctValue) /Kids [16 0 R] >>",
         pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /Helv 5 0 R >> >>",
                             "/Tx BMC BT /Helv 10 Tf 2 5 Td (CodeValue) Tj ET EMC"),
         "<< /Parent 14 0 R /Rect [300 650 400 670] " + w + " >>"});
}

// Everything an annotation meeting the box shows or carries leaves the
// file: the link's address (though the structure tree still names the link),
// its contents, the note's text, both fields' values and appearances.
TEST(Redact, AnnotationsMeetingTheBoxLeaveTheFile)
{
    auto doc = edittest::open(redact_annots_pdf());
    const RedactReport r = pdfm::redact_rect(*doc, 0, {150, 640, 420, 730}, 0, 0, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.annotations, 4);
    EXPECT_EQ(r.annotationsKept, 0);
    EXPECT_EQ(r.glyphs, 6);

    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    const std::string qdf = redact_qdf(saved.bytes);
    ASSERT_NE(qdf, "<qpdf failed>");
    for (const char* secret : {"vault", "Hidden", "CodeValue", "NoteWords", "AcctValue"})
        EXPECT_EQ(qdf.find(secret), std::string::npos) << secret;
    EXPECT_NE(qdf.find("FarSquare"), std::string::npos);
    EXPECT_NE(qdf.find("/StructTreeRoot"), std::string::npos);
    EXPECT_NE(qdf.find("(acct)"), std::string::npos) << "the field stays in the form, empty";
    if (pdftest::have_tool("mutool")) {
        pdftest::TempFile in(saved.bytes), out("");
        ASSERT_EQ(pdftest::run({"mutool", "show", in.path(), "grep"}, out.path()), 0);
        const std::string shown = pdftest::read_file(out.path());
        EXPECT_EQ(shown.find("vault"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("/URI"), std::string::npos) << shown;
    }
    if (pdftest::have_tool("pdftotext")) {
        const std::string text = pdftest::pdftotext(saved.bytes);
        EXPECT_NE(text.find("Visit"), std::string::npos) << text;
        EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    }

    // Undo gives every annotation back whole.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_TRUE(doc->rows[0].hidden_annots.empty());
    const std::string restored = redact_qdf(pdfm::Doc::assemble_default(*doc, 0).bytes);
    for (const char* back : {"http://vault.example/plans", "(NoteWords)", "(AcctValue)"})
        EXPECT_NE(restored.find(back), std::string::npos) << back;
}


// A name another page still draws stays in that page's resources.
TEST(Redact, OtherPagesKeepTheirResources)
{
    const std::string draw = "q 100 0 0 50 300 400 cm /Im1 Do Q\n";
    auto doc = edittest::open(edittest::pages_pdf({draw, draw}, "/XObject << /Im1 4 0 R >>",
                                                  {redact_fixture_extra[0]}, true));
    ASSERT_TRUE(pdfm::redact_rect(*doc, 0, {290, 390, 410, 460}, 0, 0, 0).ok);
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    // Page 1 has resources of its own without the name; page 2 still
    // inherits the shared ones.
    auto reread = edittest::open(saved.bytes);
    QPDFObjectHandle own = reread->rows[0].page.getKey("/Resources");
    ASSERT_TRUE(own.isDictionary());
    EXPECT_TRUE(own.getKey("/Font").isDictionary());
    EXPECT_FALSE(own.getKey("/XObject").hasKey("/Im1"));
    EXPECT_FALSE(reread->rows[1].page.hasKey("/Resources"));
    EXPECT_TRUE(reread->rows[1].names.xobject.count("/Im1"));
    EXPECT_NE(redact_qdf(saved.bytes).find("ZQXJ"), std::string::npos);
}

TEST(Redact, Coverage)
{
    // "S" at 20 pt on the baseline 700: its box runs from y 695 to 717, and
    // every box below spans it horizontally, so the covered share is exact.
    const struct {
        const char* name;
        std::vector<RedactBox> boxes;
        int32_t glyphs;
    } cases[] = {
        {"exactly half", {{100, 695, 300, 706}}, 1},
        {"49 %", {{100, 695, 300, 705.78}}, 0},
        {"one box of 30 %", {{100, 695, 300, 701.6}}, 0},
        {"two overlapping boxes of 30 % each", {{100, 695, 300, 701.6}, {100, 695, 300, 701.6}}, 1},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::one_page("BT /F1 20 Tf 172 700 Td (S) Tj ET\n"));
        const RedactReport r = pdfm::redact(*doc, 0, c.boxes, 0, 0, 0);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.glyphs, c.glyphs) << c.name;
    }
}

TEST(Redact, CoverageOfTurnedAndMirroredText)
{
    // "S" (Helvetica, 667 units: 13.34 pt at 20 pt) with its origin at 300 400
    // under a text matrix; its box runs along the baseline by the advance and
    // across it from -5 to 17. Each row names the glyph box it expects, and
    // its boxes cover exactly half of it (taken) or a little less (kept).
    const struct {
        const char* name;
        const char* matrix;
        std::vector<RedactBox> boxes;
        int32_t glyphs;
    } cases[] = {
        // Box x 283..305, y 400..413.34.
        {"turned 90, half", "0 1 -1 0 300 400", {{283, 390, 294, 420}}, 1},
        {"turned 90, 49 %", "0 1 -1 0 300 400", {{283, 390, 293.7, 420}}, 0},
        // Box x 286.66..300, y 383..405.
        {"turned 180, half", "-1 0 0 -1 300 400", {{280, 383, 310, 394}}, 1},
        {"turned 180, 49 %", "-1 0 0 -1 300 400", {{280, 383.3, 310, 394}}, 0},
        {"turned 180, half of its advance", "-1 0 0 -1 300 400", {{293.3, 380, 310, 410}}, 1},
        // Box x 295..317, y 386.66..400.
        {"turned 270, half", "0 -1 1 0 300 400", {{306, 380, 317, 410}}, 1},
        // Mirrored across the baseline: box x 300..313.34, y 383..405.
        {"mirrored, half", "1 0 0 -1 300 400", {{290, 394, 320, 405}}, 1},
        {"mirrored, 49 %", "1 0 0 -1 300 400", {{290, 394.3, 320, 405}}, 0},
        // Sheared: box x 297.5..321.84, y 395..417.
        {"sheared, half", "1 0 0.5 1 300 400", {{290, 406, 330, 420}}, 1},
        // Two boxes on either side: together they span the glyph, neither
        // covers any of it.
        {"between two boxes", "1 0 0 1 300 400", {{200, 380, 299, 420}, {314, 380, 400, 420}}, 0},
        {"under the second of two boxes", "1 0 0 1 300 400", {{0, 0, 10, 10}, {290, 380, 320, 420}}, 1},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(
            edittest::one_page(std::string("BT /F1 20 Tf ") + c.matrix + " Tm (S) Tj ET\n"));
        const RedactReport r = pdfm::redact(*doc, 0, c.boxes, 0, 0, 0);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.glyphs, c.glyphs) << c.name;
    }
}

TEST(Redact, PaintingPiece)
{
    const struct {
        const char* name;
        std::string content;
        std::string resources;
        std::string piece;
    } cases[] = {
        {"neutral /GS0 reused", "0 0 m 1 1 l S\n", "/ExtGState << /GS0 << /ca 1 /CA 1 /BM /Normal /SMask /None >> >>",
         "S\nq\n/GS0 gs\n0 0 0 rg\n100 200 200 50 re\nf\nQ\n"},
        {"inverse of the matrix left in force", "q 2 0 0 2 0 0 cm\n", "",
         "cm\nq\n/VX_RDG gs\n0.5 0 0 0.5 0 0 cm\n0 0 0 rg\n100 200 200 50 re\nf\nQ\n"},
        {"/VX_RDG taken by another state", "0 0 m\n", "/ExtGState << /VX_RDG << /ca 0.5 >> >>",
         "m\nq\n/VX_RDG1 gs\n0 0 0 rg\n100 200 200 50 re\nf\nQ\n"},
        {"comment on the last line", "0 0 m 1 1 l S\n% end", "",
         "S\n% end\nq\n/VX_RDG gs\n0 0 0 rg\n100 200 200 50 re\nf\nQ\n"},
        {"comment ending in a delimiter", "0 0 m 1 1 l S\n% (end)", "",
         "% (end)\nq\n/VX_RDG gs\n0 0 0 rg\n100 200 200 50 re\nf\nQ\n"},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::one_page(c.content, c.resources));
        const size_t minted = doc->minted.size();
        const RedactReport r = pdfm::redact_rect(*doc, 0, {300, 250, 100, 200}, 0, 0, 0);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const std::string page = edittest::page_bytes(*doc, 0);
        ASSERT_GE(page.size(), c.piece.size()) << c.name;
        EXPECT_EQ(page.substr(page.size() - c.piece.size()), c.piece) << c.name << "\n" << page;
        if (c.piece.find("/GS0") != std::string::npos) {
            EXPECT_EQ(doc->minted.size(), minted) << c.name;
        }
    }
}

TEST(Redact, WhatGoesAndWhatStays)
{
    const struct {
        const char* name;
        std::string content;
        std::string summary;
    } cases[] = {
        {"invisible text goes", "BT /F1 12 Tf 3 Tr 110 210 Td (ab) Tj ET\n",
         "1 box(es): 2 glyph(s) removed (1 op(s) rewritten, 0 dropped), 0 path(s), 0 image(s), 0 inline image(s), "
         "0 form(s), 0 annotation(s) removed"},
        {"a path inside goes, one crossing stays", "110 210 10 10 re f\n50 210 100 10 re f\n",
         "1 box(es): 0 glyph(s) removed (0 op(s) rewritten, 0 dropped), 1 path(s), 0 image(s), 0 inline image(s), "
         "0 form(s), 0 annotation(s) removed; 1 path(s) crossing the box kept"},
        {"an inline image inside goes",
         "q 10 0 0 10 110 210 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q\n",
         "1 box(es): 0 glyph(s) removed (0 op(s) rewritten, 0 dropped), 0 path(s), 0 image(s), 1 inline image(s), "
         "0 form(s), 0 annotation(s) removed"},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::one_page(c.content));
        const RedactReport r = pdfm::redact_rect(*doc, 0, {100, 200, 300, 250}, 0, 0, 0);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(pdfm::redact_summary(r), c.summary) << c.name;
    }
}

TEST(Redact, RefusalsChangeNothing)
{
    const std::string form = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font "
                                                 "<< /F1 3 0 R >> >>",
                                                 "BT /F1 12 Tf 5 5 Td (F) Tj ET");
    const std::string image = redact_fixture_extra[0];
    const struct {
        const char* name;
        std::string content;
        std::string resources;
        std::vector<std::string> extra;
        std::vector<RedactBox> boxes;
        double red;
        std::string error;
    } cases[] = {
        {"no box", "0 0 m\n", "", {}, {}, 0, "no redaction area was given"},
        {"degenerate box", "0 0 m\n", "", {}, {{1, 1, 1, 9}}, 0, "a redaction rectangle is degenerate or not finite"},
        {"colour outside 0..1", "0 0 m\n", "", {}, {{0, 0, 9, 9}}, 1.5,
         "the fill colour is not a DeviceRGB triple in 0..1"},
        {"clip left in force", "0 0 9 9 re W n\n", "", {}, {{0, 0, 9, 9}}, 0,
         "the page's content stream ends with a clipping path still in force, so the redaction box could not be "
         "guaranteed to paint over the area"},
        {"singular matrix", "q 0 0 0 0 0 0 cm\n", "", {}, {{0, 0, 9, 9}}, 0,
         "the graphics state left at the end of the page has a singular matrix"},
        {"clipping text mode", "BT /F1 12 Tf 7 Tr 10 10 Td (ab) Tj ET\n", "", {}, {{0, 0, 100, 100}}, 0,
         "text in the redaction area is drawn in a CLIPPING text rendering mode (Tr 4..7); removing those glyphs "
         "would change the clip of everything after them"},
        {"text in a form", "q 1 0 0 1 10 10 cm /Fm1 Do Q\n", "/XObject << /Fm1 4 0 R >>", {form}, {{0, 0, 100, 100}},
         0,
         "text inside a Form XObject falls in the redaction area; a form is shared art and rewriting it here would "
         "change pages this redaction did not name"},
        {"image in two boxes", "q 100 0 0 50 300 400 cm /Im1 Do Q\n", "/XObject << /Im1 4 0 R >>", {image},
         {{290, 390, 350, 460}, {350, 390, 410, 460}}, 0,
         "an image crosses the redaction area; redacting part of an image is not supported yet"},
        {"replacement text in a shared property list",
         "/Span /P0 BDC BT /F1 12 Tf 110 210 Td (ab) Tj ET EMC\n",
         "/Properties << /P0 << /ActualText (ab) >> >>", {}, {{100, 200, 300, 250}}, 0,
         "marked content around the redaction area takes its replacement text from the shared /Properties resource "
         "/P0, which a redaction of one page cannot change"},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::one_page(c.content, c.resources, c.extra));
        pdfm::History& h = pdfm::Doc::history(*doc);
        // A step the user undid: its redo must survive the refusal.
        pdfm::Change turn;
        turn.kind = pdfm::page_rotation;
        turn.rotate_page = 0;
        turn.rotate_before = 0;
        turn.rotate_after = 90;
        h.commit(*doc, pdfm::Step{"Rotate", {turn}});
        ASSERT_TRUE(h.undo(*doc));
        const edittest::Snapshot before = edittest::Snapshot::of(*doc);
        const RedactReport r = pdfm::redact(*doc, 0, c.boxes, c.red, 0, 0);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, "pdf: redact: " + c.error) << c.name;
        EXPECT_EQ(pdfm::redact_summary(r), r.error) << c.name;
        EXPECT_TRUE(r.label.empty() && r.glyphs == 0 && r.notes.empty()) << c.name;
        EXPECT_TRUE(edittest::Snapshot::of(*doc) == before) << c.name;
        EXPECT_EQ(h.redo_label(), "Rotate") << c.name;
    }
    auto doc = edittest::open(edittest::one_page("0 0 m\n"));
    std::string reason;
    EXPECT_FALSE(pdfm::redaction_page_eligible(*doc, 3, &reason));
    EXPECT_EQ(reason, "no such page");
    EXPECT_EQ(pdfm::redact_rect(*doc, -1, {0, 0, 1, 1}, 0, 0, 0).error, "pdf: redact: no such page");
}

// A page whose text walk stops short (at the bound of forms, as a caller may
// lower it or at the product's own bound, or at the walk's budget of glyphs)
// is refused whole, the page as it was: glyphs left unread would stay in the
// file. Within the bound the same page redacts.
TEST(Redact, TextWalkCutShortIsRefused)
{
    const std::string form = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font "
                                                 "<< /F1 3 0 R >> >>",
                                                 "BT /F1 12 Tf 5 5 Td (F) Tj ET");
    const std::string three = edittest::one_page("q /Fm1 Do Q q 1 0 0 1 60 0 cm /Fm1 Do Q q 1 0 0 1 120 0 cm /Fm1 Do Q\n"
                                                 "BT /F1 12 Tf 310 310 Td (Gone) Tj ET\n",
                                                 "/XObject << /Fm1 4 0 R >>", {form});
    // `depth` levels of forms, each drawing the next ten times, below a page
    // that also shows "Gone" in the box; the last level draws `leaf`.
    auto fan = [](int depth, const std::string& leaf) {
        std::vector<std::string> levels;
        for (int level = 0; level < depth; ++level) {
            std::string body;
            for (int k = 0; k < 10; ++k)
                body += "/N Do ";
            levels.push_back(level == depth - 1
                                 ? pdftest::stream_obj("/Subtype /Form /Resources << /Font << /F1 3 0 R >> >>", leaf)
                                 : pdftest::stream_obj("/Subtype /Form /Resources << /XObject << /N " +
                                                           std::to_string(5 + level) + " 0 R >> >>",
                                                       body));
        }
        return edittest::one_page("/N Do\nBT /F1 12 Tf 310 310 Td (Gone) Tj ET\n", "/XObject << /N 4 0 R >>", levels);
    };
    // 111,111 forms; 1,111 forms, the last thousand each showing 1,100 glyphs.
    const std::string many_forms = fan(6, "0 0 m");
    const std::string many_glyphs = fan(4, "BT /F1 1 Tf 5 5 Td (" + std::string(1100, 'x') + ") Tj ET");
    const std::string over_bound = "the page draws more forms than the text walk enters (";
    const struct {
        const char* name;
        const std::string& pdf;
        int64_t max_text_forms;
        std::string error;  // how the refusal begins; empty: redacted
    } cases[] = {
        {"within the bound", three, 3, ""},
        {"past a lowered bound", three, 2, over_bound + "1 left unread)"},
        {"fan-out past the product's bound", many_forms, pdft::kMaxTextForms, over_bound},
        {"text past the walk's budget of glyphs", many_glyphs, pdft::kMaxTextForms,
         "the page's text runs past the text walk's budget of operators and glyphs"},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(c.pdf);
        const edittest::Snapshot before = edittest::Snapshot::of(*doc);
        const RedactReport r = pdfm::redact_rect(*doc, 0, {300, 300, 400, 400}, 0, 0, 0, c.max_text_forms);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
            EXPECT_EQ(r.glyphs, 4) << c.name;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.name;
        const std::string tail = "; a redaction that cannot see every glyph is refused whole";
        EXPECT_EQ(r.error.rfind("pdf: redact: " + c.error, 0), 0u) << c.name << ": " << r.error;
        EXPECT_TRUE(r.error.size() > tail.size() && r.error.ends_with(tail)) << c.name << ": " << r.error;
        EXPECT_TRUE(edittest::Snapshot::of(*doc) == before) << c.name;
        EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0) << c.name;
    }
}

// Type 3 glyphs cannot be located: a redaction over them is refused whole,
// the page as it was.
TEST(Redact, Type3TextIsRefused)
{
    const std::string proc = pdftest::stream_obj("", "1000 0 0 0 0 0 d1\n0 0 1000 1000 re f\n");
    auto doc = edittest::open(pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> "
         ">> >>",
         pdftest::stream_obj("", "BT /T3 12 Tf 110 210 Td (aa) Tj ET\n"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
         "<< /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths "
         "[1000] /Resources << >> >>",
         proc}));
    const std::string before = edittest::page_bytes(*doc, 0);
    const RedactReport r = pdfm::redact_rect(*doc, 0, {100, 200, 300, 250}, 0, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "pdf: redact: the page draws text this model cannot locate (1 Type3 show(s), 0 vertical "
                       "show(s), 0 undecodable font(s)); a redaction that cannot see every glyph is refused whole");
    EXPECT_EQ(edittest::page_bytes(*doc, 0), before);
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
    EXPECT_FALSE(doc->redacted);
}

TEST(Redact, SummaryWithKeptPath)
{
    RedactReport r;
    r.ok = true;
    r.boxes = 1;
    r.glyphs = 12;
    r.showsRewritten = 2;
    r.pathsKept = 1;
    EXPECT_EQ(pdfm::redact_summary(r),
              "1 box(es): 12 glyph(s) removed (2 op(s) rewritten, 0 dropped), 0 path(s), 0 image(s), 0 inline "
              "image(s), 0 form(s), 0 annotation(s) removed; 1 path(s) crossing the box kept");
}

}  // namespace
