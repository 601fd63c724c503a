// Page operations survive saving: the incremental append and the full
// rebuild both write the page list, rotation and crop as edited.

#include "pdf/pages/page_ops.h"

#include "pdf/import/make_pdf.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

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
