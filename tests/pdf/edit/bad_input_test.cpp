// Hostile content and hostile requests: every edit either refuses with the
// document as it was or is accepted and exactly reversible; nothing crashes,
// hangs or saves a file qpdf rejects.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/object_tools.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/paint.h"
#include "pdf/edit/path_geometry.h"
#include "pdf/edit/state_ops.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using edittest::check_edit;
using edittest::open;

// Resources of the hostile pages: an image, a form that draws itself, an
// /XObject entry that is not a stream, colour spaces that lead back to
// themselves.
const std::vector<std::string> kObjects = {
    pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        std::string(1, '\x80')),
    pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 5 0 R >> >>",
                        "/Self Do"),
    "<< /Not /AStream >>",
    "[/Indexed 7 0 R 1 <0000>]",
    "[/Separation /Loop 8 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]",
};
// The numbers count from 4 because the entries of kObjects follow the page's own objects in order,
// so /Self at 5 is the second entry. Inserting or reordering an entry there shifts the references
// here and those inside the objects: 7 must stay its own /Indexed base and 8 its own alternate
// space, or the loops vanish.
const std::string kResources =
    "/XObject << /Im 4 0 R /Self 5 0 R /Dict 6 0 R >> /ColorSpace << /Idx 7 0 R /Loop 8 0 R >>";

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::vector<std::string>& hostile_contents()
{
    // Built once on the first call, so the returned reference stays valid for the whole run. The
    // two repeat entries carry 10000 operands each: 5000 string and number pairs, and 5000 times
    // "1 2 ".
    static const std::vector<std::string> contents = {
        "q q 0 0 m 5 5 l S",                             // unbalanced q
        "Q Q 0 0 m 5 5 l S Q",                           // Q at depth 0
        "EMC 0 0 m 5 5 l S /A BMC 1 1 m f",              // unbalanced marked content
        "/A BMC 0 0 m /B BMC 5 5 l S EMC 9 9 m f EMC",   // crossing marked content
        "BT /F1 12 Tf 5 5 Td (no end) Tj 0 0 m S",       // BT without ET
        "0 0 m 5 5 l S BI /W 1 /H 1 /BPC 8 /CS /G ID x", // BI without EI
        "m l 5 c (x) re /N w [1] j q cm Q 0 0 m 5 5 l f",  // missing and mistyped operands
        "foo 1 2 bar 0 0 m 5 5 l S baz",                 // unknown operators
        "BT /F1 12 Tf [" + repeat("(a) -250 ", 5000) + "] TJ ET 0 0 m 5 5 l S",  // a huge TJ
        "[" + repeat("1 2 ", 5000) + "] 0 d 0 0 m 5 5 l S",                     // a huge dash
        "0 0 0 0 0 0 cm 0 0 m 5 5 l S 1 1 m f",           // a singular matrix
        "1e300 0 0 1e300 0 0 cm 0 0 m 5 5 l S",           // a huge one
        "/Missing Do /Missing gs /Missing cs 1 scn /Dict Do 0 0 m 5 5 l f",  // names missing or broken
        "/Idx cs 0 sc /Loop CS 1 SCN 0 0 m 5 5 l B /Self Do q 10 0 0 10 0 0 cm /Im Do Q",
        "0 0 m ) 5 5 l S } 1 1 m f",                     // stray tokens
        "",
    };
    return contents;
}

// Every edit on every selectable object of row 0.
void exercise(pdfm::Doc& doc)
{
    // Taken once and used for all the loops below. Its keys stay usable because check_edit, called
    // here without the trailing true, does not keep the edit.
    const pdfc::Segmentation s = pdfw::segment_page(doc, 0);
    int32_t at = 0;
    for (const pdfc::CObj& o : s.objects) {
        // Objects must tile the operator list with half-open ranges: [0,3) then [3,7) moves at
        // from 0 to 3 to 7, which must equal op_count. A gap, an overlap or a lost tail fails, and
        // an empty page needs op_count 0.
        EXPECT_EQ(o.first, at);
        at = o.end;
    }
    EXPECT_EQ(at, s.op_count);
    colr::ColorSpec red;
    red.kind = colr::ColorKind::DeviceRGB;
    red.components = {1, 0, 0};
    colr::ColorSpec spot;
    spot.kind = colr::ColorKind::Separation;
    spot.components = {1};
    spot.names = {"Loop"};
    pdfw::PathGeometry tri;
    // An open path of two points on the x axis, so its box is 9 wide and has no height.
    tri.segments = {{pdfw::PathGeometry::Move, {0, 0, 0}, {0, 0, 0}}, {pdfw::PathGeometry::Line, {9, 0, 0}, {9, 0, 0}}};
    // Keys of the bottom and top selectable objects, used as reorder anchors. Both stay empty when
    // nothing is selectable, and when k is itself first or last the object is moved relative to
    // itself.
    std::string first, last;
    for (const pdfc::CObj& o : s.objects)
        if (pdfc::is_selectable(o.kind)) {
            if (first.empty())
                first = o.key;
            last = o.key;
        }
    // Filler objects are passed in too, so refusals are exercised along with accepted edits.
    // Results are not looked at here, since either outcome is allowed; check_edit does the
    // judging.
    for (const pdfc::CObj& o : s.objects) {
        const std::string& k = o.key;
        SCOPED_TRACE(k);
        check_edit(doc, 0, [&] { return pdfw::transform_object(doc, 0, k, {2, 0, 0, 2, 5, 5}); });
        // On the page that already scales by 1e300 the product is 1e600, beyond the double limit
        // of about 1.8e308, so this reaches infinities.
        check_edit(doc, 0, [&] { return pdfw::transform_object(doc, 0, k, {1e300, 0, 0, 1e300, 0, 0}); });
        check_edit(doc, 0, [&] { return pdfw::delete_object(doc, 0, k); });
        check_edit(doc, 0, [&] { return pdfw::duplicate_object(doc, 0, k); });
        check_edit(doc, 0, [&] { return pdfw::reorder_object(doc, 0, k, first, pdfw::ZPlace::Below); });
        check_edit(doc, 0, [&] { return pdfw::reorder_object(doc, 0, k, last, pdfw::ZPlace::Above); });
        check_edit(doc, 0, [&] { return pdfw::set_fill_paint(doc, 0, k, red, ""); });
        check_edit(doc, 0, [&] { return pdfw::set_stroke_paint(doc, 0, k, spot, ""); });
        check_edit(doc, 0, [&] { return pdfw::set_fill_alpha(doc, 0, k, 0.5); });
        check_edit(doc, 0, [&] { return pdfw::set_stroke_width(doc, 0, k, 3); });
        check_edit(doc, 0, [&] { return pdfw::set_path_geometry(doc, 0, k, tri); });
    }
    // The rect holds x, y, width and height: {10, 20, 4, 6} is probed at (12, 23). Any hit will
    // do, because another object may lie on top of the one listed.
    for (const pdfw::ObjectRecord& r : pdfw::list_objects(doc, 0))
        EXPECT_TRUE(pdfw::object_at(doc, 0, nullptr, r.rect[0] + r.rect[2] / 2, r.rect[1] + r.rect[3] / 2));
}

TEST(EditBadInput, HostileContentIsRefusedOrEditedReversibly)
{
    for (const std::string& content : hostile_contents()) {
        // Cut to 60 characters because the huge TJ entry alone runs past 45000.
        SCOPED_TRACE(content.substr(0, 60));
        // A fresh document for each content, so the edit kept below cannot leak into the next
        // round.
        auto doc = open(edittest::one_page(content, kResources, kObjects));
        exercise(*doc);
        // One accepted edit kept and saved.
        const pdfc::Segmentation s = pdfw::segment_page(*doc, 0);
        for (const pdfc::CObj& o : s.objects) {
            // Deletion is tried only when the stroke width is refused. The loop stops at the first
            // accepted edit, as the keys in s describe the page before it. If every edit is
            // refused, the document is saved unedited.
            if (check_edit(*doc, 0, [&] { return pdfw::set_stroke_width(*doc, 0, o.key, 4); }, true).ok ||
                check_edit(*doc, 0, [&] { return pdfw::delete_object(*doc, 0, o.key); }, true).ok)
                break;
        }
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        // qpdf warns about malformed content as it was; an edit adds no error
        // and no warning to a clean page.
        const int rc = pdftest::qpdf_check(saved.bytes);
        // qpdf exits with 2 for errors and 3 for warnings, so warnings pass here and are ruled out
        // below only when the source itself checks as 0.
        EXPECT_NE(rc, 2);
        if (pdftest::qpdf_check(doc->source()) == 0) {
            EXPECT_EQ(rc, 0);
        }
    }
}

TEST(EditBadInput, SelfReferencesResolveWithoutRecursion)
{
    auto doc = open(edittest::one_page("/Idx cs /Loop CS /Self Do", kResources, kObjects));
    const pdfc::Segmentation s = pdfw::segment_page(*doc, 0);
    // Fatal on a mismatch because the lines below index both objects: the colour operators form
    // object 0 and Do is object 1.
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_EQ(s.objects[0].state.fill.space, pdfc::CsSpace::Unresolved);
    EXPECT_EQ(s.objects[1].kind, pdfc::kind::FormRef);
    EXPECT_TRUE(s.objects[1].has_bounds);
}

TEST(EditBadInput, KeysAndPagesThatNameNothing)
{
    auto doc = open(edittest::pages_pdf({"q 0 0 m 5 5 l S Q", "0 0 m S"}));
    // Deleting leaves row 1 in place as a tombstone, so the duplicate made next becomes row 2. The
    // rows in the table rely on this order.
    ASSERT_TRUE(pdfm::page_delete(*doc, {1}).ok);
    ASSERT_TRUE(pdfm::page_duplicate(*doc, 0).ok);
    struct Case {
        int32_t row;
        const char* key;
        const char* message;
    };
    // Keys read as page, slash, object index. In row 0 the leading q is object 0, hence the filler
    // refusal for p0/0. A key with another page's prefix is not found, and a bad page is reported
    // before its key is considered.
    const Case cases[] = {
        {0, "", "oid-not-found: no CObj '' on this page"},
        {0, "p0/", "oid-not-found: no CObj 'p0/' on this page"},
        {0, "p1/1", "oid-not-found: no CObj 'p1/1' on this page"},
        {0, "p0/0", "not-selectable: filler CObj (GStateRun) is not a selectable object"},
        {1, "p1/0", "page-invalid: page is tombstoned"},
        {2, "p2/1", "page-invalid: minted page (duplicate/imported) has no editable pristine stream"},
        {7, "p7/0", "page-invalid: no such page id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The identity matrix would change nothing, yet the bad key must still be refused rather
        // than pass as an empty edit.
        EXPECT_EQ(check_edit(*doc, c.row, [&] { return pdfw::transform_object(*doc, c.row, c.key, pdfc::kIdentity); })
                      .message,
                  c.message);
        EXPECT_EQ(check_edit(*doc, c.row, [&] { return pdfw::set_fill_alpha(*doc, c.row, c.key, 0.5); }).message,
                  c.message);
    }
}

}  // namespace

namespace {

TEST(EditBadInput, EncryptedFileWithoutKeyLengthKeepsEditedContentReadable)
{
    pdftest::Encryption e;
    e.revision = 4;  // AES-128
    e.owner = "owner";
    std::string pdf = pdftest::encrypt(edittest::one_page("0 0 m 5 5 l S 1 1 m 9 9 l S"), e);
    // Take /Length out of the encryption dictionary, keeping every offset.
    const size_t standard = pdf.find("/Standard");
    ASSERT_NE(standard, std::string::npos);
    // The leading space keeps the backward search from stopping at an "endobj". The two positions
    // bracket the encryption dictionary, so a /Length 128 belonging to some stream is not touched.
    const size_t begin = pdf.rfind(" obj", standard), end = pdf.find("endobj", standard);
    const size_t length = pdf.find("/Length 128", begin);
    ASSERT_TRUE(length != std::string::npos && length < end);
    // Both names are 7 characters long, and the 128 stays behind as the value of an unknown key.
    // Without /Length the standard's default is 40 bits, while this file's key has 128.
    pdf.replace(length, 7, "/Lxxxxx");

    auto doc = open(pdf);
    ASSERT_TRUE(check_edit(*doc, 0, [&] { return pdfw::set_stroke_width(*doc, 0, "p0/1", 3); }, true).ok);
    // Read before saving, as the reference for the reopened file. A sound structure alone would
    // not show that the content was enciphered with the right key; equal bytes do.
    const std::string edited = edittest::page_bytes(*doc, 0);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 3);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    auto back = open(saved.bytes);
    EXPECT_EQ(edittest::page_bytes(*back, 0), edited);
}

}  // namespace
