// The Object tool's engine side: listing, hit testing, and the commands as
// one labelled step each with the object's record reported back.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/object_tools.h"
#include "pdf/edit/page.h"
#include "pdf/pages/page_ops.h"

namespace {

using edittest::open;
using edittest::page_bytes;
using edittest::Snapshot;
using pdfw::ObjectRecord;

const char* kFour = "0 0 10 10 re f\n20 20 10 10 re f\n40 40 10 10 re f\n60 60 10 10 re f\n";

std::vector<std::string> oids(pdfm::Doc& doc)
{
    std::vector<std::string> out;
    for (const ObjectRecord& r : pdfw::list_objects(doc, 0))
        out.push_back(r.oid);
    return out;
}

TEST(ObjectTools, ListingSkipsClipInstallersButCountsThemForOrder)
{
    auto doc = open(edittest::one_page("0 0 100 100 re W f 10 10 20 20 re f BT (x) Tj ET 0 0 9 9 re W n /Sh sh"));
    std::vector<ObjectRecord> list = pdfw::list_objects(*doc, 0);
    // The shading has no exact bounds; the text is measured by what it draws.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].kind, "Text");
    EXPECT_EQ(list[1].oid, "p0/2");
    const ObjectRecord& r = list[0];
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.ord, 0);
    EXPECT_EQ(r.oid, "p0/1");
    EXPECT_EQ(r.kind, "Path");
    EXPECT_EQ(r.art, (std::array<double, 4>{10, 762, 20, 20}));
    EXPECT_EQ(r.rect, (std::array<double, 4>{6, 758, 28, 28}));
    EXPECT_TRUE(r.clipped);
    EXPECT_FALSE(r.resizable);
    EXPECT_TRUE(r.canLower);  // the clipping path below still counts
    EXPECT_TRUE(r.canRaise);  // so does the text above

    // A clip made by W n is a filler and counts for nothing.
    auto plain = open(edittest::one_page("0 0 100 100 re W n 10 10 20 20 re f"));
    list = pdfw::list_objects(*plain, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].canLower);
    EXPECT_FALSE(list[0].canRaise);

    EXPECT_TRUE(pdfw::list_objects(*doc, 5).empty());
    EXPECT_TRUE(pdfw::list_objects(*doc, -1).empty());
}

TEST(ObjectTools, HitTestTakesTheTopmostAndIncludesEdges)
{
    auto doc = open(edittest::one_page("0 0 100 100 re f 50 50 100 100 re f"));
    ObjectRecord r;
    // Display y of user 60 is 732; both rectangles hold it, the later wins.
    ASSERT_TRUE(pdfw::object_at(*doc, 0, &r, 60, 732));
    EXPECT_EQ(r.oid, "p0/1");
    ASSERT_TRUE(pdfw::object_at(*doc, 0, &r, 10, 780));
    EXPECT_EQ(r.oid, "p0/0");
    // The first rectangle's pick box runs from x -4 (clamped to 0) to 104.
    EXPECT_TRUE(pdfw::object_at(*doc, 0, nullptr, 0, 780));
    EXPECT_TRUE(pdfw::object_at(*doc, 0, nullptr, 104, 780));
    EXPECT_FALSE(pdfw::object_at(*doc, 0, nullptr, 104.01, 780));
    EXPECT_FALSE(pdfw::object_at(*doc, 0, &r, 300, 300));
}

TEST(ObjectTools, TextIsMeasuredByWhatItDrawsInDisplaySpace)
{
    // A line of text on a page turned by 90 degrees: user x runs down the
    // displayed page and user y across it, so the text box stands upright.
    pdftest::Options o;
    o.content = "BT /F1 20 Tf 100 200 Td (HHHHHH) Tj ET";
    o.rotate = 90;
    auto doc = open(pdftest::make_pdf(o));
    std::vector<ObjectRecord> list = pdfw::list_objects(*doc, 0);
    ASSERT_EQ(list.size(), 1u);
    const ObjectRecord& r = list[0];
    EXPECT_EQ(r.oid, "p0/0");
    EXPECT_EQ(r.kind, "Text");
    // Capital H sits on the baseline (display x 200) and rises to about
    // 14 points at size 20; six of them run from display y 100 down by
    // roughly 80 points.
    EXPECT_NEAR(r.art[0], 200, 1.5);
    EXPECT_NEAR(r.art[2], 14.3, 1.5);
    EXPECT_NEAR(r.art[1], 100, 3);
    EXPECT_GT(r.art[3], 60);
    EXPECT_LT(r.art[3], 100);
    // The pick rectangle is the box with its 4-point margin.
    EXPECT_NEAR(r.rect[0], r.art[0] - 4, 1e-9);
    EXPECT_NEAR(r.rect[1], r.art[1] - 4, 1e-9);
    EXPECT_NEAR(r.rect[2], r.art[2] + 8, 1e-9);
    EXPECT_NEAR(r.rect[3], r.art[3] + 8, 1e-9);
    EXPECT_TRUE(r.resizable);

    ObjectRecord hit;
    ASSERT_TRUE(pdfw::object_at(*doc, 0, &hit, 207, 130));
    EXPECT_EQ(hit.oid, "p0/0");
    // Where the unturned page would have drawn it, and beside the glyphs.
    EXPECT_FALSE(pdfw::object_at(*doc, 0, nullptr, 130, 207));
    EXPECT_FALSE(pdfw::object_at(*doc, 0, nullptr, 230, 130));
    EXPECT_FALSE(pdfw::object_at(*doc, 0, nullptr, 207, 200));
}

TEST(ObjectTools, TextThatDrawsNothingHasNoBox)
{
    // Invisible text draws no outline: it is neither listed nor hit.
    auto doc = open(edittest::one_page("BT /F1 20 Tf 3 Tr 100 200 Td (HH) Tj ET 0 0 10 10 re f"));
    const std::vector<ObjectRecord> list = pdfw::list_objects(*doc, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, "Path");
    EXPECT_FALSE(pdfw::object_at(*doc, 0, nullptr, 110, 585));
    EXPECT_EQ(pdfw::segment_page(*doc, 0).objects[0].kind, pdfc::kind::Text);
}

TEST(ObjectTools, MoveFollowsTheDisplayMatrix)
{
    pdftest::Options o;
    o.content = "0 0 10 10 re f";
    o.rotate = 90;
    auto doc = open(pdftest::make_pdf(o));
    pdfw::ObjectToolResult r = pdfw::tool_move_object(*doc, 0, "p0/0", 0, 10, 0);
    ASSERT_TRUE(r.accepted) << r.refusal;
    EXPECT_EQ(r.label, "Move Object");
    EXPECT_EQ(page_bytes(*doc, 0), "q\n1 0 0 1 0 10 cm\n0 0 10 10 re f\nQ\n");
    ASSERT_TRUE(r.has_record);
    EXPECT_EQ(r.record.oid, "p0/1");
    EXPECT_EQ(pdfm::Doc::history(*doc).undo_label(), "Move Object");
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);

    // A stale ord reports nothing; the move still happens.
    r = pdfw::tool_move_object(*doc, 0, "p0/1", 5, 0, 10);
    ASSERT_TRUE(r.accepted) << r.refusal;
    EXPECT_FALSE(r.has_record);
}

TEST(ObjectTools, ResizeScalesAboutTheAnchor)
{
    auto doc = open(edittest::one_page("10 10 20 20 re f"));
    // Twice as wide about the left edge (display x 10), mirrored vertically
    // about the top edge (display y 762).
    pdfw::ObjectToolResult r = pdfw::tool_resize_object(*doc, 0, "p0/0", 0, 2, -1, 10, 762);
    ASSERT_TRUE(r.accepted) << r.refusal;
    EXPECT_EQ(r.label, "Resize Object");
    ASSERT_TRUE(r.has_record);
    EXPECT_EQ(r.record.art, (std::array<double, 4>{10, 742, 40, 20}));
}

TEST(ObjectTools, RefusalTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    auto doc = open(edittest::one_page("0 0 10 10 re W f 20 20 10 10 re f"));
    doc->rows.push_back(doc->rows[0]);
    doc->rows.back().width = 0;
    const int32_t flat = 1;
    struct Case {
        pdfw::ObjectToolResult result;
        const char* refusal;
    };
    const Case cases[] = {
        {pdfw::tool_move_object(*doc, 7, "p0/1", -1, 1, 1), "no such page"},
        {pdfw::tool_move_object(*doc, flat, "p0/1", -1, 1, 1), "no such page"},
        {pdfw::tool_move_object(*doc, 0, "p0/1", -1, inf, 1), "non-finite delta"},
        {pdfw::tool_move_object(*doc, 0, "p0/0", -1, 1, 1),
         "clip-installer: object arms a clip inherited by later content"},
        {pdfw::tool_resize_object(*doc, 0, "p0/1", -1, 1, std::nan(""), 0, 0), "non-finite resize"},
        {pdfw::tool_resize_object(*doc, 0, "p0/1", -1, 0.0000005, 1, 0, 0), "degenerate scale"},
        {pdfw::tool_resize_object(*doc, 0, "p0/1", -1, 1, 1, 0, 0), "nothing to resize"},
        {pdfw::tool_delete_object(*doc, 0, "p0/9"), "oid-not-found: no CObj 'p0/9' on this page"},
        {pdfw::tool_delete_object(*doc, 9, "p0/1"), "no such page"},
        {pdfw::tool_duplicate_object(*doc, 0, "p0/1", -1, inf, 0), "non-finite offset"},
        {pdfw::tool_reorder_object(*doc, 0, "p0/9", pdfw::ReorderDirection::Front), "oid-not-found"},
        {pdfw::tool_reorder_object(*doc, 0, "p0/1", pdfw::ReorderDirection::Forward), "already at the front"},
        {pdfw::tool_reorder_object(*doc, 0, "p0/0", pdfw::ReorderDirection::Back), "already at the back"},
        {pdfw::tool_reorder_object(*doc, 0, "p0/0", static_cast<pdfw::ReorderDirection>(9)), "already at the back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_FALSE(c.result.accepted);
        EXPECT_EQ(c.result.refusal, c.refusal);
        EXPECT_TRUE(c.result.label.empty());
        EXPECT_FALSE(c.result.has_record);
    }
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
}

TEST(ObjectTools, DeleteKeepsItsOwnLabel)
{
    auto doc = open(edittest::one_page(kFour));
    pdfw::ObjectToolResult r = pdfw::tool_delete_object(*doc, 0, "p0/1");
    ASSERT_TRUE(r.accepted) << r.refusal;
    EXPECT_EQ(r.label, "Delete Object");
    EXPECT_FALSE(r.has_record);
    EXPECT_EQ(oids(*doc), (std::vector<std::string>{"p0/0", "p0/1", "p0/2"}));
}

TEST(ObjectTools, DuplicateIsOneStepWithOrWithoutAnOffset)
{
    for (double dx : {0.0, 30.0}) {
        SCOPED_TRACE(dx);
        auto doc = open(edittest::one_page(kFour));
        pdfw::ObjectToolResult r = pdfw::tool_duplicate_object(*doc, 0, "p0/1", 1, dx, 0);
        ASSERT_TRUE(r.accepted) << r.refusal;
        EXPECT_EQ(r.label, "Duplicate Object");
        pdfm::History& h = pdfm::Doc::history(*doc);
        ASSERT_EQ(h.step_count(), 1);
        EXPECT_EQ(h.undo_label(), "Duplicate Object");
        ASSERT_TRUE(r.has_record);
        EXPECT_EQ(r.record.ord, 2);
        EXPECT_EQ(r.record.art[0], 20 + dx);
        EXPECT_EQ(pdfw::list_objects(*doc, 0).size(), 5u);
        ASSERT_TRUE(h.undo(*doc));
        EXPECT_EQ(page_bytes(*doc, 0), kFour);
    }
}

TEST(ObjectTools, DuplicateWhoseOffsetIsRefusedLeavesEverythingAsItWas)
{
    // The text leaves a singular matrix behind: its copy cannot be moved.
    auto doc = open(edittest::one_page("BT 0 0 0 0 0 0 cm ET 0 0 10 10 re f"));
    ASSERT_TRUE(pdfw::tool_delete_object(*doc, 0, "p0/1").accepted);
    pdfm::Doc::mark_saved(*doc);
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    const Snapshot before = Snapshot::of(*doc);
    pdfw::ObjectToolResult r = pdfw::tool_duplicate_object(*doc, 0, "p0/0", -1, 5, 5);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.refusal, "singular-matrix: CTM at range start is not invertible");
    EXPECT_EQ(Snapshot::of(*doc), before);
    ASSERT_TRUE(pdfm::Doc::history(*doc).redo(*doc));
    EXPECT_FALSE(pdfm::Doc::is_dirty(*doc));
}

TEST(ObjectTools, PaintOrderDirections)
{
    struct Case {
        const char* key;
        pdfw::ReorderDirection direction;
        const char* label;
        std::vector<int> order;  // the original rectangles by position
    };
    using D = pdfw::ReorderDirection;
    const Case cases[] = {
        {"p0/0", D::Front, "Bring to Front", {1, 2, 3, 0}},
        {"p0/0", D::Forward, "Bring Forward", {1, 0, 2, 3}},
        {"p0/3", D::Backward, "Send Backward", {0, 1, 3, 2}},
        {"p0/3", D::Back, "Send to Back", {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = open(edittest::one_page(kFour));
        const std::vector<ObjectRecord> before = pdfw::list_objects(*doc, 0);
        pdfw::ObjectToolResult r = pdfw::tool_reorder_object(*doc, 0, c.key, c.direction);
        ASSERT_TRUE(r.accepted) << r.refusal;
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(pdfm::Doc::history(*doc).undo_label(), c.label);
        const std::vector<ObjectRecord> after = pdfw::list_objects(*doc, 0);
        ASSERT_EQ(after.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(after[i].art, before[static_cast<size_t>(c.order[i])].art);
        // The moved object is found again by kind and painted bounds.
        ASSERT_TRUE(r.has_record);
        EXPECT_EQ(r.record.art, before[c.key == std::string("p0/0") ? 0 : 3].art);
    }
    // Two identical objects: the move succeeds, the record cannot be told.
    auto doc = open(edittest::one_page("0 0 10 10 re f 0 0 10 10 re f 20 20 5 5 re f"));
    pdfw::ObjectToolResult r = pdfw::tool_reorder_object(*doc, 0, "p0/0", D::Front);
    EXPECT_TRUE(r.accepted);
    EXPECT_FALSE(r.has_record);
}

}  // namespace
