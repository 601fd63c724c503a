// The signatures report read from small documents built in code.
#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/report/signatures.h"

namespace {

// One page; objects 1 catalog, 2 pages, 3 page, 4 content, 5 /AcroForm
// (`acroform` inside << >>), then `extra` from 6, then padding that makes the
// file `size` bytes long when `size` is given.
std::string signed_pdf(const std::string& acroform, const std::vector<std::string>& extra, size_t size = 0)
{
    auto build = [&](size_t pad) {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                         pdftest::stream_obj("", "0 0 m 1 1 l S"), "<< " + acroform + " >>"};
        objs.insert(objs.end(), extra.begin(), extra.end());
        objs.push_back("(" + std::string(pad, ' ') + ")");
        return pdftest::raw_pdf(objs);
    };
    std::string pdf = build(0);
    if (size > pdf.size())
        pdf = build(size - pdf.size());
    return pdf;
}

std::string report_of(const std::string& bytes)
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, bytes, "").ok);
    return pdfd::signatures_json(pdfd::read_signatures(doc));
}

const std::string kSignature =
    "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Name (Jane \\(QA\\)) /Reason (Approved) "
    "/M (D:20240315103000+01'00') /ByteRange [0 840 960 240] /Contents <00> >>";

}  // namespace

TEST(SignaturesReport, DatesShown)
{
    const std::pair<const char*, const char*> cases[] = {
        {"D:20240315103000+01'00'", "2024-03-15 10:30:00 +01:00"},
        {"D:20240315103000Z", "2024-03-15 10:30:00 UTC"},
        {"D:202403", "2024-03"},
        {"D:2024", "2024"},
        {"D:20240315103000-05", "2024-03-15 10:30:00 -05:00"},
        {"D:20240315103000+0", "2024-03-15 10:30:00"},
        {"D:20240315103000+01'x", "2024-03-15 10:30:00 +01:00"},
        {"20240315", "2024-03-15"},
        {"D:24", "D:24"},
        {"a text that is no date", "a text that is no date"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(pdfd::date_display(in), out) << in;
}

TEST(SignaturesReport, CoverageAgainstTheOpenedFile)
{
    const std::string field = "<< /FT /Sig /T (Sig1) /V 7 0 R /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>";
    const std::string file = signed_pdf("/Fields [6 0 R] /SigFlags 3", {field, kSignature}, 1200);
    ASSERT_EQ(file.size(), 1200u);
    EXPECT_EQ(report_of(file),
              R"({"sigFlags":3,"signaturesExist":true,"appendOnly":true,"count":1,"emptyFields":0,"documentLevel":true,)"
              R"j("fields":[{"field":"Sig1","subFilter":"adbe.pkcs7.detached","signer":"Jane (QA)",)j"
              R"("date":"2024-03-15 10:30:00 +01:00","reason":"Approved","page":1,"coveredBytes":1200,)"
              R"("coversWholeFile":true}]})");
    // A revision appended since: the signature no longer covers the file.
    const std::string appended = report_of(file + "% appended\n");
    EXPECT_NE(appended.find(R"("coveredBytes":1200,"coversWholeFile":false})"), std::string::npos) << appended;
    EXPECT_EQ(appended.find("beyondEndOfFile"), std::string::npos);

    // A range reaching past the end; a range with a negative length.
    std::string beyond = kSignature;
    beyond.replace(beyond.find("[0 840 960 240]"), 15, "[0 10 20 5000]");
    EXPECT_NE(report_of(signed_pdf("/Fields [6 0 R]", {field, beyond})).find(R"("beyondEndOfFile":true)"),
              std::string::npos);
    std::string negative = kSignature;
    negative.replace(negative.find("[0 840 960 240]"), 15, "[0 10 20 -5]");
    const std::string no_coverage = report_of(signed_pdf("/Fields [6 0 R]", {field, negative}));
    EXPECT_EQ(no_coverage.find("coveredBytes"), std::string::npos) << no_coverage;
    EXPECT_NE(no_coverage.find(R"("documentLevel":false)"), std::string::npos) << no_coverage;
}

TEST(SignaturesReport, FieldsCountedOnce)
{
    struct Case {
        const char* name;
        std::string acroform;
        std::vector<std::string> extra;
        const char* json;
    };
    const Case cases[] = {
        {"unsigned field", "/Fields [6 0 R]", {"<< /FT /Sig /T (Empty) /Subtype /Widget /Rect [0 0 0 0] >>"},
         R"({"signaturesExist":false,"appendOnly":false,"count":0,"emptyFields":1,"documentLevel":false})"},
        {"flags without fields", "/Fields [] /SigFlags 3", {},
         R"({"sigFlags":3,"signaturesExist":true,"appendOnly":true,"count":0,"emptyFields":0,"documentLevel":false})"},
        {"no signature fields", "/Fields []", {}, "{}"},
        {"two unnamed widgets",
         "/Fields [6 0 R]",
         {"<< /FT /Sig /T (Two) /V 9 0 R /Kids [7 0 R 8 0 R] >>",
          "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
          "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 0 0] >>",
          "<< /Type /Sig /ByteRange [0 1 2 3] >>"},
         R"({"signaturesExist":false,"appendOnly":false,"count":1,"emptyFields":0,"documentLevel":true,)"
         R"("fields":[{"field":"Two","page":1,"coveredBytes":5,"coversWholeFile":false}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_of(signed_pdf(c.acroform, c.extra)), c.json);
    }
    // No form at all.
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}),
                                "")
                    .ok);
    EXPECT_EQ(pdfd::signatures_json(pdfd::read_signatures(doc)), "{}");
}
