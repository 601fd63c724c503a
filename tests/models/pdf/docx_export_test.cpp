// The model's Word export: a page range exported in the background with
// progress in page order and the completion last, and the refusals that
// answer at once.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"

namespace {

using nlohmann::json;

TEST(PdfModelDocx, ExportsARangeInTheBackground)
{
    pdftest::Options o;
    o.pages = 4;
    auto model = modeltest::open(pdftest::make_pdf(o));
    ASSERT_TRUE(model);
    char tmpl[] = "/tmp/vxm_docx_model_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string path = (dir / "out.docx").string();

    std::vector<std::pair<int64_t, int64_t>> steps;
    std::optional<json> result;
    model->exportDocxToURL(
        path, 2, 2, true, [&](int64_t done, int64_t total) { steps.emplace_back(done, total); },
        [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["ok"], true) << result->dump();
    EXPECT_EQ((*result)["pages"], 2);
    EXPECT_EQ((*result)["paragraphs"], 2);
    EXPECT_EQ((*result)["words"], 4);  // "Page 1", "Page 2"
    EXPECT_EQ((*result)["pagesWithoutText"], 0);
    EXPECT_FALSE(result->contains("error"));
    EXPECT_EQ((*result)["bytes"].get<uint64_t>(), std::filesystem::file_size(path));
    EXPECT_EQ(steps, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 2}}));
    const std::string bytes = pdftest::read_file(path);
    EXPECT_EQ(bytes.rfind("PK\x03\x04", 0), 0u);

    // A destination that cannot be written: the package's error.
    result.reset();
    const std::string nowhere = (dir / "missing" / "out.docx").string();
    model->exportDocxToURL(nowhere, 1, 0, false, nullptr, [&](const json& r) { result = r; });
    ASSERT_TRUE(modeltest::drain_until([&] { return result.has_value(); }));
    EXPECT_EQ((*result)["ok"], false);
    EXPECT_EQ((*result)["pages"], 4);
    EXPECT_EQ((*result)["error"], "cannot write " + nowhere);

    // Refusals answer at once, on the caller's thread.
    result.reset();
    model->exportDocxToURL("", 1, 0, false, nullptr, [&](const json& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (json{{"ok", false}, {"error", "the destination path is empty"}}));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
