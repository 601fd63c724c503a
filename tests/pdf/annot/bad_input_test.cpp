// Hostile and damaged annotation data: every reader lists what it can,
// edits refuse with their texts, and what is saved passes qpdf --check.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/annot/text_markups.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;
using annottest::page_with_annots;
using pdfm::AnnotRow;
using pdfm::Doc;

// A well-formed square that readers should list beside the damaged entries. It has no object
// number of its own: page_with_annots numbers annotations from 6, while unreadable_object_pdf
// places it as object 4.
const char* kSquare = "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /C [0 0 1] >>";

// Keeps the listing's order and any duplicates, so comparing the result checks both.
std::vector<int32_t> numbers(const std::vector<AnnotRow>& rows)
{
    std::vector<int32_t> out;
    for (const AnnotRow& r : rows)
        out.push_back(r.obj_num);
    return out;
}

// Saves (mode 0: tier 2, or the full rebuild the core chooses for a file
// it had to repair; mode 2: full rebuild) and checks the file with qpdf;
// answers the bytes.
std::string save_checked(Doc& doc, int mode)
{
    pdfm::SaveResult r = Doc::assemble_default(doc, mode);
    // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
    // After a failed save the remaining checks still run.
    EXPECT_TRUE(r.ok) << r.message;
    // The tier is checked in both directions: a file that needed no repair must not fall back to
    // the full rebuild in mode 0, and a repaired one must not be saved in tier 2.
    if (mode == 2 || doc.repaired()) {
        EXPECT_EQ(r.report.tier, 3);
    } else {
        EXPECT_EQ(r.report.tier, 2) << pdfm::format_save_report(r.report);
    }
    // Without the tool, the save result and the tier are still checked.
    if (annottest::have_tool("qpdf")) {
        EXPECT_EQ(annottest::qpdf_check(r.bytes), 0);
    }
    return r.bytes;
}

TEST(AnnotBadInput, MalformedAnnotsListsOnlyWhatItCan)
{
    // `listed` holds the object numbers expected back. In "refers to itself", /Annots is object 6,
    // an array whose first entry is that same array, so just the square in object 7 remains. In
    // "odd entries", object 99 does not exist, and 3 and 2 are the page and the page tree, which
    // have no /Subtype. In "subtype not a name", object 6 has a string and 7 has nothing, which
    // leaves 8.
    struct Case {
        const char* what;
        std::string pdf;
        std::vector<int32_t> listed;
    } cases[] = {
        {"not an array", page_with_annots({kSquare}, {}, "<< /A 6 0 R >>"), {}},
        {"a string", page_with_annots({kSquare}, {}, "(6 0 R)"), {}},
        {"refers to itself", page_with_annots({"[ 6 0 R 7 0 R ]", kSquare}, {}, "6 0 R"), {7}},
        {"odd entries", page_with_annots({kSquare}, {}, "[ null 5 (x) /N 99 0 R 3 0 R 2 0 R 6 0 R ]"), {6}},
        {"subtype not a name",
         page_with_annots({"<< /Subtype (Square) /Rect [0 0 1 1] >>", "<< /Rect [0 0 1 1] >>", kSquare}), {8}},
        {"repeated reference", page_with_annots({kSquare}, {}, "[ 6 0 R 6 0 R ]"), {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open_doc(c.pdf);
        EXPECT_EQ(numbers(pdfm::page_annotations(*doc, 0)), c.listed);
        // Edits still work and the result saves cleanly.
        ASSERT_TRUE(pdfm::add_square(*doc, 0, {100, 100, 150, 150}, {1, 0, 0}, 1).ok);
        save_checked(*doc, 0);
    }
}

// A file whose annotation object 6 sits in an object stream that cannot be
// read (a cross-reference stream names object 5, which is no object stream),
// beside a readable square (4).
std::string unreadable_object_pdf()
{
    std::string out = "%PDF-1.7\n";
    // Indexed by object number, 0 to 7. The slot for 6 stays 0, because that object has no offset
    // of its own.
    std::vector<size_t> off(8, 0);
    auto add = [&](int n, const std::string& body) {
        // The offset is taken before the object is appended, so it points at the "n 0 obj" header.
        off[static_cast<size_t>(n)] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The unreadable object 6 comes first, so a reader that gave up there would miss the square.
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 4 0 R] >>");
    add(4, kSquare);
    add(5, "<< /Not /AStream >>");
    std::string data;
    // Writes one 7-byte cross-reference entry, big-endian, matching /W [1 4 2]: a type byte, four
    // bytes for the second field and two for the third. An offset of 300 becomes 00 00 01 2C.
    auto entry = [&](int type, size_t f2, int f3) {
        data.push_back(static_cast<char>(type));
        for (int s = 24; s >= 0; s -= 8)
            data.push_back(static_cast<char>((f2 >> s) & 0xff));
        data.push_back(static_cast<char>((f3 >> 8) & 0xff));
        data.push_back(static_cast<char>(f3 & 0xff));
    };
    // Object 0 is the customary free entry with generation 65535. Entries carry no number, so they
    // must be added in object order, 0 to 7.
    entry(0, 0, 65535);
    for (int i = 1; i <= 5; ++i)
        entry(1, off[static_cast<size_t>(i)], 0);
    // Type 2 says that object 6 is at index 0 of object stream 5. Object 5 is a plain dictionary,
    // so the lookup has nothing to read.
    entry(2, 5, 0);
    off[7] = out.size();
    // The cross-reference stream lists itself too. This entry has to be in `data` before /Length
    // is written: 8 entries of 7 bytes make 56.
    entry(1, off[7], 0);
    out += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(off[7]) + "\n%%EOF\n";
    return out;
}

TEST(AnnotBadInput, AnUnreadableObjectIsPassedOverAndRefusedByEdits)
{
    auto doc = open_doc(unreadable_object_pdf());
    // The listing passes over the unreadable entry without failing the page.
    EXPECT_EQ(numbers(pdfm::page_annotations(*doc, 0)), (std::vector<int32_t>{4}));
    // An edit that meets the unreadable object refuses with its text.
    pdfm::MarkupRow ghost = pdfm::read_markups(*doc, 0).at(0);
    // The readers do not list object 6, so a row for it is made by pointing a copy of the readable
    // square's row at it.
    ghost.obj_num = 6;
    ghost.annot_ref = QPDFObjGen(6, 0);
    std::string why;
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, ghost, {}, &why));
    EXPECT_EQ(why, "pdf: the markup body could not be read");
    pdfm::TextMarkupRow ghost_tm;
    ghost_tm.obj_num = 6;
    ghost_tm.annot_ref = QPDFObjGen(6, 0);
    EXPECT_FALSE(pdfm::recolour_text_markup(*doc, 0, ghost_tm, {0, 0, 0}, &why));
    EXPECT_EQ(why, "pdf: the text markup body could not be read");
    AnnotRow row;
    row.cls = pdfm::AnnotClass::markup;
    row.obj_num = 6;
    row.annot_ref = QPDFObjGen(6, 0);
    // Moving answers through a result struct, not through `why`, and has its own text for the same
    // condition.
    EXPECT_EQ(pdfm::move_annotation(*doc, 0, row, 1, 1).refusal, "pdf: the annotation's object could not be read");
    // The readable square is still edited and deleted.
    pdfm::MarkupStyle red;
    red.color_given = true;
    red.color = {1, 0, 0};
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], red, &why)) << why;
    // `row` still names object 6, so this deletes the entry whose body cannot be read. Restyling,
    // recolouring and moving refuse that object, but deleting succeeds.
    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, row, &why)) << why;
    save_checked(*doc, 0);
}

TEST(AnnotBadInput, MalformedRectsReadZerosAndEditsRefuse)
{
    // 1 followed by 300 zeros. The ".0" makes it a real number, and 1e300 still fits in a double,
    // whose limit is about 1.8e308.
    const std::string big = "1" + std::string(300, '0') + ".0";
    auto doc = open_doc(page_with_annots({
        "<< /Type /Annot /Subtype /Square /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /Square /Rect [1 2 3] >>",
        "<< /Type /Annot /Subtype /Circle /Rect [1 2 3 4 5] >>",
        "<< /Type /Annot /Subtype /Square /Rect [1 /x 3 4] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 " + big + " 40] >>",
        "<< /Type /Annot /Subtype /Highlight /QuadPoints [0 0 10 0 0 10 10 10] >>",
        "<< /Type /Annot /Subtype /Text >>",
    }));
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_EQ(rows.size(), 7u);
    // The note is object 12, last in the file, yet it is listed first: the listing does not follow
    // /Annots order. The drawing markups, objects 6 to 10, are rows 1 to 5.
    EXPECT_EQ(rows[0].obj_num, 12);
    EXPECT_EQ(rows[0].rect, (pdfm::AnnotRect{0, 0, 0, 0}));
    EXPECT_EQ(rows[1].rect, (pdfm::AnnotRect{0, 0, 0, 0}));
    EXPECT_EQ(rows[2].rect, (pdfm::AnnotRect{0, 0, 0, 0}));
    EXPECT_EQ(rows[3].rect, (pdfm::AnnotRect{0, 0, 0, 0}));
    // A rectangle of four entries keeps its numbers and reads /x as 0. Rectangles that are absent
    // or have three or five entries read as zeros throughout.
    EXPECT_EQ(rows[4].rect, (pdfm::AnnotRect{1, 0, 3, 4}));
    // Row 5 is object 10, the square with the huge rectangle.
    EXPECT_EQ(rows[5].rect[2], 1e300);

    std::vector<pdfm::MarkupRow> markups = pdfm::read_markups(*doc, 0);
    std::string why;
    // The note takes row 0, so markup i is row i + 1. Object 9 is among the four: its rectangle
    // reads as 1 0 3 4, yet the edits refuse it.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, markups[static_cast<size_t>(i)], {}, &why));
        EXPECT_EQ(why, "pdf: the markup's /Rect is missing or malformed");
        EXPECT_EQ(pdfm::move_annotation(*doc, 0, rows[static_cast<size_t>(i + 1)], 5, 5).refusal,
                  "pdf: the annotation body could not be re-authored");
    }
    // The highlight has complete /QuadPoints, but recolouring needs a valid /Rect as well.
    EXPECT_FALSE(pdfm::recolour_text_markup(*doc, 0, pdfm::read_text_markups(*doc, 0)[0], {1, 0, 0}, &why));
    EXPECT_EQ(why, "pdf: the text markup's /Rect is missing or malformed");
    EXPECT_EQ(pdfm::move_annotation(*doc, 0, rows[0], 5, 5).refusal,
              "pdf: the annotation body could not be re-authored");
    // The huge rectangle is finite: it restyles, moves and saves.
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, markups[4], {}, &why)) << why;
    // Row 5 is the same object as markups[4], so the move comes on top of the restyle just made.
    ASSERT_TRUE(pdfm::move_annotation(*doc, 0, rows[5], 5, 5).ok);
    const std::string saved = save_checked(*doc, 0);
    auto reopened = open_doc(saved);
    // Moving by 5, 5 turns 0 0 1e300 40 into 5 5 1e300 45. Adding 5 to 1e300 changes nothing,
    // because neighbouring doubles at that size are much further apart.
    EXPECT_EQ(pdfm::read_markups(*reopened, 0)[4].rect, (pdfm::AnnotRect{5, 5, 1e300, 45}));
}

TEST(AnnotBadInput, QuadPointsAndInkListsOfEveryShape)
{
    // Nested past what qpdf reads (it drops the object), and nested deep
    // but readable.
    auto nested = [](int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); };
    // Objects 6 to 10. A quad takes eight numbers, and object 6 has seven. Object 7 has eight once
    // the name and the string are passed over.
    auto doc = open_doc(page_with_annots({
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 0 10 0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 /a 0 10 0 0 10 10 (x) 10] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2 3 4 5] [1 2 3 4]] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList " + nested(10000) + " >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList " + nested(400) + " >>",
    }));
    std::vector<pdfm::TextMarkupRow> tm = pdfm::read_text_markups(*doc, 0);
    ASSERT_EQ(tm.size(), 2u);
    // The reader hands on an incomplete list as it stands; the refusal comes later, from the
    // recolouring.
    EXPECT_EQ(tm[0].quads.size(), 7u);
    EXPECT_EQ(tm[1].quads, (std::vector<double>{0, 0, 10, 0, 0, 10, 10, 10}));
    std::string why;
    EXPECT_FALSE(pdfm::recolour_text_markup(*doc, 0, tm[0], {1, 0, 0}, &why));
    EXPECT_EQ(why, "pdf: the text markup has no usable /QuadPoints to redraw");
    ASSERT_TRUE(pdfm::recolour_text_markup(*doc, 0, tm[1], {1, 0, 0}, &why)) << why;
    // The answer is a list of object numbers. Object 6 is left out, as its seven numbers make no
    // quad.
    EXPECT_EQ(pdfm::text_markups_covering(*doc, 0, pdfm::TextMarkupKind::highlight, {0, 0, 10, 0, 0, 10, 10, 10}),
              (std::vector<int32_t>{7}));

    std::vector<pdfm::MarkupRow> ink = pdfm::read_markups(*doc, 0);
    ASSERT_EQ(ink.size(), 2u);
    // Objects 8 and 10 are the two ink markups; object 9, with the deeper nesting, is not listed.
    EXPECT_EQ(ink[1].obj_num, 10);
    // The stroke with five numbers is dropped and the complete one is kept. Restyling refuses all
    // the same, so it does not redraw just the part that could be read.
    EXPECT_EQ(ink[0].ink, (std::vector<std::vector<double>>{{1, 2, 3, 4}}));
    EXPECT_TRUE(ink[1].ink.empty());
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, ink[0], {}, &why));
    EXPECT_EQ(why, "pdf: the ink markup's /InkList is missing or malformed");
    EXPECT_FALSE(pdfm::restyle_markup(*doc, 0, ink[1], {}, &why));
    EXPECT_EQ(why, "pdf: the ink markup's /InkList is missing or malformed");
    // Both move (the odd stroke and the nesting keep their numbers) and
    // delete.
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_TRUE(pdfm::move_annotation(*doc, 0, rows[0], 1, 1).ok);
    ASSERT_TRUE(pdfm::move_annotation(*doc, 0, rows[1], 1, 1).ok);
    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, rows[0], &why)) << why;
    save_checked(*doc, 0);
}

TEST(AnnotBadInput, AMillionQuadPointNumbersAreListedRecolouredAndSaved)
{
    std::string quads = "[";
    // 125000 quads of eight numbers make the million. y runs from 700 down to 101 and starts
    // again, which keeps the quads inside the /Rect.
    for (int i = 0; i < 125000; ++i) {
        const int y = 700 - (i % 600);
        quads += " 72 " + std::to_string(y + 1) + " 80 " + std::to_string(y + 1) + " 72 " + std::to_string(y) +
                 " 80 " + std::to_string(y);
    }
    quads += " ]";
    auto doc = open_doc(
        page_with_annots({"<< /Type /Annot /Subtype /Highlight /Rect [71 99 81 702] /C [1 1 0] /QuadPoints " +
                          quads + " >>"}));
    std::vector<pdfm::TextMarkupRow> rows = pdfm::read_text_markups(*doc, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].quads.size(), 1000000u);
    // The quad at y = 200 occurs 208 times, whenever i % 600 is 500, but the annotation is
    // answered once.
    EXPECT_EQ(pdfm::text_markups_covering(*doc, 0, pdfm::TextMarkupKind::highlight, {72, 201, 80, 201, 72, 200, 80, 200}),
              (std::vector<int32_t>{6}));
    std::string why;
    ASSERT_TRUE(pdfm::recolour_text_markup(*doc, 0, rows[0], {0, 1, 0}, &why)) << why;
    save_checked(*doc, 0);
}

TEST(AnnotBadInput, SelfNamingPopupAndAppearance)
{
    // Object 6 is its own popup and its own appearance, and object 7 is its own appearance. Code
    // that follows these references must not go round in circles or treat one object as two.
    auto doc = open_doc(page_with_annots({
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Popup 6 0 R /AP << /N 6 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /AP << /N 7 0 R >> >>",
    }));
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].popup_ref, QPDFObjGen(6, 0));
    pdfm::AnnotEditResult moved = pdfm::move_annotation(*doc, 0, rows[0], 5, 0);
    ASSERT_TRUE(moved.ok) << moved.refusal;
    // The note and its popup are the same object, so the move has to record one change and not
    // two.
    EXPECT_EQ(Doc::history(*doc).steps.back().changes.size(), 1u);
    pdfm::NoteRow note = pdfm::read_notes(*doc, 0)[0];
    ASSERT_TRUE(pdfm::edit_note(*doc, 0, note, "x", false).ok);
    // Editing the note hides the stored annotation. Object 6 must appear once here, although it is
    // reached both as the note and as its popup.
    EXPECT_EQ(doc->rows[0].hidden_annots, (std::vector<QPDFObjGen>{QPDFObjGen(6, 0)}));
    std::string why;
    ASSERT_TRUE(pdfm::restyle_markup(*doc, 0, pdfm::read_markups(*doc, 0)[0], {}, &why)) << why;
    save_checked(*doc, 0);
    // The same document is saved a second time as a full rebuild, which has to end in spite of the
    // self-references.
    save_checked(*doc, 2);
}

// Both pages name object 5 as their /Annots. A delete that changed this array in place would take
// the square off the second page too, so the edited page needs a list of its own.
TEST(AnnotBadInput, SharedAnnotsArrayStaysIntactOnTheOtherPage)
{
    const std::string pdf = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 5 0 R >>",
        "[ 6 0 R 7 0 R ]",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>",
        "<< /Type /Annot /Subtype /Circle /Rect [60 60 90 90] >>",
    });
    auto doc = open_doc(pdf);
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_EQ(numbers(rows), (std::vector<int32_t>{6, 7}));
    std::string why;
    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, rows[0], &why)) << why;
    EXPECT_EQ(numbers(pdfm::page_annotations(*doc, 0)), (std::vector<int32_t>{7}));
    EXPECT_EQ(numbers(pdfm::page_annotations(*doc, 1)), (std::vector<int32_t>{6, 7}));
    // The separation has to survive both the mode 0 save and the full rebuild, with one annotation
    // on the first page and two on the second.
    for (int mode : {0, 2}) {
        auto reopened = open_doc(save_checked(*doc, mode));
        EXPECT_EQ(pdfm::page_annotations(*reopened, 0).size(), 1u);
        EXPECT_EQ(pdfm::page_annotations(*reopened, 1).size(), 2u);
    }
}

TEST(AnnotBadInput, FreeTextAppearancesThatDoNotDecodeKeepTheRow)
{
    // With these spaces, the second appearance is longer than the limit of 1000 set below.
    const std::string big(4000, ' ');
    auto doc = open_doc(page_with_annots(
        {
            "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /Contents (bad) /AP << /N 9 0 R >> >>",
            "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /Contents (big) /AP << /N 10 0 R >> >>",
            "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /Contents (ok) /DA (1 0 0 rg /Helv 0 Tf) "
            "/Q 1.7 /AP << /N 11 0 R >> >>",
        },
        {
            pdftest::stream_obj("/Filter /FlateDecode /Resources << /Font << /F1 << /BaseFont /Times-Bold >> >> >>",
                                "not deflate data"),
            pdftest::stream_obj("", "2 Tr 0 0 1 RG" + big),
            pdftest::stream_obj("", "BT 2 Tr 0 0 1 RG ET"),
        }));
    // Set after opening, so it bears on the reads that follow and not on Doc::open.
    doc->limits.max_decoded_stream = 1000;
    std::vector<pdfm::TextBoxRow> rows = pdfm::read_text_boxes(*doc, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].contents, "bad");
    // The font name comes from the appearance's /Resources dictionary, which is readable although
    // the stream data does not inflate.
    EXPECT_EQ(rows[0].family, "Times-Bold");
    EXPECT_FALSE(rows[0].stroke_set);
    EXPECT_EQ(rows[1].contents, "big");
    // The outline operators stand at the very start of the oversized stream, but no leading part
    // of it is used.
    EXPECT_FALSE(rows[1].stroke_set);
    EXPECT_TRUE(rows[2].stroke_set);
    EXPECT_EQ(rows[2].stroke_color, (pdfm::Rgb{0, 0, 1}));
    EXPECT_EQ(rows[2].color, (pdfm::Rgb{1, 0, 0}));
    // A size of 0 in /DA reads as 12.
    EXPECT_EQ(rows[2].font_size, 12);
    // /Q 1.7 is cut to 1, not rounded to 2.
    EXPECT_EQ(rows[2].align, 1);
    EXPECT_EQ(pdfm::page_annotations(*doc, 0).size(), 3u);
}

TEST(AnnotBadInput, TextBoxStyleReading)
{
    // In the first case the later rg wins. In the second a negative size falls back to 12, and /Q
    // 3, outside 0 to 2, to 0. In the third, rg has no operands and leaves black, while "0.5y"
    // reads as 0.5. In the last, /DA and /Q have the wrong types and give the defaults.
    struct Case {
        std::string dict;
        double size;
        pdfm::Rgb colour;
        int32_t align;
    } cases[] = {
        {"<< /DA (0 0 1 rg /Helv 14 Tf 1 0 0 rg) /Q 2 >>", 14, {1, 0, 0}, 2},
        {"<< /DA (/Helv -3 Tf) /Q 3 >>", 12, {0, 0, 0}, 0},
        {"<< /DA (rg x 0.5y Tf) /Q -1 >>", 0.5, {0, 0, 0}, 0},
        {"<< /DA 5 /Q /Center >>", 12, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        pdfm::TextBoxRow r = pdfm::text_box_row(QPDFObjectHandle::parse(c.dict));
        EXPECT_EQ(r.font_size, c.size);
        EXPECT_EQ(r.color, c.colour);
        EXPECT_EQ(r.align, c.align);
    }
    bool set = false;
    // No colour operator gives 9 9 9, so the check after the call shows that the colour was really
    // written.
    pdfm::Rgb colour{9, 9, 9};
    // Text mode 2 fills and strokes, so the RG colour counts as an outline. It is found here with
    // RG before Tr, and in the test above with Tr first.
    pdfm::text_outline_colour("0 0 1 RG 2 Tr", set, colour);
    EXPECT_TRUE(set);
    EXPECT_EQ(colour, (pdfm::Rgb{0, 0, 1}));
    // Cleared by hand, so that a true left over from the first call cannot hide the result of the
    // next.
    set = false;
    // The mode strokes, but RG has no operands, so there is no colour to report.
    pdfm::text_outline_colour("RG 2 Tr", set, colour);
    EXPECT_FALSE(set);
    // Mode 0 just fills, so a valid stroke colour does not count as an outline.
    pdfm::text_outline_colour("0 0 1 RG 0 Tr", set, colour);
    EXPECT_FALSE(set);
    EXPECT_EQ(pdfm::appearance_base_font(QPDFObjectHandle::parse("<< /Resources << /Font << /F1 << /BaseFont /Times-Bold >> >> >> >>")),
              "Times-Bold");
    // The font is looked up under the name /F1. One stored as /F2 gives an empty string.
    EXPECT_EQ(pdfm::appearance_base_font(QPDFObjectHandle::parse("<< /Resources << /Font << /F2 << /BaseFont /X >> >> >> >>")),
              "");
}

} // namespace
