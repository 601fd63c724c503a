/*
 * Builds small PDFs in memory, opens them into a pdfm::Doc and checks the page rows that result:
 * boxes, rotation, display size and resource name tables. Most tests run a table of cases, each in
 * a fresh Doc. The strings given to raw_pdf take their object numbers from their place in the
 * list, starting at 1, so adding or moving one breaks the references written in the others. The
 * last two tests check crop margins on a PageRow filled by hand and object replacement through the
 * Doc's overrides map.
 */
#include <gtest/gtest.h>

#include "core_test_util.h"

using coretest::open_ok;
using pdfm::Box;

namespace {

// One page whose dictionary carries `page_entries`.
std::string one_page(const std::string& page_entries)
{
    // The entries are pasted unescaped into object 3, so they must be valid dictionary text; an
    // empty string leaves only the type and the parent.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + page_entries + " >>",
    });
}

} // namespace

TEST(PageRows, MediaBoxIsNormalised)
{
    struct Case {
        std::string entries;
        Box media;
    };
    // Corners may come in any order: [200 300 -10 -20] is sorted to -10, -20, 200, 300, which is
    // 210 wide and 320 high. An unusable box is dropped as a whole, so [0 0 0 792] keeps nothing
    // of its own.
    const Case cases[] = {
        {"/MediaBox [0 0 200 300]", {0, 0, 200, 300}},
        {"/MediaBox [200 300 -10 -20]", {-10, -20, 200, 300}},
        {"/MediaBox [0 0 100.5 50.25]", {0, 0, 100.5, 50.25}},
        {"", pdfm::kLetterBox},                            // missing
        {"/MediaBox [0 0 100]", pdfm::kLetterBox},         // three numbers
        {"/MediaBox [0 0 /a 100]", pdfm::kLetterBox},      // not a number
        {"/MediaBox (0 0 100 100)", pdfm::kLetterBox},     // not an array
        {"/MediaBox [0 0 0 792]", pdfm::kLetterBox},       // no width
        {"/MediaBox [10 10 200 10]", pdfm::kLetterBox},    // no height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        pdfm::Doc d;
        open_ok(d, one_page(c.entries));
        EXPECT_EQ(d.rows[0].media_box, c.media);
        EXPECT_DOUBLE_EQ(d.rows[0].width, c.media.width());
        EXPECT_DOUBLE_EQ(d.rows[0].height, c.media.height());
    }
}

TEST(PageRows, RotationIsNormalisedAndSwapsTheDisplaySize)
{
    struct Case {
        std::string rotate;
        int32_t rotation;
    };
    // Whole turns are taken off: -90 becomes 270, 450 becomes 90 and -720 becomes 0. A real number
    // counts if its value is whole, as 90.0 is; anything that is not a multiple of 90, or not a
    // number, reads as 0.
    const Case cases[] = {
        {"0", 0},   {"90", 90},   {"180", 180}, {"270", 270}, {"-90", 270},  {"450", 90},
        {"-720", 0}, {"45", 0},   {"90.0", 90}, {"90.5", 0},  {"/R90", 0},   {"(90)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        pdfm::Doc d;
        open_ok(d, one_page("/MediaBox [0 0 200 300] /Rotate " + c.rotate));
        const pdfm::PageRow& row = d.rows[0];
        EXPECT_EQ(row.rotation, c.rotation);
        bool swapped = c.rotation == 90 || c.rotation == 270;
        EXPECT_DOUBLE_EQ(row.width, swapped ? 300 : 200);
        EXPECT_DOUBLE_EQ(row.height, swapped ? 200 : 300);
    }
}

TEST(PageRows, CropBoxIsClippedToTheMediaBox)
{
    struct Case {
        std::string crop;
        bool has;
        // Left empty when `has` is false, and not compared then.
        Box box;
    };
    // The expected box is the overlap with 612 by 792: [500 100 900 900] loses its right and top
    // parts and ends at 612, 792. [700 800 900 900] starts beyond both edges, so no crop remains.
    const Case cases[] = {
        {"[10 20 300 400]", true, {10, 20, 300, 400}},
        {"[300 400 10 20]", true, {10, 20, 300, 400}},
        {"[-50 -50 100 100]", true, {0, 0, 100, 100}},
        {"[500 100 900 900]", true, {500, 100, 612, 792}},
        {"[700 800 900 900]", false, {}},   // outside: no area
        {"[100 100 100 300]", false, {}},   // degenerate
        {"[0 0 1]", false, {}},             // malformed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crop);
        pdfm::Doc d;
        open_ok(d, one_page("/MediaBox [0 0 612 792] /CropBox " + c.crop));
        const pdfm::PageRow& row = d.rows[0];
        EXPECT_EQ(row.has_crop, c.has);
        EXPECT_EQ(row.crop_in_use, c.has);
        if (c.has) {
            EXPECT_EQ(row.crop_box, c.box);
        }
        // The display size stays the media box's.
        EXPECT_DOUBLE_EQ(row.width, 612);
    }
}

TEST(PageRows, InheritedAttributesAndResourcesNearestWins)
{
    pdftest::Options o = coretest::pages(2);
    o.inherit = true;
    o.rotate = 270;
    o.width = 400;
    o.height = 500;
    pdfm::Doc d;
    open_ok(d, pdftest::make_pdf(o));
    for (const pdfm::PageRow& row : d.rows) {
        EXPECT_EQ(row.media_box, (Box{0, 0, 400, 500}));
        EXPECT_EQ(row.rotation, 270);
        // A 270 degree turn swaps the sides, so the 500 high box shows 500 wide.
        EXPECT_DOUBLE_EQ(row.width, 500);
        // Asserted, not just expected, because at() below throws when the key is missing.
        ASSERT_EQ(row.names.font.count("/F1"), 1u);
        EXPECT_EQ(row.names.font.at("/F1").ref, QPDFObjGen(3, 0));
        EXPECT_FALSE(row.names.font.at("/F1").direct);
    }

    // The page defines /F1 directly and /GS1; the parent defines /F1, /F2 and
    // /X1, which the page's own /Resources replaces as a whole.
    std::string bytes = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 4 0 R /F2 4 0 R >> "
        "/XObject << /X1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 << /Type /Font /Subtype "
        "/Type1 /BaseFont /Courier >> >> /ExtGState << /GS1 << /CA 0.5 >> >> /ColorSpace << "
        "/CS0 [/Separation /Spot /DeviceCMYK 6 0 R] >> /Shading << /Sh1 7 0 R >> /Pattern << "
        "/P1 7 0 R >> /Properties << /MC0 << /Foo 1 >> >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""),
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 6 0 R >>",
    });
    // Opens the second file into the Doc used above, so the rows must be read again after this.
    open_ok(d, bytes);
    const pdfm::PageNameTables& t = d.rows[0].names;
    ASSERT_EQ(t.font.size(), 1u);
    EXPECT_TRUE(t.font.at("/F1").direct);
    QPDFObjectHandle f1 = t.font.at("/F1").object;
    // Courier is the page's own font; Helvetica would mean the parent's object 4 had been taken.
    EXPECT_EQ(f1.getKey("/BaseFont").getName(), "/Courier");
    EXPECT_EQ(t.font.count("/F2"), 0u);
    // The page has no /XObject of its own, yet the parent's /X1 is not merged in.
    EXPECT_TRUE(t.xobject.empty());
    EXPECT_EQ(t.extgstate.count("/GS1"), 1u);
    EXPECT_EQ(t.colorspace.count("/CS0"), 1u);
    EXPECT_EQ(t.shading.at("/Sh1").ref, QPDFObjGen(7, 0));
    EXPECT_EQ(t.pattern.count("/P1"), 1u);
    EXPECT_EQ(t.properties.count("/MC0"), 1u);
    // Category lookup used by resource changes: 0 CS, 1 ExtGState, 2 Font,
    // 3 XObject, anything else CS.
    EXPECT_EQ(&d.rows[0].names.of_category(2), &d.rows[0].names.font);
    // Addresses are compared, so the lookup has to return the row's own table and not an equal
    // copy.
    EXPECT_EQ(&d.rows[0].names.of_category(3), &d.rows[0].names.xobject);
    EXPECT_EQ(&d.rows[0].names.of_category(1), &d.rows[0].names.extgstate);
    EXPECT_EQ(&d.rows[0].names.of_category(7), &d.rows[0].names.colorspace);
}

TEST(PageRows, ResourceWalkStopsAfter64Dictionaries)
{
    // A page without resources under a chain of /Parent dictionaries (a
    // /Parent chain is not the page tree: qpdf finds the page through /Kids
    // of node 2). The page is walk level 1; the first dictionary with
    // /Resources is at level `first`, and every level from there defines
    // /F<L>: the nearest one is the page's whole set, within 64 levels.
    const int chain = 70;
    // The nearest parent, the last level still searched, and the first one past the limit.
    for (const int first : {2, 64, 65}) {
        SCOPED_TRACE(first);
        std::vector<std::string> objs = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 10 10] >>",
        };
        for (int level = 2; level <= chain; ++level) {
            // Level 2 is object 4, which the page names as its /Parent, and level 70 is object 72.
            // The objects must be appended in level order for these numbers to hold.
            int self = 2 + level;
            std::string parent = level < chain ? " /Parent " + std::to_string(self + 1) + " 0 R" : "";
            // Each level uses a font name of its own, so the name found tells which level supplied
            // it.
            std::string res =
                level >= first ? "/Resources << /Font << /F" + std::to_string(level) + " << >> >> >>" : "";
            objs.push_back("<< " + res + parent + " >>");
        }
        pdfm::Doc d;
        open_ok(d, pdftest::raw_pdf(objs));
        const pdfm::NameTable& font = d.rows[0].names.font;
        if (first <= 64) {
            EXPECT_EQ(font.size(), 1u);
            EXPECT_EQ(font.count("/F" + std::to_string(first)), 1u);
        } else {
            EXPECT_TRUE(font.empty());
        }
    }
}

TEST(PageRows, ParentCycleInAttributesIsBounded)
{
    // A page whose /Parent is itself: the attribute walks stop.
    pdfm::Doc d;
    open_ok(d, pdftest::raw_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 3 0 R >>",
               }));
    // No /MediaBox turns up on the loop, so the default applies; an unbounded walk would hang here
    // instead of failing.
    EXPECT_EQ(d.rows[0].media_box, pdfm::kLetterBox);
}

TEST(CropHelpers, MarginsRoundTripInEveryOrientation)
{
    pdfm::PageRow row;
    row.media_box = {0, 0, 612, 792};
    row.rotation = 90;
    Box crop{10, 20, 600, 780};
    // The margins are those of the page as displayed. Turned by 90, the crop's left gap of 10
    // becomes the top, its bottom gap of 20 the left, its right gap (612 - 600 = 12) the bottom
    // and its top gap (792 - 780 = 12) the right.
    pdfm::Margins m = pdfm::crop_margins_of(row, crop);
    EXPECT_DOUBLE_EQ(m.top, 10);
    EXPECT_DOUBLE_EQ(m.left, 20);
    EXPECT_DOUBLE_EQ(m.bottom, 12);
    EXPECT_DOUBLE_EQ(m.right, 12);
    EXPECT_EQ(pdfm::crop_box_from_margins(row, m), crop);

    // 45 is no valid page rotation, but both helpers must still treat it alike for the box to come
    // back.
    for (int rot : {0, 90, 180, 270, 45}) {
        SCOPED_TRACE(rot);
        row.rotation = rot;
        // The four gaps differ (7, 11, 112 and 191), so two swapped sides could not cancel out
        // unnoticed.
        Box c{7, 11, 500, 601};
        EXPECT_EQ(pdfm::crop_box_from_margins(row, pdfm::crop_margins_of(row, c)), c);
    }
    // The loop leaves the rotation at 45. Unrotated, the top margin is 792 - 784 = 8 and the right
    // one 612 - 603 = 9.
    row.rotation = 0;
    pdfm::Margins up = pdfm::crop_margins_of(row, Box{1, 2, 603, 784});
    EXPECT_DOUBLE_EQ(up.top, 8);
    EXPECT_DOUBLE_EQ(up.left, 1);
    EXPECT_DOUBLE_EQ(up.bottom, 2);
    EXPECT_DOUBLE_EQ(up.right, 9);
    // Negative margins never leave the media box.
    EXPECT_EQ(pdfm::crop_box_from_margins(row, {-5, -5, -5, -5}), row.media_box);
}

TEST(EffectiveObject, OverrideReplacesIndirectObjectsOnly)
{
    pdfm::Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(1)));
    QPDFObjectHandle font = d.qpdf->getObject(3, 0);
    EXPECT_TRUE(pdfm::effective_object(d, font).isSameObjectAs(font));
    QPDFObjectHandle repl = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // Keyed by object number and generation. The text is only a placeholder here; the parsed
    // handle beside it supplies the replacement.
    d.overrides[QPDFObjGen(3, 0)] = pdfm::Override{"<< ... >>", repl};
    // The handle was fetched before the override was set and still leads to the replacement.
    EXPECT_EQ(pdfm::effective_object(d, font).getKey("/BaseFont").getName(), "/Courier");
    // A direct object is never replaced; an override that did not parse
    // leaves the object as it is.
    QPDFObjectHandle direct = QPDFObjectHandle::newDictionary();
    EXPECT_TRUE(pdfm::effective_object(d, direct).isSameObjectAs(direct));
    // An uninitialized handle stands for text that did not parse. The entry stays in the map, so
    // finding the key is not enough to replace the object.
    d.overrides[QPDFObjGen(3, 0)].object = QPDFObjectHandle();
    EXPECT_TRUE(pdfm::effective_object(d, font).isSameObjectAs(font));
}
