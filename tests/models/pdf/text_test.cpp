#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "models/pdf/model_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/resources.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/glyph_table.h"
#include "platform/core/perf_trace.h"

namespace {

using modeltest::TextPage;

const char* const kHello = "BT /F1 12 Tf 72 700 Td (Hello world) Tj 0 -14 Td (second line) Tj ET";

// The user-space centre of a glyph of the band's page.
std::pair<double, double> glyph_centre(VXMPdfModel& model, int64_t band, uint64_t glyph)
{
    std::pair<double, double> c;
    model.vxm_withDocLocked([&] {
        const vxm_pdftext::GlyphTable* t = model.vxm_glyphTableLocked(band);
        ASSERT_TRUE(t);
        const auto box = vxm_pdftext::glyph_page_box(t->glyphs[glyph]);
        c = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
    });
    return c;
}

TEST(PdfModelText, HitsOnUnrotatedAndRotatedBands)
{
    auto model = modeltest::open(modeltest::text_pdf({{kHello}, {kHello, 90}}));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->pageCount(), 2);
    EXPECT_EQ(model->glyphCountForPageIndex(0), 22);
    // "w" of "world" is glyph 6.
    for (int64_t band = 0; band < 2; ++band) {
        SCOPED_TRACE(band);
        const auto [ux, uy] = glyph_centre(*model, band, 6);
        const pdfp::PageBand& b = model->bands()[static_cast<size_t>(band)];
        // Unrotated: y runs down from the top; turned by 90: x' = y, y' = x.
        const double wx = band == 0 ? b.page.x + ux : b.page.x + uy;
        const double wy = band == 0 ? b.page.y + (792 - uy) : b.page.y + ux;
        int64_t page = -1, glyph = -1, caret = -1;
        ASSERT_TRUE(model->textGlyphAtWorldX(wx, wy, &page, &glyph, false));
        EXPECT_EQ(page, band);
        EXPECT_EQ(glyph, 6);
        ASSERT_TRUE(model->textGlyphNearWorldX(wx, wy, &page, &glyph));
        EXPECT_EQ(glyph, 6);
        ASSERT_TRUE(model->textCaretAtWorldX(wx, wy, &page, &caret));
        EXPECT_TRUE(caret == 6 || caret == 7);
        EXPECT_EQ(model->wordRangeForPageIndex(band, glyph), (VXMGlyphRange{6, 5}));
        const auto rects = model->highlightRectsForPageIndex(band, {6, 5});
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_TRUE(wx >= rects[0].x && wx <= rects[0].right() && wy >= rects[0].y && wy <= rects[0].bottom());
    }
    // Between two bands only the nearest glyph test answers.
    const pdfp::LayoutRect r0 = model->bandRectInWorldForPageIndex(0);
    const pdfp::LayoutRect r1 = model->bandRectInWorldForPageIndex(1);
    if (r1.y > r0.bottom() + 1) {
        const double gap_y = (r0.bottom() + r1.y) / 2;
        int64_t page = -1, glyph = -1;
        EXPECT_FALSE(model->textGlyphAtWorldX(r0.x + 100, gap_y, &page, &glyph, false));
        EXPECT_FALSE(model->textGlyphNearWorldX(r0.x + 100, gap_y, &page, &glyph));
        EXPECT_TRUE(model->textGlyphAtWorldX(r0.x + 100, gap_y, &page, &glyph, true));
    }
    int64_t page = 7, glyph = 7;
    EXPECT_FALSE(model->textGlyphAtWorldX(-1e6, -1e6, &page, &glyph, false));
    EXPECT_EQ(page, 7);
}

// Highlight rectangles answered while a selection is dragged (each from the
// rectangles asked before) are those a model asked once gives, on a turned
// page and with turned and upright lines.
TEST(PdfModelText, HighlightRectsThroughADragAreThoseAskedOnce)
{
    std::string content = "BT /F1 10 Tf 12 TL 72 720 Td";
    for (int line = 0; line < 12; ++line) content += " (line " + std::to_string(line) + " of words) '";
    content += " ET BT /F1 9 Tf 0.8 0.6 -0.6 0.8 300 300 Tm (turned words here) Tj 0 -11 Td (and more) Tj ET";
    content += " BT /F1 9 Tf 0 1 -1 0 500 200 Tm (upright words) Tj ET";
    const std::string bytes = modeltest::text_pdf({{content}, {content, 90}, {content, 270}});
    auto dragged = modeltest::open(bytes);
    ASSERT_TRUE(dragged);
    for (int64_t band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        const uint64_t n = uint64_t(dragged->glyphCountForPageIndex(int(band)));
        ASSERT_GT(n, 150u);
        // Down from glyph 20 past the end and back, above it, and a jump.
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (uint64_t end = 21; end < n + 4; end += 7) ranges.push_back({20, end});
        for (uint64_t end = n + 2; end > 24; end -= 5) ranges.push_back({20, end});
        for (uint64_t start = 19; start + 1 > 1; start = start > 3 ? start - 3 : 0) ranges.push_back({start, 20});
        ranges.push_back({n / 2, n - 1});
        ranges.push_back({n / 2 + 1, n - 1});
        for (const auto& [lo, hi] : ranges) {
            SCOPED_TRACE(testing::Message() << lo << ".." << hi);
            const VXMGlyphRange range{lo, hi - lo + 1};
            auto once = modeltest::open(bytes);
            const std::vector<pdfp::LayoutRect> want = once->highlightRectsForPageIndex(band, range);
            const std::vector<pdfp::LayoutRect> got = dragged->highlightRectsForPageIndex(band, range);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x, want[i].x);
                EXPECT_EQ(got[i].y, want[i].y);
                EXPECT_EQ(got[i].width, want[i].width);
                EXPECT_EQ(got[i].height, want[i].height);
            }
        }
    }
    // Text typed above the first line makes the page's table anew, its
    // glyphs first: the rectangles asked after it are the new glyphs' boxes,
    // not the ones kept from before.
    const VXMGlyphRange all{0, 100000};
    const size_t before = dragged->highlightRectsForPageIndex(0, all).size();
    std::string reason, character;
    const pdfp::PageBand& b = dragged->bands()[0];
    ASSERT_EQ(dragged->insertTextOnPageIndex(0, b.page.x + 100, b.page.y + 40, "Inserted here", 12, &reason,
                                             &character), 1)
        << reason;
    const std::vector<pdfp::LayoutRect> after = dragged->highlightRectsForPageIndex(0, all);
    std::vector<std::array<double, 4>> boxes;
    dragged->vxm_withDocLocked([&] {
        const vxm_pdftext::GlyphTable* t = dragged->vxm_glyphTableLocked(0);
        ASSERT_TRUE(t);
        boxes = vxm_pdftext::glyph_highlight_boxes(*t, 0, t->glyphs.size() - 1);
    });
    EXPECT_GT(boxes.size(), before);
    ASSERT_EQ(after.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_DOUBLE_EQ(after[i].x, b.page.x + boxes[i][0]);
        EXPECT_DOUBLE_EQ(after[i].width, boxes[i][2] - boxes[i][0]);
        EXPECT_DOUBLE_EQ(after[i].y, b.page.y + 792 - boxes[i][3]);
    }
}

TEST(PdfModelText, RangesCaretAndSelection)
{
    auto model = modeltest::open(modeltest::text_pdf({{kHello}, {"BT /F1 10 Tf 72 700 Td (hyphen-) Tj 0 -12 Td (ated words) Tj ET"},
                                           {"BT /F1 10 Tf 72 700 Td (third page) Tj ET"}}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->lineRangeForPageIndex(0, 3), (VXMGlyphRange{0, 11}));
    EXPECT_EQ(model->paragraphRangeForPageIndex(0, 3), (VXMGlyphRange{0, 22}));
    EXPECT_EQ(model->blockRangeForPageIndex(0, 14), (VXMGlyphRange{0, 22}));
    EXPECT_EQ(model->wordRangeForPageIndex(0, -1), (VXMGlyphRange{}));
    EXPECT_EQ(model->wordCaretOnPageIndex(0, 0, 1), 5);
    EXPECT_EQ(model->wordCaretOnPageIndex(0, 11, -1), 6);
    EXPECT_EQ(model->wordCaretOnPageIndex(5, 3, 1), 3);
    model->setTextCaretPageIndex(0, 5);
    EXPECT_EQ(model->vxm_wordRangeAtCaret(), (VXMGlyphRange{0, 5}));
    const pdfp::LayoutRect caret = model->textCaretRectInWorld();
    EXPECT_EQ(caret.width, 0);
    EXPECT_GT(caret.height, 0);

    // A selection over three bands, stored in order.
    model->setTextSelectionFromPage(2, 4, 0, 6);
    EXPECT_TRUE(model->hasTextSelection());
    EXPECT_EQ(model->textSelectionFirstPage(), 0);
    EXPECT_EQ(model->textSelectionLastPage(), 2);
    EXPECT_EQ(model->textSelectionGlyphRangeForPageIndex(1), (VXMGlyphRange{0, 17}));
    int64_t undecoded = -1;
    EXPECT_EQ(model->textSelectionTextWithUndecodedGlyphs(&undecoded).value_or("?"),
              "world\nsecond line\nhyphen-\nated words\nthird");
    EXPECT_EQ(undecoded, 0);
    EXPECT_EQ(model->textSelectionTextForPasteboardWithUndecodedGlyphs(nullptr).value_or("?"),
              "world\nsecond line\nhyphenated words\nthird");
    EXPECT_EQ(model->textForPageIndex(2, nullptr).value_or("?"), "third page");
    EXPECT_EQ(model->textForPageIndexGlyphRange(0, {6, 5}, nullptr).value_or("?"), "world");
    EXPECT_FALSE(model->textForPageIndexGlyphRange(0, {6, 0}, nullptr));
    std::string joined;
    for (const std::string& s : model->perGlyphTextForPageIndex(0))
        joined += s;
    EXPECT_EQ(joined, "Hello world\nsecond line");
    EXPECT_EQ(model->textForObjectIds({"p2/0", "p0/0", "x1/0", "p0"}, nullptr).value_or("?"),
              "Hello world\nsecond line\nthird page");

    // An accepted content step clears the selection and the caret.
    EXPECT_TRUE(model->vxm_finishStepOK(true, "", "Edit", {}));
    EXPECT_FALSE(model->hasTextSelection());
    EXPECT_EQ(model->textCaretIndex(), -1);
    model->setTextSelectionFromPage(0, -1, 0, 3);
    EXPECT_FALSE(model->hasTextSelection());
}

TEST(PdfModelText, TableCacheKeepsThe32MostRecent)
{
    std::vector<TextPage> pages(40, TextPage{"BT /F1 10 Tf 72 700 Td (page) Tj ET"});
    auto model = modeltest::open(modeltest::text_pdf(pages));
    ASSERT_TRUE(model);
    modeltest::drain_until([] { return false; }, 0.2);  // background prewarming settles
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(model->glyphCountForPageIndex(i), 4);
    EXPECT_EQ(model->glyphTableCount(), 32u);
    // Page 0 was the least recently used and went; touching page 1 keeps it.
    model->vxm_withDocLocked([&] {
        model->vxm_glyphTableTouch(model->bands()[1].page_id);
        ASSERT_TRUE(model->vxm_glyphTableLocked(33));
    });
    EXPECT_EQ(model->glyphTableCount(), 32u);
    EXPECT_EQ(model->glyphCountForPageIndex(1), 4);
    EXPECT_EQ(model->glyphTableCount(), 32u);
    EXPECT_EQ(model->glyphCountForPageIndex(99), 0);
}

// Paging through a long document prewarms the tables of the pages ahead;
// those of the pages passed go, as for tables built on demand.
TEST(PdfModelText, PagingOnKeepsNoMoreThan32Tables)
{
    std::vector<TextPage> pages(48, TextPage{"BT /F1 10 Tf 72 700 Td (page) Tj ET"});
    auto model = modeltest::open(modeltest::text_pdf(pages));
    ASSERT_TRUE(model);
    vxm_perf_set_enabled(true);
    vxm_perf_clear();
    const auto prewarmed = [] {
        std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
        events.resize(vxm_perf_copy_since(events.data(), events.size(), 0));
        return std::count_if(events.begin(), events.end(),
                             [](const VXMPerfEvent& e) { return std::string(e.name) == "glyph table prewarm"; });
    };
    for (int i = 0; i < 48; ++i) {
        const pdfp::LayoutRect r = model->bandRectInWorldForPageIndex(i);
        model->ensurePagesProjectedInWorldX(r.x, r.y, r.width, r.height, false);
    }
    // Every page past the first screenful was prewarmed once.
    EXPECT_TRUE(modeltest::drain_until([&] { return prewarmed() >= 40; }));
    vxm_perf_set_enabled(false);
    EXPECT_LE(model->glyphTableCount(), 32u);
    EXPECT_EQ(model->glyphCountForPageIndex(47), 4);
}

// A background prewarming task must never own the model: one that held the
// last reference would destroy the model and its document on the pool's thread
// after the owner let go, at the end of a process while its statics go.
TEST(PdfModelText, PrewarmingNeverKeepsTheModelAlive)
{
    std::vector<TextPage> pages(40, TextPage{"BT /F1 10 Tf 72 700 Td (page) Tj ET"});
    auto model = modeltest::open(modeltest::text_pdf(pages));
    ASSERT_TRUE(model);
    const std::weak_ptr<VXMPdfModel> weak = model;
    ASSERT_TRUE(model->ensurePagesProjectedInWorldX(0, 0, 1e6, 1e6, true));  // prewarms their tables
    // While the document is locked the task waits on the lock; a task that
    // took the model shows as a second owner.
    long owners = 0;
    model->vxm_withDocLocked([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (owners < 2 && std::chrono::steady_clock::now() < end) {
            owners = std::max(owners, weak.use_count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(owners, 1);
    model.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(PdfModelText, AttributesAndEditingFace)
{
    auto model = modeltest::open(modeltest::text_pdf(
        {{"0.5 g BT /F2 11.96 Tf 72 700 Td (Bold words) Tj /F1 10 Tf (x) Tj ET 0 0 1 rg BT /F1 10 Tf 72 600 Td (blue) "
          "Tj ET /CS0 cs 1 sc BT /F1 10 Tf 72 500 Td (named) Tj ET"}}));
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->textSelectionAttributes());
    model->setTextSelectionPageIndex(0, {0, 4});
    std::optional<VXMPdfTextAttributes> a = model->textSelectionAttributes();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fontFamily, "Zorbla");
    EXPECT_EQ(a->fontStyleName, "Bold");
    EXPECT_EQ(a->fontPostScriptName, "Zorbla-Bold");
    EXPECT_FALSE(a->fontInstalled);
    EXPECT_TRUE(a->bold);
    EXPECT_FALSE(a->italic);
    EXPECT_DOUBLE_EQ(a->size, 12);
    EXPECT_FALSE(a->sizeMixed);
    EXPECT_FALSE(a->familyMixed);
    ASSERT_TRUE(a->fillRGB);
    EXPECT_EQ(*a->fillRGB, (std::array<double, 3>{0.5, 0.5, 0.5}));
    model->setTextSelectionPageIndex(0, {8, 3});  // "ds" and the Helvetica "x"
    a = model->textSelectionAttributes();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->sizeMixed);
    EXPECT_TRUE(a->familyMixed);
    model->setTextSelectionPageIndex(0, {11, 1});
    EXPECT_EQ(*model->textSelectionAttributes()->fillRGB, (std::array<double, 3>{0, 0, 1}));
    model->setTextSelectionPageIndex(0, {15, 1});
    EXPECT_FALSE(model->textSelectionAttributes()->fillRGB);

    const std::optional<VXMPdfEditingFace> face = model->editingFaceForPageIndex(0, -5);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->baseFont, "Zorbla-Bold");
    EXPECT_FALSE(face->registryKey);
    EXPECT_NEAR(face->sizeWorld, 11.96, 1e-9);
    EXPECT_EQ(model->editingFaceForPageIndex(0, 999)->baseFont, "Helvetica");
    EXPECT_FALSE(model->editingFaceForPageIndex(3, 0));
}

}  // namespace

// The page text holds the text of the page's annotation appearances: a step
// that adds or takes one away, and its undo and redo, give the text as the
// page now draws it, in the page's text and in its cached glyph table (which
// hit tests, selections and text edits read), never a table read before.
TEST(PdfModelText, PageTextFollowsAnnotationStepsThroughUndoAndRedo)
{
    auto model = modeltest::open(modeltest::text_pdf({TextPage{kHello}}));
    ASSERT_TRUE(model);
    const auto expect_boxed = [&](bool boxed) {
        const std::string text = model->textForPageIndex(0, nullptr).value_or("");
        std::string glyphs;
        for (const std::string& g : model->perGlyphTextForPageIndex(0))
            glyphs += g;
        EXPECT_EQ(text.find("Boxed") != std::string::npos, boxed) << text;
        EXPECT_EQ(glyphs.find("Boxed") != std::string::npos, boxed) << glyphs;
        EXPECT_NE(glyphs.find("Hello"), std::string::npos) << glyphs;
    };
    expect_boxed(false);
    std::string refusal;
    const int64_t box = model->addTextBoxAtPageIndex(0, {72, 300, 200, 40}, "Boxed", 12, 0, 0, 0, false, 0, 0, 0,
                                                     std::nullopt, 0, &refusal);
    ASSERT_GT(box, 0) << refusal;
    expect_boxed(true);
    ASSERT_TRUE(model->undo());
    expect_boxed(false);
    ASSERT_TRUE(model->redo());
    expect_boxed(true);
}

// The document's font cache outlives a step that only replaces page content
// (its decoders are kept) and goes with a step that changes a page's fonts:
// the page text reads through the font the page names now.
TEST(PdfModelText, KeptFontsGoWhenAStepChangesAPagesFont)
{
    // /F1 Helvetica; object 5 the same face whose code 72 ("H") names J.
    auto model = modeltest::open(pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /Font << /F1 6 0 R >> >> >>",
         pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
         "/BaseEncoding /WinAnsiEncoding /Differences [72 /J] >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    ASSERT_TRUE(model);
    const auto text = [&] { return model->textForPageIndex(0, nullptr).value_or(""); };
    const auto cache = [&] {
        const void* at = nullptr;
        model->vxm_withDoc([&](pdfm::Doc& doc) { at = doc.font_cache.get(); });
        return at;
    };
    const auto commit = [&](const std::function<pdfm::Change(pdfm::Doc&)>& change) {
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            pdfm::Step step;
            step.label = "Edit";
            step.changes.push_back(change(doc));
            pdfm::Doc::history(doc).commit(doc, std::move(step));
        });
        model->vxm_invalidateAfterContentStep();
    };
    ASSERT_EQ(text(), "Hello");
    const void* read = cache();
    ASSERT_TRUE(read);

    // Only content: "World" shown after "Hello", the fonts kept.
    commit([](pdfm::Doc& doc) {
        pdfm::Change c;
        c.kind = pdfm::content_replace;
        c.content_page = 0;
        c.content_first = int32_t(doc.rows[0].content->ops.size());
        const std::string more = "BT /F1 12 Tf 72 600 Td (World) Tj ET";
        c.content_added = pdfc::parse_bytes(more.data(), more.size()).ops;
        return c;
    });
    EXPECT_EQ(text(), "Hello\nWorld");
    EXPECT_EQ(cache(), read);

    // /F1 now names object 5: its H reads as J.
    commit([](pdfm::Doc& doc) {
        QPDFObjectHandle other = doc.qpdf->getObject(5, 0);
        return pdfw::add_resource_change(doc, 0, pdfm::res_font, "/F1", other, other.getObjGen(), false, -1);
    });
    EXPECT_EQ(text(), "Jello\nWorld");
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(text(), "Hello\nWorld");
}
