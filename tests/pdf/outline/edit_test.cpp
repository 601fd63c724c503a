// Bookmark edits: placement, refusals, labels, undo, and the saved
// /Outlines read back.
#include "pdf/outline/edit.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/outline/reader.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

// Two pages (3, and 4 turned 90 degrees); bookmarks A (kids A1, A2) and B.
std::unique_ptr<pdfm::Doc> doc_with_outline()
{
    // Bookmark ids follow the reading order, kids before the next sibling: A is 0, A1 is 1, A2 is
    // 2 and B is 3. The tests below address bookmarks by these ids, so a change to the tree here
    // changes what they edit.
    auto doc = std::make_unique<pdfm::Doc>();
    EXPECT_TRUE(pdfm::Doc::open(*doc,
                                pdftest::raw_pdf({
                                    "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
                                    "<< /Type /Outlines /First 6 0 R /Last 9 0 R /Count 4 >>",
                                    "<< /Title (A) /Parent 5 0 R /Next 9 0 R /First 7 0 R /Last 8 0 R /Count 2 "
                                    "/Dest [3 0 R /Fit] >>",
                                    "<< /Title (A1) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>",
                                    "<< /Title (A2) /Parent 6 0 R /Prev 7 0 R /Dest [4 0 R /Fit] >>",
                                    "<< /Title (B) /Parent 5 0 R /Prev 6 0 R /Dest [4 0 R /Fit] >>",
                                }),
                                "")
                    .ok);
    return doc;
}

// Titles of the live tree, "A(A1,A2),B".
std::string shape(const std::vector<pdfo::Node>& nodes)
{
    // Calls itself for the kids, so nesting shows as nested parentheses; a bookmark without kids
    // gets none, and an empty tree gives an empty string.
    std::string out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i)
            out += ",";
        out += nodes[i].title;
        if (!nodes[i].kids.empty())
            out += "(" + shape(nodes[i].kids) + ")";
    }
    return out;
}

// Takes a new snapshot at each call, so the text shows the tree as it stands after the latest edit
// or undo.
std::string shape(pdfm::Doc& doc) { return shape(pdfo::snapshot(doc).roots); }

TEST(BookmarkEdit, AddPlacesAndUndoes)
{
    auto doc = doc_with_outline();
    EXPECT_EQ(shape(*doc), "A(A1,A2),B");
    // The place is a pair of parent and the sibling to insert after. A parent of -1 is the top
    // level and a sibling of -1 is the first position, so this lands before A.
    pdfo::EditResult r = pdfo::bookmark_add(*doc, "New", {-1, -1}, {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Add Bookmark");
    // The ids 0 to 3 belong to the bookmarks read from the file, so the first added one is 4.
    EXPECT_EQ(r.node, 4);
    EXPECT_EQ(shape(*doc), "New,A(A1,A2),B");
    // An empty destination is accepted on adding; the bookmark then simply leads nowhere.
    EXPECT_EQ(pdfo::snapshot(*doc).roots[0].refusal, "this bookmark has no destination");
    // Parent 0 is A and sibling 1 is A1, so the new kid goes between A1 and A2.
    ASSERT_TRUE(pdfo::bookmark_add(*doc, "Kid", {0, 1}, {}).ok);
    EXPECT_EQ(shape(*doc), "New,A(A1,Kid,A2),B");
    EXPECT_TRUE(doc->outline.edited);

    // One undo for each of the two adds. Afterwards the edited mark must be gone too, as the
    // outline is back to what the file holds.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_FALSE(doc->outline.edited);
    EXPECT_EQ(pdfo::bookmark_add(*doc, "Again", {0, -1}, {}).node, 4);  // the undone id again
    EXPECT_EQ(shape(*doc), "A(Again,A1,A2),B");
}

TEST(BookmarkEdit, AddedDestinationOnATurnedPageReadsBack)
{
    auto doc = doc_with_outline();
    pdfo::DestSpec dest;
    dest.page = 1;
    // The position is given in display space on the page turned 90 degrees, and must come back as
    // the same 100 and 200.
    dest.has_x = dest.has_y = true;
    dest.x = 100;
    dest.y = 200;
    // Sibling 3 is B, the last root, so the new bookmark ends the top level.
    pdfo::EditResult r = pdfo::bookmark_add(*doc, "Turned", {-1, 3}, dest);
    ASSERT_TRUE(r.ok) << r.message;
    const pdfo::Node& node = pdfo::snapshot(*doc).roots.back();
    EXPECT_TRUE(node.ok);
    EXPECT_EQ(node.page, 1);
    EXPECT_DOUBLE_EQ(node.x, 100);
    EXPECT_DOUBLE_EQ(node.y, 200);
    // Pages count from zero, so 2 is the first index past the end of this two-page document.
    dest.page = 2;
    EXPECT_EQ(pdfo::bookmark_add(*doc, "x", {}, dest).message,
              "pdf: bookmark_add: the destination names no page of this document");
}

TEST(BookmarkEdit, Refusals)
{
    auto doc = doc_with_outline();
    // Holds the result and not the call: the edits all run while the array below is being filled,
    // one after another on the same document. A refusal that changed the tree would therefore
    // disturb the cases after it.
    struct Case {
        pdfo::EditResult result;
        const char* message;
    };
    // The placement cases differ in a detail: id 7 doesn't exist at all, while id 1 exists but is
    // a kid of A and not a root. Moving A under A1 would put it inside itself. A2 already follows
    // A1 and A1 is already first, so those two moves change nothing and are refused as well.
    const Case cases[] = {
        {pdfo::bookmark_add(*doc, "", {}, {}), "pdf: bookmark_add: a bookmark needs a title"},
        {pdfo::bookmark_add(*doc, "x", {9, -1}, {}), "pdf: bookmark_add: the parent bookmark is not in this document"},
        {pdfo::bookmark_add(*doc, "x", {-1, 7}, {}),
         "pdf: bookmark_add: the bookmark to insert after is not in this document"},
        {pdfo::bookmark_add(*doc, "x", {-1, 1}, {}),
         "pdf: bookmark_add: the bookmark to insert after is not a child of that parent"},
        {pdfo::bookmark_delete(*doc, {-4, 40}), "pdf: bookmark_delete: no bookmark to delete"},
        {pdfo::bookmark_rename(*doc, 9, "x"), "pdf: bookmark_rename: no such bookmark"},
        {pdfo::bookmark_rename(*doc, 0, ""), "pdf: bookmark_rename: a bookmark needs a title"},
        {pdfo::bookmark_rename(*doc, 0, "A"), "pdf: bookmark_rename: the title is unchanged"},
        {pdfo::bookmark_move(*doc, 0, {1, -1}), "pdf: bookmark_move: a bookmark cannot be moved inside itself"},
        {pdfo::bookmark_move(*doc, 2, {0, 2}), "pdf: bookmark_move: a bookmark cannot be moved after itself"},
        {pdfo::bookmark_move(*doc, 2, {0, 1}), "pdf: bookmark_move: the bookmark is already there"},
        {pdfo::bookmark_move(*doc, 1, {0, -1}), "pdf: bookmark_move: the bookmark is already there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.result.ok);
        EXPECT_EQ(c.result.message, c.message);
        EXPECT_EQ(c.result.node, -1);
    }
    // Refused edits must leave no undo step behind, or the user would undo something that never
    // happened.
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
    EXPECT_FALSE(doc->outline.edited);
}

TEST(BookmarkEdit, DeleteRenameMoveLabels)
{
    auto doc = doc_with_outline();
    // Moves A2 to the front of A's kids, ahead of A1.
    EXPECT_EQ(pdfo::bookmark_move(*doc, 2, {0, -1}).label, "Move Bookmark");
    EXPECT_EQ(shape(*doc), "A(A2,A1),B");
    EXPECT_EQ(pdfo::bookmark_rename(*doc, 3, "b").label, "Rename Bookmark");
    EXPECT_EQ(pdfo::bookmark_delete(*doc, {3}).label, "Delete Bookmark");
    // Two ids are named, hence the plural label, although A1 lies inside A. A2 isn't named but
    // goes with its parent, which leaves no bookmark at all.
    EXPECT_EQ(pdfo::bookmark_delete(*doc, {0, 1}).label, "Delete Bookmarks");
    EXPECT_EQ(shape(*doc), "");
    EXPECT_FALSE(pdfo::snapshot(*doc).present);
    // Undoes until the history refuses, which takes back the move, the rename and both deletions.
    while (pdfm::Doc::history(*doc).undo(*doc)) {
    }
    EXPECT_EQ(shape(*doc), "A(A1,A2),B");
}

TEST(BookmarkEdit, SavedOutlineReadsBack)
{
    auto doc = doc_with_outline();
    // Step by step: Zed goes after A2, B becomes Bee, A1 moves to the top level after Bee, and A2
    // is deleted. The added bookmark, the renamed one and the moved one all remain to be saved.
    ASSERT_TRUE(pdfo::bookmark_add(*doc, "Zed", {0, 2}, {}).ok);
    ASSERT_TRUE(pdfo::bookmark_rename(*doc, 3, "Bee").ok);
    ASSERT_TRUE(pdfo::bookmark_move(*doc, 1, {-1, 3}).ok);
    ASSERT_TRUE(pdfo::bookmark_delete(*doc, {2}).ok);
    const std::string expected = shape(*doc);
    EXPECT_EQ(expected, "A(Zed),Bee,A1");
    // Both save modes run on the same document, so the first save must not alter the outline the
    // second one writes.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        // The outside tools are optional; without them the read-back below still checks the file.
        if (pdftest::have_tool("qpdf")) {
            EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        }
        pdfm::Doc back;
        ASSERT_TRUE(pdfm::Doc::open(back, saved.bytes, "").ok);
        EXPECT_EQ(shape(back), expected);
        if (pdftest::have_tool("mutool")) {
            // mutool prints one line per item: tabs for its level, then the
            // quoted title.
            pdftest::TempFile file(saved.bytes);
            pdftest::TempFile out("", ".txt");
            ASSERT_EQ(pdftest::run({"mutool", "show", file.path(), "outline"}, out.path()), 0);
            std::istringstream lines(pdftest::read_file(out.path()));
            std::string line, printed;
            while (std::getline(lines, line)) {
                // The title sits between the first two quotes, which works because no title here
                // holds a quote itself.
                const size_t quote = line.find('"');
                if (quote == std::string::npos)
                    continue;
                const size_t end = line.find('"', quote + 1);
                // Counts tabs only up to the opening quote, so later ones in the line don't add to
                // the level. A root with one tab gives "A:1", its kid with two gives "Zed:2".
                printed += (printed.empty() ? "" : ",") + line.substr(quote + 1, end - quote - 1) + ":" +
                           std::to_string(std::count(line.begin(), line.begin() + static_cast<long>(quote), '\t'));
            }
            EXPECT_EQ(printed, "A:1,Zed:2,Bee:1,A1:1");
        }
    }
}

}  // namespace
