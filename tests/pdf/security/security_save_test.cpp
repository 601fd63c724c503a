// Security changes are written by the full rebuild: the saved file opens
// with the passwords set and carries the permissions asked for.

#include "pdf/security/security.h"

#include "pdf/import/make_pdf.h"
#include "pdf/save/save.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using pdfm::Doc;

// Notes are compared whole, not by substring, so a change of wording in a note fails the tests
// that look for it.
bool has_note(const pdfm::SaveReport& r, const std::string& note) {
    return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
}

TEST(SecuritySaved, EncryptionRoundTripsThroughTheFullRebuild) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(2)), "").ok);
    pdfm::SecurityRequest req;
    req.encrypt = true;
    req.userPassword = "reader";
    req.ownerPassword = "owner";
    // Three rights are refused and two granted, so a flag that is inverted on its way into the
    // saved file shows in the checks below.
    req.allowPrint = false;
    req.allowCopy = false;
    req.allowAssemble = true;
    req.allowAnnotate = false;
    req.allowForms = true;
    ASSERT_TRUE(pdfm::set_security(doc, req).ok);

    // Save (mode 0) cannot append an encryption change: it rebuilds.
    pdfm::SaveResult saved = Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 3);
    EXPECT_TRUE(has_note(saved.report, "incremental refused: security change: written by the full "
                                       "rebuild (an encryption change has no incremental expression)"))
        << pdfm::format_save_report(saved.report);
    EXPECT_TRUE(has_note(saved.report, "CO-763: AES-256 R6 encryption applied (open password set)"))
        << pdfm::format_save_report(saved.report);

    // With a user password set, the empty password must not open the file; qpdf reports that by
    // throwing.
    EXPECT_THROW(p3test::reopen(saved.bytes, ""), std::exception);
    auto as_reader = p3test::reopen(saved.bytes, "reader");
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream, string, file;
    // isEncrypted fills in the revision, the permission bits and the three methods. Revision 6
    // with e_aesv3 is AES-256.
    ASSERT_TRUE(as_reader->isEncrypted(R, P, V, stream, string, file));
    EXPECT_EQ(R, 6);
    EXPECT_EQ(stream, QPDF::e_aesv3);
    EXPECT_FALSE(as_reader->ownerPasswordMatched());
    // Refusing even low-resolution printing means no printing at all.
    EXPECT_FALSE(as_reader->allowPrintLowRes());
    EXPECT_FALSE(as_reader->allowExtractAll());
    EXPECT_TRUE(as_reader->allowModifyAssembly());
    EXPECT_FALSE(as_reader->allowModifyAnnotation());
    EXPECT_TRUE(as_reader->allowModifyForm());
    EXPECT_EQ(p3test::page_texts(*as_reader), (std::vector<std::string>{"Page 1", "Page 2"}));
    auto as_owner = p3test::reopen(saved.bytes, "owner");
    EXPECT_TRUE(as_owner->ownerPasswordMatched());

    // Reopened with the owner password, the document reads the file's
    // security and may remove it.
    Doc again;
    ASSERT_TRUE(Doc::open(again, saved.bytes, "owner").ok);
    pdfm::SecurityInfo info = pdfm::security_info(again);
    EXPECT_TRUE(info.encrypted);
    // The encryption comes from the opened file and not from a change made in this document, so it
    // is encrypted but not authored.
    EXPECT_FALSE(info.authored);
    EXPECT_EQ(info.method, "AES-256");
    EXPECT_FALSE(info.allowCopy);
    EXPECT_TRUE(info.allowForms);
    // A default request has `encrypt` off, which asks for removal; it is accepted without naming a
    // current password because the document was opened with the owner's.
    auto removed = pdfm::set_security(again, pdfm::SecurityRequest{});
    ASSERT_TRUE(removed.ok) << removed.error;
    saved = Doc::assemble_default(again, 2);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_TRUE(has_note(saved.report, "CO-763: encryption removed"))
        << pdfm::format_save_report(saved.report);
    auto plain = p3test::reopen(saved.bytes, "");
    EXPECT_FALSE(plain->isEncrypted());
    EXPECT_EQ(p3test::page_texts(*plain), (std::vector<std::string>{"Page 1", "Page 2"}));

    // Undoing the change leaves nothing authored: the untouched document
    // saves verbatim again.
    ASSERT_TRUE(Doc::history(again).undo(again));
    // Mode 0 is the same mode that had to rebuild the file for the encryption change above; with
    // no change pending it reaches tier 1.
    saved = Doc::assemble_default(again, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 1);
}

TEST(SecuritySaved, NoOpenPasswordIsReported) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, p3test::make_pdf(p3test::pages(1)), "").ok);
    pdfm::SecurityRequest req;
    // `userPassword` stays empty here, so the file is encrypted yet opens for reading without a
    // password.
    req.encrypt = true;
    req.ownerPassword = "owner";
    ASSERT_TRUE(pdfm::set_security(doc, req).ok);
    pdfm::SaveResult saved = Doc::assemble_default(doc, 2);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_TRUE(has_note(saved.report, "CO-763: AES-256 R6 encryption applied (no open password)"))
        << pdfm::format_save_report(saved.report);
    auto q = p3test::reopen(saved.bytes, "");
    EXPECT_TRUE(q->isEncrypted());
    // The empty password opens the file as a user, not as its owner.
    EXPECT_FALSE(q->ownerPasswordMatched());
}

}  // namespace
