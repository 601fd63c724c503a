#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/insert_image.h"
#include "pdf/edit/insert_vector.h"
#include "pdf/edit/page.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

// A PDF to place: 1 catalog, 2 pages (with `pages_entries`), 3 the page
// (with `page_entries`), then `extra` numbered from 4.
std::string source_pdf(const std::string& page_entries, const std::vector<std::string>& extra = {},
                       const std::string& pages_entries = "")
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>",
                                     "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"};
    objs.insert(objs.end(), extra.begin(), extra.end());
    return pdftest::raw_pdf(objs);
}

// Red page with the word "Placed" in Helvetica, its content compressed.
const std::string kPlacedContent = "1 0 0 rg 0 0 612 792 re f 0 g BT /F1 48 Tf 100 400 Td (Placed) Tj ET";

std::string red_page()
{
    return source_pdf("/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R",
                      {pdftest::stream_obj("/Filter /FlateDecode", pdfw::zlib_deflate(kPlacedContent)),
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

pdfw::InsertVectorSpec spec(const std::string& bytes, double x = 0, double y = 0, double w = 306, double h = 396)
{
    pdfw::InsertVectorSpec s;
    s.bytes = bytes;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    return s;
}

// The text of the last minted row (the form) and its bytes.
const pdfm::MintedObject& form_row(const pdfm::Doc& doc)
{
    return doc.minted.back();
}

TEST(InsertVector, PlacedPageKeepsItsBytesSavesAndDraws)
{
    const std::string target = edittest::one_page("0 0 1 rg 400 400 10 10 re f");
    auto doc = edittest::open(target);
    const std::string original = edittest::page_bytes(*doc, 0);
    pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_vector_object(*doc, 0, spec(red_page())); },
                                            true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Place Graphic");
    EXPECT_TRUE(r.minted);
    const pdfc::Segmentation seg = pdfw::segment_page(*doc, 0);
    const int32_t at = pdfw::index_of_key(seg, r.new_key);
    ASSERT_GE(at, 0);
    EXPECT_EQ(seg.objects[static_cast<size_t>(at)].kind, pdfc::kind::FormRef);
    // 612 x 792 into 306 x 396 at the origin, under no ambient transformation.
    EXPECT_EQ(edittest::page_bytes(*doc, 0), original + "\nq\n0.5 0 0 0.5 0 0 cm\n/VX_Fm0 Do\nQ\n");

    // Minted above the file's five objects: the copied resources, the font
    // they reach, then the form holding the still-compressed content.
    ASSERT_EQ(doc->highest_source_object(), 5);
    ASSERT_EQ(doc->minted.size(), 3u);
    EXPECT_EQ(doc->minted[0].text, "<< /Font << /F1 7 0 R >> >>");
    EXPECT_EQ(doc->minted[1].text, "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
    const std::string compressed = pdfw::zlib_deflate(kPlacedContent);
    EXPECT_EQ(form_row(*doc).text, "<< /BBox [ 0 0 612 792 ] /Filter /FlateDecode /Resources 6 0 R /Subtype /Form "
                                   "/Type /XObject /Length " +
                                       std::to_string(compressed.size()) + " >>");
    EXPECT_EQ(form_row(*doc).bytes, compressed);
    EXPECT_TRUE(form_row(*doc).is_stream);

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(saved.bytes.compare(0, target.size(), target), 0);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    if (pdftest::have_tool("pdftotext")) {
        // The text of the placed region is the placed page's text.
        const std::string region = pdftest::pdftotext(saved.bytes, {"-x", "0", "-y", "396", "-W", "306", "-H", "396"});
        EXPECT_EQ(region, pdftest::pdftotext(red_page()));
        EXPECT_NE(region.find("Placed"), std::string::npos);
    }
    for (const std::string tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        if (!pdftest::have_tool(tool))
            continue;
        const pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72);
        ASSERT_TRUE(p.ok());
        const unsigned char* red = p.at(20, 792 - 20);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 60);
        const unsigned char* blue = p.at(405, 792 - 405);  // the page's own square
        EXPECT_LT(blue[0], 60);
        EXPECT_GT(blue[2], 200);
        const unsigned char* outside = p.at(320, 792 - 20);
        EXPECT_GT(outside[0], 240);
        EXPECT_GT(outside[1], 240);
    }

    // Reopened, the saved page shows the form; undone, the save is the file.
    auto reopened = edittest::open(saved.bytes);
    EXPECT_NE(edittest::page_bytes(*reopened, 0).find("/VX_Fm0 Do"), std::string::npos);
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(doc->rows[0].names.xobject.count("/VX_Fm0"), 0u);
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.report.tier, 1);
    EXPECT_TRUE(again.bytes == target);
}

TEST(InsertVector, BoxesContentsAndResourcesOfThePlacedPage)
{
    const std::string plain = "0 0 10 10 re f";
    struct Case {
        const char* name;
        std::string file;
        pdfw::InsertVectorSpec where;
        const char* matrix;     // the placement's cm operands
        const char* form_text;  // the form's dictionary text, %L its /Length
        std::string data;       // the form's bytes
    };
    const Case cases[] = {
        {"upside-down box normalised",
         source_pdf("/MediaBox [612 792 0 0] /Contents 4 0 R", {pdftest::stream_obj("", plain)}), spec("", 0, 0, 306, 396),
         "0.5 0 0 0.5 0 0", "<< /BBox [ 0 0 612 792 ] /Resources << >> /Subtype /Form /Type /XObject /Length %L >>",
         plain},
        {"box corner lands on the rectangle's",
         source_pdf("/MediaBox [100 100 200 300] /Contents 4 0 R", {pdftest::stream_obj("", plain)}),
         spec("", 50, 60, 200, 100), "2 0 0 0.5 -150 10",
         "<< /BBox [ 100 100 200 300 ] /Resources << >> /Subtype /Form /Type /XObject /Length %L >>", plain},
        {"box and resources inherited",
         source_pdf("/Contents 4 0 R", {pdftest::stream_obj("", plain)},
                    "/MediaBox [0 0 100 100] /Resources << /ProcSet [/PDF] >>"),
         spec("", 0, 0, 100, 100), "1 0 0 1 0 0",
         "<< /BBox [ 0 0 100 100 ] /Resources 6 0 R /Subtype /Form /Type /XObject /Length %L >>", plain},
        {"two content streams joined, decoded",
         source_pdf("/MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R]",
                    {pdftest::stream_obj("/Filter /FlateDecode", pdfw::zlib_deflate("0 0 m")),
                     pdftest::stream_obj("", "10 10 l S")}),
         spec("", 0, 0, 100, 100), "1 0 0 1 0 0",
         "<< /BBox [ 0 0 100 100 ] /Resources << >> /Subtype /Form /Type /XObject /Length %L >>", "0 0 m\n10 10 l S"},
        {"indirect decode parameters decoded",
         source_pdf("/MediaBox [0 0 100 100] /Contents 4 0 R",
                    {pdftest::stream_obj("/Filter /FlateDecode /DecodeParms 5 0 R", pdfw::zlib_deflate(plain)),
                     "<< /Predictor 1 >>"}),
         spec("", 0, 0, 100, 100), "1 0 0 1 0 0",
         "<< /BBox [ 0 0 100 100 ] /Resources << >> /Subtype /Form /Type /XObject /Length %L >>", plain},
        {"group copied",
         source_pdf("/MediaBox [0 0 100 100] /Contents 4 0 R /Group << /S /Transparency /CS /DeviceRGB >>",
                    {pdftest::stream_obj("", plain)}),
         spec("", 0, 0, 100, 100), "1 0 0 1 0 0",
         "<< /BBox [ 0 0 100 100 ] /Group 6 0 R /Resources << >> /Subtype /Form /Type /XObject /Length %L >>", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = edittest::open(edittest::one_page("0 0 1 1 re f"));
        ASSERT_EQ(doc->highest_source_object(), 5);
        pdfw::InsertVectorSpec s = c.where;
        s.bytes = c.file;
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_vector_object(*doc, 0, s); }, true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NE(edittest::page_bytes(*doc, 0).find(std::string("q\n") + c.matrix + " cm\n/VX_Fm0 Do\nQ\n"),
                  std::string::npos)
            << edittest::page_bytes(*doc, 0);
        EXPECT_EQ(form_row(*doc).text,
                  pdftest::replace_all(c.form_text, "%L", std::to_string(c.data.size())));
        EXPECT_EQ(form_row(*doc).bytes, c.data);
        pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }
}

TEST(InsertVector, AnchorsAndRepeatedPlacements)
{
    const std::string content = "0 0 1 rg 0 0 10 10 re f";
    auto doc = edittest::open(edittest::one_page(content));
    pdfw::InsertVectorSpec under = spec(red_page(), 0, 0, 612, 792);
    under.at_start = true;
    pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_vector_object(*doc, 0, under); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(edittest::page_bytes(*doc, 0), "q\n1 0 0 1 0 0 cm\n/VX_Fm0 Do\nQ\n" + content);
    ASSERT_EQ(doc->minted.size(), 3u);

    // The same file again: a second full copy and the next name.
    r = pdfw::insert_vector_object(*doc, 0, spec(red_page()));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(doc->minted.size(), 6u);
    EXPECT_EQ(doc->minted[3].text, "<< /Font << /F1 10 0 R >> >>");
    EXPECT_NE(form_row(*doc).text.find("/Resources 9 0 R"), std::string::npos);
    EXPECT_NE(edittest::page_bytes(*doc, 0).find("/VX_Fm1 Do"), std::string::npos);

    // Both anchors named: refused after minting; the rows stay off.
    pdfw::InsertVectorSpec both = spec(red_page());
    both.at_start = true;
    both.after_oid = "p0/0";
    r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_vector_object(*doc, 0, both); });
    EXPECT_EQ(r.message, "bad-geometry: at_start and after_oid name two different anchors");
    ASSERT_EQ(doc->minted.size(), 9u);
    for (size_t i = 6; i < 9; ++i)
        EXPECT_FALSE(doc->minted[i].live);

    // After an object under a flipping transformation, the graphic still
    // lands on the rectangle of default user space.
    auto flipped = edittest::open(edittest::one_page("q 1 0 0 -1 0 792 cm 0 0 10 10 re f"));
    pdfw::InsertVectorSpec after = spec(red_page(), 100, 200, 306, 396);
    after.after_oid = "p0/1";
    r = edittest::check_edit(*flipped, 0, [&] { return pdfw::insert_vector_object(*flipped, 0, after); }, true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NE(edittest::page_bytes(*flipped, 0).find("q\n0.5 0 0 -0.5 100 592 cm\n/VX_Fm0 Do\nQ\n"), std::string::npos)
        << edittest::page_bytes(*flipped, 0);
}

// A placed page whose resources reach `count` indirect objects in all (the
// resource dictionary itself included): a chain of arrays under /Properties.
std::string reaching(int count)
{
    std::vector<std::string> extra = {pdftest::stream_obj("", "0 0 10 10 re f"), "<< /Properties << /P0 6 0 R >> >>"};
    for (int i = 0; i < count - 1; ++i) {
        const int next = 6 + i + 1;
        extra.push_back(i + 1 < count - 1 ? "[ " + std::to_string(next) + " 0 R ]" : "[ ]");
    }
    return source_pdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources 5 0 R", extra);
}

TEST(InsertVector, Refusals)
{
    const std::string plain = pdftest::stream_obj("", "0 0 10 10 re f");
    struct Case {
        const char* name;
        pdfw::InsertVectorSpec spec;
        const char* message;  // the whole message, or its start ending in ": "
    };
    const Case cases[] = {
        {"zero width", spec(red_page(), 0, 0, 0, 10), "bad-geometry: destination rect must be finite with w,h > 0"},
        {"NaN", spec(red_page(), NAN, 0, 1, 1), "bad-geometry: destination rect must be finite with w,h > 0"},
        {"infinite height", spec(red_page(), 0, 0, 1, INFINITY),
         "bad-geometry: destination rect must be finite with w,h > 0"},
        {"no bytes", spec(""), "vector-unsupported: no PDF bytes"},
        {"not a PDF", spec("GIF89a"), "vector-unsupported: placed PDF does not open: "},
        {"encrypted, open without a password", spec(pdftest::encrypt(red_page(), {"", "owner"})),
         "vector-unsupported: placed PDF is encrypted"},
        {"encrypted with a password", spec(pdftest::encrypt(red_page(), {"user", "owner"})),
         "vector-unsupported: placed PDF does not open: "},
        {"no pages",
         spec(pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})),
         "vector-unsupported: placed PDF has no pages"},
        {"three numbers", spec(source_pdf("/MediaBox [0 0 612] /Contents 4 0 R", {plain})),
         "vector-unsupported: placed PDF page 1 has no usable /MediaBox"},
        {"no box", spec(source_pdf("/Contents 4 0 R", {plain})),
         "vector-unsupported: placed PDF page 1 has no usable /MediaBox"},
        {"name in box", spec(source_pdf("/MediaBox [0 0 /W 792] /Contents 4 0 R", {plain})),
         "vector-unsupported: placed /MediaBox is not numeric"},
        {"zero width box", spec(source_pdf("/MediaBox [0 0 0 792] /Contents 4 0 R", {plain})),
         "vector-unsupported: empty placed /MediaBox"},
        {"box beyond doubles", spec(source_pdf("/MediaBox [0 0 1" + std::string(400, '0') + ".5 792] /Contents 4 0 R", {plain})),
         "vector-unsupported: empty placed /MediaBox"},
        {"dictionary in contents", spec(source_pdf("/MediaBox [0 0 9 9] /Contents [4 0 R << >>]", {plain})),
         "vector-unsupported: placed /Contents array holds a non-stream"},
        {"no contents", spec(source_pdf("/MediaBox [0 0 9 9]")),
         "vector-unsupported: placed page 1 has no /Contents"},
        {"comments only",
         spec(source_pdf("/MediaBox [0 0 9 9] /Contents 4 0 R", {pdftest::stream_obj("", " % nothing\n  \n")})),
         "vector-unsupported: placed page 1 has EMPTY content — nothing to place"},
        {"content that does not decode",
         spec(source_pdf("/MediaBox [0 0 9 9] /Contents 4 0 R", {pdftest::stream_obj("/Filter /FlateDecode", "xx")})),
         "vector-unsupported: placed PDF is unreadable: "},
        {"4097 objects", spec(reaching(4097)),
         "vector-unsupported: placed resource tree exceeds the declared 4096-object copy cap"},
        // Copied before the cap was tested, this chain overflowed the stack.
        {"a chain of 100,000 objects", spec(reaching(100000)),
         "vector-unsupported: placed resource tree exceeds the declared 4096-object copy cap"},
        {"no such anchor", [] {
             pdfw::InsertVectorSpec s = spec(red_page());
             s.after_oid = "p0/9";
             return s;
         }(),
         "oid-not-found: no CObj 'p0/9' on this page"},
    };
    auto doc = edittest::open(edittest::one_page("0 0 1 rg 0 0 10 10 re f"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return pdfw::insert_vector_object(*doc, 0, c.spec); });
        EXPECT_FALSE(r.ok);
        const std::string expected = c.message;
        if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(r.message.rfind(expected, 0), 0u) << r.message;
        else
            EXPECT_EQ(r.message, expected);
    }
    for (const pdfm::MintedObject& m : doc->minted)
        EXPECT_FALSE(m.live);

    // Placed content is decoded within the document's decoded-stream limit.
    doc->limits.max_decoded_stream = 1000;
    const std::string bomb = source_pdf("/MediaBox [0 0 9 9] /Contents 4 0 R",
                                        {pdftest::stream_obj("/Filter /FlateDecode", pdfw::zlib_deflate(std::string(5000, ' ') + "0 0 1 1 re f"))});
    EXPECT_EQ(pdfw::insert_vector_object(*doc, 0, spec(bomb)).message.rfind("vector-unsupported: placed PDF is unreadable: ", 0),
              0u);
    doc->limits.max_decoded_stream = pdfm::OpenLimits().max_decoded_stream;

    // Exactly 4096 reached objects are placed, and saved.
    const pdfw::WbResult r = pdfw::insert_vector_object(*doc, 0, spec(reaching(4096), 0, 0, 10, 10));
    ASSERT_TRUE(r.ok) << r.message;
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
}

TEST(InsertVector, HoldsIndirect)
{
    QPDF q;
    q.emptyPDF();
    const QPDFObjectHandle ref = q.makeIndirectObject(QPDFObjectHandle::newInteger(1));
    struct Case {
        const char* name;
        QPDFObjectHandle object;
        bool holds;
    };
    const Case cases[] = {
        {"reference", ref, true},
        {"name", QPDFObjectHandle::newName("/FlateDecode"), false},
        {"null", QPDFObjectHandle::newNull(), false},
        {"flat array", QPDFObjectHandle::parse("[ /A85 /Fl ]"), false},
        {"deep dictionary", QPDFObjectHandle::parse("[ << /A [ << /B 1 >> ] >> ]"), false},
        {"deep reference", [&] {
             QPDFObjectHandle a = QPDFObjectHandle::parse("[ << /A [ << /B 1 >> ] >> ]");
             a.getArrayItem(0).getKey("/A").getArrayItem(0).replaceKey("/B", ref);
             return a;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdfw::holds_indirect(c.object), c.holds);
    }
}

}  // namespace
