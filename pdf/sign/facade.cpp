/*
 * Carries the application's requests to the pdfsig functions and turns their results into JSON.
 * File operations read the whole document into memory and keep nothing between calls. For signing,
 * the revision writer calls back into cms_sign for the signature, and the output is written only
 * after the writer has succeeded. For checking, cms_verify runs on each signature the reader
 * finds, and its wording is then adjusted where the file goes on past the signed range. Failures
 * come back as exception pointers where the call has one, otherwise as an empty list.
 */
#include "pdf/sign/facade.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "pdf/sign/identity.h"
#include "pdf/sign/picture.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"
#include "platform/core/files.h"
#include "platform/tolvendi/logger.h"

using nlohmann::json;
using tolvendi::ALog;

namespace pdfsig {

SigningError::SigningError(long code, std::string message)
    : code_(code), description_(message.empty() ? "The document could not be signed." : std::move(message))
{
}

std::string signing_time_text(const std::tm& local, long utc_offset_seconds)
{
    // Hours and minutes are split from the absolute value so that neither carries a sign of its
    // own. An offset of -12600 seconds has magnitude 12600, that is 3 hours and 1800 seconds, and
    // ends the text with -03'30'.
    const long magnitude = std::labs(utc_offset_seconds);
    char text[128];
    std::snprintf(text, sizeof text, "D:%04ld%02ld%02ld%02ld%02ld%02ld%c%02ld'%02ld'", long(local.tm_year) + 1900,
                  long(local.tm_mon) + 1, long(local.tm_mday), long(local.tm_hour), long(local.tm_min),
                  long(local.tm_sec), utc_offset_seconds >= 0 ? '+' : '-', magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

std::string signing_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is filled in by localtime_r for this very moment, so daylight saving time is
    // already part of the offset.
    return signing_time_text(local, local.tm_gmtoff);
}

}  // namespace pdfsig

namespace {

using pdfsig::SigningError;

// Larger inputs are refused as unreadable.
constexpr uint64_t kMaxDocumentBytes = uint64_t(1) << 36;

void fail(std::exception_ptr* error, long code, std::string message)
{
    // The exception is stored and not thrown; a caller that passed null learns of the failure from
    // the return value alone.
    if (error)
        *error = std::make_exception_ptr(SigningError(code, std::move(message)));
}

// The text as it stands when it is valid UTF-8, else "".
std::string text(const std::string& bytes)
{
    // With its default settings dump() throws on invalid UTF-8. Trying it on each text here keeps
    // one bad name in a PDF or certificate from making the caller's dump of the whole answer
    // throw.
    try {
        (void)json(bytes).dump();
        return bytes;
    } catch (const json::exception&) {
        return {};
    }
}

std::optional<std::string> read_document(const std::filesystem::path& file, std::error_code& ec)
{
    return platform::read_regular_file(file, kMaxDocumentBytes, ec);
}

json identity_record(const pdfsig::IdentityInfo& info)
{
    json r = json::object();
    r["fingerprint"] = text(info.fingerprint);
    r["name"] = text(info.name);
    r["issuer"] = text(info.issuer);
    r["email"] = text(info.email);
    r["selfSigned"] = info.selfSigned;
    r["usable"] = info.usable;
    r["whyNot"] = text(info.whyNot);
    // A date of 0 or less is left out, so callers must test for the key before they read it.
    if (info.notBefore > 0)
        r["notBefore"] = info.notBefore;
    if (info.notAfter > 0)
        r["notAfter"] = info.notAfter;
    return r;
}

std::string option_text(const json& options, const char* key)
{
    const auto it = options.find(key);
    // A value of another type counts as missing, since get<std::string> would throw on it.
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "fieldObject" as an object number, 0 unless it is a number of at least 1.
int32_t option_field(const json& options)
{
    const auto it = options.find("fieldObject");
    if (it == options.end() || !it->is_number())
        return 0;
    const double v = it->get<double>();
    // Written as a negation so that NaN fails too. Fractions are cut off, 12.9 becoming 12, and
    // values from INT32_MAX up are capped, because converting a double that does not fit an
    // int32_t is undefined.
    if (!(v >= 1))
        return 0;
    return v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}

// The verifier's sentence for a signature whose range ends before the file does.
const char* const kUnchangedSentence = "The document has not changed since it was signed";
// Neither sentence has a final stop, so the swap works both where the summary ends there and where
// it goes on with ", but this computer cannot confirm who the signer is."
const char* const kChangedAfterSentence =
    "The signed version has not changed; the file has changes made after it was signed";

}  // namespace

json VXMPdfSigning::availableIdentitiesWithError(std::exception_ptr* error, pdfsig::IdStore& store)
{
    std::string why;
    const std::vector<pdfsig::IdentityInfo> ids = pdfsig::list_identities(&why, store);
    // The message, not an empty list, marks the failure: a store without IDs gives [], one that
    // cannot be listed gives null.
    if (!why.empty()) {
        ALog.log_error("Digital IDs: the keychain could not be read — " + why);
        fail(error, SigningError::keychain_unreadable, why);
        return nullptr;
    }
    json out = json::array();
    for (const auto& info : ids)
        out.push_back(identity_record(info));
    return out;
}

json VXMPdfSigning::createSelfSignedIdentityWithName(const std::string& name, const std::string& email,
                                                     const std::string& organization, long daysValid,
                                                     std::exception_ptr* error, pdfsig::IdStore& store)
{
    pdfsig::SelfSignedRequest request;
    request.name = name;
    request.email = email;
    request.organization = organization;
    // Clamped while still a long, before the narrowing cast: 0 becomes 1 and 5000000000 becomes
    // 2147483647 where long has 64 bits, and not whatever its low 32 bits would give.
    request.daysValid = int32_t(std::clamp<long>(daysValid, 1, INT32_MAX));
    pdfsig::IdentityInfo info;
    std::string why;
    if (!pdfsig::create_self_signed(request, &info, &why, store)) {
        ALog.log_error("Digital ID: could not be created — " + why);
        fail(error, SigningError::identity_not_created, why);
        return nullptr;
    }
    ALog.log_info("Digital ID: created \"" + info.name +
                  "\" — SELF-SIGNED, so readers will say the identity is unknown until it is explicitly trusted.");
    return identity_record(info);
}

json VXMPdfSigning::emptySignatureFieldsInFileAtURL(const std::filesystem::path& file)
{
    json out = json::array();
    std::error_code ec;
    const std::optional<std::string> pdf = read_document(file, ec);
    // There is no error argument, so an unreadable file looks the same to the caller as one
    // without empty fields.
    if (!pdf)
        return out;
    for (const auto& f : pdfsig::fields(*pdf)) {
        json r = json::object();
        // This number is what signFileAtURL expects back as "fieldObject" to sign into the field.
        r["fieldObject"] = f.field_object;
        r["fieldName"] = text(f.field_name);
        r["page"] = f.page_index;
        // The corners become an origin and a size: x0 = 50 and x1 = 200 give x 50 and width 150.
        // Without a box the key is absent.
        if (f.has_box)
            r["rect"] = {{"x", f.x0}, {"y", f.y0}, {"width", f.x1 - f.x0}, {"height", f.y1 - f.y0}};
        out.push_back(std::move(r));
    }
    return out;
}

bool VXMPdfSigning::signFileAtURL(const std::filesystem::path& input, const std::filesystem::path& output,
                                  const json& options, std::exception_ptr* error, pdfsig::IdStore& store)
{
    std::error_code ec;
    const std::optional<std::string> pdf = read_document(input, ec);
    if (!pdf) {
        // The read can come back empty with no system error set; the fixed sentence then stands in
        // for the missing reason.
        const std::string why = ec ? ec.message() : std::string();
        fail(error, SigningError::document_unreadable,
             "the document could not be read: " + (why.empty() ? std::string("the file could not be read") : why));
        return false;
    }
    // Options that are not an object end as "no digital ID was chosen", before any signing work is
    // done.
    const std::string identity = options.is_object() ? option_text(options, "identity") : std::string();
    if (identity.empty()) {
        fail(error, SigningError::no_identity, "no digital ID was chosen");
        return false;
    }

    pdfsig::SignOptions sign;
    // The space set aside for the CMS, reported as the gap in the log line below. cms_sign embeds
    // the certificate chain, so a longer chain fills more of it.
    sign.reserved_size = 16384;
    sign.signer_name = option_text(options, "signerName");
    sign.reason = option_text(options, "reason");
    sign.location = option_text(options, "location");
    sign.contact_info = option_text(options, "contactInfo");
    // This text goes to the writer, while cms_sign reads the clock again for its signed attribute,
    // so the two times can differ slightly.
    sign.signing_time = pdfsig::signing_time_now();
    // The lines and the picture are looked at only when a field is given; otherwise they are
    // ignored without an error. A picture that cannot be prepared stops the signing, so the user
    // never gets a signature that lacks the chosen image.
    if (const int32_t field = option_field(options); field > 0) {
        sign.field_object = field;
        sign.appearance.line1 = option_text(options, "line1");
        sign.appearance.line2 = option_text(options, "line2");
        if (const std::string picture = option_text(options, "imageURL"); !picture.empty()) {
            std::string why;
            if (!pdfsig::prepare_picture(picture, sign.appearance.picture, why)) {
                fail(error, SigningError::picture_unusable, why);
                return false;
            }
        }
    }

    // Captures by reference, which holds because the signer is used only during the pdfsig::sign
    // call below, while `identity` and `store` are alive.
    const pdfsig::Signer signer = [&identity, &store](const std::string& bytes, std::string& der,
                                                      std::string& why) {
        return pdfsig::cms_sign(identity, bytes, &der, &why, store);
    };
    const pdfsig::SignResult result = pdfsig::sign(*pdf, sign, signer);
    // Whatever made the writer give up, the caller sees the one code writer_refused; the cause is
    // in the text.
    if (!result.ok) {
        ALog.log_error("Digital signature REFUSED: " + result.error + " — the document was not changed.");
        fail(error, SigningError::writer_refused, result.error);
        return false;
    }

    if (output.empty()) {
        fail(error, SigningError::not_written, "the signed document could not be written");
        return false;
    }
    // A set error code means failure. It is wrapped unchanged, so the caller can tell a full disk
    // from a missing permission.
    if (const std::error_code written = platform::write_file_atomic(output, result.bytes)) {
        if (error)
            *error = std::make_exception_ptr(std::system_error(written));
        return false;
    }
    // Only numbers are formatted into the fixed buffer. The field name comes from the document and
    // may have any length, so it is joined as a string afterwards.
    char line[512];
    std::snprintf(line, sizeof line,
                  "%zu-byte CMS in a %zu-byte gap, %d objects appended; the original %zu bytes are untouched.",
                  size_t(result.cms_size), size_t(result.reserved_size), int(result.objects_appended), pdf->size());
    ALog.log_info("Digital signature: field \"" + result.field_name + "\", " + line);
    return true;
}

json VXMPdfSigning::verifySignaturesInFileAtURL(const std::filesystem::path& file, const pdfsig::TrustAnchors& anchors)
{
    json out = json::array();
    std::error_code ec;
    const std::optional<std::string> pdf = read_document(file, ec);
    if (!pdf)
        return out;
    for (const auto& s : pdfsig::read(*pdf)) {
        // A signature the reader could not extract arrives with empty `cms` and comes back as
        // malformed without a detail, which the notes below then supply.
        pdfsig::VerifyResult v = pdfsig::cms_verify(s.cms, s.signed_bytes, anchors);
        // A range that ends before the file does vouches only for the signed version.
        if ((v.verdict == pdfsig::Verdict::valid || v.verdict == pdfsig::Verdict::unknown_signer) &&
            !s.covers_whole_file) {
            // If the sentence is not found the summary stays as it is. Verdict and chainTrusted do
            // not change either way; callers learn of the later bytes from "coversWholeFile" and
            // "bytesAfter".
            if (const size_t at = v.summary.find(kUnchangedSentence); at != std::string::npos)
                v.summary.replace(at, std::string(kUnchangedSentence).size(), kChangedAfterSentence);
        }
        // Why the reader could not hand anything to check.
        if (v.detail.empty() && !s.notes.empty()) {
            // The notes "a" and "b" become "a; b". A detail from cms_verify takes precedence, and
            // the notes are then dropped.
            for (const auto& note : s.notes)
                v.detail += (v.detail.empty() ? "" : "; ") + note;
        }
        json r = json::object();
        r["verdict"] = pdfsig::verdict_name(v.verdict);
        r["summary"] = text(v.summary);
        r["detail"] = text(v.detail);
        // Taken from the signer's certificate, whereas "claimedName" is what the reader found in
        // the document; the two are kept apart because they need not agree.
        r["signerName"] = text(v.signerName);
        r["claimedName"] = text(s.claimed_name);
        r["issuer"] = text(v.issuer);
        r["reason"] = text(s.reason);
        r["location"] = text(s.location);
        r["fieldName"] = text(s.field_name);
        r["coversWholeFile"] = s.covers_whole_file;
        r["bytesAfter"] = s.bytes_after;
        r["page"] = s.page_index;
        r["chainTrusted"] = v.chainTrusted;
        // The key is missing when the signature carries no readable time, so that 0 is not shown
        // as a date in 1970.
        if (v.signingTime > 0)
            r["signingTime"] = v.signingTime;
        out.push_back(std::move(r));
    }
    return out;
}
