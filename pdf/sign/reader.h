#pragma once
// Reading a file's signature fields: the empty ones a user can sign, and the
// signed ones with what their dictionaries claim, the bytes their ranges cover
// and their CMS. Readers never change the bytes and never fail on a malformed
// signature: it is listed with notes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfsig {

struct EmptyField {
    int32_t field_object = 0;
    std::string field_name;
    int32_t page_index = -1;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // normalised; all 0 without a usable /Rect
    bool has_box = false;
};

struct SignatureInfo {
    std::string field_name;
    std::string claimed_name;
    std::string reason;
    std::string location;
    std::string contact_info;
    std::string signing_time;  // /M as text, unparsed
    std::string sub_filter;    // "/adbe.pkcs7.detached", empty when not a name
    std::string filter;
    std::array<int64_t, 4> byte_range{};
    std::string signed_bytes;
    std::string cms;  // the DER object at the start of /Contents, without padding
    bool covers_whole_file = false;
    int64_t bytes_after = 0;
    int32_t page_index = -1;
    std::array<double, 4> rect{};  // /Rect as stored
    int32_t field_object = 0;      // 0 for a direct field
    std::vector<std::string> notes;  // why it cannot be checked
};

std::vector<EmptyField> fields(const std::string& pdf, std::string* error = nullptr);
std::vector<SignatureInfo> read(const std::string& pdf, std::string* error = nullptr);

// The offset just after the DER object starting at `start`, or 0 when none.
size_t der_length(const std::string& bytes, size_t start, int depth = 0);

}  // namespace pdfsig
