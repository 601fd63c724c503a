#include "pdf/import/import.h"

#include "pdf/import/make_pdf.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"
#include "pdf/security/security.h"

#include <gtest/gtest.h>

namespace {

using pdfm::Doc;

class Extract : public ::testing::Test {
protected:
    void SetUp() override {
        p3test::PdfSpec s = p3test::pages(3);
        s.link_annots = true;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(s), "").ok);
    }
    Doc doc;
};

TEST_F(Extract, Refusals) {
    Doc closed;
    EXPECT_EQ(pdfm::extract(closed, {0}, false).error, "extract pages: the document is not open");
    EXPECT_EQ(pdfm::extract(doc, {}, false).error, "extract pages: no page named");
    EXPECT_EQ(pdfm::extract(doc, {0, 3}, false).error,
              "extract pages: page 4 does not exist (the document has 3)");
    EXPECT_EQ(pdfm::extract(doc, {-1}, false).error,
              "extract pages: page 0 does not exist (the document has 3)");
    EXPECT_FALSE(pdfm::extract(doc, {3}, false).ok);
    EXPECT_TRUE(pdfm::extract(doc, {3}, false).bytes.empty());
}

TEST_F(Extract, WritesThePagesInTheOrderGivenWithoutChangingTheDocument) {
    auto r = pdfm::extract(doc, {2, 0, 2}, false);
    ASSERT_TRUE(r.ok) << r.error;
    auto q = p3test::reopen(r.bytes);
    EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 3", "Page 1", "Page 3"}));
    for (QPDFObjectHandle p : q->getAllPages()) EXPECT_FALSE(p.hasKey("/Annots"));
    EXPECT_EQ(doc.page_order, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(doc.has_history());

    r = pdfm::extract(doc, {1}, true);
    ASSERT_TRUE(r.ok) << r.error;
    q = p3test::reopen(r.bytes);
    ASSERT_EQ(q->getAllPages().size(), 1u);
    QPDFObjectHandle page = q->getAllPages()[0];
    EXPECT_TRUE(page.getKey("/Annots").isArray());
}

TEST_F(Extract, TakesUnsavedEdits) {
    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, 90).ok);
    ASSERT_TRUE(pdfm::page_move(doc, 0, 2).ok);
    auto r = pdfm::extract(doc, {0, 2}, false);
    ASSERT_TRUE(r.ok) << r.error;
    auto q = p3test::reopen(r.bytes);
    EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 2", "Page 1"}));
    QPDFObjectHandle first = q->getAllPages()[0];
    EXPECT_EQ(first.getKey("/Rotate").getIntValue(), 90);
    EXPECT_EQ(Doc::history(doc).step_count(), 2);
}

TEST(ExtractEncrypted, WorksForFilesOpenedWithEitherPassword) {
    p3test::PdfSpec s = p3test::pages(2);
    s.user_password = "user";
    s.owner_password = "owner";
    for (const char* pw : {"user", "owner"}) {
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(s), pw).ok);
        auto r = pdfm::extract(doc, {1}, false);
        ASSERT_TRUE(r.ok) << pw << ": " << r.error;
        auto q = p3test::reopen(r.bytes);
        EXPECT_FALSE(q->isEncrypted());
        EXPECT_EQ(p3test::page_texts(*q), (std::vector<std::string>{"Page 2"}));
    }
    // After an authored encryption the rebuilt file still reads back.
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(2)), "").ok);
    pdfm::SecurityRequest req;
    req.encrypt = true;
    req.userPassword = "u";
    req.ownerPassword = "o";
    ASSERT_TRUE(pdfm::set_security(doc, req).ok);
    auto r = pdfm::extract(doc, {0}, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(p3test::page_texts(*p3test::reopen(r.bytes)), (std::vector<std::string>{"Page 1"}));
}

}  // namespace
