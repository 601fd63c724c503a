// Opening PDF data into a model, the refusals with their codes and texts, the
// blank document, and releasing models.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gfx/image.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/fonts/font_test_util.h"
#include "pdf/pdf_test_util.h"
#include "pdf/project/links.h"
#include "scene/text/text_engine.h"

namespace {

// The tests below pass the user password "secret" as a literal, so it can't change here alone.
// With no password or a wrong one the model refuses this file.
std::string encrypted_pdf()
{
    pdftest::Options o;
    o.encrypted = true;
    o.encryption.user = "secret";
    o.encryption.owner = "owner";
    return pdftest::make_pdf(o);
}

// A page whose /F1 is a TrueType font with DejaVu Sans embedded.
std::string embedded_font_pdf()
{
    // The bytes come back empty where the font isn't installed. Both tests that use this file
    // check for that first: one falls back to plain pages, the other skips itself.
    const std::vector<uint8_t> program = fonttest::read_file(fonttest::kTrueType);
    projtest::Page p;
    p.content = "BT /F1 12 Tf 10 10 Td (Hi) Tj ET";
    p.resources = "<< /Font << /F1 5 0 R >> >>";
    // The two extra objects have to be numbered 5 and 6, because the page's resources name 5 0 R
    // as the font and its descriptor names 6 0 R as the font program.
    return projtest::pages_pdf(
        {p}, {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor << /FontFile2 6 0 R >> >>",
              pdftest::stream_obj("", std::string(program.begin(), program.end()))});
}

}  // namespace

// Takes the refusals in order of their codes: 1 for empty data, 2 for a password that is missing
// or wrong, 3 for bytes that can't be read as a PDF. Preparing and opening directly are both
// tried, since they share the codes but not every text.
TEST(PdfModelOpen, RefusalsCarryTheirCodesAndTexts)
{
    VXMPdfModelError e;
    EXPECT_FALSE(VXMPdfModel::preparePDFData("", &e));
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.domain, "VXMPdfModelErrorDomain");
    EXPECT_EQ(e.description, "The document carries no PDF data.");
    EXPECT_EQ(e.recoverySuggestion, "The file is empty \u2014 it carries no PDF data.");
    // The error is emptied before the next call, so that a code left by the previous refusal can't
    // satisfy the next check.
    e = {};
    EXPECT_FALSE(VXMPdfModel::initWithData("", &e));
    EXPECT_EQ(e.code, 1);
    EXPECT_FALSE(VXMPdfModel::validatePDFData("", &e));

    e = {};
    EXPECT_FALSE(VXMPdfModel::preparePDFData(encrypted_pdf(), &e));
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.description, "This document is password protected.");
    EXPECT_EQ(e.recoverySuggestion, "Enter the password to open it.");
    e = {};
    // A wrong password keeps code 2, the same as no password at all. Only the recovery suggestion
    // tells the two apart, so a caller that prompts again has to show that text.
    EXPECT_FALSE(VXMPdfModel::initWithData(encrypted_pdf(), "wrong", &e));
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.recoverySuggestion, "Incorrect password. Try again.");
    EXPECT_TRUE(VXMPdfModel::initWithData(encrypted_pdf(), "secret", &e));

    e = {};
    EXPECT_FALSE(VXMPdfModel::preparePDFData("this is not a pdf", &e));
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.description, "The document carries no readable PDF data.");
    EXPECT_EQ(e.recoverySuggestion, "The file may not be a PDF, or it may be too damaged to open.");
    // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
    // prefix is left open and printed on failure. The "(validate)" part marks a refusal made while
    // preparing; the direct open below lacks it.
    EXPECT_EQ(e.debugDescription.rfind("pdfm open (validate): ", 0), 0u) << e.debugDescription;
    e = {};
    EXPECT_FALSE(VXMPdfModel::initWithData("this is not a pdf", &e));
    EXPECT_EQ(e.debugDescription.rfind("pdfm open: ", 0), 0u) << e.debugDescription;
}

// Bytes that need a password are handed back as they came, for the open with
// the password; other refusals and a prepared document hand back nothing.
TEST(PdfModelOpen, ALockedFilesBytesAreHandedBack)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool prepared, handedBack;
    } const cases[] = {{"locked", encrypted_pdf(), false, true},
                       {"unreadable", "this is not a pdf", false, false},
                       {"plain", modeltest::pages_pdf(2), true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXMPdfModelError e;
        // A marker rather than an empty string, so the check can tell an output that was never
        // written from one that was cleared.
        std::string back = "untouched";
        EXPECT_EQ(VXMPdfModel::preparePDFData(c.bytes, &e, &back) != nullptr, c.prepared);
        EXPECT_EQ(back, c.handedBack ? c.bytes : std::string("untouched"));
    }
    VXMPdfModelError e;
    std::string back;
    // Goes through the whole path of a locked file: the first call refuses it and fills `back`,
    // and the second opens those same bytes with the password.
    ASSERT_FALSE(VXMPdfModel::preparePDFData(encrypted_pdf(), &e, &back));
    EXPECT_TRUE(VXMPdfModel::initWithData(back, "secret", &e)) << "the bytes handed back open with the password";
}

TEST(PdfModelOpen, APreparedDocumentIsTakenOnce)
{
    VXMPdfModelError e;
    auto prepared = VXMPdfModel::preparePDFData(modeltest::pages_pdf(2), &e);
    ASSERT_TRUE(prepared);
    // A prepared document wins over missing data.
    auto model = VXMPdfModel::initWithData("", "", prepared.get(), &e);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->pageCount(), 2);
    // The caller still holds the prepared object, but its document has moved into the first model.
    // The second open reports code 3, the same as for unreadable data, so only the debug text
    // gives the real reason.
    EXPECT_FALSE(VXMPdfModel::initWithPreparedDocument(*prepared, &e));
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.debugDescription, "pdfm open: prepared document already consumed");
}

TEST(PdfModelOpen, AnOpenedModelShowsItsFirstPageAndIsClean)
{
    auto model = modeltest::open(modeltest::pages_pdf(5));
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->masterScene());
    const svgscene::Scene& scene = *model->masterScene();
    // All five pages have a group in the scene from the start, but only the first is filled in.
    // The published pages and pageProjected below must agree with that.
    EXPECT_EQ(modeltest::page_groups(scene), 5u);
    EXPECT_EQ(modeltest::full_pages(scene), (std::vector<std::string>{"p0"}));
    EXPECT_FALSE(scene.can_undo());
    EXPECT_TRUE(scene.is_clean());
    EXPECT_EQ(model->contentRevision(), 1);
    EXPECT_EQ(model->materializeEpoch(), 0);
    EXPECT_EQ(model->publishedPages(), (std::set<int32_t>{0}));
    EXPECT_TRUE(model->pageProjected(0));
    EXPECT_FALSE(model->pageProjected(1));
    EXPECT_EQ(model->contentRevisionForPageId(3), 1);
    EXPECT_EQ(model->vxm_pageIdForPageIndex(4), 4);
    // Page ids equal the indexes in a newly opened file. Five pages give ids 0 to 4, so index 5 is
    // one past the end and yields -1, as a negative index does.
    EXPECT_EQ(model->vxm_pageIdForPageIndex(5), -1);
    EXPECT_EQ(model->vxm_pageIdForPageIndex(-1), -1);
    EXPECT_GT(model->pageToken(), 0);
    EXPECT_GT(model->objectToken(), 0);
    EXPECT_EQ(model->writeBackStats(), "seen=0 committed=0 refused=0 noop=0 reconciles=0");
    EXPECT_FALSE(model->hasTextSelection());
    EXPECT_EQ(model->textCaretIndex(), -1);
    EXPECT_EQ(model->glyphCountForPageIndex(0), 0);
}

TEST(PdfModelOpen, TheLiveTextSettingAppliesToEveryModelFromThenOn)
{
    // The setting belongs to the process, not to the model: live_text() takes no model, and the
    // latest open decides. The second open, given no setting, turns it on again although the first
    // model is still alive.
    auto off = modeltest::open(modeltest::pages_pdf(1), {false});
    EXPECT_FALSE(pdfw::live_text());
    auto absent = modeltest::open(modeltest::pages_pdf(1));
    EXPECT_TRUE(pdfw::live_text());
}

TEST(PdfModelOpen, AFailedOpenLeavesNothingRegistered)
{
    const size_t typefaces = svgscene::TextEngine::registered_typeface_count();
    const int before = pdfp::register_object_source(nullptr);
    pdfp::unregister_object_source(before);
    // A hook that returns true makes the projected scene count as unparsable. The open therefore
    // fails late, when there may already be registrations to take back.
    vxm_pdf_model_detail::set_parse_fault_hook([](const std::string&) { return true; });
    VXMPdfModelError e;
    // With the font installed, the file brings a typeface that the failed open has to remove
    // again. Without it, the typeface count below has little to catch.
    const std::string bytes = fonttest::read_file(fonttest::kTrueType).empty() ? modeltest::pages_pdf(1)
                                                                                : embedded_font_pdf();
    EXPECT_FALSE(VXMPdfModel::initWithData(bytes, &e));
    // The hook is global and would make later opens fail too. The check above is an EXPECT, so
    // this line is reached even when that check fails.
    vxm_pdf_model_detail::set_parse_fault_hook(nullptr);
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.debugDescription, "pdfm open threw: the projected scene does not parse");
    // The model's object token was the next one; it names nothing now.
    const int token = before + 1;
    EXPECT_FALSE(pdfp::resolve_object_url("pdfobj://" + std::to_string(token) + "/p0/1", 1));
    EXPECT_EQ(svgscene::TextEngine::registered_typeface_count(), typefaces);
}

TEST(PdfModelOpen, ReleasingAModelRemovesExactlyItsTypefaces)
{
    if (fonttest::read_file(fonttest::kTrueType).empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    auto a = modeltest::open(embedded_font_pdf());
    auto b = modeltest::open(embedded_font_pdf());
    ASSERT_TRUE(a && b);
    // Typeface names carry the object token of their model, so two models of the same bytes don't
    // collide. With token 12 the name is "pdf:12/F1".
    const std::string fa = "pdf:" + std::to_string(a->objectToken()) + "/F1";
    const std::string fb = "pdf:" + std::to_string(b->objectToken()) + "/F1";
    EXPECT_TRUE(svgscene::TextEngine::find_registered_typeface(fa));
    EXPECT_TRUE(svgscene::TextEngine::find_registered_typeface(fb));
    EXPECT_TRUE(svgscene::TextEngine::find_registered_typeface("pdf:" + std::to_string(a->objectToken()) + "/#5_0"));
    const size_t count = svgscene::TextEngine::registered_typeface_count();
    a.reset();
    EXPECT_FALSE(svgscene::TextEngine::find_registered_typeface(fa));
    EXPECT_TRUE(svgscene::TextEngine::find_registered_typeface(fb));
    // One embedded font is registered under two names, /F1 and /#5_0, so releasing one model
    // lowers the count by two.
    EXPECT_EQ(svgscene::TextEngine::registered_typeface_count(), count - 2);
}

TEST(PdfModelOpen, ProvidersNeverReachAReleasedDocument)
{
    // Other threads resolve the links of models that are released meanwhile:
    // a provider copied out of the registry just before its model went must
    // answer nothing rather than draw from a freed document.
    std::atomic<int> token{0};
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    // No ASSERT may stand between starting these threads and joining them: an early return would
    // destroy joinable std::thread objects, which ends the process.
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const int k = token.load();
                // Zero means that no model has been opened yet; the tokens of opened models are
                // above zero.
                if (k == 0)
                    continue;
                drawn += pdfp::resolve_object_url("pdfobj://" + std::to_string(k) + "/p0/0", 1) != nullptr;
                pdfp::resolve_page_url("pdfpage://" + std::to_string(k - 1) + "/0", 0.5);
            }
        });
    const std::string bytes = modeltest::pages_pdf(1);
    for (int i = 0; i < 200; ++i) {
        auto model = modeltest::open(bytes);
        // The token is published while the model lives and stays in place after the reset, until
        // the next round replaces it. Readers thus ask for a model that is alive, going or gone;
        // the yield gives them a chance to get in before the release.
        token = model->objectToken();
        std::this_thread::yield();
        model.reset();
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    // How many pictures get drawn depends on thread timing, so the number is reported and not
    // checked. The test passes by getting here without a crash.
    SUCCEED() << drawn.load() << " pictures drawn";
}

TEST(PdfModelOpen, BlankDocuments)
{
    VXMPdfModelError e;
    // The page count is brought into the range 1 to 9999: 0 and -4 become 1, 3 stays, and 20000
    // becomes 9999.
    struct Case {
        int64_t count;
        int32_t pages;
    } cases[] = {{0, 1}, {-4, 1}, {3, 3}, {20000, 9999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string bytes = VXMPdfModel::blankDocumentDataWithPageWidth(200, 300, c.count, &e);
        ASSERT_FALSE(bytes.empty());
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open(doc, bytes, "").ok);
        EXPECT_EQ(pdfm::live_page_count(doc), c.pages);
        EXPECT_EQ(doc.rows[0].media_box, (pdfm::Box{0, 0, 200, 300}));
    }
    // Equal arguments must give identical bytes, so nothing that differs between calls, such as a
    // time or a random id, may enter the file.
    EXPECT_EQ(VXMPdfModel::blankDocumentDataWithPageWidth(200, 300, 2, &e),
              VXMPdfModel::blankDocumentDataWithPageWidth(200, 300, 2, &e));
    // Each pair has one bad side. NaN needs a check of its own kind, because a comparison such as
    // w <= 0 is false for it.
    for (auto [w, h] : std::vector<std::pair<double, double>>{{0, 10}, {10, -1}, {INFINITY, 5}, {NAN, 5}}) {
        SCOPED_TRACE(w);
        e = {};
        EXPECT_TRUE(VXMPdfModel::blankDocumentDataWithPageWidth(w, h, 1, &e).empty());
        EXPECT_EQ(e.code, 6);
        EXPECT_EQ(e.description, "pdf: a blank document needs a positive, finite page size.");
    }
}

// The window reads the undo state and titles as it opens: reading them must
// leave a sound file's other objects unread, and answers as a fresh history.
TEST(PdfModelOpen, ReadingTheHistoryLeavesTheOpenDeferred)
{
    auto model = modeltest::open(modeltest::pages_pdf(5));
    ASSERT_TRUE(model);
    // Has to hold before the reads; otherwise the same check at the end would prove nothing about
    // them.
    ASSERT_TRUE(model->openReadingDeferred());
    model->vxm_refreshHistoryReadSnapshot();
    EXPECT_FALSE(model->canUndo());
    EXPECT_FALSE(model->isDirty());
    EXPECT_EQ(model->undoLabel(), "");
    EXPECT_TRUE(model->vxm_contentPagesOfStep(0).empty());
    EXPECT_TRUE(model->openReadingDeferred());
}
