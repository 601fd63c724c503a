#pragma once
// Signature revisions: a PDF's bytes, unchanged, followed by one incremental
// revision holding a signature dictionary with a reserved /Contents gap, the
// signature field, the appearance of a visible signature, the updated page,
// AcroForm and catalog, and a cross-reference section. The signer callback
// makes the CMS over the bytes the /ByteRange covers; the writer only fills
// its DER into the gap.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/sign/appearance.h"

namespace pdfsig {

struct SignOptions {
    std::string field_name;    // /T of a new field; empty: a generated name
    std::string signer_name;   // /Name when not empty
    std::string reason;        // /Reason
    std::string location;      // /Location
    std::string contact_info;  // /ContactInfo
    std::string signing_time;  // PDF date text for /M
    Appearance appearance;
    int32_t field_object = 0;  // an existing signature field to sign; 0 or less: a new one
    uint64_t reserved_size = 16384;  // bytes reserved for the CMS, 512..4194304
};

// (signed bytes, DER out, error out) -> success.
using Signer = std::function<bool(const std::string&, std::string&, std::string&)>;

struct SignResult {
    bool ok = false;
    std::string error;
    std::string bytes;
    std::array<int64_t, 4> byte_range{};
    uint64_t cms_size = 0;
    uint64_t reserved_size = 0;
    int32_t objects_appended = 0;
    int32_t field_object = 0;
    int32_t signature_object = 0;
    std::string field_name;
    std::vector<std::string> notes;
};

SignResult refusal(std::string message);

// Appends a signature revision to `pdf`. Never throws; the signer is called at
// most once, after the whole revision is composed.
SignResult sign(const std::string& pdf, const SignOptions& options, const Signer& signer);

struct XrefEntry {
    int32_t number = 0;
    int32_t generation = 0;
    int64_t offset = 0;
};

// Text writers of the revision.
std::string text_string(const std::string& utf8);  // <FEFF...> UTF-16BE hex
std::string literal_string(const std::string& bytes);
std::string format_number(double value);  // "%.4f" without trailing zeros
std::string new_ref(int32_t number);
std::string object_ref(int32_t number, int32_t generation);
// Appends "N G obj\n" body "\nendobj\n" and records the entry; answers the
// offset where the body begins.
int64_t append_object(std::string& out, std::vector<XrefEntry>& written, int32_t number,
                      int32_t generation, const std::string& body);
std::string stream_object_body(const std::string& entries, const std::string& deflated);
bool deflate(const std::string& in, std::string& out);
// Runs of consecutive numbers (first, count) among the numbers, sorted.
std::vector<std::pair<int32_t, int32_t>> xref_runs(std::vector<int32_t> numbers);
std::string byte_range_text(const std::array<int64_t, 4>& range);
std::string hex_upper(const std::string& bytes);
std::string next_field_name(const std::set<std::string>& taken);

}  // namespace pdfsig
