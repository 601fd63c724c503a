/*
 * Tests the rules for reading and changing a document's security. Documents are opened from small
 * generated PDFs, plain or encrypted; set_security then records a request in the document as one
 * undoable step, or refuses it with a message and leaves the authored security as it was.
 * security_info reports the authored state when there is one and the file's own otherwise. Whether
 * an encrypted file may be changed depends on its owner password, given when opening or named in
 * the request.
 */
#include "pdf/security/security.h"

#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

#include <gtest/gtest.h>

namespace {

using pdfm::Doc;

std::string plain_pdf() {
    pdftest::Options o;
    o.pages = 2;
    return pdftest::make_pdf(o);
}

// Copying is refused by default while printing is allowed, so a test can tell the file's own
// permissions from those of an unencrypted file, which allow everything.
std::string encrypted_pdf(int revision, bool allow_copy = false) {
    pdftest::Options o;
    o.pages = 2;
    o.encrypted = true;
    o.encryption.user = "user";
    o.encryption.owner = "owner";
    o.encryption.revision = revision;
    o.encryption.allow_copy = allow_copy;
    o.encryption.allow_print = true;
    return pdftest::make_pdf(o);
}

// Printing is refused and copying allowed, the reverse of what encrypted_pdf sets by default, so a
// reported right shows which of the two it came from.
pdfm::SecurityRequest encrypt_request(const std::string& user, const std::string& owner) {
    pdfm::SecurityRequest r;
    r.encrypt = true;
    r.userPassword = user;
    r.ownerPassword = owner;
    r.allowPrint = false;
    r.allowCopy = true;
    r.allowAssemble = false;
    r.allowAnnotate = true;
    r.allowForms = false;
    return r;
}

TEST(Security, UnencryptedFileAllowsEverything) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, plain_pdf(), "").ok);
    pdfm::SecurityInfo info = pdfm::security_info(doc);
    EXPECT_FALSE(info.encrypted);
    EXPECT_FALSE(info.authored);
    EXPECT_TRUE(info.method.empty());
    EXPECT_TRUE(info.allowPrint && info.allowCopy && info.allowAssemble && info.allowAnnotate &&
                info.allowForms);
}

TEST(Security, FileEncryptionIsReportedFromTheFile) {
    struct Case {
        int revision;
        int R, V;
        const char* method;
    };
    // A row gives the revision asked for, then the R, V and method expected: revision 3 goes with
    // V 2 and RC4, revision 4 with V 4 and AES-128.
    for (const Case& c : std::vector<Case>{{6, 6, 5, "AES-256"}, {4, 4, 4, "AES-128"}, {3, 3, 2, "RC4"}}) {
        SCOPED_TRACE(c.method);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, encrypted_pdf(c.revision), "owner").ok);
        pdfm::SecurityInfo info = pdfm::security_info(doc);
        EXPECT_TRUE(info.encrypted);
        EXPECT_FALSE(info.authored);
        EXPECT_EQ(info.R, c.R);
        EXPECT_EQ(info.V, c.V);
        EXPECT_EQ(info.method, c.method);
        EXPECT_TRUE(info.allowPrint);
        // Although opened with the owner password, the document reports copying as refused: these
        // fields give the file's permissions, not what the current opener may do.
        EXPECT_FALSE(info.allowCopy);
        EXPECT_TRUE(info.allowAnnotate);
    }
}

TEST(Security, RequestsAreCheckedBeforeAnythingChanges) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, plain_pdf(), "").ok);
    pdfm::SecurityRequest remove;
    auto r = pdfm::set_security(doc, remove);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "pdf: the document is not encrypted");
    // An empty owner password is refused even with a user password given.
    r = pdfm::set_security(doc, encrypt_request("u", ""));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "pdf: an owner password is required to set permissions");
    EXPECT_FALSE(doc.authored_security.present);
    // has_history is asked first, so history is not called on a document that has none; a refusal
    // must leave no undo step.
    EXPECT_FALSE(doc.has_history() && Doc::history(doc).step_count() > 0);
}

TEST(Security, EncryptChangeAndRemoveAreUndoableSteps) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, plain_pdf(), "").ok);
    auto r = pdfm::set_security(doc, encrypt_request("open", "boss"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Encrypt Document");
    pdfm::SecurityInfo info = pdfm::security_info(doc);
    EXPECT_TRUE(info.encrypted);
    EXPECT_TRUE(info.authored);
    EXPECT_EQ(info.R, 6);
    EXPECT_EQ(info.V, 5);
    EXPECT_EQ(info.method, "AES-256");
    EXPECT_TRUE(info.hasUserPassword);
    EXPECT_FALSE(info.allowPrint);
    EXPECT_TRUE(info.allowCopy);
    EXPECT_FALSE(info.allowAssemble);
    EXPECT_TRUE(info.allowAnnotate);
    EXPECT_FALSE(info.allowForms);

    // A second request replaces the first as a whole: its open password is empty, so the document
    // no longer has one, though the first request set it.
    auto again = encrypt_request("", "boss2");
    again.allowPrint = true;
    r = pdfm::set_security(doc, again);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.undo_label, "Change Permissions");
    EXPECT_FALSE(pdfm::security_info(doc).hasUserPassword);
    EXPECT_TRUE(pdfm::security_info(doc).allowPrint);

    r = pdfm::set_security(doc, pdfm::SecurityRequest{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.undo_label, "Remove Encryption");
    EXPECT_FALSE(pdfm::security_info(doc).encrypted);
    // Removal is itself an authored state: not encrypted, yet authored. In an untouched plain
    // document both are false.
    EXPECT_TRUE(pdfm::security_info(doc).authored);

    auto& h = Doc::history(doc);
    // Steps are undone in reverse order: the first undo restores the second request, the next the
    // first one with its open password, and the third leaves nothing authored. Redo then brings
    // the first request back.
    ASSERT_TRUE(h.undo(doc));
    EXPECT_TRUE(pdfm::security_info(doc).allowPrint);
    EXPECT_EQ(doc.authored_security.owner_password, "boss2");
    ASSERT_TRUE(h.undo(doc));
    EXPECT_EQ(doc.authored_security.owner_password, "boss");
    EXPECT_EQ(doc.authored_security.user_password, "open");
    ASSERT_TRUE(h.undo(doc));
    EXPECT_FALSE(doc.authored_security.present);
    EXPECT_FALSE(pdfm::security_info(doc).encrypted);
    ASSERT_TRUE(h.redo(doc));
    EXPECT_EQ(doc.authored_security.owner_password, "boss");
    EXPECT_TRUE(pdfm::security_info(doc).encrypted);
}

TEST(Security, OwnerOfAnEncryptedFileMayChangeOrRemoveIt) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, encrypted_pdf(4), "owner").ok);
    auto r = pdfm::set_security(doc, encrypt_request("", "new owner"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Change Permissions");
    // The file itself uses revision 4, AES-128; the authored change is AES-256, so new encryption
    // does not keep the file's method.
    EXPECT_EQ(pdfm::security_info(doc).method, "AES-256");
    r = pdfm::set_security(doc, pdfm::SecurityRequest{});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Remove Encryption");
}

// Opening with the user password gives reading rights only: the owner's
// security settings cannot be changed or removed.
TEST(Security, UserPasswordAloneCannotChangeSecurity) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, encrypted_pdf(6), "user").ok);
    ASSERT_TRUE(doc.encrypted_at_open);
    ASSERT_FALSE(doc.owner_password_matched);
    // Removal, a request without an open password and one with both passwords must all meet the
    // same refusal, whatever new owner password they name.
    for (const pdfm::SecurityRequest& req :
         {pdfm::SecurityRequest{}, encrypt_request("", "mine"), encrypt_request("x", "y")}) {
        auto r = pdfm::set_security(doc, req);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error,
                  "pdf: the owner password is required to change the security of this document");
    }
    EXPECT_FALSE(doc.authored_security.present);
    // What the file says is still reported.
    EXPECT_TRUE(pdfm::security_info(doc).encrypted);
    EXPECT_FALSE(pdfm::security_info(doc).authored);
}

// A file with only an owner password opens without one, for reading: its
// owner changes or removes its security by naming the owner password, and
// the saved file is what was asked for.
TEST(Security, TheOwnerOfAFileWithOnlyAnOwnerPasswordChangesItByNamingIt) {
    for (int revision : {3, 4, 6}) {
        SCOPED_TRACE(revision);
        pdftest::Options o;
        o.pages = 1;
        o.encrypted = true;
        // The user password is left unset, so an empty one opens the file, without owner rights.
        o.encryption.owner = "owner";
        o.encryption.revision = revision;
        o.encryption.allow_copy = false;
        const std::string file = pdftest::make_pdf(o);
        Doc doc;
        ASSERT_TRUE(Doc::open(doc, file, "").ok);
        ASSERT_TRUE(doc.encrypted_at_open);
        ASSERT_FALSE(doc.owner_password_matched);
        EXPECT_TRUE(pdfm::security_info(doc).encrypted);
        const std::string refusal = "pdf: the owner password is required to change the security of this document";

        // Without the owner password nothing changes; a wrong one is no owner.
        pdfm::SecurityRequest remove;
        EXPECT_EQ(pdfm::set_security(doc, remove).error, refusal);
        remove.currentOwnerPassword = "guess";
        EXPECT_EQ(pdfm::set_security(doc, remove).error, refusal);
        // The new owner password does not match the file's, so it is no proof of ownership.
        EXPECT_EQ(pdfm::set_security(doc, encrypt_request("", "mine")).error, refusal);
        EXPECT_FALSE(doc.authored_security.present);

        // Naming it: removed, then encrypted again anew.
        remove.currentOwnerPassword = "owner";
        pdfm::PageOpResult r = pdfm::set_security(doc, remove);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.undo_label, "Remove Encryption");
        EXPECT_FALSE(pdfm::security_info(doc).encrypted);
        pdfm::SaveResult saved = Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        {
            Doc back;
            ASSERT_TRUE(Doc::open(back, saved.bytes, "").ok);
            EXPECT_FALSE(back.encrypted_at_open);
        }
        // The undo brings back the file's own encryption, so the next request is a change of
        // permissions and not a first encryption; the label checked below depends on it.
        ASSERT_TRUE(Doc::history(doc).undo(doc));

        // An encryption that keeps the file's owner password names it too.
        r = pdfm::set_security(doc, encrypt_request("", "owner"));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.undo_label, "Change Permissions");
        saved = Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        Doc back;
        ASSERT_TRUE(Doc::open(back, saved.bytes, "owner").ok);
        EXPECT_TRUE(back.owner_password_matched);
        // The saved file is AES-256 for source revisions 3 and 4 too, and its printing right is
        // the one in the request.
        EXPECT_EQ(pdfm::security_info(back).method, "AES-256");
        EXPECT_FALSE(pdfm::security_info(back).allowPrint);
    }
}

}  // namespace
