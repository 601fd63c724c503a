// Redaction marks: the annotation and appearance texts, reading marks other
// programs wrote, removing, and applying a page's marks as one step (or a
// refusal with the marks, the content and the user's redo steps as they
// were).

#include <gtest/gtest.h>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/redact/marks.h"

namespace {

using pdfm::RedactBox;

// Builds a one-page PDF whose extra objects are `more` first and then the annotations, and lists
// only the annotations in /Annots. Without annotations the page gets no /Annots entry at all.
std::string marks_page_with(const std::string& content, const std::vector<std::string>& annots,
                            const std::string& resources = "", const std::vector<std::string>& more = {})
{
    std::vector<std::string> extra = more;
    std::string refs;
    for (const std::string& a : annots) {
        extra.push_back(a);
        // The size is read after the push, so the first extra object is number 4. An object passed
        // in `more` moves the annotations up: with one form there, the first annotation is 5.
        refs += std::to_string(3 + extra.size()) + " 0 R ";
    }
    return edittest::pages_pdf({content}, resources, extra, false, annots.empty() ? "" : "/Annots [" + refs + "]");
}

TEST(RedactMarks, AddWritesTheMarkAndItsOutline)
{
    auto doc = edittest::open(marks_page_with("0 0 m\n", {}));
    // Read before the mark is added, this is the number the first new object will get.
    const int32_t next = doc->minted_number(static_cast<int32_t>(doc->minted.size()));
    // The first box has its corners swapped and must be normalised to 10 10 110 60, the second has
    // no width and is dropped, and the third is kept. The text holds a byte outside ASCII and a
    // pair of parentheses.
    const pdfm::RedactMarkResult r =
        pdfm::add_redaction_mark(*doc, 0, {{110, 60, 10, 10}, {200, 200, 200, 250}, {300, 300, 320, 330}}, 0, 0, 0,
                                 "caf\xe9 (x)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.label, "Mark for Redaction");
    // The appearance form is minted first and the annotation second, so the mark's own number is
    // one higher and its /AP entry can refer back to `next`.
    EXPECT_EQ(r.objNum, next + 1);
    ASSERT_EQ(doc->minted.size(), 2u);
    const std::string n = std::to_string(next);
    // /Rect is the union of the two remaining boxes. Each box gives eight quad numbers, upper
    // left, upper right, lower left, lower right. The non-ASCII byte becomes "?" and the
    // parentheses are escaped.
    EXPECT_EQ(doc->minted[1].text,
              "<< /Type /Annot /Subtype /Redact /F 4 /Rect [ 10 10 320 330 ] /C [ 1 0 0 ] /IC [ 0 0 0 ] /QuadPoints "
              "[ 10 60 110 60 10 10 110 10 300 330 320 330 300 300 320 300 ] /OverlayText (caf? \\(x\\)) /Repeat "
              "false /AP << /N " +
                  n + " 0 R >> >>");
    // Each outline is inset by half the line width, so the 1-unit stroke stays inside its box: 100
    // by 50 at 10 10 becomes 99 by 49 at 10.5 10.5. These bytes number 59, the /Length checked
    // next.
    EXPECT_EQ(doc->minted[0].bytes, "q\n1 0 0 RG\n1 w\n10.5 10.5 99 49 re\n300.5 300.5 19 29 re\nS\nQ\n");
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 10 10 320 330 ] /Resources << /ProcSet [ /PDF ] "
              ">> /Length 59 >>");
    // The entry is the annotation's index among the minted objects, not its object number.
    EXPECT_EQ(doc->rows[0].session_annots, std::vector<int32_t>{1});

    const std::vector<pdfm::RedactMark> marks = pdfm::list_redaction_marks(*doc, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].session);
    EXPECT_EQ(marks[0].mintedRow, 1);
    EXPECT_EQ(marks[0].boxes.size(), 2u);
    // Reading the mark back removes the escapes, but the replaced byte remains "?".
    EXPECT_EQ(marks[0].overlayText, "caf? (x)");

    // One box has no width and the other no height, so nothing is left to mark.
    EXPECT_EQ(pdfm::add_redaction_mark(*doc, 0, {{1, 1, 1, 9}, {2, 2, 9, 2}}, 0, 0, 0, "").error,
              "pdf: a redaction mark needs at least one non-empty box");
    EXPECT_EQ(pdfm::add_redaction_mark(*doc, 7, {{1, 1, 9, 9}}, 0, 0, 0, "").error, "no such page");
    // Only the successful call counts as a step; the two refusals left no trace in the history.
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
}

TEST(RedactMarks, StoredMarksAreRead)
{
    // Each row gives the entries of one stored annotation and what should be read from it. Quads
    // win over /Rect when at least eight numbers form a non-empty box; otherwise /Rect is used.
    // /IC counts only with three numbers, each clamped to 1 at most, and a missing one means
    // black.
    const struct {
        const char* name;
        std::string entries;
        int boxes;  // -1: not a mark
        double x1;  // right edge of the first box
        double fill[3];
    } cases[] = {
        {"rect and blue fill", "/Rect [50 50 200 80] /IC [0 0 1]", 1, 200, {0, 0, 1}},
        {"twelve quad numbers use the first eight",
         "/Rect [0 0 1 1] /QuadPoints [10 40 90 40 10 20 90 20 1 2 3 4]", 1, 90, {0, 0, 0}},
        {"fill clamped", "/Rect [0 0 9 9] /IC [1.5 0 0]", 1, 9, {1, 0, 0}},
        {"two-number fill is black", "/Rect [0 0 9 9] /IC [1 0]", 1, 9, {0, 0, 0}},
        {"bad quads fall back to the rect", "/Rect [0 0 9 9] /QuadPoints [1 1 1 1 1 1 1 1]", 1, 9, {0, 0, 0}},
        {"seven quad numbers fall back to the rect", "/Rect [0 0 9 9] /QuadPoints [10 40 90 40 10 20 90]", 1, 9,
         {0, 0, 0}},
        {"neither usable", "/Rect [0 0 0 9] /QuadPoints [1 2 3]", -1, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The Square annotation is there to be ignored, so a count of one below also shows that
        // other subtypes are filtered out.
        auto doc = edittest::open(marks_page_with(
            "0 0 m\n", {"<< /Type /Annot /Subtype /Redact " + c.entries + " >>",
                        "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"}));
        const std::vector<pdfm::RedactMark> marks = pdfm::list_redaction_marks(*doc, 0);
        // With neither quads nor /Rect usable the annotation is not listed, and applying reports
        // that there is nothing to apply.
        if (c.boxes < 0) {
            EXPECT_TRUE(marks.empty()) << c.name;
            EXPECT_EQ(pdfm::apply_redaction_marks(*doc, 0).error, "pdf: the page has no redaction marks to apply")
                << c.name;
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << c.name;
        EXPECT_FALSE(marks[0].session) << c.name;
        // The stored mark is the first extra object, hence number 4.
        EXPECT_EQ(marks[0].objId[0], 4) << c.name;
        ASSERT_EQ(static_cast<int>(marks[0].boxes.size()), c.boxes) << c.name;
        EXPECT_EQ(marks[0].boxes[0].x1, c.x1) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(marks[0].fill[i], c.fill[i]) << c.name;
    }
}

TEST(RedactMarks, ApplyIsOneStepPerPage)
{
    // A stored blue mark over "Blue", and session marks: two red, one black.
    auto doc = edittest::open(marks_page_with(
        "BT /F1 12 Tf 72 700 Td (Blue) Tj 100 0 Td (Red) Tj 100 0 Td (Black) Tj ET\n",
        {"<< /Type /Annot /Subtype /Redact /Rect [70 690 110 720] /IC [0 0 1] >>"}));
    ASSERT_TRUE(pdfm::add_redaction_mark(*doc, 0, {{170, 690, 200, 720}}, 1, 0, 0, "").ok);
    // This box covers no text. It shares its colour with the previous mark, so both must end up in
    // one red group although their boxes are far apart.
    ASSERT_TRUE(pdfm::add_redaction_mark(*doc, 0, {{400, 100, 410, 110}}, 1, 0, 0, "").ok);
    ASSERT_TRUE(pdfm::add_redaction_mark(*doc, 0, {{270, 690, 310, 720}}, 0, 0, 0, "").ok);
    pdfm::History& h = pdfm::Doc::history(*doc);
    // Taken after the marks are added but before they are applied, so it is the state one undo has
    // to restore.
    const std::string before = edittest::page_bytes(*doc, 0);

    const pdfm::RedactReport r = pdfm::apply_redaction_marks(*doc, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.label, "Apply Redactions");
    EXPECT_EQ(r.boxes, 4);
    // Four glyphs of "Blue", three of "Red" and five of "Black".
    EXPECT_EQ(r.glyphs, 12);
    // The red painting's path spans both red boxes and so crosses the black
    // one: it stays, and its note follows the first group's.
    EXPECT_EQ(r.pathsKept, 1);
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "document metadata (/Info, XMP) and file attachments are not touched by this redaction",
                           "vector art crossing the redaction box was kept (covered by the box, not removed)"}));
    // Three added marks and one apply: the three colour groups do not become steps of their own.
    EXPECT_EQ(h.step_count(), 4);
    EXPECT_EQ(h.undo_label(), "Apply Redactions");
    EXPECT_TRUE(pdfm::list_redaction_marks(*doc, 0).empty());
    const std::string page = edittest::page_bytes(*doc, 0);
    // Groups in the order of their first mark: blue, red, black.
    const size_t blue = page.find("0 0 1 rg\n70 690 40 30 re\n");
    // Both red boxes are painted under a single colour setting, as x, y, width and height: 170 to
    // 200 by 690 to 720 gives 170 690 30 30.
    const size_t red = page.find("1 0 0 rg\n170 690 30 30 re\n400 100 10 10 re\n");
    const size_t black = page.find("0 0 0 rg\n270 690 40 30 re\n");
    // A missing red needs no check of its own: npos is the largest size_t, so `black > red` would
    // fail.
    EXPECT_TRUE(blue != std::string::npos && red > blue && black > red && black != std::string::npos) << page;

    ASSERT_TRUE(h.undo(*doc));
    EXPECT_EQ(edittest::page_bytes(*doc, 0), before);
    // The one undo brings back the stored mark as well as the three session marks.
    EXPECT_EQ(pdfm::list_redaction_marks(*doc, 0).size(), 4u);

    // Removing one mark is its own step.
    std::string error;
    // The undone apply is still waiting as a redo step; dropping it lets the removal start with
    // nothing to redo.
    h.drop_redo();
    ASSERT_TRUE(pdfm::remove_redaction_mark(*doc, 0, pdfm::list_redaction_marks(*doc, 0).at(0), &error)) << error;
    EXPECT_EQ(h.undo_label(), "Delete Annotation");
    EXPECT_EQ(pdfm::list_redaction_marks(*doc, 0).size(), 3u);
}

TEST(RedactMarks, RefusedApplyLeavesEverything)
{
    // The form's text starts at 5 5 and the page places the form at 10 10, so it lands near 15 15,
    // inside the stored mark of 0 to 100.
    const std::string form = pdftest::stream_obj(
        "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << /F1 3 0 R >> >>",
        "BT /F1 12 Tf 5 5 Td (F) Tj ET");
    // The form is passed in `more` and so becomes object 4, which the /Fm1 resource names; the
    // mark follows as object 5.
    auto doc = edittest::open(marks_page_with("q 1 0 0 1 10 10 cm /Fm1 Do Q\n",
                                              {"<< /Type /Annot /Subtype /Redact /Rect [0 0 100 100] >>"},
                                              "/XObject << /Fm1 4 0 R >>", {form}));
    ASSERT_TRUE(pdfm::add_redaction_mark(*doc, 0, {{200, 200, 210, 210}}, 1, 0, 0, "").ok);
    ASSERT_TRUE(pdfm::add_redaction_mark(*doc, 0, {{300, 300, 310, 310}}, 1, 0, 0, "").ok);
    pdfm::History& h = pdfm::Doc::history(*doc);
    // Undoing the second added mark leaves the stored mark and one session mark on the page, with
    // a redo step pending that the refusal must not discard.
    ASSERT_TRUE(h.undo(*doc));  // the user's redo step
    const edittest::Snapshot before = edittest::Snapshot::of(*doc);

    const pdfm::RedactReport r = pdfm::apply_redaction_marks(*doc, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.label, "Apply Redactions");
    EXPECT_EQ(r.error,
              "pdf: redact: text inside a Form XObject falls in the redaction area; a form is shared art and "
              "rewriting it here would change pages this redaction did not name");
    // Compares the document with its state just before the call, so a change made halfway through
    // the refused apply would show here.
    EXPECT_TRUE(edittest::Snapshot::of(*doc) == before);
    // The stored mark must not stay hidden after the refusal.
    EXPECT_TRUE(doc->rows[0].hidden_annots.empty());
    EXPECT_EQ(pdfm::list_redaction_marks(*doc, 0).size(), 2u);
    EXPECT_EQ(h.redo_label(), "Mark for Redaction");
    // The redo must also still work, not just be listed: it brings the count back to three marks.
    EXPECT_TRUE(h.redo(*doc));
    EXPECT_EQ(pdfm::list_redaction_marks(*doc, 0).size(), 3u);
}

}  // namespace
