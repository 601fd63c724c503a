// The reports after opening: the open report, the colour mode and the fonts
// shown with a stand-in of another name, the signatures and the document
// information.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_util.h"

namespace {

std::string one_page(const std::string& content, const std::string& resources = "<< >>",
                     const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
                                       resources + " >>",
                                   pdftest::stream_obj("", content)};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return pdftest::raw_pdf(objs);
}

}  // namespace

TEST(PdfModelReports, OpenReport) {
  auto clean = modeltest::open(one_page("0 0 m 10 10 l S"));
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->openReportJSON(), R"({"encrypted":false,"recovered":false,"warnings":[],"notes":[]})");

  // A damaged cross-reference table: repaired, with qpdf's warnings.
  auto repaired = modeltest::open(pdftest::break_xref(one_page("0 0 m 10 10 l S")));
  ASSERT_TRUE(repaired);
  const std::string report = repaired->openReportJSON();
  EXPECT_EQ(report.rfind(R"({"encrypted":false,"recovered":true,"warnings":[")", 0), 0u) << report;

  auto encrypted = modeltest::open(pdftest::encrypt(one_page("0 0 m 10 10 l S"), {"", "owner"}));
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->openReportJSON().rfind(R"({"encrypted":true,)", 0), 0u) << encrypted->openReportJSON();
}

TEST(PdfModelReports, ColourMode) {
  struct Case {
    const char* content;
    std::optional<std::string> mode;
  };
  const Case cases[] = {
      {"0 0 1 rg 0 0 10 10 re f", "rgb"},
      {"0 0 0 1 k 0 0 10 10 re f 1 0 0 rg 0 0 5 5 re f", "cmyk"},
      {"0.5 g 0 0 10 10 re f", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto model = modeltest::open(one_page(c.content));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->detectedColorMode(), c.mode);
  }
}

TEST(PdfModelReports, SubstitutedFonts) {
  // Not embedded: DejaVuSans-Bold (its stand-in has its name), Arial,Bold
  // (shown with another family), and a Type 3 font.
  const std::string content =
      "BT /F1 12 Tf 10 10 Td (a) Tj /F2 12 Tf (b) Tj /F3 12 Tf (c) Tj ET";
  const std::string resources = "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>";
  const std::vector<std::string> fonts = {
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans-Bold /FirstChar 97 /LastChar 99 "
      "/Widths [500 500 500] >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 97 /LastChar 99 /Widths [500 500 500] >>",
      "<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /c 8 0 R >> /Encoding << /Differences [99 /c] >> /FirstChar 99 /LastChar 99 /Widths [1000] >>",
      pdftest::stream_obj("", "1000 0 d0")};
  auto model = modeltest::open(one_page(content, resources, fonts));
  ASSERT_TRUE(model);
  const std::string report = model->substitutedFontsJSON();
  EXPECT_EQ(report.rfind(R"({"count":2,"fonts":[)", 0), 0u) << report;
  EXPECT_EQ(report.find("DejaVuSans-Bold"), std::string::npos) << report;
  const std::string arial = R"({"requested":"Arial,Bold","resolved":")";
  const size_t at = report.find(arial);
  ASSERT_NE(at, std::string::npos) << report;
  const size_t end = report.find('"', at + arial.size());
  const std::string resolved = report.substr(at + arial.size(), end - at - arial.size());
  EXPECT_EQ(resolved.substr(resolved.size() - 5), " Bold") << resolved;
  EXPECT_EQ(report.substr(end, 12), R"(","pages":1})");
  EXPECT_NE(report.find(R"("type3":true,"pages":1})"), std::string::npos) << report;

  // No document fonts shown with a stand-in: an empty list.
  auto plain = modeltest::open(one_page("0 0 m 10 10 l S"));
  EXPECT_EQ(plain->substitutedFontsJSON(), R"({"count":0,"fonts":[]})");
}

TEST(PdfModelReports, Signatures) {
  auto plain = modeltest::open(one_page("0 0 m 10 10 l S"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->documentSignaturesJSON(), "{}");
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                   pdftest::stream_obj("", "0 0 m 1 1 l S"),
                                   "<< /FT /Sig /T (S) /V << /Type /Sig /Name (Ann) >> /Subtype /Widget "
                                   "/Rect [0 0 0 0] /P 3 0 R >>"};
  auto model = modeltest::open(pdftest::raw_pdf(objs));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->documentSignaturesJSON(),
            R"({"signaturesExist":false,"appendOnly":false,"count":1,"emptyFields":0,"documentLevel":false,)"
            R"("fields":[{"field":"S","signer":"Ann","page":1}]})");
}

TEST(PdfModelReports, DocumentInformationFollowsPageSteps) {
  pdftest::Options options;
  options.pages = 3;
  auto model = modeltest::open(pdftest::make_pdf(options));
  ASSERT_TRUE(model);
  auto info = [&] { return nlohmann::json::parse(model->documentInfoJSON()); };
  EXPECT_EQ(info()["sizes"], nlohmann::json::parse(R"([{"w":612,"h":792,"rotate":0,"count":3,"firstPage":1}])"));

  // A turned page is a geometry of its own; a deleted page is not scanned.
  ASSERT_TRUE(model->pageRotateAtIndexes({0}, 90));
  ASSERT_TRUE(model->pageDeleteAtIndexes({1}));
  const nlohmann::json after = info();
  EXPECT_EQ(after["pageCount"], 2);
  EXPECT_EQ(after["scannedPages"], 2);
  EXPECT_EQ(after["sizes"], nlohmann::json::parse(R"([{"w":792,"h":612,"rotate":90,"count":1,"firstPage":1},)"
                                                  R"({"w":612,"h":792,"rotate":0,"count":1,"firstPage":2}])"))
      << after["sizes"];
  EXPECT_EQ(after["fonts"][0]["pages"], 2) << "Helvetica on the two live pages";
}
