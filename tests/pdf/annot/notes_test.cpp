// Notes: adding (three objects, exact texts), editing session and stored
// notes, recolouring, deleting, and their refusals.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/notes.h"
#include "pdf/content/pdfc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;
using pdfm::AnnotRect;
using pdfm::Doc;
using pdfm::NoteRow;

const AnnotRect kRect{100, 600, 120, 620};

// A page without annotations: objects 1 to 5, so minted numbers start at 6.
std::unique_ptr<Doc> notes_blank_doc() { return open_doc(annottest::page_with_annots({})); }

TEST(AnnotNotes, AddWritesPopupIconAndNoteWithConsecutiveNumbers)
{
    auto doc = notes_blank_doc();
    ASSERT_EQ(doc->highest_source_object(), 5);
    pdfm::AnnotEditResult r =
        pdfm::add_note(*doc, 0, kRect, "Ann", "Hi", "D:2024", false, {1, 1, 0});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Add Note");
    EXPECT_EQ(r.obj_num, 8);
    ASSERT_EQ(doc->minted.size(), 3u);
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /Annot /Subtype /Popup /Rect [ 100 480 300 600 ] /Open false /Parent 8 0 R >>");
    EXPECT_EQ(doc->minted[1].text,
              "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 20 20 ] /Resources << /ProcSet "
              "[ /PDF ] >> /Length " +
                  std::to_string(doc->minted[1].bytes.size()) + " >>");
    EXPECT_EQ(doc->minted[1].bytes, pdfm::note_icon_content(20, 20, {1, 1, 0}));
    EXPECT_EQ(doc->minted[2].text,
              "<< /Type /Annot /Subtype /Text /Name /Note /F 4 /Rect [ 100 600 120 620 ] /C [ 1 1 0 ] "
              "/T <FEFF0041006E006E> /M (D:2024) /Contents <FEFF00480069> /Open false /Popup 6 0 R "
              "/AP << /N 7 0 R >> >>");
    for (const auto& m : doc->minted)
        EXPECT_TRUE(m.live);
    EXPECT_EQ(doc->rows[0].session_annots, (std::vector<int32_t>{2, 0}));

    // Undone, it is gone; its numbers are not given out again.
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_TRUE(pdfm::read_notes(*doc, 0).empty());
    EXPECT_TRUE(doc->rows[0].session_annots.empty());
    r = pdfm::add_note(*doc, 0, kRect, "", "", "", true, {1, 1, 0});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.obj_num, 11);
    // No author, no date; empty contents still written.
    EXPECT_EQ(doc->minted[5].text,
              "<< /Type /Annot /Subtype /Text /Name /Note /F 4 /Rect [ 100 600 120 620 ] /C [ 1 1 0 ] "
              "/Contents <FEFF> /Open true /Popup 9 0 R /AP << /N 10 0 R >> >>");
}

TEST(AnnotNotes, IconIsASheetWithAFoldAndThreeLines)
{
    const std::string icon = pdfm::note_icon_content(20, 20, {0.2, 0.4, 0.6});
    pdfc::ContentList ops = pdfc::parse_bytes(icon.data(), icon.size());
    ASSERT_FALSE(ops.error);
    EXPECT_EQ(ops.bad_tokens, 0);
    std::string codes;
    for (const pdfc::Op& op : ops.ops)
        codes += op.keyword + " ";
    EXPECT_EQ(codes, "q rg RG w j J m l l l l h B m l l S w m l S m l S m l S Q ");
    EXPECT_EQ(icon.substr(0, 34), "q\n0.2 0.4 0.6 rg\n0.25 0.2 0.05 RG\n");
    EXPECT_NEAR(ops.ops[3].operands[0].number, 0.9, 1e-12); // outline width 0.045 * 20
    // The top line stops at the fold: u = 2.4, fold 0.34 * 15.2.
    const pdfc::Op& top_end = ops.ops[ops.ops.size() - 3];
    EXPECT_NEAR(top_end.operands[0].number, 20 - 2.4 - 0.34 * 15.2, 1e-9);
    EXPECT_NEAR(top_end.operands[1].number, 2.4 + 15.2 * 0.72, 1e-9);
    const pdfc::Op& low_end = ops.ops[ops.ops.size() - 9];
    EXPECT_NEAR(low_end.operands[0].number, 17.6 - 0.18 * 15.2, 1e-9);
}

TEST(AnnotNotes, RefusalsComeInOrderAndChangeNothing)
{
    pdftest::Options three;
    three.pages = 3;
    auto doc = open_doc(pdftest::make_pdf(three));
    ASSERT_TRUE(pdfm::page_delete(*doc, {1}).ok);
    ASSERT_TRUE(pdfm::page_add(*doc, 0, 200, 200).ok);
    const int added = static_cast<int>(doc->rows.size()) - 1;
    const int32_t steps = Doc::history(*doc).step_count();
    struct Case {
        int page;
        AnnotRect rect;
        const char* why;
    } cases[] = {
        {-1, kRect, "pdf: note added to a page that does not exist"},
        {99, kRect, "pdf: note added to a page that does not exist"},
        {1, {5, 5, 5, 5}, "pdf: note added to a deleted page"},
        {added, kRect, "pdf: notes on session-added pages are not yet supported (save first, then reopen)"},
        {0, {10, 10, 10, 30}, "pdf: note rectangle is degenerate"},
        {0, {10, 30, 20, 10}, "pdf: note rectangle is degenerate"},
        {0, {10, 10, std::numeric_limits<double>::infinity(), 30}, "pdf: note rectangle is degenerate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pdfm::AnnotEditResult r = pdfm::add_note(*doc, c.page, c.rect, "a", "b", "", false, {1, 1, 0});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.refusal, c.why);
        EXPECT_EQ(r.obj_num, 0);
        EXPECT_TRUE(r.label.empty());
    }
    EXPECT_EQ(Doc::history(*doc).step_count(), steps);
    EXPECT_TRUE(doc->minted.empty());
}

TEST(AnnotNotes, EditingASessionNoteKeepsItsNumberAuthorDateIconAndColour)
{
    auto doc = notes_blank_doc();
    ASSERT_TRUE(pdfm::add_note(*doc, 0, kRect, "Ann", "old", "D:1", false, {0, 0, 1}).ok);
    ASSERT_TRUE(pdfm::set_note_colour(*doc, 0, pdfm::read_notes(*doc, 0)[0], {0, 0.5, 1}).ok);
    const std::string icon = doc->minted[1].bytes;
    NoteRow n = pdfm::read_notes(*doc, 0)[0];
    pdfm::AnnotEditResult r = pdfm::edit_note(*doc, 0, n, "new", true);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Edit Note");
    EXPECT_EQ(r.obj_num, n.obj_num);
    std::vector<NoteRow> after = pdfm::read_notes(*doc, 0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].contents, "new");
    EXPECT_TRUE(after[0].open);
    EXPECT_EQ(after[0].author, "Ann");
    EXPECT_EQ(after[0].date, "D:1");
    EXPECT_NE(doc->minted[2].text.find("/C [ 0 0.5 1 ]"), std::string::npos);
    EXPECT_EQ(doc->minted[1].bytes, icon);
    EXPECT_EQ(doc->minted[0].text,
              "<< /Type /Annot /Subtype /Popup /Rect [ 100 480 300 600 ] /Open true /Parent 8 0 R >>");
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::read_notes(*doc, 0)[0].contents, "old");
}

TEST(AnnotNotes, NoteColourReadsThreeNumbersOrYellow)
{
    auto doc = notes_blank_doc();
    struct Case {
        const char* text;
        pdfm::Rgb colour;
    } cases[] = {
        {"<< /C [0 1 0] >>", {0, 1, 0}},
        {"<< /C [0 1] >>", {1, 1, 0}},
        {"<< /C [0 /N 1] >>", {1, 1, 0}},
        {"<< >>", {1, 1, 0}},
        {"<< /C [0 1 0", {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfm::note_colour(*doc, c.text), c.colour);
    }
}

TEST(AnnotNotes, EditingAStoredNoteReplacesItAndKeepsItsColour)
{
    auto doc = open_doc(annottest::fixture_pdf());
    std::vector<NoteRow> notes = pdfm::read_notes(*doc, 0);
    ASSERT_EQ(notes.size(), 1u);
    NoteRow stored = notes[0];
    EXPECT_EQ(stored.obj_num, 6);
    EXPECT_EQ(stored.popup_ref, QPDFObjGen(7, 0));
    EXPECT_EQ(stored.author, "Reviewer");
    pdfm::AnnotEditResult r = pdfm::edit_note(*doc, 0, stored, "Changed", false);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_GT(r.obj_num, doc->highest_source_object());
    notes = pdfm::read_notes(*doc, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].minted);
    EXPECT_EQ(notes[0].obj_num, r.obj_num);
    EXPECT_EQ(notes[0].contents, "Changed");
    EXPECT_EQ(notes[0].author, "Reviewer");
    EXPECT_EQ(notes[0].rect, stored.rect);
    // The red note stays red.
    EXPECT_EQ(pdfm::note_colour(*doc, doc->minted[static_cast<size_t>(notes[0].minted_index)].text),
              (pdfm::Rgb{1, 0, 0}));
    EXPECT_EQ(doc->rows[0].hidden_annots, (std::vector<QPDFObjGen>{QPDFObjGen(6, 0), QPDFObjGen(7, 0)}));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    notes = pdfm::read_notes(*doc, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes[0].minted);
    EXPECT_EQ(notes[0].contents, "Stored note");

    NoteRow direct = stored;
    direct.annot_ref = QPDFObjGen();
    EXPECT_EQ(pdfm::edit_note(*doc, 0, direct, "x", false).refusal,
              "pdf: the note has no on-disk object to replace");
}

TEST(AnnotNotes, RecolourRewritesColourIconAndLength)
{
    auto doc = open_doc(annottest::fixture_pdf());
    NoteRow stored = pdfm::read_notes(*doc, 0)[0];
    EXPECT_EQ(pdfm::set_note_colour(*doc, 0, stored, {0, 1, 0}).refusal,
              "pdf: only a note added in this session can be recoloured (save first, then reopen)");
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {200, 600, 240, 640}, "", "", "", false, {1, 1, 0}).ok);
    NoteRow n = pdfm::read_notes(*doc, 0)[1];
    const std::string popup = doc->minted[0].text;
    pdfm::AnnotEditResult r = pdfm::set_note_colour(*doc, 0, n, {0.25, 0.5, 1});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Note Colour");
    EXPECT_NE(doc->minted[2].text.find("/C [ 0.25 0.5 1 ]"), std::string::npos);
    EXPECT_EQ(doc->minted[1].bytes, pdfm::note_icon_content(40, 40, {0.25, 0.5, 1}));
    EXPECT_NE(doc->minted[1].text.find("/Length " + std::to_string(doc->minted[1].bytes.size()) + " "),
              std::string::npos);
    EXPECT_EQ(doc->minted[0].text, popup);

    NoteRow off = n;
    off.minted_index = 99;
    EXPECT_EQ(pdfm::set_note_colour(*doc, 0, off, {0, 0, 0}).refusal,
              "pdf: the session note has no minted object to recolour");
    EXPECT_EQ(pdfm::set_note_colour(*doc, 7, n, {0, 0, 0}).refusal,
              "pdf: note recoloured on a page that does not exist");
}

TEST(AnnotNotes, SessionNotesThatLostTheirLinksAreRefused)
{
    auto doc = notes_blank_doc();
    // A session note whose text names no popup (as another version of the
    // editor might have written it).
    int32_t m = Doc::mint_object(*doc, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /AP << /N 1 0 R >> >>",
                                 "", false);
    pdfm::Step step;
    step.label = "t";
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change list;
    list.kind = pdfm::page_annotation;
    list.annot_page = 0;
    list.annot_minted = m;
    step.changes = {show, list};
    Doc::history(*doc).commit(*doc, std::move(step));
    NoteRow n = pdfm::read_notes(*doc, 0).at(0);
    EXPECT_EQ(pdfm::edit_note(*doc, 0, n, "x", false).refusal,
              "pdf: the session note does not name its popup and appearance, so it cannot be re-authored");
    EXPECT_EQ(pdfm::set_note_colour(*doc, 0, n, {0, 0, 0}).refusal,
              "pdf: the session note does not name its appearance, so it cannot be recoloured");
    NoteRow gone = n;
    gone.minted_index = -1;
    EXPECT_EQ(pdfm::edit_note(*doc, 0, gone, "x", false).refusal,
              "pdf: the session note has no minted object to re-author");
}

TEST(AnnotNotes, DeletingRestoresInPlaceOnUndo)
{
    auto doc = open_doc(annottest::fixture_pdf());
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {10, 10, 30, 30}, "", "a", "", false, {1, 1, 0}).ok);
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {40, 10, 60, 30}, "", "b", "", false, {1, 1, 0}).ok);
    const std::vector<int32_t> listed = doc->rows[0].session_annots;
    std::vector<NoteRow> notes = pdfm::read_notes(*doc, 0);
    ASSERT_EQ(notes.size(), 3u);
    std::string why;
    ASSERT_TRUE(pdfm::delete_note(*doc, 0, notes[1], &why)) << why;
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Delete Note");
    EXPECT_EQ(doc->rows[0].session_annots, (std::vector<int32_t>{5, 3}));
    for (int i : {0, 1, 2})
        EXPECT_FALSE(doc->minted[static_cast<size_t>(i)].live);
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(doc->rows[0].session_annots, listed);

    // A stored note is hidden with its popup.
    ASSERT_TRUE(pdfm::delete_note(*doc, 0, notes[0], &why)) << why;
    EXPECT_EQ(doc->rows[0].hidden_annots, (std::vector<QPDFObjGen>{QPDFObjGen(6, 0), QPDFObjGen(7, 0)}));
    EXPECT_EQ(pdfm::read_notes(*doc, 0).size(), 2u);

    NoteRow direct = notes[0];
    direct.annot_ref = QPDFObjGen();
    EXPECT_FALSE(pdfm::delete_note(*doc, 0, direct, &why));
    EXPECT_EQ(why, "pdf: the note has no on-disk object to delete");
    NoteRow lost = notes[1];
    lost.minted_index = -1;
    lost.obj_num = 4;
    EXPECT_FALSE(pdfm::delete_note(*doc, 0, lost, &why));
    EXPECT_EQ(why, "pdf: the session note has no minted row to switch off");
    EXPECT_FALSE(pdfm::delete_note(*doc, 5, notes[1], nullptr));
}

// On a turned page the icon stands upright where the page is shown, and the
// popup hangs below it as shown: the same shown square on pages turned 0,
// 90, 180 and 270 draws the same picture in mutool, and each popup lies
// below its icon's shown bottom edge. (pdftoppm takes every note as one
// that must not turn, whatever its flags, and draws its appearance as laid
// out from the corner it pins.)
TEST(AnnotNotes, IconsStandUprightOnTurnedPages)
{
    auto doc = open_doc(annottest::four_turns_pdf());
    // The shown square (100, 100) 40 x 40 of each page, in user space, and
    // the popup's (200 x 120 as shown, from the square's shown lower left).
    const AnnotRect rects[] = {{100, 652, 140, 692}, {100, 100, 140, 140}, {472, 100, 512, 140}, {472, 652, 512, 692}};
    const std::string popups[] = {"100 532 300 652", "140 100 260 300", "312 140 512 260", "352 492 472 692"};
    for (int page = 0; page < 4; ++page) {
        const size_t before = doc->minted.size();
        pdfm::AnnotEditResult r = pdfm::add_note(*doc, page, rects[page], "Ann", "Hi", "D:2024", false, {1, 1, 0});
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_NE(doc->minted[before].text.find("/Rect [ " + popups[page] + " ]"), std::string::npos)
            << doc->minted[before].text;
    }
    if (!pdftest::have_tool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    int inked = 0, differing[3] = {};
    ASSERT_TRUE(annottest::turned_pages_differ("mutool", saved.bytes, 98, 98, 142, 142, 2, &inked, differing));
    EXPECT_GT(inked, 200) << "the upright icon is drawn";
    for (int page = 1; page < 4; ++page)
        EXPECT_LT(differing[page - 1], inked / 10) << "the icon of page " << page + 1 << " draws otherwise";
}

} // namespace
