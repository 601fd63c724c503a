// Pages as the edits see them: the segment context bound to the page's
// resources, preparation and lookup refusals, resource names, insertion
// points, and the display matrix and pick rectangles.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/pages/page_ops.h"
#include "pdf/project/display.h"

namespace {

using edittest::open;

// Objects 4.. of the resource fixture.
const std::vector<std::string> kPageResources = {
    pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                        std::string("\xff\x00\x00", 3)),
    pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [10 10 0 0] /Matrix [1 0 0 1 5 5]", "0 0 10 10 re f"),
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>",
    "[/Indexed 7 0 R 1 <0000>]",
    "<< /Type /ExtGState /ca 0.5 /CA 0.25 /BM [/Multiply /Normal] >>",
    pdftest::stream_obj("/Type /XObject /Subtype /PS", "x"),
};
// The references count from 4 in the order of kPageResources, so moving an entry there silently
// rebinds these names. Object 7 is the /Indexed array that names itself as its base. Object 8
// serves twice: as the graphics state /GS0, and as /NotStream, an XObject entry that is a
// dictionary without a stream.
const std::string kResourceDict =
    "/XObject << /Im0 4 0 R /Fm0 5 0 R /PS0 9 0 R /NotStream 8 0 R >> "
    "/ColorSpace << /Spot [/Separation /Spot#201 /DeviceCMYK 6 0 R] /Self 7 0 R /Rgb /DeviceRGB >> "
    "/ExtGState << /GS0 8 0 R >>";

TEST(PageContext, CallbacksResolveThroughThePageResources)
{
    // The run before "/Im0 Do" is p0/0 and the lone Q is p0/2. The four other Do operators become
    // p0/3 to p0/6, and they are reported as FormRef even where the name leads to no usable form.
    auto doc = open(edittest::one_page(
        "/Spot cs 1 scn /Self CS /GS0 gs q 10 0 0 10 0 0 cm /Im0 Do Q /Fm0 Do /PS0 Do /NotStream Do /Nope Do",
        kResourceDict, kPageResources));
    pdfc::Segmentation s = pdfw::segment_page(*doc, 0);
    ASSERT_EQ(edittest::keys_and_kinds(s),
              (std::vector<std::string>{"p0/0 GStateRun", "p0/1 ImageXObject", "p0/2 GStateRun", "p0/3 FormRef",
                                        "p0/4 FormRef", "p0/5 FormRef", "p0/6 FormRef"}));
    const pdfc::GStateSnapshot& st = s.objects[0].state;
    EXPECT_EQ(st.fill.space, pdfc::CsSpace::Separation);
    EXPECT_EQ(st.fill.space_name, "/Spot");
    // An /Indexed space whose base is itself resolves to nothing.
    EXPECT_EQ(st.stroke.space, pdfc::CsSpace::Unresolved);
    EXPECT_TRUE(st.stroke.components.empty());
    // /ca sets the fill alpha and /CA the stroke alpha. /BM is an array in this fixture, and its
    // first entry is the one taken.
    EXPECT_EQ(st.fill_alpha, 0.5);
    EXPECT_EQ(st.stroke_alpha, 0.25);
    EXPECT_EQ(st.blend_mode, "/Multiply");
    ASSERT_TRUE(s.objects[1].has_bounds);
    // An image fills the unit square, so the matrix 10 0 0 10 0 0 stretches it to 10 by 10.
    EXPECT_EQ(s.objects[1].bounds, (pdfc::Bounds{0, 0, 10, 10}));
    // The form's box is normalised and moved by its matrix.
    EXPECT_EQ(s.objects[3].bounds, (pdfc::Bounds{5, 5, 15, 15}));
    EXPECT_EQ(s.unresolved_xobjects, 3);  // /PS0, a dictionary, a missing name
}

TEST(PagePrepare, RefusalsOfRowsThatCannotBeEdited)
{
    auto doc = open(edittest::pages_pdf({"0 0 m 10 10 l S", "1 w", "0 0 m S"}));
    // Page 3's /Contents becomes something that is not content.
    doc->rows[2].page.replaceKey("/Contents", QPDFObjectHandle::newInteger(5));
    // Deleting keeps the row and marks it, while duplicating and adding append rows. Three pages
    // therefore become five rows: 1 is the tombstone, 3 the duplicate and 4 the blank page.
    ASSERT_TRUE(pdfm::page_delete(*doc, {1}).ok);
    ASSERT_TRUE(pdfm::page_duplicate(*doc, 0).ok);
    ASSERT_TRUE(pdfm::page_add(*doc, 0, 300, 300).ok);
    const int32_t duplicate = 3, blank = 4;
    ASSERT_EQ(doc->rows.size(), 5u);

    struct Case {
        int32_t row;
        const char* message;
    };
    const Case cases[] = {
        {-1, "page-invalid: no such page id"},
        {5, "page-invalid: no such page id"},
        {1, "page-invalid: page is tombstoned"},
        {duplicate, "page-invalid: minted page (duplicate/imported) has no editable pristine stream"},
        {2, "page-invalid: content parse failed: /Contents is neither stream nor array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Fresh objects for each case, so that a kind or message left by the previous refusal
        // cannot satisfy the checks.
        pdfw::Prepared p;
        pdfw::WbResult r;
        EXPECT_FALSE(pdfw::prepare_page(*doc, c.row, p, r));
        EXPECT_EQ(r.kind, pdfw::WbKind::page_invalid);
        EXPECT_EQ(r.message, c.message);
    }
    pdfw::Prepared p;
    pdfw::WbResult r;
    EXPECT_TRUE(pdfw::prepare_page(*doc, blank, p, r));
    // A blank page is editable: having no objects is not a refusal.
    EXPECT_TRUE(p.segmentation.objects.empty());
    // p still holds the blank page here, so this call also has to overwrite the earlier
    // preparation.
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, p, r));
    EXPECT_EQ(p.pristine, "0 0 m 10 10 l S");
    EXPECT_EQ(p.context.prefix, "p0");
}

TEST(PagePrepare, LookupRefusals)
{
    // On the second page p1/0 is "q 1 w", p1/1 the path and p1/2 "Q 1 0 0 RG". The key p0/1 does
    // name a path on the first page, but a lookup on row 1 must not find it.
    auto doc = open(edittest::pages_pdf({"q 0 0 m S Q", "q 1 w 0 0 m S Q 1 0 0 RG"}));
    struct Case {
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"p1/9", "oid-not-found: no CObj 'p1/9' on this page"},
        {"p0/1", "oid-not-found: no CObj 'p0/1' on this page"},
        {"p1/2", "not-selectable: filler CObj (GStateRun) is not a selectable object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pdfw::Prepared p;
        pdfw::WbResult r;
        EXPECT_FALSE(pdfw::find_object(*doc, 1, c.key, p, r));
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.label.empty());
    }
    pdfw::Prepared p;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::find_object(*doc, 1, "p1/1", p, r));
    EXPECT_EQ(p.found, 1);
}

TEST(PageResources, FreshNamesFillGapsAndCountInheritedNames)
{
    pdfm::NameTable t;
    EXPECT_EQ(pdfw::mint_resource_name(t, "/VX_Im"), "/VX_Im0");
    // Indexing alone inserts an empty entry, which is enough to make the name taken.
    t["/VX_Im0"];
    t["/VX_Im1"];
    EXPECT_EQ(pdfw::mint_resource_name(t, "/VX_Im"), "/VX_Im2");
    EXPECT_EQ(pdfw::mint_resource_name(t, "/VX_Fm"), "/VX_Fm0");
    t.erase("/VX_Im0");
    // The lowest free number is searched for again on each call; no counter is kept. With 0 erased
    // and 1 still taken, the answer is 0 and not 2.
    EXPECT_EQ(pdfw::mint_resource_name(t, "/VX_Im"), "/VX_Im0");

    // A name found only on the /Pages node is taken.
    auto doc = open(edittest::pages_pdf({"0 0 m S"}, "/ExtGState << /VX_GS0 << /ca 1 >> >>", {}, true));
    EXPECT_EQ(pdfw::mint_resource_name(doc->rows[0].names.extgstate, "/VX_GS"), "/VX_GS1");
}

TEST(PageResources, InsertionPointsAndPlacement)
{
    // Operators by index: q 0, cm 1, m 2, l 3, S 4, Q 5, cm 6, m 7, f 8. Index 9 is thus the end
    // of the page.
    auto doc = open(edittest::one_page("q 2 0 0 2 0 0 cm 0 0 m 1 1 l S Q 1 0 0 1 5 5 cm 0 0 m f"));
    pdfw::Prepared p;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::prepare_page(*doc, 0, p, r));
    int32_t index = -1;
    pdfc::Matrix inv{};
    ASSERT_TRUE(pdfw::insertion_point(p, "", false, index, inv, r));
    EXPECT_EQ(index, 9);
    // At the end the q/Q pair has closed, so only the translation by 5 5 is in force, and its
    // inverse moves back by 5.
    EXPECT_EQ(inv, (pdfc::Matrix{1, 0, 0, 1, -5, -5}));
    ASSERT_TRUE(pdfw::insertion_point(p, "p0/1", false, index, inv, r));
    EXPECT_EQ(index, 5);
    // Right after p0/1 the Q has not run yet, so the scale by 2 still applies and the inverse is
    // 0.5.
    EXPECT_EQ(inv, (pdfc::Matrix{0.5, 0, 0, 0.5, 0, 0}));
    ASSERT_TRUE(pdfw::insertion_point(p, "", true, index, inv, r));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(inv, pdfc::kIdentity);

    struct Case {
        const char* anchor;
        bool at_start;
        const char* message;
    };
    const Case cases[] = {
        {"p0/1", true, "bad-geometry: at_start and after_oid name two different anchors"},
        {"p0/9", false, "oid-not-found: no CObj 'p0/9' on this page"},
        {"p0/0", false, "not-selectable: filler CObj (GStateRun) is not an insertion anchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        EXPECT_FALSE(pdfw::insertion_point(p, c.anchor, c.at_start, index, inv, r));
        EXPECT_EQ(r.message, c.message);
    }

    std::vector<pdfc::Op> ops;
    ASSERT_TRUE(pdfw::place_xobject_ops(p.ops(), 0, {200, 0, 0, 100, 72, 500}, "/VX_Im0", ops));
    // Nothing precedes index 0, so the first q needs no newline before it. The q and Q keep the
    // placement matrix away from the rest of the page.
    EXPECT_EQ(pdfc::join_spans({ops, "", 0, false, "", {}}), "q\n200 0 0 100 72 500 cm\n/VX_Im0 Do\nQ\n");
    // After the page's last operator, "f", which no blank follows.
    ASSERT_TRUE(pdfw::place_xobject_ops(p.ops(), 9, pdfc::kIdentity, "/VX_Fm0", ops));
    ASSERT_EQ(ops.size(), 4u);
    // Without the leading newline the new q would join the f into one token, "fq".
    EXPECT_EQ(ops[0].span(), "\nq\n");

    // The all-zero matrix collapses the page to a point. Preparation still succeeds; the refusal
    // comes only when an inverse is needed.
    auto flat = open(edittest::one_page("0 0 0 0 0 0 cm 0 0 m S"));
    ASSERT_TRUE(pdfw::prepare_page(*flat, 0, p, r));
    EXPECT_FALSE(pdfw::insertion_point(p, "", false, index, inv, r));
    EXPECT_EQ(r.message, "singular-matrix: ambient CTM at the insertion point is not invertible");
}

TEST(Display, PageMatrixFollowsRotationAndCropInUse)
{
    auto doc = open(edittest::pages_pdf({"", "", "", ""}, "", {}, false, "/CropBox [10 20 300 400]"));
    struct Case {
        int32_t rotation;
        bool crop_in_use;
        pdfc::Matrix m;
    };
    // With the crop box 10 20 300 400 and 90 degrees, x' = y - 20 and y' = x - 10, so the corner
    // (10, 20) lands on the display origin. An angle of 45 is treated like 0.
    const Case cases[] = {
        {0, false, {1, 0, 0, -1, 0, 792}},    {0, true, {1, 0, 0, -1, -10, 400}},
        {90, true, {0, 1, 1, 0, -20, -10}},   {180, true, {-1, 0, 0, 1, 300, -20}},
        {270, true, {0, -1, -1, 0, 400, 300}}, {45, true, {1, 0, 0, -1, -10, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        doc->rows[0].rotation = c.rotation;
        doc->rows[0].crop_in_use = c.crop_in_use;
        EXPECT_EQ(pdfm::page_display_matrix(*doc, 0), c.m);
    }
    // An unknown row gives the identity instead of an error.
    EXPECT_EQ(pdfm::page_display_matrix(*doc, 9), pdfc::kIdentity);
}

TEST(Display, PickRectanglesGrowClipAndClamp)
{
    const pdfc::Matrix m{1, 0, 0, -1, 0, 100};  // a 100 x 100 page
    // An override box is taken in display coordinates and does not pass through m: {10, 10, 20,
    // 20} grown by 4 starts at 6, 6. Flipped, its top would be at 76.
    auto rect = [&](const std::string& content, int32_t index, std::optional<pdfc::Bounds> box = std::nullopt) {
        pdfc::ContentList l = pdfc::parse_bytes(content.data(), content.size());
        return pdfp::object_display_rect(pdfc::segment(l, {}), index, m, box, 100, 100);
    };
    auto expect = [](std::optional<pdfp::DisplayRect> r, double x, double y, double w, double h) {
        // A failed ASSERT leaves only this lambda, which is why it returns void. It stops the
        // reads below from dereferencing an empty optional; the remaining rectangles are still
        // checked.
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->x, x, 1e-9);
        EXPECT_NEAR(r->y, y, 1e-9);
        EXPECT_NEAR(r->width, w, 1e-9);
        EXPECT_NEAR(r->height, h, 1e-9);
    };
    // The box spans y 10 to 40, which the flip turns into 60 to 90. Growing by 4 on each side
    // gives 6, 56 and a size of 28 by 38.
    expect(rect("10 10 20 30 re f", 0), 6, 56, 28, 38);
    // A mitred stroke of width 2, miter limit 10: 4 + 9 x 0.5 x 2 = 13.
    expect(rect("2 w 40 40 20 20 re S", 1), 26, 26, 48, 48);
    // A round join keeps the plain margin (4 plus the stroke in the bounds).
    expect(rect("2 w 1 j 40 40 20 20 re S", 1), 35, 35, 30, 30);
    // Cut by the clip in force, grown by 4.
    expect(rect("0 0 30 30 re W n 10 10 80 80 re f", 1), 6, 66, 28, 28);
    // Clamped to the page; nothing left gives a 1 x 1 box.
    expect(rect("-50 -50 20 20 re f", 0), 0, 99, 1, 1);
    // An override box needs no bounds.
    expect(rect("BT ET", 0, pdfc::Bounds{10, 10, 20, 20}), 6, 6, 18, 18);
    EXPECT_FALSE(rect("BT (x) Tj ET", 0).has_value());  // inexact bounds
    EXPECT_FALSE(rect("/Sh sh", 0).has_value());
    // The content holds a single object, so index 3 is out of range and yields no rectangle.
    EXPECT_FALSE(rect("0 0 m f", 3).has_value());
}

TEST(Identifiers, FontFamiliesAndTheLiveTextSwitch)
{
    EXPECT_EQ(pdfw::pdf_font_name(7, "12_0"), "pdf:7/12_0");
    // The "#" tells a face name from a resource name under the same number.
    EXPECT_EQ(pdfw::pdf_face_name(7, "Helvetica-Bold"), "pdf:7/#Helvetica-Bold");
    EXPECT_TRUE(pdfw::live_text());
    pdfw::set_live_text(false);
    EXPECT_FALSE(pdfw::live_text());
    // The switch outlives the test, so it is put back for the tests that follow. The check above
    // is an EXPECT because a failed ASSERT would skip this line.
    pdfw::set_live_text(true);
}

}  // namespace
