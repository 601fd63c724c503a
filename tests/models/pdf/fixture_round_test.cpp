// One round through the model's annotation commands on a three-page text
// file (page 2 turned by 90 degrees): every command one labelled step, the
// lists and pointer answers agreeing, undo back to the opened bytes, redo
// and an appended revision that qpdf accepts, that the peer readers draw as
// the model does and that a reopened model reads back and draws as the model
// drew it before saving.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

#include "gfx/data.h"
#include "gfx/image.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/peer_score.h"
#include "pdf/pdf_test_tools.h"

namespace {

// Both shown lines are ordinary text. The first, "Hello world", has 11 characters, which is why
// the markup commands below take {0, 11} to cover it whole.
const char* const kText = "BT /F1 12 Tf 72 700 Td (Hello world) Tj 0 -14 Td (second line) Tj ET";

// Mean difference (0..1) and the share of channels off by more than 64 of
// two PNG pages of one size; {1, 1} when they cannot be compared.
std::pair<double, double> png_difference(const std::string& a, const std::string& b)
{
    // The encoded bytes are copied, so the decoded images do not depend on how long the two
    // strings live.
    gfx::ImageRef ia = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(a.data(), a.size()));
    gfx::ImageRef ib = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(b.data(), b.size()));
    gfx::PixmapView pa, pb;
    // Undecodable pictures and unequal sizes share one answer, {1, 1}. It is the worst score and
    // exceeds both limits at the end of the test, so a failed decode cannot pass for a match.
    if (!ia || !ib || !ia->peekPixels(&pa) || !ib->peekPixels(&pb) || pa.width != pb.width || pa.height != pb.height)
        return {1, 1};
    double sum = 0;
    size_t off = 0, count = 0;
    // The shifts pick the three low bytes of each pixel. The top byte is left out, so count ends
    // at width * height * 3.
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
            for (int shift : {0, 8, 16}) {
                const int ca = int(pa.row(y)[x] >> shift & 0xFF), cb = int(pb.row(y)[x] >> shift & 0xFF);
                // Channels of 200 and 100 add 100 / 255, about 0.39, to the sum and one to off. A
                // difference of exactly 64 still adds to the sum but not to off.
                sum += std::abs(ca - cb) / 255.0;
                off += std::abs(ca - cb) > 64;
                ++count;
            }
    return {sum / double(count), double(off) / double(count)};
}

}  // namespace

// The steps build on each other: later checks use the object numbers, the label count and the
// pictures gathered earlier, so most preconditions are ASSERTs that end the test at once.
TEST(PdfModelFixtureRound, EveryCommandOneStepThenSavedAndReadBack)
{
    const std::string opened = modeltest::text_pdf({{kText}, {kText, 90}, {kText}});
    auto model = modeltest::open(opened);
    ASSERT_TRUE(model);
    std::vector<std::string> labels;
    // The labels are the test's count of history steps. A command that reported two changes, or
    // none, would shift the list compared below.
    model->onModelChanged = [&](const std::string& label, bool) { labels.push_back(label); };
    const std::vector<pdfp::PageBand> bands = model->bands();
    ASSERT_EQ(bands.size(), 3u);
    // Page origins in world units. The AtPageIndex commands take offsets within the page, while
    // the OnPage drawing commands take world points, hence the added origin: the note put at (400,
    // 40) is later found at (ox + 405, oy + 45).
    const double ox = bands[0].page.x, oy = bands[0].page.y;
    const double tx = bands[1].page.x, ty = bands[1].page.y;  // the turned page

    const int64_t note = model->addNoteAtPageIndex(0, 400, 40, "A note");
    const int64_t sound = model->addSoundAtPageIndex(0, 440, 40, std::string(800, '\x10'), 8000, 1, 8, false);
    const int64_t stamp = model->addStampAtPageIndex(2, 300, 300, std::string("/Approved"), std::string("Approved"),
                                                     0, 0.5, 0);
    const int64_t square = model->addSquareOnPage(0, ox + 100, oy + 300, ox + 200, oy + 360, 1, 0, 0, 2);
    const int64_t circle = model->addCircleOnPage(1, tx + 100, ty + 100, tx + 180, ty + 160, 0, 0, 1, 1);
    const int64_t line = model->addLineOnPage(0, ox + 100, oy + 400, ox + 300, oy + 450, 0, 0.5, 0, 3);
    const int64_t ink =
        model->addInkOnPage(1, {{tx + 300, ty + 50}, {tx + 320, ty + 80}, {tx + 360, ty + 60}}, 0.2, 0.2, 0.2, 2);
    for (int64_t obj : {note, sound, stamp, square, circle, line, ink})
        ASSERT_GT(obj, 0);
    // The same call made three times acts as a switch: it adds the highlight, takes it off with
    // the answer -1, then adds it again. That is three steps but one highlight left on the page.
    ASSERT_GT(model->addTextMarkupOfKind(0, 0, {0, 11}, 1, 1, 0), 0);
    EXPECT_EQ(model->addTextMarkupOfKind(0, 0, {0, 11}, 1, 1, 0), -1);
    ASSERT_GT(model->addTextMarkupOfKind(0, 0, {0, 11}, 1, 1, 0), 0);
    ASSERT_GT(model->addTextMarkupOfKind(2, 0, {0, 11}, 0, 0, 1), 0);
    std::string refusal;
    const int64_t box = model->addTextBoxAtPageIndex(2, {72, 400, 200, 40}, "Boxed text", 12, 0, 0, 0, false, 0, 0,
                                                     0, std::nullopt, 0, &refusal);
    ASSERT_GT(box, 0) << refusal;
    // page1 counts from 1, so 3 here comes back as destPage 2 when the link is looked up.
    const nlohmann::json toPage3 = {{"page1", 3}};
    ASSERT_GT(model->addLinkAtPageIndex(0, {72, 600, 150, 30}, &toPage3), 0);
    // The square spans 100..200 by 300..360 from the page's origin. Moving it by (20, 10) puts its
    // corner at (120, 310), the corner the resize below keeps.
    ASSERT_TRUE(model->moveAnnotationOnPageIndex(0, square, 20, 10));
    // The object number is read from the list again after the move and after the resize, so the
    // next command does not rely on an edit keeping it. Entry 0 is the square, added before the
    // line on this page.
    int64_t squareNow = nlohmann::json::parse(model->markupsJSONForPageIndex(0))[0]["objNum"];
    ASSERT_TRUE(model->resizeAnnotationOnPageIndex(0, squareNow, {ox + 120, oy + 310, 140, 80}));
    squareNow = nlohmann::json::parse(model->markupsJSONForPageIndex(0))[0]["objNum"];
    ASSERT_TRUE(model->restyleMarkupOnPageIndex(0, squareNow, std::nullopt, std::vector<double>{1, 1, 0}, 4.0,
                                                std::nullopt, std::nullopt, &refusal))
        << refusal;
    // Recolouring reports the same label as the restyle before it, which is why "Restyle Markup"
    // stands twice in the expected list.
    ASSERT_TRUE(model->recolorSelectedAnnotationOnPageIndex(1, circle, 0, 0.6, 0, true, &refusal)) << refusal;
    // The next calls go through the canvas interface, which the model converts to; the pointer
    // lookup below uses the same reference.
    VXMPdfCanvasCalls& canvas = *model;
    ASSERT_TRUE(canvas.setNoteColorForPageIndex(0, note, 0, 1, 1));
    ASSERT_TRUE(canvas.deleteAnnotationForPageIndex(2, stamp));
    ASSERT_EQ(labels.size(), 19u);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Add Note", "Record Sound", "Add Stamp", "Draw Square", "Draw Circle", "Draw Line",
                          "Draw Freehand", "Highlight Text", "Remove Highlight", "Highlight Text", "Underline Text",
                          "Add Text Box", "Add Link", "Move Annotation", "Resize Annotation", "Restyle Markup",
                          "Restyle Markup",
                          "Note Colour", "Delete Annotation"}));
    // Fixed before the undo loop, so labels that the callback might add during undo and redo
    // cannot change how often the loops run.
    const size_t steps = labels.size();

    // The lists and the pointer agree.
    const nlohmann::json all = nlohmann::json::parse(model->annotationsJSON());
    // Four markups are the square, circle, line and freehand drawing; two text markups are the
    // remaining highlight and the underline. The stamp is deleted, and the link is counted by its
    // own list.
    std::map<std::string, int> classes;
    for (const nlohmann::json& a : all)
        ++classes[a["cls"].get<std::string>()];
    EXPECT_EQ(classes, (std::map<std::string, int>{
                           {"markup", 4}, {"note", 1}, {"sound", 1}, {"textBox", 1}, {"textMarkup", 2}}));
    EXPECT_EQ(nlohmann::json::parse(model->linksJSONForPageIndex(0)).size(), 1u);
    std::optional<VXMPdfPointerAnnotation> hit = canvas.annotationAtWorldX(ox + 405, oy + 45);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objNum, note);
    // After the resize the square covers 120..260 by 310..390, so (190, 350) is its centre.
    std::optional<VXMPdfPointerSnapshot> hover = model->hoverSnapshotAtWorldX(ox + 190, oy + 350);
    ASSERT_TRUE(hover && hover->annotation);
    EXPECT_EQ(hover->annotation->objNum, squareNow) << "the resized square";
    EXPECT_NEAR(hover->annotation->rect.width, 140, 0.5);
    // (110, 305) lies inside the square's first place but left of and above the new one. The
    // snapshot itself still exists there, without an annotation.
    hover = model->hoverSnapshotAtWorldX(ox + 110, oy + 305);
    ASSERT_TRUE(hover);
    EXPECT_FALSE(hover->annotation) << "the square left its first place";
    // (200, 425) is the midpoint of the line from (100, 400) to (300, 450).
    std::optional<VXMPdfErasableHit> erasable = model->erasableAnnotationAtWorldX(ox + 200, oy + 425, 2);
    ASSERT_TRUE(erasable);
    EXPECT_EQ(erasable->shape, "line");
    const pdfp::PageBand page3 = bands[2];
    std::optional<VXMPdfTextBoxInfo> boxHit = model->textBoxAtWorldX(page3.page.x + 100, page3.page.y + 420);
    ASSERT_TRUE(boxHit);
    EXPECT_EQ(boxHit->text, "Boxed text");
    std::optional<VXMPdfPointerLink> link = model->linkAtWorldX(ox + 100, oy + 615);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->destPage, 2);

    // Drawn while every edit is in place. These pictures are the reference for both the peer
    // readers and the reopened model, so they must be taken before the undo loop.
    std::vector<std::string> before;
    for (int64_t page = 0; page < 3; ++page) {
        std::optional<std::string> png = model->pageExportPNG(page, 144);
        ASSERT_TRUE(png);
        before.push_back(*png);
    }

    // Undone to the start: the opened bytes.
    for (size_t i = 0; i < steps; ++i)
        ASSERT_TRUE(model->undo()) << i;
    EXPECT_FALSE(model->canUndo());
    VXMPdfModelError error;
    std::optional<std::string> saved = model->assembleDataWithError(&error);
    ASSERT_TRUE(saved) << error.debugDescription;
    // With every step undone, saving gives back the input byte for byte, with no empty revision
    // appended.
    EXPECT_EQ(*saved, opened);
    EXPECT_EQ(model->annotationsJSON(), "[]");

    // Redone: the opened bytes and one appended revision.
    for (size_t i = 0; i < steps; ++i)
        ASSERT_TRUE(model->redo()) << i;
    saved = model->assembleDataWithError(&error);
    ASSERT_TRUE(saved) << error.debugDescription;
    ASSERT_GT(saved->size(), opened.size());
    // The opened file must remain as an untouched prefix, with the edits following it.
    EXPECT_EQ(saved->compare(0, opened.size(), opened), 0);
    EXPECT_EQ(model->lastSaveReport().rfind("tier=2 xref=", 0), 0u) << model->lastSaveReport();
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(*saved), 0);
    }

    // The peers draw every saved page as the model showed it.
    const std::optional<std::vector<modeltest::PeerScore>> peers = modeltest::peer_scores(*saved, before, 144);
    if (peers) {
        // Six scores for three pages: two peers, each drawing every page.
        EXPECT_EQ(peers->size(), 6u);
        for (const modeltest::PeerScore& s : *peers) {
            SCOPED_TRACE(s.peer + " page " + std::to_string(s.page));
            ASSERT_TRUE(s.drawn);
            EXPECT_TRUE(s.pass) << "structure " << s.structure << ", colour " << s.colour;
        }
    } else {
        std::printf("the peer drawings were not scored (no pdfscore.py, numpy, Pillow or peer reader)\n");
    }

    // Reopened: the same annotations, drawn as before.
    auto reopened = modeltest::open(*saved);
    ASSERT_TRUE(reopened);
    const nlohmann::json again = nlohmann::json::parse(reopened->annotationsJSON());
    // Equal sizes are required first, because the loop indexes both lists together and so also
    // checks that the order survived.
    ASSERT_EQ(again.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(again[i]["cls"], all[i]["cls"]) << i;
        EXPECT_EQ(again[i]["pageIndex"], all[i]["pageIndex"]) << i;
    }
    EXPECT_EQ(nlohmann::json::parse(reopened->linksJSONForPageIndex(0)).size(), 1u);
    for (int64_t page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        std::optional<std::string> png = reopened->pageExportPNG(page, 144);
        ASSERT_TRUE(png);
        // A small mean allows slight rendering differences. The second limit, fewer than one
        // channel in 10,000 off by more than 64, catches a small missing mark that the mean would
        // hide.
        const auto [mean, off] = png_difference(*png, before[size_t(page)]);
        EXPECT_LE(mean, 0.01);
        EXPECT_LT(off, 0.0001);
    }
}
