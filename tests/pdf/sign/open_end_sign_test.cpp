// Signing a file that was never edited, whose last object is left open: a
// string, dictionary or array still open at the end, a stream with no
// "endstream" after it (before the table and trailer, which startxref
// finds), or a partial object after the last %%EOF. The signature revision
// is appended after the file's bytes, which stay its head; the saved file
// reads in qpdf, mutool, pdfinfo and pdfsig, the signature verifies and
// covers the whole file, and the open object reads as it did before.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/id_store.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"

namespace {

// Catalog 1 with the form field 5 (`last`), pages 2, page 3, content 4,
// with an exact table and trailer after them.
std::string open_end_sign_file(const std::string& last)
{
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
        "<< /Length 15 >>\nstream\n0 0 m 10 10 l S\nendstream",
        last,
    };
    return pdftest::raw_pdf(objects);
}

// Object 5 as qpdf reads the file: its text, and a stream's data as stored.
std::string open_end_sign_object(const std::string& bytes)
{
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("signed", bytes.data(), bytes.size());
        QPDFObjectHandle o = q.getObject(5, 0);
        if (!o.isStream())
            return o.unparseResolved();
        std::shared_ptr<Buffer> data = o.getRawStreamData();
        return o.getDict().unparse() + " data " +
               std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception& e) {
        return std::string("! ") + e.what();
    }
}

TEST(SignOpenEnd, RevisionAfterAnObjectLeftOpenReadsAndVerifies)
{
    struct Case {
        const char* what;
        std::string file;
    };
    const std::string sound = open_end_sign_file("<< /T (five) >>");
    const std::vector<Case> cases{
        {"unterminated string", open_end_sign_file("<< /T (five")},
        {"unterminated nested string", open_end_sign_file("<< /T (five) >>(a(b)")},
        {"open array in a dictionary", open_end_sign_file("<< /T (five) /K [1 2")},
        {"open hex string", open_end_sign_file("<< /T (five) /K <0a0b")},
        {"stream without endstream", open_end_sign_file("<< /T (five) /Length 3 >>\nstream\nabc")},
        {"stream of a wrong length without endstream", open_end_sign_file("<< /T (five) /Length 99 >>\nstream\nabc")},
        {"partial dictionary after the last %%EOF", sound + "6 0 obj\n<< /T (six"},
        {"partial stream after the last %%EOF", sound + "6 0 obj\n<< /Length 9 >>\nstream\nab"},
        {"partial header after the last %%EOF", sound + "6 0 o"},
    };
    std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
    pdfsig::IdentityInfo id;
    std::string why;
    ASSERT_TRUE(pdfsig::create_self_signed({"Open End", "", "", 30}, &id, &why, *store)) << why;
    const bool peers = pdftest::have_tool("pdfsig") && pdftest::have_tool("mutool") && pdftest::have_tool("pdfinfo");
    for (const Case& c : cases) {
        for (bool visible : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (visible ? ", visible" : ", invisible"));
            pdfsig::SignOptions options;
            options.field_name = "Sig";
            options.reserved_size = 8192;
            if (visible) {
                options.appearance.page_index = 0;
                options.appearance.x0 = 20;
                options.appearance.y0 = 20;
                options.appearance.x1 = 180;
                options.appearance.y1 = 60;
                options.appearance.line1 = "Open End";
            }
            const pdfsig::SignResult r =
                pdfsig::sign(c.file, options, [&](const std::string& bytes, std::string& der, std::string& e) {
                    return pdfsig::cms_sign(id.fingerprint, bytes, &der, &e, *store);
                });
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.bytes.compare(0, c.file.size(), c.file), 0) << "the file's bytes are not the head";
            EXPECT_EQ(open_end_sign_object(r.bytes), open_end_sign_object(c.file));

            const std::vector<pdfsig::SignatureInfo> read = pdfsig::read(r.bytes);
            ASSERT_EQ(read.size(), 1u);
            EXPECT_TRUE(read[0].covers_whole_file);
            EXPECT_EQ(read[0].field_object, r.field_object);

            // qpdf warns of the open object as it did before; it finds no error.
            const int before = pdftest::qpdf_check(c.file);
            EXPECT_EQ(pdftest::qpdf_check(r.bytes), before);
            EXPECT_NE(before, 2);
            if (!peers)
                continue;
            pdftest::TempFile file(r.bytes);
            const pdftest::ToolRun sig = pdftest::run_capture({"pdfsig", file.path()});
            EXPECT_EQ(sig.status, 0) << sig.err;
            EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out;
            EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
            const pdftest::ToolRun trailer = pdftest::run_capture({"mutool", "show", file.path(), "trailer"});
            EXPECT_EQ(trailer.status, 0) << trailer.err;
            EXPECT_NE(trailer.out.find("/Prev"), std::string::npos) << trailer.out;
            const pdftest::ToolRun fields =
                pdftest::run_capture({"mutool", "show", file.path(), "Root/AcroForm/Fields"});
            EXPECT_NE(fields.out.find(std::to_string(r.field_object) + " 0 R"), std::string::npos) << fields.out;
            const pdftest::ToolRun info = pdftest::run_capture({"pdfinfo", file.path()});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("Pages:           1"), std::string::npos) << info.out;
        }
    }
}

} // namespace
