// Files signed for real, for the tests of what a save does to signatures: a
// file signed by a self-signed ID of a memory store (poppler's pdfsig
// verifies the signature, an unknown signer), and a revision appended to a
// file after it was signed (the signature then covers the bytes before it).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf_test_tools.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/id_store.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"

namespace pdftest {

// `pdf` followed by a signature revision signed as `signer` into a new field
// `field`; "" when it could not be signed (`error` says why).
inline std::string really_signed(const std::string& pdf, const std::string& field, const std::string& signer,
                                 std::string* error)
{
    std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
    pdfsig::IdentityInfo id;
    std::string why;
    if (!pdfsig::create_self_signed({signer, "", "", 30}, &id, &why, *store)) {
        if (error)
            *error = why;
        return "";
    }
    pdfsig::SignOptions options;
    options.field_name = field;
    options.signer_name = signer;
    options.reserved_size = 8192;
    const pdfsig::SignResult r =
        pdfsig::sign(pdf, options, [&](const std::string& bytes, std::string& der, std::string& e) {
            return pdfsig::cms_sign(id.fingerprint, bytes, &der, &e, *store);
        });
    if (!r.ok) {
        if (error)
            *error = r.error;
        return "";
    }
    return r.bytes;
}

// `pdf` followed by a revision holding new objects (`bodies`, numbered from
// the last trailer's /Size on), a cross-reference table and a trailer
// naming the last trailer's /Root, with `trailer_extra`.
inline std::string with_revision(const std::string& pdf, const std::vector<std::string>& bodies,
                                 const std::string& trailer_extra = "")
{
    const size_t at = pdf.rfind("startxref");
    const long long prev = at == std::string::npos ? 0 : std::atoll(pdf.c_str() + at + 9);
    const size_t size_at = pdf.rfind("/Size ");
    const int first = size_at == std::string::npos ? 1 : std::atoi(pdf.c_str() + size_at + 6);
    const size_t root_at = pdf.rfind("/Root ");
    const size_t root_end = root_at == std::string::npos ? root_at : pdf.find('R', root_at + 6);
    const std::string root =
        root_end == std::string::npos ? std::string("1 0 R") : pdf.substr(root_at + 6, root_end + 1 - root_at - 6);
    std::string out = pdf;
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(first + int(i)) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(first) + " " + std::to_string(bodies.size()) + "\n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(first + int(bodies.size())) + " /Root " + root + " /Prev " +
           std::to_string(prev) + (trailer_extra.empty() ? "" : " " + trailer_extra) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// pdfsig's report of the bytes ("" when pdfsig is missing).
inline std::string pdfsig_of(const std::string& bytes)
{
    if (!have_tool("pdfsig"))
        return "";
    TempFile f(bytes);
    return run_capture({"pdfsig", f.path()}).out;
}

}  // namespace pdftest
