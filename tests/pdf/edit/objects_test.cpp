// Whole-object edits: transform (new wrapper, then rewrap), delete,
// duplicate and paint-order moves, with their range guards and refusals.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"

namespace {

using edittest::open;
using edittest::page_bytes;
using edittest::check_edit;

// The length of 3 is passed explicitly because the pixel data holds zero bytes, and a plain C
// string would end at the first one. With width 1, height 1, RGB and 8 bits per component, the
// image needs exactly those 3 bytes. The delete test refers to this stream as object 4 in its
// resource dictionary.
const std::vector<std::string> kImage = {pdftest::stream_obj(
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
    std::string("\xff\x00\x00", 3))};

TEST(Transform, FirstWrapsThenRewritesTheWrapper)
{
    auto doc = open(edittest::one_page("0 0 m 10 10 l S"));
    // The final true accompanies edits that are expected to succeed; the refusal tests below leave
    // that argument out.
    pdfw::WbResult r =
        check_edit(*doc, 0, [&] { return pdfw::transform_object(*doc, 0, "p0/0", {1, 0, 0, 1, 10, 5}); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Transform Object");
    EXPECT_FALSE(r.rewrapped);
    EXPECT_EQ(page_bytes(*doc, 0), "q\n1 0 0 1 10 5 cm\n0 0 m 10 10 l S\nQ\n");

    // The same path is now p0/1, because the inserted q and cm form an object of their own in
    // front of it. The second move is folded into the existing matrix, 10 + 1 and 5 + 2 giving 11
    // and 7, so repeated moves don't nest wrappers.
    r = pdfw::transform_object(*doc, 0, "p0/1", {1, 0, 0, 1, 1, 2});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.rewrapped);
    EXPECT_EQ(page_bytes(*doc, 0), "q\n1 0 0 1 11 7 cm\n0 0 m 10 10 l S\nQ\n");
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 2);
    // Undo gives back each page exactly.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(page_bytes(*doc, 0), "q\n1 0 0 1 10 5 cm\n0 0 m 10 10 l S\nQ\n");
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(page_bytes(*doc, 0), "0 0 m 10 10 l S");
    // Undo must restore the edited flag along with the bytes, so a page taken back to its first
    // state no longer counts as edited.
    EXPECT_FALSE(doc->rows[0].content_edited);
}

TEST(Transform, MatricesAreGivenInPageSpace)
{
    struct Case {
        const char* content;
        const char* key;
        pdfc::Matrix m;
        const char* bytes;
    };
    // The inserted matrix has to be expressed in the object's own space. In the first case the
    // page is scaled by 2, so a page move of (10, 6) becomes 5 3. In the second the object's full
    // offset is (105, 5); doubling about the page origin gives (210, 10), and removing the
    // enclosing shift of 100 leaves 110 10. In the third, Q would also drop the font chosen inside
    // the text object, which normally outlives ET, hence the Tf written after it.
    const Case cases[] = {
        {"2 0 0 2 0 0 cm 0 0 m 10 10 l S", "p0/1", {1, 0, 0, 1, 10, 6},
         "2 0 0 2 0 0 cm q\n1 0 0 1 5 3 cm\n0 0 m 10 10 l S\nQ\n"},
        // Under a wrapper the enclosing CTM is taken out: the scale stays
        // about the page's origin.
        {"1 0 0 1 100 0 cm q 1 0 0 1 5 5 cm 0 0 m S Q", "p0/1", {2, 0, 0, 2, 0, 0},
         "1 0 0 1 100 0 cm q 2 0 0 2 110 10 cm\n0 0 m S Q"},
        // A text object that sets its font gets it again after Q.
        {"BT /F1 12 Tf 10 10 Td (x) Tj ET 0 0 m S", "p0/0", {1, 0, 0, 1, 0, 5},
         "q\n1 0 0 1 0 5 cm\nBT /F1 12 Tf 10 10 Td (x) Tj ET Q\n/F1 12 Tf\n0 0 m S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto doc = open(edittest::one_page(c.content));
        pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::transform_object(*doc, 0, c.key, c.m); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
    }
}

TEST(Transform, Refusals)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* content;
        const char* key;
        pdfc::Matrix m;
        const char* message;
    };
    // The two zero-matrix cases reach different checks. The bare path needs the CTM at its own
    // start inverted, while the path already inside q ... cm takes the rewrap route and needs the
    // enclosing CTM inverted. Inverting is what turns a page-space matrix into a local one, so a
    // zero scale leaves no answer. The q and BMC cases are refused because a wrapper's own q/Q
    // pair must enclose a balanced range.
    const Case cases[] = {
        {"0 0 m S", "p0/0", {1, 0, 0, 1, inf, 0}, "singular-matrix: matrix has a non-finite entry"},
        {"0 0 m S", "p0/0", {std::nan(""), 0, 0, 1, 0, 0}, "singular-matrix: matrix has a non-finite entry"},
        {"0 0 0 0 0 0 cm 0 0 m 1 1 l S", "p0/1", {1, 0, 0, 1, 5, 5},
         "singular-matrix: CTM at range start is not invertible"},
        {"0 0 0 0 0 0 cm q 1 0 0 1 5 5 cm 0 0 m S Q", "p0/1", {1, 0, 0, 1, 5, 5},
         "singular-matrix: enclosing CTM is not invertible"},
        {"0 0 10 10 re W f 5 5 m 6 6 l S", "p0/0", {1, 0, 0, 1, 5, 5},
         "clip-installer: object arms a clip inherited by later content"},
        {"BT q ET", "p0/0", {1, 0, 0, 1, 5, 5}, "unbalanced-range: q/Q unbalanced inside the range"},
        {"BT /A BMC (x) Tj ET EMC", "p0/0", {1, 0, 0, 1, 5, 5},
         "mc-crossing: a marked-content span crosses the range"},
        {"0 0 m S", "p0/7", {1, 0, 0, 1, 5, 5}, "oid-not-found: no CObj 'p0/7' on this page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page(c.content));
        const pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::transform_object(*doc, 0, c.key, c.m); });
        EXPECT_EQ(r.message, c.message);
    }
}

// Removing the image also removes the space behind it, which would leave cm and Q touching and
// read as the single token cmQ. A line feed goes in to keep them apart. The q and cm in front
// stay, since they are a separate object, p0/0.
TEST(Delete, RemovesTheRangeAndKeepsNeighboursApart)
{
    auto doc = open(edittest::one_page("q 2 0 0 2 0 0 cm/Im0 Do Q 0 0 m S", "/XObject << /Im0 4 0 R >>", kImage));
    pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::delete_object(*doc, 0, "p0/1"); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Delete Object");
    EXPECT_EQ(page_bytes(*doc, 0), "q 2 0 0 2 0 0 cm\nQ 0 0 m S");

    // Deleting this path would take its W with it, and the line that follows would then paint
    // unclipped.
    auto clip = open(edittest::one_page("0 0 10 10 re W f 5 5 m 6 6 l S"));
    r = pdfw::delete_object(*clip, 0, "p0/0");
    EXPECT_EQ(r.message, "clip-installer: object arms a clip inherited by later content");
}

// The copy goes directly behind its source, so it takes the next index and later objects move up
// by one. BT resets the text matrix, so the repeated Td puts the copy exactly over the original.
TEST(Duplicate, CopyIsPaintedRightAfterTheSource)
{
    auto doc = open(edittest::one_page("BT /F1 12 Tf 72 700 Td (Hi) Tj ET"));
    pdfw::WbResult r = check_edit(*doc, 0, [&] { return pdfw::duplicate_object(*doc, 0, "p0/0"); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Duplicate Object");
    EXPECT_EQ(r.new_key, "p0/1");
    EXPECT_EQ(page_bytes(*doc, 0), "BT /F1 12 Tf 72 700 Td (Hi) Tj ET\nBT /F1 12 Tf 72 700 Td (Hi) Tj ET");
    pdfc::Segmentation s = pdfw::segment_page(*doc, 0);
    EXPECT_EQ(pdfc::kind_histogram(s), "Text=2");

    // A clip installer is refused here too, but with wording specific to duplication.
    auto clip = open(edittest::one_page("0 0 10 10 re W f 5 5 m 6 6 l S"));
    r = pdfw::duplicate_object(*clip, 0, "p0/0");
    EXPECT_EQ(r.message, "clip-installer: duplicating would re-arm a clip later content inherits");
    // A copy that cannot be tokenised alone (a stray token in the object).
    auto bad = open(edittest::one_page("0 0 m ) S"));
    r = pdfw::duplicate_object(*bad, 0, "p0/0");
    EXPECT_EQ(r.message, "verify-failed: copied range did not re-parse");
}

// Each rectangle ends in its own line feed and no state changes between them, so a move simply
// permutes whole lines, with no separator or q/Q added.
const char* kThree = "0 0 10 10 re f\n20 20 10 10 re f\n40 40 10 10 re f\n";

TEST(Reorder, MovesBetweenNeighboursKeepingEveryOperatorsBytes)
{
    struct Case {
        const char* key;
        const char* target;
        pdfw::ZPlace place;
        const char* bytes;
    };
    // Above means painted later than the target, so the moved bytes land after it in the stream;
    // Below puts them before it.
    const Case cases[] = {
        {"p0/0", "p0/1", pdfw::ZPlace::Above, "20 20 10 10 re f\n0 0 10 10 re f\n40 40 10 10 re f\n"},
        {"p0/0", "p0/2", pdfw::ZPlace::Above, "20 20 10 10 re f\n40 40 10 10 re f\n0 0 10 10 re f\n"},
        {"p0/2", "p0/0", pdfw::ZPlace::Below, "40 40 10 10 re f\n0 0 10 10 re f\n20 20 10 10 re f\n"},
        {"p0/2", "p0/1", pdfw::ZPlace::Below, "0 0 10 10 re f\n40 40 10 10 re f\n20 20 10 10 re f\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto doc = open(edittest::one_page(kThree));
        pdfw::WbResult r =
            check_edit(*doc, 0, [&] { return pdfw::reorder_object(*doc, 0, c.key, c.target, c.place); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.label, "Reorder Object");
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
        // Three rectangles of two operators each, re and f, make six. A higher count would show
        // that a wrapper had been added where the state is the same at both places.
        EXPECT_EQ(doc->rows[0].content->ops.size(), 6u);
    }
    // Facing regular characters get exactly one line feed.
    auto doc = open(edittest::one_page("0 0 10 10 re f 5 5 m 9 9 l S"));
    // The moved path ended the stream and has no trailing space, so its S would run into the 0 of
    // the rectangle. The rectangle keeps its own trailing space, which now ends the page.
    ASSERT_TRUE(pdfw::reorder_object(*doc, 0, "p0/1", "p0/0", pdfw::ZPlace::Below).ok);
    EXPECT_EQ(page_bytes(*doc, 0), "5 5 m 9 9 l S\n0 0 10 10 re f ");
}

// Where the state at the destination differs, the object carries its own
// inside q ... Q: it paints as before, and what follows it paints as before.
TEST(Reorder, CarriesTheStateItPaintedIn)
{
    struct Case {
        const char* content;
        const char* key;
        const char* target;
        pdfw::ZPlace place;
        const char* bytes;
    };
    const pdfw::ZPlace below = pdfw::ZPlace::Below, above = pdfw::ZPlace::Above;
    // State operators are separate objects and stay put; only their effect travels. In the first
    // case the rectangle would turn blue after 0 0 1 rg, so it brings 1 0 0 rg along. In the
    // second it leaves its q ... Q, which remains without it. In the third it moves ahead of the
    // width, colour and matrix settings, and all three are written out again inside its wrapper,
    // the matrix first.
    const Case cases[] = {
        {"1 0 0 rg 0 0 10 10 re f 0 0 1 rg 5 5 10 10 re f", "p0/1", "p0/3", above,
         "1 0 0 rg 0 0 1 rg 5 5 10 10 re f\nq\n1 0 0 rg\n0 0 10 10 re f Q\n"},
        {"q 1 0 0 rg 0 0 10 10 re f Q 20 20 10 10 re f", "p0/1", "p0/3", above,
         "q 1 0 0 rg Q 20 20 10 10 re f\nq\n1 0 0 rg\n0 0 10 10 re f Q\n"},
        {"0 0 10 10 re f 2 w 0 0 1 RG 1 0 0 1 5 5 cm 0 0 m 9 9 l S", "p0/2", "p0/0", below,
         "q\n1 0 0 1 5 5 cm\n0 0 1 RG\n2 w\n0 0 m 9 9 l S\nQ\n0 0 10 10 re f 2 w 0 0 1 RG 1 0 0 1 5 5 cm "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        auto doc = open(edittest::one_page(c.content));
        const pdfw::WbResult r =
            check_edit(*doc, 0, [&] { return pdfw::reorder_object(*doc, 0, c.key, c.target, c.place); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(page_bytes(*doc, 0), c.bytes);
    }
}

TEST(Reorder, Refusals)
{
    struct Case {
        const char* content;
        const char* key;
        const char* target;
        pdfw::ZPlace place;
        const char* message;
    };
    const pdfw::ZPlace below = pdfw::ZPlace::Below, above = pdfw::ZPlace::Above;
    // Indexes count fillers, so 1 w is p0/1 in the third case and cannot serve as a target. The
    // fourth is a no-op because p0/0 is already directly below p0/1. In the sixth, p0/3 lies
    // outside the /A span and p0/1 inside it, so the move would pull the rectangle into the span.
    const Case cases[] = {
        {kThree, "p0/0", "p0/9", above, "target-invalid: no CObj 'p0/9'"},
        {kThree, "p0/0", "p0/0", above, "target-invalid: target is the object itself"},
        {"0 0 m f 1 w 5 5 m f", "p0/0", "p0/1", above, "target-invalid: target is a filler CObj"},
        {kThree, "p0/0", "p0/1", below, "target-invalid: move is a no-op (already there)"},
        {"0 0 10 10 re W f 5 5 m 6 6 l S", "p0/0", "p0/1", above,
         "clip-installer: object arms a clip inherited by later content"},
        {"/A BMC 0 0 10 10 re f EMC 20 20 10 10 re f", "p0/3", "p0/1", below,
         "mc-crossing: move would change marked-content membership"},
        {"BT /A BMC (x) Tj EMC ET EMC 0 0 m 5 5 l S", "p0/0", "p0/2", above,
         "mc-crossing: a marked-content span crosses the range"},
        // A clip cannot be carried: the object would paint outside it.
        {"q 0 0 5 5 re W n 0 0 10 10 re f Q 20 20 10 10 re f", "p0/2", "p0/4", above,
         "gstate-mismatch: graphics state at the destination is incompatible"},
        // A text object whose colour later content inherits: what follows
        // it would change.
        {"BT 1 0 0 rg ET 0 0 10 10 re f 20 20 10 10 re f", "p0/0", "p0/1", above,
         "gstate-mismatch: state drift at untouched 'p0/2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page(c.content));
        // Only the message is compared, so each case must fail on its intended check and not
        // merely be refused.
        const pdfw::WbResult r =
            check_edit(*doc, 0, [&] { return pdfw::reorder_object(*doc, 0, c.key, c.target, c.place); });
        EXPECT_EQ(r.message, c.message);
    }
    // Inside one span objects move freely.
    auto doc = open(edittest::one_page("/A BMC 0 0 5 5 re f 9 9 5 5 re f EMC"));
    // The BMC is p0/0, so the two rectangles are p0/1 and p0/2. Swapping them leaves both between
    // BMC and EMC, and their membership is unchanged.
    EXPECT_TRUE(pdfw::reorder_object(*doc, 0, "p0/1", "p0/2", above).ok);
}

}  // namespace
