// A fixture page edited by each kind of object edit, saved in both tiers,
// checked by qpdf, read back, and drawn by mutool and pdftoppm: equal to the
// original outside the edited objects' pick rectangles and as expected inside
// them. Also: minting on pages that share their resources, and undoing
// everything back to the original file.

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "edit_test_util.h"
#include "pdf/edit/object_tools.h"
#include "pdf/edit/paint.h"
#include "pdf/edit/path_geometry.h"
#include "pdf/edit/state_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using edittest::open;
using Rgb = std::array<int, 3>;
using Rect = std::array<double, 4>;  // x, y, width, height in display units

// Five objects, each in its own q ... Q: a blue square to move, a green one
// to recolour, a red one to make half transparent, a black line to widen and
// a purple square to reshape into a triangle.
const char* kFixture =
    "q 0 0 1 rg 100 600 80 80 re f Q\n"
    "q 0 1 0 rg 300 600 80 80 re f Q\n"
    "q 1 0 0 rg 100 400 80 80 re f Q\n"
    "q 0 0 0 RG 2 w 300 440 m 380 440 l S Q\n"
    "q 0.5 0 0.5 rg 100 200 80 80 re f Q\n";

struct Edited {
    std::string original;
    std::unique_ptr<pdfm::Doc> doc;
    // Pick rectangles of the edited objects, before and after.
    std::vector<Rect> masks;
};

Rect rect_of(pdfm::Doc& doc, int32_t ord)
{
    const std::vector<pdfw::ObjectRecord> list = pdfw::list_objects(doc, 0);
    EXPECT_LT(static_cast<size_t>(ord), list.size());
    return static_cast<size_t>(ord) < list.size() ? list[static_cast<size_t>(ord)].rect : Rect{};
}

std::string key_of(pdfm::Doc& doc, int32_t ord) { return pdfw::list_objects(doc, 0).at(static_cast<size_t>(ord)).oid; }

Edited edited_fixture()
{
    Edited e;
    e.original = edittest::one_page(kFixture);
    e.doc = open(e.original);
    pdfm::Doc& doc = *e.doc;
    for (int32_t ord = 0; ord < 5; ++ord)
        e.masks.push_back(rect_of(doc, ord));

    // Down by 500 points (display y grows downwards).
    pdfw::ObjectToolResult moved = pdfw::tool_move_object(doc, 0, key_of(doc, 0), 0, 0, 500);
    EXPECT_TRUE(moved.accepted) << moved.refusal;
    colr::ColorSpec orange;
    orange.kind = colr::ColorKind::DeviceRGB;
    orange.components = {1, 0.5, 0};
    pdfw::WbResult r = pdfw::set_fill_paint(doc, 0, key_of(doc, 1), orange, "");
    EXPECT_TRUE(r.ok) << r.message;
    r = pdfw::set_fill_alpha(doc, 0, key_of(doc, 2), 0.5);
    EXPECT_TRUE(r.ok) << r.message;
    r = pdfw::set_stroke_width(doc, 0, key_of(doc, 3), 12);
    EXPECT_TRUE(r.ok) << r.message;
    pdfw::PathGeometry triangle;
    triangle.segments = {{pdfw::PathGeometry::Move, {100, 0, 0}, {200, 0, 0}},
                         {pdfw::PathGeometry::Line, {180, 0, 0}, {200, 0, 0}},
                         {pdfw::PathGeometry::Line, {140, 0, 0}, {280, 0, 0}},
                         {pdfw::PathGeometry::Close, {}, {}}};
    r = pdfw::set_path_geometry(doc, 0, key_of(doc, 4), triangle);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(pdfm::Doc::history(doc).step_count(), 5);
    for (int32_t ord = 0; ord < 5; ++ord)
        e.masks.push_back(rect_of(doc, ord));
    return e;
}

// A pixel at display point (x, y) of a 72 dpi picture.
Rgb pixel(const pdftest::Picture& p, double x, double y)
{
    const unsigned char* c = p.at(static_cast<int>(x), static_cast<int>(y));
    return {c[0], c[1], c[2]};
}

bool close_to(const Rgb& a, const Rgb& b, int tol)
{
    for (size_t k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > tol)
            return false;
    return true;
}

TEST(EditFixture, SavedEditsCheckReadBackAndDrawAsExpected)
{
    Edited e = edited_fixture();
    const std::string edited_content = edittest::page_bytes(*e.doc, 0);
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*e.doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, mode == 0 ? 2 : 3);
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        auto back = open(saved.bytes);
        EXPECT_EQ(edittest::page_bytes(*back, 0), edited_content);
        // The minted graphics state came along under its name.
        ASSERT_TRUE(back->rows[0].names.extgstate.count("/VX_GS0"));

        for (const std::string tool : {"mutool", "pdftoppm"}) {
            SCOPED_TRACE(tool);
            if (!pdftest::have_tool(tool))
                GTEST_SKIP() << tool << " is not installed";
            const pdftest::Picture before = pdftest::render_page(tool, e.original, 72);
            const pdftest::Picture after = pdftest::render_page(tool, saved.bytes, 72);
            ASSERT_TRUE(before.ok() && after.ok());
            ASSERT_EQ(after.width, 612);
            ASSERT_EQ(after.height, 792);
            int differing = 0;
            for (int y = 0; y < after.height; ++y)
                for (int x = 0; x < after.width; ++x) {
                    bool masked = false;
                    for (const Rect& m : e.masks)
                        masked = masked || (x >= m[0] - 2 && x <= m[0] + m[2] + 2 && y >= m[1] - 2 &&
                                            y <= m[1] + m[3] + 2);
                    if (!masked && !close_to(pixel(before, x, y), pixel(after, x, y), 8))
                        ++differing;
                }
            EXPECT_EQ(differing, 0);
            const Rgb white{255, 255, 255};
            // The moved square is at its new place and gone from the old.
            EXPECT_TRUE(close_to(pixel(after, 140, 652), {0, 0, 255}, 8));
            EXPECT_TRUE(close_to(pixel(after, 140, 152), white, 8));
            EXPECT_TRUE(close_to(pixel(before, 140, 152), {0, 0, 255}, 8));
            // The recoloured square's centre has the new fill.
            EXPECT_TRUE(close_to(pixel(after, 340, 152), {255, 128, 0}, 8));
            // Red at half opacity over white.
            EXPECT_TRUE(close_to(pixel(after, 140, 352), {255, 128, 128}, 4));
            // The wider stroke covers pixels the old one left.
            EXPECT_TRUE(close_to(pixel(before, 340, 347), white, 8));
            EXPECT_TRUE(close_to(pixel(after, 340, 347), {0, 0, 0}, 8));
            // The square became a triangle.
            EXPECT_TRUE(close_to(pixel(after, 110, 525), white, 8));
            EXPECT_TRUE(close_to(pixel(before, 110, 525), {128, 0, 128}, 8));
            EXPECT_TRUE(close_to(pixel(after, 140, 570), {128, 0, 128}, 8));
        }
    }
}

TEST(EditFixture, UndoingEverythingSavesTheOriginalBytes)
{
    Edited e = edited_fixture();
    pdfm::History& h = pdfm::Doc::history(*e.doc);
    while (h.undo(*e.doc)) {
    }
    EXPECT_EQ(edittest::page_bytes(*e.doc, 0), kFixture);
    EXPECT_FALSE(e.doc->rows[0].content_edited);
    EXPECT_FALSE(e.doc->rows[0].names.extgstate.count("/VX_GS0"));
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*e.doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 1);
    EXPECT_EQ(saved.bytes, e.original);
}

// The unparsed text of an object of a saved file.
std::string unparsed(QPDF& q, int number) { return q.getObject(number, 0).unparseResolved(); }

TEST(EditFixture, MintingOnPagesThatShareResourcesLeavesTheSharedDictionary)
{
    const std::string original = edittest::pages_pdf(
        {"q 1 0 0 rg 10 10 50 50 re f Q", "q 0 1 0 rg 10 10 50 50 re f Q", "0 0 m 5 5 l S"},
        "/ExtGState << /Shared << /ca 0.75 >> >>", {}, true);
    auto doc = open(original);
    for (int32_t row : {0, 1}) {
        pdfw::WbResult r = pdfw::set_fill_alpha(*doc, row, "p" + std::to_string(row) + "/1", 0.5);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.minted);
    }
    // Each page took the first free number of its own.
    EXPECT_TRUE(doc->rows[0].names.extgstate.count("/VX_GS0"));
    EXPECT_TRUE(doc->rows[1].names.extgstate.count("/VX_GS0"));
    EXPECT_FALSE(doc->rows[2].names.extgstate.count("/VX_GS0"));

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    QPDF before, after;
    before.setSuppressWarnings(true);
    after.setSuppressWarnings(true);
    before.processMemoryFile("before", original.data(), original.size());
    after.processMemoryFile("after", saved.bytes.data(), saved.bytes.size());
    // Object 2 is the /Pages node holding the shared /Resources.
    EXPECT_EQ(unparsed(after, 2), unparsed(before, 2));
    std::vector<QPDFObjectHandle> pages = after.getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        QPDFObjectHandle res = pages[static_cast<size_t>(i)].getKey("/Resources");
        ASSERT_TRUE(res.isDictionary());
        QPDFObjectHandle gs = res.getKey("/ExtGState");
        EXPECT_TRUE(gs.getKey("/VX_GS0").isDictionary());
        EXPECT_TRUE(gs.getKey("/Shared").isDictionary());
        EXPECT_TRUE(res.getKey("/Font").isDictionary());
    }
    EXPECT_FALSE(pages[2].hasKey("/Resources"));
    auto back = open(saved.bytes);
    EXPECT_TRUE(back->rows[0].names.extgstate.count("/VX_GS0"));
    EXPECT_FALSE(back->rows[2].names.extgstate.count("/VX_GS0"));
    // After reopening, the next minted name on the page moves on.
    ASSERT_TRUE(pdfw::set_fill_alpha(*back, 0, "p0/1", 0.25).ok);
    EXPECT_TRUE(back->rows[0].names.extgstate.count("/VX_GS1"));
}

TEST(EditFixture, SpotColoursSaveAndDraw)
{
    // Page 2 paints through a /Separation for "Spot 1"; page 1 has no colour
    // space. Page 1 gets a minted /Separation for "Spot 2", then page 2's
    // object for "Spot 1".
    const std::string original = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        pdftest::stream_obj("", "q 0 0 1 rg 100 600 80 80 re f Q q 0 0 1 rg 300 600 80 80 re f Q"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /ColorSpace << "
        "/CS0 7 0 R >> >> >>",
        pdftest::stream_obj("", "/CS0 cs 1 scn 0 0 10 10 re f"),
        "[/Separation /Spot#201 /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]",
    });
    auto doc = open(original);
    colr::ColorSpec spot2;
    spot2.kind = colr::ColorKind::Separation;
    spot2.components = {1};
    spot2.names = {"Spot 2"};
    auto alternate = std::make_shared<colr::ColorSpec>();
    alternate->kind = colr::ColorKind::DeviceCMYK;
    alternate->components = {0, 1, 1, 0};
    spot2.base = alternate;
    pdfw::WbResult r = pdfw::set_fill_paint(*doc, 0, "p0/1", spot2, "");
    ASSERT_TRUE(r.ok) << r.message;
    colr::ColorSpec spot1 = spot2;
    spot1.names = {"Spot 1"};
    r = pdfw::set_fill_paint(*doc, 0, pdfw::list_objects(*doc, 0).at(1).oid, spot1, "");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(doc->minted.size(), 1u);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    for (const std::string tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        if (!pdftest::have_tool(tool))
            GTEST_SKIP() << tool << " is not installed";
        const pdftest::Picture after = pdftest::render_page(tool, saved.bytes, 72);
        ASSERT_TRUE(after.ok());
        // Spot 2 shows as its CMYK alternate (red), Spot 1 as red through
        // page 2's function.
        EXPECT_TRUE(close_to(pixel(after, 140, 152), {237, 28, 36}, 40) ||
                    close_to(pixel(after, 140, 152), {255, 0, 0}, 40));
        EXPECT_TRUE(close_to(pixel(after, 340, 152), {255, 0, 0}, 8));
    }
}

}  // namespace
