/*
 * Checks what pdfm::inspect_source reports about a file from its bytes and a password alone, with
 * no document open. Good, encrypted and damaged inputs come from make_pdf and damage_xref, while
 * the broken page trees are written out by hand because qpdf's writer is not meant to produce
 * them. Messages that end in parser detail are compared by prefix, the fixed ones in full.
 */
#include "pdf/import/import.h"
#include "pdf/import/make_pdf.h"

#include <gtest/gtest.h>

namespace {

using p3test::make_pdf;
using p3test::PdfSpec;

TEST(InspectSource, ReadsPageCountOfAPlainFile) {
    auto r = pdfm::inspect_source(make_pdf(p3test::pages(5)), "");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.page_count, 5);
    EXPECT_FALSE(r.encrypted);
    EXPECT_FALSE(r.repaired);
    EXPECT_FALSE(r.needs_password);
}

TEST(InspectSource, RefusesEmptyAndNonPdfBytes) {
    auto empty = pdfm::inspect_source("", "");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, "pdf: the file is empty");

    auto junk = pdfm::inspect_source("this is not a pdf file at all", "");
    EXPECT_FALSE(junk.ok);
    EXPECT_EQ(junk.error.rfind("pdf: the file does not open: ", 0), 0u) << junk.error;
}

TEST(InspectSource, PasswordsDecideWhetherAnEncryptedFileOpens) {
    PdfSpec s;
    s.pages = 2;
    s.user_password = "user";
    s.owner_password = "owner";
    std::string pdf = make_pdf(s);

    // The empty password stands for a caller who has not asked for one yet. The file is reported
    // as encrypted even though it could not be opened, so the caller can tell this from a damaged
    // file.
    for (const char* wrong : {"", "nope"}) {
        auto r = pdfm::inspect_source(pdf, wrong);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.needs_password);
        EXPECT_TRUE(r.encrypted);
        EXPECT_EQ(r.error, "pdf: the file is encrypted and needs a password to open");
    }
    // Either password is enough to open the file and count its pages.
    for (const char* right : {"user", "owner"}) {
        auto r = pdfm::inspect_source(pdf, right);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.encrypted);
        EXPECT_FALSE(r.needs_password);
        EXPECT_EQ(r.page_count, 2);
    }
}

TEST(InspectSource, ReportsRepairOfADamagedCrossReferenceTable) {
    auto r = pdfm::inspect_source(p3test::damage_xref(make_pdf(p3test::pages(3))), "");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.repaired);
    EXPECT_EQ(r.page_count, 3);
}

TEST(InspectSource, RefusesAFileWithoutPages) {
    QPDF q;
    // emptyPDF gives a valid catalog with an empty page tree, so the file opens and the refusal
    // comes from the page count.
    q.emptyPDF();
    QPDFWriter w(q);
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    std::string bytes(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    auto r = pdfm::inspect_source(bytes, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "pdf: the file has no pages");
}

TEST(InspectSource, RefusesAnUnreadablePageTree) {
    // A page tree node that lists itself among its kids.
    std::string loop =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
        "trailer << /Root 1 0 R /Size 4 >>\n%%EOF\n";
    // /Count 2 agrees with the two kids, so the count alone does not reveal the loop. The one real
    // page must not be reported either: page_count stays 0.
    auto cyclic = pdfm::inspect_source(loop, "");
    EXPECT_FALSE(cyclic.ok);
    EXPECT_EQ(cyclic.page_count, 0);
    EXPECT_EQ(cyclic.error.rfind("pdf: the page tree cannot be read: ", 0), 0u) << cyclic.error;
    // A reason has to follow the prefix.
    EXPECT_GT(cyclic.error.size(), std::string("pdf: the page tree cannot be read: ").size());

    // A catalog whose /Pages is not a dictionary.
    std::string pdf =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj (not a page tree) endobj\n"
        "trailer << /Root 1 0 R /Size 3 >>\n%%EOF\n";
    auto r = pdfm::inspect_source(pdf, "");
    EXPECT_FALSE(r.ok);
    // Which step notices the bad /Pages depends on qpdf, so any of the three refusals is accepted.
    EXPECT_TRUE(r.error.rfind("pdf: the page tree cannot be read: ", 0) == 0 ||
                r.error == "pdf: the file has no pages" ||
                r.error.rfind("pdf: the file does not open: ", 0) == 0)
        << r.error;
}

}  // namespace
