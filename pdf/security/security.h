// The document's encryption and permissions: what they are, and changing
// them as an undoable step (the full rebuild writes the change).
#pragma once

#include <cstdint>
#include <string>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"

namespace pdfm {

struct SecurityInfo {
    bool encrypted = false;
    // The state comes from a security change made since opening.
    bool authored = false;
    // Security handler revision and version (0 when not encrypted).
    int32_t R = 0;
    int32_t V = 0;
    // "RC4", "AES-128", "AES-256", or empty.
    std::string method;
    bool allowPrint = true;
    bool allowCopy = true;
    bool allowAssemble = true;
    bool allowAnnotate = true;
    bool allowForms = true;
    // An authored encryption sets a non-empty open (user) password.
    bool hasUserPassword = false;
};

struct SecurityRequest {
    // Encrypt the document (false: remove its encryption).
    bool encrypt = false;
    std::string userPassword;
    std::string ownerPassword;
    bool allowPrint = true;
    bool allowCopy = true;
    bool allowAssemble = true;
    bool allowAnnotate = true;
    bool allowForms = true;
    // The owner password of the file as opened, for a file opened without
    // it (a file that has only an owner password opens with none).
    std::string currentOwnerPassword;
};

// The document's security as it will be saved. Never changes the document.
SecurityInfo security_info(Doc& doc);

// Records a security change as one step "Encrypt Document", "Change
// Permissions" or "Remove Encryption". A file that was encrypted when opened
// can only have its security changed by its owner: opened with its owner
// password, or with the request naming it (`currentOwnerPassword`, or, for
// an encryption, the owner password it asks for, when that is the file's
// own); otherwise "pdf: the owner password is required to change the
// security of this document".
PageOpResult set_security(Doc& doc, const SecurityRequest& request);

}  // namespace pdfm
