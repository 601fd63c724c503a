// The annotation commands on the shared corpus, one process per file with a
// timeout: the annotation list against the page inventory, the first page's
// thumbnail, the pointer at each annotation's centre, and a note added,
// saved as an appended revision, checked by qpdf, read back, and its first
// page drawn by the peer readers as the model draws it. Any crash or hang
// fails the test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "models/pdf/corpus_runner.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/peer_score.h"
#include "pdf/annot/annot.h"
#include "pdf/core/doc.h"

namespace {

constexpr const char* kFileVar = "VXM_PDF_ANNOT_CORPUS_FILE";
constexpr const char* kPasswordVar = "VXM_PDF_ANNOT_CORPUS_PASSWORD";
constexpr const char* kOutVar = "VXM_PDF_ANNOT_CORPUS_OUT";
constexpr int64_t kPointerPages = 3;

void record(const std::string& line)
{
    modeltest::record_corpus_line(kOutVar, line);
}

// The first page as the model exports it at 72 dpi, stored without
// compression: the scorer only reads its pixels, and deflating pages of
// scans and photographs took most of this run's time.
std::optional<std::string> annot_corpus_first_page(VXMPdfModel& model)
{
    return model.vxm_pageExportPNG(0, 72, VXMPdfModel::kExportBandRows, 0, false);
}

size_t inventory_count(VXMPdfModel& model)
{
    size_t n = 0;
    model.vxm_withDoc([&](pdfm::Doc& doc) {
        for (int32_t i = 0; i < doc.live_page_count(); ++i)
            n += pdfm::page_annotations(doc, doc.row_at(i)).size();
    });
    return n;
}

}  // namespace

TEST(PdfAnnotModelCorpus, OneFile)
{
    const char* file = std::getenv(kFileVar);
    if (!file)
        GTEST_SKIP() << "run by PdfAnnotModelCorpus.EveryFile";
    const std::string original = pdftest::read_file(file);
    const std::string password = std::getenv(kPasswordVar) ? std::getenv(kPasswordVar) : "";
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(original, password, &error);
    if (!model) {
        record("open refused " + std::to_string(error.code));
        return;
    }
    record("opened");

    // The list is the inventory.
    const nlohmann::json list = nlohmann::json::parse(model->annotationsJSON());
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list.size(), inventory_count(*model));

    // The first page's thumbnail: 256 pixels along its longer side.
    if (model->pageCount() > 0) {
        gfx::ImageRef thumb = model->vxm_pageThumbnailRaster(0, 256);
        if (thumb) {
            EXPECT_EQ(std::max(thumb->width(), thumb->height()), 256);
            record("thumbnail");
        } else {
            record("thumbnail none");
        }
    }

    // The pointer at each annotation's centre answers it, or one later in the
    // page's list that also lies there.
    for (int64_t band = 0; band < std::min<int64_t>(model->pageCount(), kPointerPages); ++band) {
        std::shared_ptr<const VXMPdfPointerPage> page = model->vxm_pointerPageAtIndex(band, true);
        ASSERT_TRUE(page);
        const auto& annots = page->annotations;
        for (size_t i = 0; i < annots.size(); ++i) {
            if (annots[i].cls == "textMarkup")
                continue;
            const double x = annots[i].rect.x + annots[i].rect.width / 2;
            const double y = annots[i].rect.y + annots[i].rect.height / 2;
            const int32_t at = pdfp::band_at(model->bands(), x, y);
            if (at != band)
                continue;  // the rectangle reaches past its page
            std::optional<VXMPdfPointerSnapshot> hover = model->hoverSnapshotAtWorldX(x, y);
            ASSERT_TRUE(hover);
            ASSERT_TRUE(hover->annotation) << annots[i].objNum;
            size_t answered = annots.size();
            for (size_t k = 0; k < annots.size(); ++k)
                if (annots[k].objNum == hover->annotation->objNum && annots[k].rect.x == hover->annotation->rect.x &&
                    annots[k].rect.y == hover->annotation->rect.y)
                    answered = k;
            EXPECT_GE(answered, i) << "objNum " << annots[i].objNum;
        }
    }

    // A note, saved as an appended revision and read back.
    if (model->pageCount() == 0)
        return;
    const std::optional<std::string> shown_before = annot_corpus_first_page(*model);
    const int64_t note = model->addNoteAtPageIndex(0, 10, 10, "corpus note");
    if (note <= 0) {
        record("note refused");
        return;
    }
    std::optional<std::string> saved = model->assembleDataWithError(&error);
    ASSERT_TRUE(saved) << error.debugDescription;
    record(model->lastSaveReport().substr(0, model->lastSaveReport().find(' ')));
    // (The original is checked only when the save has errors: qpdf reads
    // the whole file, and most saves check clean.)
    if (pdftest::have_tool("qpdf") && pdftest::qpdf_check(*saved, password) == 2) {
        EXPECT_EQ(pdftest::qpdf_check(original, password), 2) << "qpdf --check reports errors the original has not";
    }
    auto again = VXMPdfModel::initWithData(*saved, password, &error);
    ASSERT_TRUE(again) << error.debugDescription;
    const nlohmann::json reread = nlohmann::json::parse(again->annotationsJSON());
    EXPECT_EQ(reread.size(), list.size() + 1);
    bool found = false;
    for (const nlohmann::json& a : reread)
        found = found || (a["pageIndex"] == 0 && a["cls"] == "note" && a["contents"] == "corpus note");
    EXPECT_TRUE(found) << "the saved note is not listed after reopening";

    // The peers draw the saved first page as the model shows it (either
    // reader agreeing passes), wherever they drew the opened one so. A peer
    // is asked only while no other has agreed, and the opened page only when
    // the saved one was not drawn alike (some pages take a peer seconds).
    const std::optional<std::string> shown = annot_corpus_first_page(*model);
    if (!shown || !shown_before) {
        record("peers no export");
        return;
    }
    const auto agreed = [&](const std::string& pdf, const std::string& png, bool* drawn) -> std::optional<bool> {
        bool scored = false;
        for (const char* peer : {"mutool", "pdftoppm"}) {
            const std::optional<std::vector<modeltest::PeerScore>> scores =
                modeltest::peer_scores(pdf, {png}, 72, password, {peer});
            if (!scores)
                continue;
            scored = true;
            for (const modeltest::PeerScore& s : *scores) {
                if (drawn)
                    *drawn = *drawn || s.drawn;
                if (s.pass)
                    return true;
            }
        }
        return scored ? std::optional<bool>(false) : std::nullopt;
    };
    bool drawn = false;
    const std::optional<bool> after_pass = agreed(*saved, *shown, &drawn);
    if (!after_pass) {
        record(std::string("peers not scored: ") + file);
        return;
    }
    if (!drawn) {
        record("peers drew no page");
        return;
    }
    if (*after_pass) {
        record("peers pass");
        return;
    }
    const bool before_pass = agreed(original, *shown_before, nullptr).value_or(false);
    record(std::string("peers fail") + (before_pass ? "" : " (opened file: fail)"));
    EXPECT_FALSE(before_pass) << "the peers drew the opened page 1 as the model did, but not the saved one";
}

TEST(PdfAnnotModelCorpus, EveryFile)
{
    if (pdftest::read_corpus_manifest(modeltest::corpus_dir()).empty())
        GTEST_SKIP() << "no corpus";
    const std::string out = "/tmp/vxm_pdf_annot_corpus_" + std::to_string(getpid()) + ".txt";
    std::remove(out.c_str());
    // One scorer serves every file's peer scores (Python and numpy start once).
    const modeltest::PeerScoreServer scorer;
    std::vector<std::string> env = {std::string(kOutVar) + "=" + out};
    if (!scorer.env().empty())
        env.push_back(scorer.env());
    modeltest::run_corpus_children({"PdfAnnotModelCorpus.OneFile", kFileVar, kPasswordVar, env, 300, 2});
    std::map<std::string, int> counts;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        ++counts[line];
    std::remove(out.c_str());
    for (const auto& [line, n] : counts)
        std::printf("%5d  %s\n", n, line.c_str());
}
