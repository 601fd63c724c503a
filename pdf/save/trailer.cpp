// The trailer values the writers carry from the file into what they write.
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "pdf/core/doc.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

bool well_formed_id(QPDFObjectHandle id) {
    return id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString() &&
           id.getArrayItem(1).isString();
}

bool id_keeps_first(QPDFObjectHandle id) {
    return id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString();
}

std::string settle_trailer(QPDF& w, const Doc& doc) {
    QPDFObjectHandle trailer = w.getTrailer();
    // The writer fills in /Size only where the trailer already has the key;
    // a repaired file's trailer may lack it.
    if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
    // The writer keeps the first string of the file's /ID and makes the
    // second anew. An /ID without a string first (another shape, or a value
    // qpdf could not read, which it holds as null) is replaced: by a new
    // pair, or, when the file's encryption is kept, by the MD5 digest of
    // the file, which the copied encryption takes as the file's first string.
    // The methods before version 5 make the key from the file's own first
    // string: such a file keeps its /ID or is not written.
    if (!trailer.hasKey("/ID") || id_keeps_first(trailer.getKey("/ID"))) return "";
    if (doc.encrypted_at_open && !doc.authored_security.present) {
        QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
        QPDFObjectHandle v = encrypt.isDictionary() ? encrypt.getKey("/V") : QPDFObjectHandle::newNull();
        if (!v.isInteger() || v.getIntValue() < 5)
            return "the file's trailer /ID holds no readable first string, and the file's encryption key is made "
                   "from it: written again, the file would not decrypt";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(doc.source().data(), doc.source().size(), digest, &length, EVP_md5(), nullptr) != 1)
            return "the file's trailer /ID cannot be replaced (no digest)";
        const std::string first(reinterpret_cast<const char*>(digest), length);
        trailer.replaceKey("/ID", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                      QPDFObjectHandle::newString(first), QPDFObjectHandle::newString(first)}));
        return "";
    }
    trailer.removeKey("/ID");
    return "";
}

}  // namespace pdfm::detail
