// Page operations survive saving: the incremental append and the full
// rebuild both write the page list, rotation and crop as edited.

#include "pdf/pages/page_ops.h"

#include "pdf/content/pdfc.h"
#include "pdf/import/make_pdf.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using pdfm::Doc;

TEST(PageOpsSaved, BothTiersWriteTheEditedPages) {
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(4)), "").ok);
        ASSERT_TRUE(pdfm::page_delete(doc, {1}).ok);                 // 1 3 4
        ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);                // 1 1 3 4
        ASSERT_TRUE(pdfm::page_move(doc, 3, 0).ok);                  // 4 1 1 3
        ASSERT_TRUE(pdfm::page_add(doc, 3, 300, 400).ok);            // 4 1 1 3 blank
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 270).ok);
        ASSERT_TRUE(pdfm::crop_pages(doc, {1}, 10, 20, 30, 40).ok);

        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, mode == 2 ? 3 : 2);
        auto q = p3test::reopen(saved.bytes);
        EXPECT_EQ(p3test::page_texts(*q),
                  (std::vector<std::string>{"Page 4", "Page 1", "Page 1", "Page 3", ""}));
        std::vector<QPDFObjectHandle> pages = q->getAllPages();
        ASSERT_EQ(pages.size(), 5u);
        EXPECT_EQ(pages[0].getKey("/Rotate").getIntValue(), 270);
        pdfm::Box crop, media;
        ASSERT_TRUE(pdfm::read_box(pages[1].getKey("/CropBox"), crop));
        EXPECT_EQ(crop, (pdfm::Box{20, 30, 572, 782}));
        EXPECT_FALSE(pages[2].hasKey("/CropBox"));
        ASSERT_TRUE(pdfm::read_box(pages[4].getKey("/MediaBox"), media));
        EXPECT_EQ(media, (pdfm::Box{0, 0, 300, 400}));
        // The duplicate has its own page object.
        EXPECT_NE(pages[1].getObjGen(), pages[2].getObjGen());

        // Undoing everything saves the original pages again.
        auto& h = Doc::history(doc);
        while (h.undo(doc)) {
        }
        saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        q = p3test::reopen(saved.bytes);
        EXPECT_EQ(p3test::page_texts(*q),
                  (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
    }
}

}  // namespace

namespace {

// A copy of a page whose resources, media box and rotation come from the
// page tree carries them itself: it has no page-tree parent to inherit from.
TEST(PageOpsSaved, DuplicateOfAPageWithInheritedAttributes) {
    pdftest::Options o;
    o.pages = 2;
    o.inherit = true;
    o.rotate = 90;
    o.width = 500;
    o.height = 300;
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, pdftest::make_pdf(o), "").ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 1).ok);
    QPDFObjectHandle copy = doc.rows[2].page;
    EXPECT_TRUE(copy.getKey("/Resources").getKey("/Font").isDictionary());
    EXPECT_EQ(copy.getKey("/Rotate").getIntValue(), 90);
    pdfm::Box media;
    ASSERT_TRUE(pdfm::read_box(copy.getKey("/MediaBox"), media));
    EXPECT_EQ(media, (pdfm::Box{0, 0, 500, 300}));
    for (int32_t mode : {0, 2}) {
        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        auto q = p3test::reopen(saved.bytes);
        std::vector<QPDFObjectHandle> pages = q->getAllPages();
        ASSERT_EQ(pages.size(), 3u);
        QPDFPageObjectHelper last(pages[2]);
        EXPECT_EQ(last.getAttribute("/Rotate", false).getIntValue(), 90);
        EXPECT_TRUE(last.getAttribute("/Resources", false).getKey("/Font").isDictionary());
    }
}

}  // namespace

namespace {

// The operators a page draws: every one outside the ranges of a damaged
// stream that it skips.
std::string drawn_ops(const pdfc::ContentList& list) {
    std::string out;
    size_t from = 0;
    for (const pdfc::DamagedRange& r : list.damaged) {
        pdfc::append_spans(list.ops, from, static_cast<size_t>(r.first), out);
        from = static_cast<size_t>(r.end);
    }
    pdfc::append_spans(list.ops, from, list.ops.size(), out);
    return out;
}

// A copy of a page whose stream is damaged is saved from its operators in a
// stream of its own, which reads whole: the copy draws in the session what
// its saved file draws, whether its content was read before or after the
// copy was made.
TEST(PageOpsSaved, CopyOfADamagedPageDrawsAsItsSavedCopy) {
    // Hex data broken off by a character no hex digit is: "0 0 m\nXX 9 9 l S\n"
    // decodes and the stream is reported damaged.
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>",
        pdftest::stream_obj("/Filter /ASCIIHexDecode", "302030206d0a585820392039206c20530a j>"),
        pdftest::stream_obj("", "1 1 m 5 5 l S"),
    });
    for (const bool read_before : {true, false}) {
        for (const int32_t mode : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << "read before copying " << read_before << ", mode " << mode);
            Doc doc;
            ASSERT_TRUE(Doc::open(doc, file, "").ok);
            std::string err;
            if (read_before) {
                ASSERT_TRUE(pdfm::parse_page(doc, 0, err)) << err;
                ASSERT_EQ(doc.rows[0].content->damaged.size(), 1u);
            }
            ASSERT_TRUE(pdfm::page_duplicate(doc, 0).ok);
            const int32_t copy = doc.page_order[1];
            ASSERT_TRUE(pdfm::parse_page(doc, copy, err)) << err;
            const std::string session = drawn_ops(*doc.rows[static_cast<size_t>(copy)].content);
            EXPECT_NE(session.find("9 9 l"), std::string::npos) << session;

            pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
            ASSERT_TRUE(saved.ok) << saved.message;
            Doc back;
            ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
            ASSERT_EQ(back.page_order.size(), 2u);
            ASSERT_TRUE(pdfm::parse_page(back, back.page_order[1], err)) << err;
            EXPECT_EQ(drawn_ops(*back.rows[static_cast<size_t>(back.page_order[1])].content), session);
            // The page as opened still skips its damaged range, as stored.
            ASSERT_TRUE(pdfm::parse_page(back, back.page_order[0], err)) << err;
            EXPECT_EQ(back.rows[static_cast<size_t>(back.page_order[0])].content->damaged.size(), 1u);
        }
    }
}

}  // namespace
