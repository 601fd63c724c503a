// The page inventory, switching session annotations off, stored-annotation
// overrides, and deleting, moving and resizing by inventory row.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annot_test_util.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_markups.h"
#include "pdf/render/render_test_util.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;
using pdfm::AnnotClass;
using pdfm::AnnotRow;
using pdfm::Doc;

// "cls:obj_num" of each row, with "*" for session rows.
std::vector<std::string> summary(const std::vector<AnnotRow>& rows)
{
    std::vector<std::string> out;
    for (const AnnotRow& r : rows)
        out.push_back(std::string(pdfm::annot_class_name(r.cls)) + ":" + std::to_string(r.obj_num) +
                      (r.minted ? "*" : ""));
    return out;
}

using Names = std::vector<std::string>;

// Returns the first row with that number, or null. The pointer points into `rows`, so the vector
// must outlive it. Direct /Annots entries all carry number 0, so a search for 0 finds just the
// first of them.
const AnnotRow* find_row(const std::vector<AnnotRow>& rows, int32_t obj_num)
{
    for (const AnnotRow& r : rows)
        if (r.obj_num == obj_num)
            return &r;
    return nullptr;
}

// The nine annotations are objects 6 to 14 and the popup is 15. The link (7), widget (9), caret
// (14) and popup (15) sit on /Annots but must give no row. The last entry is a direct dictionary,
// which has no object number and shows up as "note:0".
TEST(AnnotInventory, ListsTheSixClassesInOrder)
{
    auto doc = open_doc(annottest::page_with_annots(
        {
            "<< /Type /Annot /Subtype /Highlight /Rect [0 0 5 5] /C [1 1 0] /QuadPoints [0 0 5 0 0 5 5 5] >>",
            "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] >>",
            "<< /Type /Annot /Subtype /FreeText /Rect [0 0 50 20] /Contents (box) >>",
            "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] >>",
            "<< /Type /Annot /Subtype /Square /Rect [1 2 3 4] /C [0 0 1] >>",
            "<< /Type /Annot /Subtype /Stamp /Rect [0 0 5 5] /T (S) /Contents (Ok) >>",
            "<< /Type /Annot /Subtype /Sound /Rect [0 0 5 5] /T (Me) /Contents (ignored) >>",
            "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /T (Ann) /C [1 0 0] /Popup 15 0 R >>",
            "<< /Type /Annot /Subtype /Caret /Rect [0 0 5 5] >>",
        },
        {"<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] >>"},
        "[ 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R << /Subtype /Text /Rect [1 1 2 2] >> ]"));
    // Session objects are numbered on from the file's last one, so here the number is 16 plus the
    // index in `minted`. The underline makes an appearance (16) and an annotation (17). The note
    // makes three objects, 18 to 20, and the stamp and the square two each, which puts the square
    // at 24 with index 8.
    ASSERT_TRUE(pdfm::add_text_markup(*doc, 0, pdfm::TextMarkupKind::underline, {0, 0, 5, 0, 0, 5, 5, 5}, {0, 0, 1}).ok);
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {10, 10, 30, 30}, "Me", "hi", "", false, {1, 1, 0}).ok);
    ASSERT_TRUE(pdfm::add_stamp(*doc, 0, {0, 0, 150, 38}, "", "X", "", "", {0, 0, 0}).ok);
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {0, 0, 5, 5}, {0, 1, 0}, 1).ok);
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    // Rows are grouped by class, not by their place in /Annots: the stored note 13 comes first
    // though it is eighth in the array. Within a class the stored rows keep their array order and
    // the session rows follow them.
    EXPECT_EQ(summary(rows), (Names{"note:13", "note:0", "note:20*", "sound:12", "stamp:11", "stamp:22*",
                                    "markup:10", "markup:24*", "textBox:8", "textMarkup:6",
                                    "textMarkup:17*"}));
    const AnnotRow& note = rows[0];
    EXPECT_EQ(note.subtype, "/Text");
    EXPECT_EQ(note.author, "Ann");
    EXPECT_EQ(note.popup_ref, QPDFObjGen(15, 0));
    // The stored note does have a /C, but a note's row reports no colour. The square's row,
    // checked below, does report one.
    EXPECT_FALSE(note.has_color);
    EXPECT_EQ(note.minted_index, -1);
    // A direct entry has a default reference, 0 0. The edit functions use this to tell that there
    // is no object to hide or override.
    EXPECT_EQ(rows[1].annot_ref, QPDFObjGen());
    EXPECT_EQ(rows[2].minted_index, 4);
    // The sound has a /Contents in the file, yet its row leaves the field empty while still taking
    // the author from /T.
    EXPECT_EQ(rows[3].contents, "");
    EXPECT_EQ(rows[3].author, "Me");
    EXPECT_EQ(rows[4].contents, "Ok");
    EXPECT_EQ(rows[6].subtype, "/Square");
    EXPECT_TRUE(rows[6].has_color);
    EXPECT_EQ(rows[6].color, (pdfm::Rgb{0, 0, 1}));
    EXPECT_EQ(rows[6].rect, (pdfm::AnnotRect{1, 2, 3, 4}));
    EXPECT_EQ(rows[7].minted_index, 8);
    EXPECT_EQ(rows[8].contents, "box");
    EXPECT_EQ(rows[10].subtype, "/Underline");
    EXPECT_EQ(rows[10].minted_index, 1);
    // A page index that is too high or negative gives an empty list, not an error.
    EXPECT_TRUE(pdfm::page_annotations(*doc, 1).empty());
    EXPECT_TRUE(pdfm::page_annotations(*doc, -1).empty());
}

// Two steps are made, an added square and a deleted stored square, and then undone one at a time.
// The list must lose and regain exactly the row that belongs to the step in question.
TEST(AnnotInventory, HiddenAndUndoneAnnotationsAreAbsentUntilUndone)
{
    auto doc = open_doc(annottest::fixture_pdf());
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {0, 0, 5, 5}, {0, 1, 0}, 1).ok);
    const Names all = summary(pdfm::page_annotations(*doc, 0));
    EXPECT_EQ(all, (Names{"note:6", "markup:8", "markup:16*", "textBox:9", "textMarkup:10"}));
    std::string why;
    // The row points into a temporary vector, which lives until the whole call expression has
    // ended, so the pointer is still good while the delete runs.
    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, *find_row(pdfm::page_annotations(*doc, 0), 8), &why)) << why;
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Delete Annotation");
    // Deleting a stored annotation adds its reference to the page's hidden list and leaves the
    // file's object alone. That is why a single undo can bring the row back in its old place.
    EXPECT_EQ(doc->rows[0].hidden_annots, (std::vector<QPDFObjGen>{QPDFObjGen(8, 0)}));
    EXPECT_EQ(summary(pdfm::page_annotations(*doc, 0)),
              (Names{"note:6", "markup:16*", "textBox:9", "textMarkup:10"}));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(summary(pdfm::page_annotations(*doc, 0)), all);
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(summary(pdfm::page_annotations(*doc, 0)),
              (Names{"note:6", "markup:8", "textBox:9", "textMarkup:10"}));
}

// Switching off yields a list of changes for the caller to commit: first the removals from
// /Annots, then a hide for each session object involved. Most of the checks look at that list
// without committing it, so the note stays on the page from one check to the next.
TEST(AnnotSwitchOff, TakesAnnotationsWithTheirObjectsOff)
{
    pdftest::Options two;
    two.pages = 2;
    auto doc = open_doc(pdftest::make_pdf(two));
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {10, 10, 30, 30}, "", "", "", false, {1, 1, 0}).ok); // 0 popup, 1 ap, 2 note
    ASSERT_TRUE(pdfm::add_sound(*doc, 0, {40, 10, 60, 30}, "", "", "pcm", {1, 8, 8000, ""}).ok); // 3 sound, 4 annot
    std::vector<pdfm::Change> changes;
    std::string why;
    ASSERT_TRUE(pdfm::switch_off_session_annotations(*doc, 0, {2}, &changes, &why)) << why;
    // The note is at position 0 of the page's list and its popup at position 1. The popup is taken
    // off first, so the position recorded for the note still holds when its turn comes. Two
    // removals and three hides (popup, appearance, note) make five changes.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].kind, pdfm::remove_page_annotation);
    EXPECT_EQ(changes[0].unlist_position, 1);
    EXPECT_EQ(changes[0].unlist_minted, 0);
    EXPECT_EQ(changes[1].unlist_position, 0);
    EXPECT_EQ(changes[1].unlist_minted, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[2 + i].kind, pdfm::hide_minted);
        EXPECT_EQ(changes[2 + i].minted_index, i);
    }
    // An empty request succeeds and adds nothing. The count is still five because the function
    // appends to `changes` and does not clear it first, so callers that reuse the vector must
    // clear it themselves.
    EXPECT_TRUE(pdfm::switch_off_session_annotations(*doc, 0, {}, &changes, &why));
    EXPECT_EQ(changes.size(), 5u);

    // The sound stream goes with its annotation.
    ASSERT_TRUE(pdfm::remove_session_annotation(*doc, 0, 4, "Delete Annotation", &why)) << why;
    EXPECT_FALSE(doc->minted[3].live);
    EXPECT_FALSE(doc->minted[4].live);
    changes.clear();
    // Annotation 4 went off with its sound stream in the step just above, so asking again is
    // refused: there is no live object left.
    EXPECT_FALSE(pdfm::switch_off_session_annotations(*doc, 0, {4}, &changes, &why));
    EXPECT_EQ(why, "pdf: the session annotation has no live minted object to switch off");
    // The page does exist, but its /Annots does not list the note, so the request is refused
    // before any change is recorded.
    EXPECT_FALSE(pdfm::switch_off_session_annotations(*doc, 1, {2}, &changes, &why));
    EXPECT_EQ(why, "pdf: the session annotation is not on this page's /Annots");
    EXPECT_FALSE(pdfm::switch_off_session_annotations(*doc, 0, {99}, &changes, &why));
    // The three refused calls have left no partial changes behind. The count of hides further down
    // relies on starting from this empty list.
    EXPECT_TRUE(changes.empty());

    // A popup switched off on its own is not switched off again.
    pdfm::Change popup_off;
    popup_off.kind = pdfm::hide_minted;
    popup_off.minted_index = 0;
    // This hides the popup's object without taking it off the page's list. The next call must
    // notice that the object is already dead and hide just the appearance and the note, hence two
    // hides and not three.
    Doc::history(*doc).commit(*doc, pdfm::Step{"t", {popup_off}});
    ASSERT_TRUE(pdfm::switch_off_session_annotations(*doc, 0, {2}, &changes, &why));
    int hides = 0;
    for (const pdfm::Change& c : changes)
        hides += c.kind == pdfm::hide_minted;
    EXPECT_EQ(hides, 2);

    // A text that no longer parses is switched off alone.
    pdfm::Change garble;
    garble.kind = pdfm::minted_dictionary;
    garble.dict_index = 2;
    garble.dict_old = doc->minted[2].text;
    // The string opened by the parenthesis is never closed, so the text cannot be parsed. The
    // note's popup and appearance can then no longer be found through it, and what remains is one
    // removal from the page and one hide, both for index 2.
    garble.dict_new = "<< /Popup 6 0 R (";
    Doc::history(*doc).commit(*doc, pdfm::Step{"t", {garble}});
    changes.clear();
    ASSERT_TRUE(pdfm::switch_off_session_annotations(*doc, 0, {2}, &changes, &why));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].unlist_minted, 2);
    EXPECT_EQ(changes[1].minted_index, 2);
}

// An override replaces a stored annotation's text for the session while the file's object stays as
// it is. It holds both the raw text and a parsed object, and the two can disagree:
// `annotation_text` goes by the text, the readers by the object.
TEST(AnnotOverrides, TextAndChangesFollowTheOverrides)
{
    auto doc = open_doc(annottest::fixture_pdf());
    const QPDFObjGen square(8, 0);
    const std::string stored = pdfm::annotation_text(*doc, square);
    EXPECT_NE(stored.find("/Subtype /Square"), std::string::npos);
    // Both an unknown number and an object that is not a dictionary give an empty text, so callers
    // can test for emptiness alone.
    EXPECT_EQ(pdfm::annotation_text(*doc, QPDFObjGen(99, 0)), "");
    EXPECT_EQ(pdfm::annotation_text(*doc, QPDFObjGen(4, 0)), ""); // a stream, not a dictionary

    // An empty override text is passed over.
    doc->overrides[square] = pdfm::Override{"", QPDFObjectHandle::newNull()};
    EXPECT_EQ(pdfm::annotation_text(*doc, square), stored);
    doc->overrides.clear();

    const std::string first = "<< /Type /Annot /Subtype /Square /Rect [ 0 0 9 9 ] >>";
    Doc::history(*doc).commit(*doc, pdfm::Step{"1", {pdfm::annotation_override_change(*doc, square, first)}});
    EXPECT_EQ(pdfm::annotation_text(*doc, square), first);
    EXPECT_EQ(pdfm::read_markups(*doc, 0)[0].rect, (pdfm::AnnotRect{0, 0, 9, 9}));
    // A text that does not parse is installed but not seen by readers.
    pdfm::Change broken = pdfm::annotation_override_change(*doc, square, "<< /Rect [ 1 2 (");
    // The change remembers the override it replaces, so that undo can put it back. The new text
    // cannot be parsed, so its object is null.
    EXPECT_TRUE(broken.override_had_previous);
    EXPECT_EQ(broken.override_prev_text, first);
    EXPECT_TRUE(broken.override_new_object.isNull());
    Doc::history(*doc).commit(*doc, pdfm::Step{"2", {broken}});
    EXPECT_EQ(pdfm::annotation_text(*doc, square), "<< /Rect [ 1 2 (");
    // With a null object the reader falls back to the file's own dictionary, so the box is neither
    // the broken text's nor the earlier override's 0 0 9 9 but the stored 300 500 400 560.
    EXPECT_EQ(pdfm::read_markups(*doc, 0)[0].rect, (pdfm::AnnotRect{300, 500, 400, 560}));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfm::annotation_text(*doc, square), first);
    EXPECT_EQ(pdfm::read_markups(*doc, 0)[0].rect, (pdfm::AnnotRect{0, 0, 9, 9}));
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    // The first override had no predecessor, so undoing it must erase the map entry altogether and
    // not leave an empty one.
    EXPECT_TRUE(doc->overrides.empty());

    std::string slot = "x";
    pdfm::set_refusal(&slot, "pdf: y");
    EXPECT_EQ(slot, "pdf: y");
    // A caller may pass null when it does not want the reason, so this call just has to return
    // without writing anywhere.
    pdfm::set_refusal(nullptr, "pdf: y");
}

// The stored square is object 6, so session numbers start at 7: the stamp's appearance and
// annotation are 7 and 8 (indices 0 and 1), and the note's popup, appearance and annotation are 9
// to 11.
TEST(AnnotDelete, SessionAndStoredAnnotations)
{
    auto doc = open_doc(annottest::page_with_annots(
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"}, {},
        "[ 6 0 R << /Type /Annot /Subtype /Circle /Rect [0 0 9 9] >> ]"));
    ASSERT_TRUE(pdfm::add_stamp(*doc, 0, {0, 0, 150, 38}, "/Draft", "DRAFT", "", "", {0, 0, 1}).ok);
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {10, 10, 30, 30}, "", "", "", false, {1, 1, 0}).ok);
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_EQ(summary(rows), (Names{"note:11*", "stamp:8*", "markup:6", "markup:0"}));
    std::string why;
    // The circle is written directly in the /Annots array. Hiding works by object reference and it
    // has none, so the delete is refused.
    EXPECT_FALSE(pdfm::delete_annotation(*doc, 0, rows[3], &why));
    EXPECT_EQ(why, "pdf: the annotation has no on-disk object to delete");
    EXPECT_FALSE(pdfm::delete_annotation(*doc, 4, rows[2], &why));
    EXPECT_EQ(why, "pdf: annotation deleted on a page that does not exist");
    // A session row whose index is lost and whose number, 3, belongs to no session object cannot
    // be traced back to anything that could be switched off.
    AnnotRow lost = rows[1];
    lost.minted_index = -1;
    lost.obj_num = 3;
    EXPECT_FALSE(pdfm::delete_annotation(*doc, 0, lost, &why));
    EXPECT_EQ(why, "pdf: the session annotation has no minted row to switch off");

    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, rows[0], &why)) << why;
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Delete Note");
    // `rows` was read before the note was deleted. The stamp's row still works because it names
    // its object by index in `minted`, and that index does not shift when other objects go dead.
    ASSERT_TRUE(pdfm::delete_annotation(*doc, 0, rows[1], &why)) << why;
    EXPECT_EQ(Doc::history(*doc).undo_label(), "Delete Annotation");
    EXPECT_FALSE(doc->minted[0].live);
    EXPECT_FALSE(doc->minted[1].live);
    // The saved file holds neither the stamp nor its appearance.
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.bytes.find("/Stamp"), std::string::npos);
    EXPECT_EQ(saved.bytes.find("(DRAFT)"), std::string::npos);
    EXPECT_EQ(saved.bytes.find("/Subtype /Text"), std::string::npos);
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    // One undo takes back the latest delete alone: the stamp returns and the note stays deleted.
    EXPECT_EQ(summary(pdfm::page_annotations(*doc, 0)), (Names{"stamp:8*", "markup:6", "markup:0"}));
}

// Session annotations are moved by rewriting their own text, stored ones by installing overrides.
// The session numbers start at 15 here: the ink is 15 and 16 (indices 0 and 1), and the note's
// popup, appearance and annotation are 17 to 19 (indices 2 to 4).
TEST(AnnotMove, SessionAndStoredAnnotationsMove)
{
    auto doc = open_doc(annottest::fixture_pdf());
    ASSERT_TRUE(pdfm::add_ink(*doc, 0, {10, 10, 20, 30, 40, 20}, {0, 0, 0}, 2).ok);
    ASSERT_TRUE(pdfm::add_note(*doc, 0, {50, 50, 70, 70}, "", "", "", false, {1, 1, 0}).ok);
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    const AnnotRow* ink = find_row(rows, 16);
    ASSERT_NE(ink, nullptr);
    pdfm::AnnotEditResult r = pdfm::move_annotation(*doc, 0, *ink, 5, -5);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Move Annotation");
    EXPECT_EQ(r.obj_num, 16);
    // The ink's points span 10 to 40 by 10 to 30, and its box is 2 wider on every side: 8 8 42 32.
    // Shifted by 5 and -5 that is 13 3 47 27. The points in /InkList must shift by the same
    // amount, or the path and its box would come apart.
    EXPECT_NE(doc->minted[1].text.find("/Rect [ 13 3 47 27 ] "), std::string::npos);
    EXPECT_NE(doc->minted[1].text.find("/InkList [ [ 15 5 25 25 45 15 ] ]"), std::string::npos);

    // A session note moves with its popup; a stored note with its popup
    // through two overrides, keeping the file's numbers.
    const AnnotRow* note = find_row(rows, 19);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(pdfm::move_annotation(*doc, 0, *note, 10, 0).ok);
    // Index 2 is the popup, a box 200 by 120 whose top left corner is the note's bottom left. For
    // the note at 50 50 it was 50 -70 250 50, and the move adds 10 to both x values. A negative y
    // is left as it is.
    EXPECT_NE(doc->minted[2].text.find("/Rect [ 60 -70 260 50 ]"), std::string::npos);
    r = pdfm::move_annotation(*doc, 0, rows[0], -50, 100);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.obj_num, 6);
    // The note and its popup are two changes in a single step, so one undo takes both back
    // together.
    EXPECT_EQ(Doc::history(*doc).steps.back().changes.size(), 2u);
    EXPECT_EQ(doc->overrides.at(QPDFObjGen(6, 0)).object.getKey("/Rect").unparse(), "[ 50 700 74 724 ]");
    EXPECT_EQ(doc->overrides.at(QPDFObjGen(7, 0)).object.getKey("/Rect").unparse(), "[ 50 580 250 700 ]");
    EXPECT_EQ(pdfm::page_annotations(*doc, 0)[0].obj_num, 6);

    // These rows date from before the moves above. They can still be used because a row finds its
    // annotation by reference or index, not by its old box.
    const AnnotRow* highlight = find_row(rows, 10);
    const AnnotRow stored = *find_row(rows, 8);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        AnnotRow row;
        double dx, dy;
        const char* why;
    } cases[] = {
        {*highlight, 0, 0, "pdf: a text markup is anchored to its glyphs and cannot be moved"},
        {stored, 0, 0, "pdf: the annotation did not move"},
        {*ink, 0, 0, "pdf: the annotation did not move"},
        {*ink, std::nan(""), 1, "pdf: the annotation offset is not finite"},
        {stored, 1, inf, "pdf: the annotation offset is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdfm::move_annotation(*doc, 0, c.row, c.dx, c.dy).refusal, c.why);
    }
    AnnotRow direct = stored;
    direct.annot_ref = QPDFObjGen();
    EXPECT_EQ(pdfm::move_annotation(*doc, 0, direct, 1, 1).refusal,
              "pdf: the annotation is a direct /Annots entry with no object of its own to re-author");
    AnnotRow off = *ink;
    // Five session objects exist here, so index 40 is past the end of `minted` and must be
    // refused, not used to index it.
    off.minted_index = 40;
    EXPECT_EQ(pdfm::move_annotation(*doc, 0, off, 1, 1).refusal,
              "pdf: the session annotation has no minted object to move");
    AnnotRow missing = stored;
    missing.annot_ref = QPDFObjGen(77, 0);
    EXPECT_EQ(pdfm::move_annotation(*doc, 0, missing, 1, 1).refusal, "pdf: the annotation's object could not be read");
    // The row's reference cannot be read either, but the page is checked first and its refusal is
    // the one reported.
    EXPECT_EQ(pdfm::move_annotation(*doc, 1, missing, 1, 1).refusal,
              "pdf: annotation moved on a page that does not exist");
}

// Moved, a stored annotation keeps what it names in the file: a square's
// colour held apart and a stamp's appearance stream. The editor lists and
// draws them as the saved file does, though the scratch that parses the
// session's texts holds other objects under those numbers.
TEST(AnnotMove, AMovedAnnotationShowsTheObjectsItNamesAsTheSavedFileDoes)
{
    const std::string file = annottest::page_with_annots(
        {"<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C 8 0 R /BS << /W 6 >> >>",
         "<< /Type /Annot /Subtype /Stamp /Rect [300 300 400 350] /AP << /N 9 0 R >> >>"},
        {"[0 0 1]", pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 50]",
                                        "0 0.8 0 rg 0 0 100 50 re f")});
    auto doc = open_doc(file);
    // These streams take up numbers in the scratch document, among them 8 and 9. If a moved
    // annotation's "8 0 R" were looked up there, it would find one of these streams and not the
    // colour array in the file.
    for (int i = 0; i < 12; ++i)
        (void)QPDFObjectHandle::newStream(&doc->scratch(), "0 0 m");
    for (const AnnotRow& row : pdfm::page_annotations(*doc, 0)) {
        const pdfm::AnnotEditResult r = pdfm::move_annotation(*doc, 0, row, 10, -10);
        ASSERT_TRUE(r.ok) << r.refusal;
    }
    const pdfm::SaveResult saved = Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    auto back = open_doc(saved.bytes);
    // Both lists are compared index by index below, which works because the two moved annotations
    // are listed in the same order before and after the save.
    const std::vector<AnnotRow> shown = pdfm::page_annotations(*doc, 0), read = pdfm::page_annotations(*back, 0);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(read.size(), 2u);
    const AnnotRow* square = find_row(shown, 6);
    ASSERT_NE(square, nullptr);
    // The blue comes from the array in object 8, so this passes only if the override's reference
    // was resolved in the file.
    EXPECT_EQ(square->color, (pdfm::Rgb{0, 0, 1}));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].rect, read[i].rect);
        EXPECT_EQ(shown[i].color, read[i].color);
    }
    pdfi::RenderOptions options;
    options.draw_annotations = true;
    auto drawn = rtest::draw(*doc, 0.5, options);
    auto saved_drawn = rtest::draw(*back, 0.5, options);
    ASSERT_TRUE(drawn && saved_drawn);
    long differ = 0;
    for (int y = 0; y < drawn->height(); ++y)
        for (int x = 0; x < drawn->width(); ++x)
            differ += rtest::at(*drawn, x, y) != rtest::at(*saved_drawn, x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
    // Matching pictures alone would not show that the stamp is drawn at all. At half scale column
    // 175 is x 350, inside the moved stamp's 310 to 410, and the stream's green of 0.8 is 204 out
    // of 255.
    EXPECT_TRUE(rtest::near(rtest::at(*drawn, 175, 237), gfx::ColorSetARGB(255, 0, 204, 0)));
}

// The added square is object 16, with its appearance at index 0 of `minted` and its annotation at
// index 1.
TEST(AnnotResize, OnlySessionBoxesResize)
{
    auto doc = open_doc(annottest::fixture_pdf());
    ASSERT_TRUE(pdfm::add_square(*doc, 0, {10, 10, 60, 40}, {0, 0, 0}, 1).ok);
    std::vector<AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    const AnnotRow square = *find_row(rows, 16);
    const std::string ap = doc->minted[0].text;
    // The corners are given in reverse. They must be sorted before they are written, because the
    // box is expected as 20 30 80 90.
    pdfm::AnnotEditResult r = pdfm::resize_annotation(*doc, 0, square, 80, 90, 20, 30);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Resize Annotation");
    EXPECT_NE(doc->minted[1].text.find("/Rect [ 20 30 80 90 ]"), std::string::npos);
    // A resize changes /Rect alone. The appearance keeps its old /BBox, and a viewer stretches it
    // to fit the new box.
    EXPECT_EQ(doc->minted[0].text, ap);
    const std::string once = doc->minted[1].text;
    ASSERT_TRUE(Doc::history(*doc).undo(*doc));
    ASSERT_TRUE(pdfm::resize_annotation(*doc, 0, square, 20, 30, 80, 90).ok);
    // The same box given by its ordered corners must produce exactly the same text as the reversed
    // corners did.
    EXPECT_EQ(doc->minted[1].text, once);

    const double nan = std::nan("");
    struct Case {
        AnnotRow row;
        double x0, y0, x1, y1;
        const char* why;
    } cases[] = {
        {rows[0], 0, 0, 50, 50, "pdf: a note icon or a text markup has no free size"},
        {*find_row(rows, 10), 0, 0, 50, 50, "pdf: a note icon or a text markup has no free size"},
        {*find_row(rows, 8), 0, 0, 50, 50, "pdf: only an annotation added in this session can be resized"},
        {square, 0, 0, 0.5, 50, "pdf: the annotation box would be smaller than a point"},
        {square, 0, 0, 50, nan, "pdf: the annotation box is not finite"},
        {square, 20, 30, 80, 90, "pdf: the annotation did not change size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdfm::resize_annotation(*doc, 0, c.row, c.x0, c.y0, c.x1, c.y1).refusal, c.why);
    }
    EXPECT_EQ(pdfm::resize_annotation(*doc, 3, square, 0, 0, 9, 9).refusal,
              "pdf: annotation resized on a page that does not exist");
    AnnotRow off = square;
    off.minted_index = 9;
    EXPECT_EQ(pdfm::resize_annotation(*doc, 0, off, 0, 0, 9, 9).refusal,
              "pdf: the session annotation has no minted object to resize");
}

} // namespace
