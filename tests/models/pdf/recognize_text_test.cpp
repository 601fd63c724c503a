// The model's text recognition over a page range: pages with text are left
// alone, the others get a layer, several pages are one "Recognize Text" step;
// empty ranges answer at once; a document closed mid-run still completes.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "gfx/color.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/stamp/recognize.h"

namespace {

using nlohmann::json;

// `words` drawn at 300 dpi and placed as a gray image on a 400 x 100 page,
// one page per entry; an entry starting with "text:" is a page with real text.
std::string recognize_model_pdf(const std::vector<std::string>& pages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& words : pages) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        const bool text = words.rfind("text:", 0) == 0;
        const std::string draw = "BT /F1 28 Tf 20 40 Td (" + (text ? words.substr(5) : words) + ") Tj ET";
        if (text) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents " +
                              std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
            objects.push_back(pdftest::stream_obj("", draw));
            continue;
        }
        pdfm::Doc source;
        pdfm::Doc::open(source,
                        pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R "
                                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                                          pdftest::stream_obj("", draw),
                                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
                        "");
        pdfm::PageRaster raster;
        pdfm::rasterize_for_recognition(source, 0, {}, raster, nullptr);
        auto surface = gfx::Surface::MakeRaster(raster.pixel_width, raster.pixel_height);
        surface->getCanvas()->clear(gfx::kColorWhite);
        surface->getCanvas()->drawPicture(raster.picture);
        std::string gray;
        for (int y = 0; y < raster.pixel_height; ++y)
            for (int x = 0; x < raster.pixel_width; ++x)
                gray += static_cast<char>(surface->getPixel(x, y) & 0xFF);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents " +
                          std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) +
                          " 0 R >> >> >>");
        objects.push_back(pdftest::stream_obj("", "q 400 0 0 100 0 0 cm /Im0 Do Q\n"));
        objects.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " +
                                                  std::to_string(raster.pixel_width) + " /Height " +
                                                  std::to_string(raster.pixel_height) +
                                                  " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                              gray));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return pdftest::raw_pdf(objects);
}

TEST(PdfModelRecognize, PagesWithoutTextGetOneStep)
{
    if (pdfm::recognition_languages({}).empty())
        GTEST_SKIP() << "no English recognition data";
    auto model = modeltest::open(recognize_model_pdf({"Quarterly Report", "text:Already Here", "Second Page",
                                                      "Third Page"}));
    ASSERT_TRUE(model);
    std::vector<std::array<int64_t, 3>> progress;
    std::optional<json> result;
    std::vector<std::string> labels;
    model->onModelChanged = [&](const std::string& label, bool) { labels.push_back(label); };
    model->recognizeTextOnPagesFrom(
        0, 0, [&](int64_t done, int64_t total, int64_t lines) { progress.push_back({done, total, lines}); },
        [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }, 600));
    EXPECT_EQ((*result)["ok"], true) << result->dump();
    EXPECT_EQ((*result)["pages"], 3) << result->dump();
    EXPECT_EQ((*result)["lines"], 3);
    EXPECT_EQ((*result)["words"], 6);
    EXPECT_EQ((*result)["pagesWithText"], 1);
    EXPECT_EQ((*result)["firstTextWords"], 2);
    EXPECT_FALSE(result->contains("error"));
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back()[0], 4);
    EXPECT_EQ(progress.back()[1], 4);
    EXPECT_EQ(progress.back()[2], 3);
    EXPECT_EQ(labels, std::vector<std::string>{"Recognize Text"});
    EXPECT_EQ(model->undoLabel(), "Recognize Text");

    // Every page has text now: nothing changes.
    result.reset();
    model->recognizeTextOnPagesFrom(1, 4, nullptr, [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }, 60));
    EXPECT_EQ((*result)["pages"], 0);
    EXPECT_EQ((*result)["pagesWithText"], 4);
    EXPECT_EQ((*result)["ok"], true);
    // One step holds all three pages: one undo leaves nothing to undo.
    EXPECT_TRUE(model->undo());
    EXPECT_FALSE(model->canUndo());
}

TEST(PdfModelRecognize, RangesAndClosing)
{
    auto model = modeltest::open(modeltest::pages_pdf(5));
    ASSERT_TRUE(model);
    std::optional<json> result;
    // Pages 6 to 9 of five: answered at once.
    model->recognizeTextOnPagesFrom(6, 9, nullptr, [&](const json& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (json{{"error", "no page in range"}, {"ok", false}}));

    // Closed after the first page: the run stops and still completes.
    if (pdfm::recognition_languages({}).empty())
        GTEST_SKIP() << "no English recognition data";
    result.reset();
    int64_t reports = 0;
    model->recognizeTextOnPagesFrom(
        1, 0,
        [&](int64_t, int64_t, int64_t) {
            if (++reports == 1)
                model.reset();
        },
        [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }, 120));
    EXPECT_EQ((*result)["pages"], 0);
    EXPECT_LT(reports, 5);
}

// An edit made between two recognised pages keeps the run's steps apart:
// merging them would fold the user's edit into "Recognize Text".
TEST(PdfModelRecognize, AnEditBetweenPagesKeepsTheStepsApart)
{
    if (pdfm::recognition_languages({}).empty())
        GTEST_SKIP() << "no English recognition data";
    auto model = modeltest::open(recognize_model_pdf({"Quarterly Report", "text:Already Here", "Second Page",
                                                      "Third Page"}));
    ASSERT_TRUE(model);
    std::optional<json> result;
    std::string editLabel;
    model->recognizeTextOnPagesFrom(
        0, 0,
        [&](int64_t done, int64_t, int64_t) {
            // After the first page, while the second is being read: turn the page with text.
            if (done == 1 && editLabel.empty() && model->pageRotateAtIndexes({1}, 90))
                editLabel = model->undoLabel();
        },
        [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }, 600));
    ASSERT_FALSE(editLabel.empty());
    EXPECT_EQ((*result)["pages"], 3) << result->dump();
    std::vector<std::string> undone;
    while (model->canUndo() && undone.size() < 8) {
        undone.push_back(model->undoLabel());
        ASSERT_TRUE(model->undo());
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"Recognize Text", "Recognize Text", editLabel, "Recognize Text"}));
}

}  // namespace
