// The recognised-text layer (its exact operators, skipped lines, the font it
// uses, the matrix left in force) and page recognition on a scanned fixture:
// invisible text over the picture's words, the picture unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "gfx/color.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/stamp/recognize.h"
#include "pdf/stamp/text_layer.h"
#include "platform/core/shared_library.h"

namespace {

using pdfm::RecognizedLine;

// One page whose only font resource is `font` (dictionary text) under /F0.
std::string recog_font_page(const std::string& content, const std::string& font)
{
    return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
                             "/Font << /F0 5 0 R >> >> >>",
                             pdftest::stream_obj("", content), font});
}

// One page with that media box and further page entries.
std::string recog_box_page(const std::string& media, const std::string& extra = "")
{
    return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox " + media + " /Contents 4 0 R " + extra + " >>",
                             pdftest::stream_obj("", "0 0 m\n")});
}

// The layer the page's content ends with (from its "q\nBT\n3 Tr\n").
std::string recog_layer(pdfm::Doc& doc)
{
    const std::string page = edittest::page_bytes(doc, 0);
    const size_t at = page.rfind("q\nBT\n3 Tr\n");
    return at == std::string::npos ? "<no layer in " + page + ">" : page.substr(at);
}

TEST(TextLayer, Lines)
{
    const std::string head = "q\nBT\n3 Tr\n/VX_OCR 1 Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts\n";
    const struct {
        const char* name;
        std::string content;
        RecognizedLine line;
        std::string layer;  // empty: skipped with `skip`
        std::string skip;
        int32_t no_width;
    } cases[] = {
        // café: c 500 a 556 f 278 é 556 = 1.89 em over 189 points: scale 100; height 10, descent 2.07.
        {"latin-1 as octal", "0 0 m\n", {"caf\xc3\xa9", 100, 200, 289, 210},
         head + "100 0 0 10 100 202.07 Tm\n(caf\\351) Tj\nET\nQ\n", "", 0},
        {"euro measured as half an em", "0 0 m\n", {"\xe2\x82\xac", 0, 0, 50, 10},
         head + "100 0 0 10 0 2.07 Tm\n(\\200) Tj\nET\nQ\n", "", 1},
        {"matrix left in force is undone", "q 2 0 0 2 0 0 cm\n", {"caf\xc3\xa9", 100, 200, 289, 210},
         head + "50 0 0 5 50 101.035 Tm\n(caf\\351) Tj\nET\nQ\n", "", 0},
        {"chinese", "0 0 m\n", {"\xe4\xb8\xad", 0, 0, 50, 10}, "", "WinAnsiEncoding cannot write U+4E2D", 0},
        {"zero height", "0 0 m\n", {"a", 0, 5, 50, 5}, "", "degenerate line box", 0},
        {"empty", "0 0 m\n", {"", 0, 0, 50, 10}, "", "empty text", 0},
    };
    for (const auto& c : cases) {
        auto doc = edittest::open(edittest::one_page(c.content));
        const pdfm::TextLayerResult r = pdfm::write_text_layer(*doc, 0, {c.line});
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        if (c.layer.empty()) {
            EXPECT_EQ(r.lines, 0) << c.name;
            EXPECT_EQ(r.first_skip, c.skip) << c.name;
            EXPECT_TRUE(r.label.empty()) << c.name;
            EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(r.label, "Recognize Text") << c.name;
        EXPECT_EQ(r.font, "/VX_OCR") << c.name;
        EXPECT_TRUE(r.new_font) << c.name;
        EXPECT_EQ(r.glyphs_without_width, c.no_width) << c.name;
        EXPECT_EQ(recog_layer(*doc), c.layer) << c.name;
        EXPECT_EQ(edittest::page_bytes(*doc, 0).rfind(c.content, 0), 0u) << c.name;
    }
}

TEST(TextLayer, FontsSeamAndRotation)
{
    const RecognizedLine line{"ab", 100, 100, 200, 110};
    // A plain Helvetica in WinAnsiEncoding is reused; an embedded one is not.
    auto plain = edittest::open(recog_font_page(
        "0 0 m\n", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    pdfm::TextLayerResult r = pdfm::write_text_layer(*plain, 0, {line});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.font, "/F0");
    EXPECT_FALSE(r.new_font);
    auto embedded = edittest::open(recog_font_page(
        "0 0 m\n", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Widths [] >>"));
    r = pdfm::write_text_layer(*embedded, 0, {line});
    EXPECT_EQ(r.font, "/VX_OCR");

    // A last operator with no white space after it gets a line feed.
    auto tight = edittest::open(edittest::one_page("BT /F1 9 Tf (x) Tj ET"));
    ASSERT_TRUE(pdfm::write_text_layer(*tight, 0, {line}).ok);
    EXPECT_NE(edittest::page_bytes(*tight, 0).find("ET\nq\nBT\n3 Tr\n"), std::string::npos);
    ASSERT_TRUE(pdfm::Doc::history(*tight).undo(*tight));
    EXPECT_EQ(edittest::page_bytes(*tight, 0), "BT /F1 9 Tf (x) Tj ET");
    EXPECT_FALSE(tight->rows[0].names.font.count("/VX_OCR"));

    // /Rotate 90: the line runs up the page (its box taller than wide).
    auto turned = edittest::open(edittest::pages_pdf({"0 0 m\n"}, "", {}, false, "/Rotate 90"));
    r = pdfm::write_text_layer(*turned, 0, {{"ab", 100, 100, 110, 200}});
    ASSERT_TRUE(r.ok) << r.error;
    // "ab" is 1.112 em over 100 points; the descent 2.07 from the right edge.
    EXPECT_NE(recog_layer(*turned).find("0 " + pdfc::format_number(100 / (0.556 + 0.556)) + " -10 0 " +
                                        pdfc::format_number(110 - 0.207 * 10) + " 100 Tm\n"),
              std::string::npos)
        << recog_layer(*turned);

    EXPECT_EQ(pdfm::write_text_layer(*turned, 4, {line}).error, "pdf: recognize text: no such page");
}

// Pixels of the page drawn at `dpi` (gray, one byte a pixel).
std::vector<unsigned char> recog_gray(pdfm::Doc& doc, double dpi, int& width, int& height)
{
    pdfm::RasterPlan plan;
    plan.resolution = dpi;
    pdfm::PageRaster raster;
    std::string why;
    EXPECT_TRUE(pdfm::rasterize_for_recognition(doc, 0, plan, raster, &why)) << why;
    width = raster.pixel_width;
    height = raster.pixel_height;
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(width, height);
    surface->getCanvas()->clear(gfx::kColorWhite);
    surface->getCanvas()->drawPicture(raster.picture);
    std::vector<unsigned char> gray;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gray.push_back(static_cast<unsigned char>(surface->getPixel(x, y) & 0xFF));
    return gray;
}

// A "scanned" page: `text` drawn at 300 dpi and placed as a gray image over
// a 400 x 100 page, `pages` times.
std::string recog_scanned_pdf(const std::string& text, int pages)
{
    auto source = edittest::open(pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
         ">> >>",
         pdftest::stream_obj("", "BT /F1 28 Tf 20 40 Td (" + text + ") Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    int w = 0, h = 0;
    const std::vector<unsigned char> gray = recog_gray(*source, 300, w, h);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        objects.push_back(pdftest::stream_obj("", "q 400 0 0 100 0 0 cm /Im0 Do Q\n"));
        objects.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                                  " /Height " + std::to_string(h) +
                                                  " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                              std::string(gray.begin(), gray.end())));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return pdftest::raw_pdf(objects);
}

std::string recog_lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

TEST(Recognition, ScannedPageGetsInvisibleText)
{
    if (pdfm::recognition_languages({}).empty())
        GTEST_SKIP() << "no English recognition data";
    const std::string scanned = recog_scanned_pdf("Quarterly Report", 1);
    auto doc = edittest::open(scanned);
    EXPECT_FALSE(pdfm::page_text_words(*doc, 0));
    pdfm::RasterPlan plan;
    pdfm::PageRaster raster;
    std::string why;
    ASSERT_TRUE(pdfm::rasterize_for_recognition(*doc, 0, plan, raster, &why)) << why;
    EXPECT_EQ(raster.pixel_width, 1667);
    EXPECT_EQ(raster.pixel_height, 417);
    // The recognizer fits its OpenMP threads to the free cores only while it
    // runs: the calling thread's own setting is as it was after. (The runtime
    // is the one the recognizer's library brings, opened on first use.)
    const platform::SharedLibrary* omp = platform::SharedLibrary::open("libgomp.so.1");
    const auto omp_get_dynamic_fn = omp ? omp->function<int()>("omp_get_dynamic") : nullptr;
    const int dynamic_before = omp_get_dynamic_fn ? omp_get_dynamic_fn() : 0;
    std::vector<RecognizedLine> lines;
    ASSERT_TRUE(pdfm::recognize_page_text(raster, plan, lines, &why)) << why;
    if (omp_get_dynamic_fn) {
        EXPECT_EQ(omp_get_dynamic_fn(), dynamic_before);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(recog_lower(lines[0].text).find("quarterly report"), std::string::npos) << lines[0].text;
    // Over the drawn words: from x 20, baseline 40, 28 points high.
    EXPECT_NEAR(lines[0].x0, 20, 4);
    EXPECT_NEAR(lines[0].y0, 40, 8);
    EXPECT_GT(lines[0].y1, 55);
    EXPECT_LT(lines[0].y1, 70);

    const pdfm::TextLayerResult r = pdfm::write_text_layer(*doc, 0, lines);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(pdfm::page_text_words(*doc, 0));
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    if (pdftest::have_tool("pdftotext")) {
        const std::string text = pdftest::pdftotext(saved.bytes);
        EXPECT_NE(recog_lower(text).find("quarterly report"), std::string::npos) << text;
    }
    for (const char* tool : {"mutool", "pdftoppm"}) {
        if (!pdftest::have_tool(tool))
            continue;
        const pdftest::Picture before = pdftest::render_page(tool, scanned, 72);
        const pdftest::Picture after = pdftest::render_page(tool, saved.bytes, 72);
        ASSERT_TRUE(before.ok() && after.ok()) << tool;
        EXPECT_EQ(before.rgb, after.rgb) << tool;
    }
}

TEST(Recognition, Rasters)
{
    pdfm::RasterPlan plan;
    pdfm::PageRaster raster;
    std::string why;
    // 200 by 200 inches: capped to the pixel budget.
    auto huge = edittest::open(recog_box_page("[0 0 14400 14400]"));
    ASSERT_TRUE(pdfm::rasterize_for_recognition(*huge, 0, plan, raster, &why)) << why;
    EXPECT_LE(int64_t(raster.pixel_width) * raster.pixel_height, 40000000);
    EXPECT_GT(int64_t(raster.pixel_width) * raster.pixel_height, 39000000);
    // One point wide.
    auto thin = edittest::open(recog_box_page("[0 0 1 792]"));
    EXPECT_FALSE(pdfm::rasterize_for_recognition(*thin, 0, plan, raster, &why));
    EXPECT_EQ(why, "the page rasterizes to nothing");
    // A crop box in use: the raster covers it, and lines map back through it.
    auto cropped = edittest::open(recog_box_page("[0 0 612 792]", "/CropBox [100 100 400 500]"));
    ASSERT_TRUE(pdfm::rasterize_for_recognition(*cropped, 0, plan, raster, &why)) << why;
    EXPECT_EQ(raster.pixel_width, 1250);
    EXPECT_EQ(raster.x0, 100);
    EXPECT_EQ(raster.y1, 500);
    EXPECT_FALSE(pdfm::rasterize_for_recognition(*cropped, 3, plan, raster, &why));
    EXPECT_EQ(why, "no such page");
    std::vector<RecognizedLine> none;
    EXPECT_FALSE(pdfm::recognize_page_text(pdfm::PageRaster{}, plan, none, &why));
    EXPECT_EQ(why, "invalid page plan");

    // A recognizer whose library cannot be opened says so, and reads nothing.
    auto scanned = edittest::open(recog_scanned_pdf("Quarterly Report", 1));
    ASSERT_TRUE(pdfm::rasterize_for_recognition(*scanned, 0, plan, raster, &why)) << why;
    pdfm::set_recognizer_library_for_tests("libvxm_no_such_recognizer.so");
    std::vector<RecognizedLine> unread{RecognizedLine{}};
    const bool read = pdfm::recognize_page_text(raster, plan, unread, &why);
    pdfm::set_recognizer_library_for_tests("");
    EXPECT_FALSE(read);
    EXPECT_TRUE(unread.empty());
    EXPECT_EQ(why.rfind("the text recognizer is not available: ", 0), 0u) << why;
    EXPECT_NE(why.find("libvxm_no_such_recognizer.so"), std::string::npos) << why;

    pdfm::RasterPlan languages;
    languages.languages = {"it-IT", "en-US", "xx"};
    const std::vector<std::string> found = pdfm::recognition_languages(languages);
    EXPECT_NE(std::find(found.begin(), found.end(), "eng"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "xx"), found.end());
}

}  // namespace
