/*
 * Reports a document's encryption and records changes to it. Both entry points put the state
 * authored since opening ahead of what the opened file holds, and fall back to the file only while
 * nothing is authored. A change passes the ownership and request checks first, then goes to the
 * document's history as one before/after pair; nothing here writes the authored state directly.
 */
#include "pdf/security/security.h"

#include <exception>

namespace pdfm {

SecurityInfo security_info(Doc& doc) {
    SecurityInfo info;
    const SecurityState& s = doc.authored_security;
    // An authored removal also stops here: it reports authored but not encrypted, with R and V at
    // 0 and every permission left true, even if the opened file is encrypted.
    if (s.present) {
        info.authored = true;
        info.encrypted = s.encrypt;
        if (s.encrypt) {
            info.R = 6;
            info.V = 5;
            info.method = "AES-256";
            info.allowPrint = s.permissions[perm_print] != 0;
            info.allowCopy = s.permissions[perm_copy] != 0;
            info.allowAssemble = s.permissions[perm_assemble] != 0;
            info.allowAnnotate = s.permissions[perm_annotate] != 0;
            info.allowForms = s.permissions[perm_forms] != 0;
            info.hasUserPassword = !s.user_password.empty();
        }
        return info;
    }
    if (!doc.encrypted_at_open || !doc.qpdf) return info;
    try {
        int R = 0, P = 0, V = 0;
        QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none,
                                  file = QPDF::e_none;
        if (!doc.qpdf->isEncrypted(R, P, V, stream, string, file)) return info;
        info.encrypted = true;
        info.R = R;
        info.V = V;
        // The stream method alone names the result; the string and file methods are fetched
        // because the call needs them, but are not reported.
        switch (stream) {
        case QPDF::e_rc4: info.method = "RC4"; break;
        case QPDF::e_aes: info.method = "AES-128"; break;
        case QPDF::e_aesv3: info.method = "AES-256"; break;
        default:
            // Security handlers before version 4 have no crypt filters
            // (qpdf names no stream method for them): they are RC4.
            if (V < 4) info.method = "RC4";
            break;
        }
        // Low-resolution printing is enough to count as printable, so a file that denies only
        // high-quality printing still reports true.
        info.allowPrint = doc.qpdf->allowPrintLowRes();
        info.allowCopy = doc.qpdf->allowExtractAll();
        info.allowAssemble = doc.qpdf->allowModifyAssembly();
        info.allowAnnotate = doc.qpdf->allowModifyAnnotation();
        info.allowForms = doc.qpdf->allowModifyForm();
    } catch (const std::exception&) {
        // A damaged encryption dictionary: report it as encrypted with
        // nothing known about it.
        info.encrypted = true;
    }
    return info;
}

namespace {

// The password is the owner password of the file as opened.
bool opens_as_owner(const Doc& doc, const std::string& password) {
    // Empty counts as no password offered, which saves parsing the file again.
    if (password.empty()) return false;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("pdfm::owner check", doc.source().data(), doc.source().size(), password.c_str());
        // A user password opens the file too, so a successful parse proves nothing about
        // ownership. A wrong password makes qpdf throw, which ends as false below.
        return q.isEncrypted() && q.ownerPasswordMatched();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

PageOpResult set_security(Doc& doc, const SecurityRequest& request) {
    PageOpResult r;
    if (!doc.is_open()) {
        r.error = "pdf: the document is not open";
        return r;
    }
    // Changing the security of an encrypted file is the owner's right: a
    // file opened with its user password alone keeps its security.
    if (doc.encrypted_at_open && !doc.owner_password_matched &&
        !opens_as_owner(doc, request.currentOwnerPassword) &&
        !(request.encrypt && opens_as_owner(doc, request.ownerPassword))) {
        // Reached when every proof of ownership has failed. The request's new owner password
        // serves as proof only when encrypting; a removal has to give currentOwnerPassword.
        r.error = "pdf: the owner password is required to change the security of this document";
        return r;
    }
    const SecurityState& now = doc.authored_security;
    if (request.encrypt && request.ownerPassword.empty()) {
        r.error = "pdf: an owner password is required to set permissions";
        return r;
    }
    if (!request.encrypt && !now.present && !doc.encrypted_at_open) {
        r.error = "pdf: the document is not encrypted";
        return r;
    }
    // Decides only the label. A file opened encrypted, then stripped by an authored removal,
    // counts as plain here, so encrypting it again is "Encrypt Document".
    const bool encrypted_now = now.present ? now.encrypt : doc.encrypted_at_open;

    SecurityState after;
    // Set for a removal as well, so that security_info reads this state and does not fall back to
    // the file's own encryption.
    after.present = true;
    after.encrypt = request.encrypt;
    if (request.encrypt) {
        after.user_password = request.userPassword;
        after.owner_password = request.ownerPassword;
        after.permissions[perm_print] = request.allowPrint ? 1 : 0;
        after.permissions[perm_copy] = request.allowCopy ? 1 : 0;
        after.permissions[perm_assemble] = request.allowAssemble ? 1 : 0;
        after.permissions[perm_annotate] = request.allowAnnotate ? 1 : 0;
        after.permissions[perm_forms] = request.allowForms ? 1 : 0;
    }
    Step step;
    step.label = !request.encrypt ? "Remove Encryption"
                 : encrypted_now  ? "Change Permissions"
                                  : "Encrypt Document";
    Change c;
    c.kind = document_security;
    // Copied, since `now` refers to the document's live state and undo needs the values from
    // before the commit.
    c.security_before = now;
    c.security_after = std::move(after);
    step.changes.push_back(std::move(c));
    // Taken before the step is moved into the history, as the result still needs it.
    std::string label = step.label;
    try {
        Doc::history(doc).commit(doc, std::move(step));
    } catch (const std::exception& e) {
        r.error = std::string("pdf: ") + e.what();
        return r;
    }
    r.ok = true;
    r.undo_label = std::move(label);
    return r;
}

}  // namespace pdfm
