// The shared PDF corpus through the model, one process per file with a
// timeout: each file opens (or is refused with the right code), every page is
// projected through the lazy projection and its text parsed into the scene,
// every baked object of the first five pages is drawn, and saving without an
// edit gives back the file's own bytes. Any crash or hang fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "models/pdf/corpus_runner.h"
#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/project/links.h"

namespace {

constexpr const char* kModelCorpusFileVar = "VXM_PDF_MODEL_CORPUS_FILE";
constexpr const char* kModelCorpusPasswordVar = "VXM_PDF_MODEL_CORPUS_PASSWORD";
constexpr int kTimeoutSeconds = 300;
constexpr size_t kParallel = 2;

// The link of every baked picture of the page group named `page`.
std::vector<std::string> baked_links(const svgscene::Scene& scene, const std::string& page)
{
    std::vector<std::string> out;
    const svgscene::Node* root = scene.svg_root();
    if (!root)
        return out;
    for (const svgscene::Node& g : root->children) {
        if (!g.is_element() || g.attr("data-pdf-page") != page)
            continue;
        std::vector<const svgscene::Node*> stack{&g};
        while (!stack.empty()) {
            const svgscene::Node* n = stack.back();
            stack.pop_back();
            if (n->is_element() && !n->attr("data-pdf-baked").empty())
                out.push_back(n->attr("data-idml-link"));
            for (const svgscene::Node& c : n->children)
                stack.push_back(&c);
        }
    }
    return out;
}

}  // namespace

// The work on one file, run by the corpus test in a process of its own.
TEST(PdfModelCorpus, OneFile)
{
    const char* file = std::getenv(kModelCorpusFileVar);
    if (!file)
        GTEST_SKIP() << "run by PdfModelCorpus.EveryFile";
    const char* password = std::getenv(kModelCorpusPasswordVar);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(bytes, password ? password : "", &error);
    if (!model) {
        // Refused with a code of the table, never anything else.
        EXPECT_TRUE(error.code == 2 || error.code == 3) << error.code;
        std::printf("refused %lld %s\n", static_cast<long long>(error.code), error.debugDescription.c_str());
        return;
    }
    const int pages = model->pageCount();
    std::set<int32_t> first_five;
    for (int i = 0; i < std::min(pages, 5); ++i)
        first_five.insert(model->vxm_pageIdForPageIndex(i));
    std::vector<int32_t> batch;
    size_t drawn = 0;
    for (int i = 0; i < pages; ++i) {
        batch.push_back(model->vxm_pageIdForPageIndex(i));
        if (batch.size() < 12 && i + 1 < pages)
            continue;
        model->vxm_materializePages(batch);
        ASSERT_TRUE(model->masterScene());
        EXPECT_EQ(modeltest::page_groups(*model->masterScene()), size_t(pages));
        for (int32_t id : batch) {
            EXPECT_TRUE(model->pageProjected(id)) << "page id " << id;
            if (first_five.count(id))
                for (const std::string& link : baked_links(*model->masterScene(), "p" + std::to_string(id)))
                    drawn += pdfp::resolve_object_url(link, 1) != nullptr;
        }
        batch.clear();
    }
    std::string why;
    EXPECT_EQ(model->assembleDataWithError(&why), bytes) << why;
    std::printf("pages %d, baked pictures drawn %zu\n", pages, drawn);
}

TEST(PdfModelCorpus, EveryFile)
{
    if (pdftest::read_corpus_manifest(modeltest::corpus_dir()).empty())
        GTEST_SKIP() << "no corpus";
    modeltest::run_corpus_children({"PdfModelCorpus.OneFile", kModelCorpusFileVar, kModelCorpusPasswordVar, {}, kTimeoutSeconds, kParallel});
}
