// Signature fields and signatures of any file, then signing it. Reading never
// fails: every signature listed without notes has the CMS and covered bytes
// its range names, and checking it gives a verdict. Signing with a small test
// signer refuses with nothing produced, or keeps the input as the output's
// prefix, hands the signer exactly the bytes outside the gap, and the output
// reads back with one more signature: the new one, whole and covering the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = vxmfuzz::bytes(data, size);
    std::string error;
    pdfsig::fields(input, &error);
    const auto before = pdfsig::read(input, &error);
    for (const auto& s : before) {
        if (!s.notes.empty())
            continue;
        FUZZ_CHECK(!s.cms.empty());
        FUZZ_CHECK(int64_t(s.signed_bytes.size()) == s.byte_range[1] + s.byte_range[3]);
        FUZZ_CHECK(s.bytes_after >= 0);
        const auto v = pdfsig::cms_verify(s.cms, s.signed_bytes, {false, {}});
        FUZZ_CHECK(!v.summary.empty());
        FUZZ_CHECK(!v.chainTrusted);  // no anchors: nothing is trusted
    }

    const std::string der("\x30\x03\x02\x01\x05", 5);
    std::string seen;
    int calls = 0;
    pdfsig::SignOptions options;
    options.reserved_size = 512;
    options.appearance.page_index = size % 2 ? 0 : -1;
    options.appearance.x1 = options.appearance.y1 = 50;
    options.appearance.line1 = "fuzz";
    const auto r = pdfsig::sign(input, options, [&](const std::string& bytes, std::string& out, std::string&) {
        ++calls;
        seen = bytes;
        out = der;
        return true;
    });
    FUZZ_CHECK(calls <= 1);
    if (!r.ok) {
        FUZZ_CHECK(r.bytes.empty());
        FUZZ_CHECK(!r.error.empty());
        return 0;
    }
    FUZZ_CHECK(calls == 1);
    FUZZ_CHECK(r.bytes.compare(0, input.size(), input) == 0);
    const auto& br = r.byte_range;
    FUZZ_CHECK(seen == r.bytes.substr(0, size_t(br[1])) + r.bytes.substr(size_t(br[2])));
    const auto after = pdfsig::read(r.bytes, &error);
    FUZZ_CHECK_MSG(after.size() == before.size() + 1, error);
    bool found = false;
    for (const auto& s : after)
        if (s.field_object == r.field_object) {
            found = true;
            FUZZ_CHECK_MSG(s.notes.empty(), s.notes.front());
            FUZZ_CHECK(s.cms == der);
            FUZZ_CHECK(s.covers_whole_file);
        }
    FUZZ_CHECK(found);
    return 0;
}
