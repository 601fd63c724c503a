// Inserted pages are written by both save tiers with the objects they use.

#include "pdf/import/import.h"

#include "pdf/import/make_pdf.h"
#include "pdf/save/save.h"

#include <gtest/gtest.h>

namespace {

using pdfm::Doc;

TEST(ImportSaved, BothTiersWriteTheInsertedPages) {
    p3test::PdfSpec s = p3test::pages(2);
    s.text = "Imported";
    s.shared_image = true;
    s.link_annots = true;
    p3test::PdfSpec small = p3test::pages(1);
    small.text = "Small";
    small.width = 200;
    small.height = 200;
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(2)), "").ok);
        auto r = pdfm::import(doc, p3test::make_pdf(s), "", {}, 1, false);
        ASSERT_TRUE(r.ok) << r.error;
        r = pdfm::import(doc, p3test::make_pdf(small), "", {}, 4, true);
        ASSERT_TRUE(r.ok) << r.error;
        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        auto q = p3test::reopen(saved.bytes);
        EXPECT_EQ(p3test::page_texts(*q),
                  (std::vector<std::string>{"Page 1", "Imported 1", "Imported 2", "Page 2", "Small 1"}));
        std::vector<QPDFObjectHandle> pages = q->getAllPages();
        ASSERT_EQ(pages.size(), 5u);
        // The shared image and font arrive once and are used by both pages.
        QPDFObjectHandle im1 = pages[1].getKey("/Resources").getKey("/XObject").getKey("/Im1");
        QPDFObjectHandle im2 = pages[2].getKey("/Resources").getKey("/XObject").getKey("/Im1");
        ASSERT_TRUE(im1.isStream());
        EXPECT_EQ(im1.getObjGen(), im2.getObjGen());
        EXPECT_EQ(im1.getStreamData()->getSize(), 48u);
        // The fitted page has the neighbour's size.
        pdfm::Box media;
        ASSERT_TRUE(pdfm::read_box(pages[4].getKey("/MediaBox"), media));
        EXPECT_EQ(media, (pdfm::Box{0, 0, 612, 792}));
        // Links keep their annotations (their targets left behind are null).
        EXPECT_TRUE(pages[1].getKey("/Annots").isArray());
    }
}

}  // namespace
