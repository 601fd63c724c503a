// The read-only PDF model: validation codes, page layout, the page baker,
// saving and passwords.
#include "models/pdf/readonly_pdf_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

namespace {

// Page 1 600 x 800 red, page 2 400 x 300 blue.
std::string two_pages() {
  auto doc = gfx::PdfDocument::Make();
  // Each page is filled edge to edge with one opaque colour, so the centre pixel alone tells which
  // page was drawn, at any scale.
  doc->beginPage(600, 800)->drawRect(gfx::Rect::WH(600, 800), gfx::Paint(0xFFFF0000u));
  doc->endPage();
  doc->beginPage(400, 300)->drawRect(gfx::Rect::WH(400, 300), gfx::Paint(0xFF0000FFu));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

// The same file encrypted with the user password "secret" (qpdf's command line).
std::optional<std::string> encrypted(const std::string& plain) {
  // mkdtemp writes the name it chose over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/vxm-readonly-XXXXXX";
  if (!::mkdtemp(dir)) return std::nullopt;
  const std::string in = std::string(dir) + "/in.pdf", out = std::string(dir) + "/out.pdf";
  std::ofstream(in, std::ios::binary) << plain;
  const std::string cmd = "qpdf --encrypt secret owner 256 -- '" + in + "' '" + out + "' 2>/dev/null";
  std::optional<std::string> bytes;
  // Only a zero exit status counts. If the tool is missing or fails, the result stays empty and
  // the callers skip their test.
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    bytes = s.str();
  }
  // The output has been read into memory by now, so the directory can go whether or not the
  // command succeeded.
  std::filesystem::remove_all(dir);
  return bytes;
}

uint32_t centre(const gfx::ImageRef& img) {
  gfx::PixmapView pm;
  // Zero is fully transparent black and equals neither page colour, so a missing image fails the
  // colour checks.
  if (!img || !img->peekPixels(&pm)) return 0;
  return pm.row(img->height() / 2)[img->width() / 2];
}

TEST(ReadonlyPdf, ValidationCodesAndTexts) {
  struct Case {
    const char* name;
    std::string bytes;
    long code;
    const char* description;
    const char* suggestion;
  } const cases[] = {
      {"empty", "", 1, "The document carries no PDF data.", "The file is empty — it carries no PDF data."},
      {"not a PDF", "hello", 3, "The document carries no readable PDF data.",
       "The file may not be a PDF, or it may be too damaged to open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMReadonlyPdfPrepareResult r = VXMReadonlyPdfModel::preparePDFData(c.bytes);
    EXPECT_FALSE(r.prepared);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, "VXMPdfModelErrorDomain");
    EXPECT_EQ(r.error->code, c.code);
    EXPECT_EQ(r.error->description, c.description);
    EXPECT_EQ(r.error->recoverySuggestion, c.suggestion);
    // For unreadable data the debugging text starts with the step that failed. The empty input is
    // not held to this.
    if (c.code == 3) {
      EXPECT_EQ(r.error->debugDescription.rfind("pdfm open (validate): ", 0), 0u);
    }
  }
  EXPECT_TRUE(VXMReadonlyPdfModel::preparePDFData(two_pages()).prepared);
  const std::optional<std::string> locked = encrypted(two_pages());
  // Skipping leaves the test at once, so the cases that need no encrypted file are placed before
  // this point.
  if (!locked) GTEST_SKIP() << "qpdf's command line is missing";
  const VXMReadonlyPdfPrepareResult r = VXMReadonlyPdfModel::preparePDFData(*locked);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, 2);
  EXPECT_EQ(r.error->description, "This document is password protected.");
  EXPECT_EQ(r.error->recoverySuggestion, "Enter the password to open it.");
}

TEST(ReadonlyPdf, PagesAreStackedImagesOfPageLinks) {
  VXMPdfModelError error;
  auto model = VXMReadonlyPdfModel::openPrepared(VXMReadonlyPdfModel::preparePDFData(two_pages()).prepared, &error);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->pageCount(), 2);
  EXPECT_EQ(model->pageRect(0), gfx::Rect::XYWH(0, 0, 600, 800));
  // Pages are stacked downwards with a gap of 24 and centred on the widest one: x is (600 - 400) /
  // 2 = 100 and y is 800 + 24 = 824.
  EXPECT_EQ(model->pageRect(1), gfx::Rect::XYWH(100, 824, 400, 300));
  // An index past the end gives an empty rectangle.
  EXPECT_TRUE(model->pageRect(2).isEmpty());
  // Page 1 covers x from 100 to 500 and y from 824 to 1124. The point at x 50 has the right height
  // but lies beside the narrower page, so it belongs to no page.
  EXPECT_EQ(model->pageIndexAtWorldX(150, 900), 1);
  EXPECT_EQ(model->pageIndexAtWorldX(50, 900), -1);
  EXPECT_EQ(model->pageIndexAtWorldX(300, 810), -1);  // the gap
  EXPECT_EQ(model->vxm_pageIdForPageIndex(1), 1);
  std::vector<int32_t> ids;
  EXPECT_TRUE(model->vxm_tryCopyPageIdsInto(&ids));
  EXPECT_EQ(ids.size(), 2u);

  ASSERT_TRUE(model->masterScene());
  const std::string svg = svgscene::serialize_document(model->masterScene()->document());
  EXPECT_NE(svg.find("data-idml-link=\"" + model->pageLink(1) + "\""), std::string::npos) << svg;
  // The scene is as wide as the widest page and ends with the last one, 824 + 300 = 1124.
  EXPECT_NE(svg.find("viewBox=\"0 0 600 1124\""), std::string::npos) << svg;
}

TEST(ReadonlyPdf, TheBakerDrawsPagesOfLiveModelsOnly) {
  auto model = VXMReadonlyPdfModel::openPrepared(VXMReadonlyPdfModel::preparePDFData(two_pages()).prepared, nullptr);
  ASSERT_TRUE(model);
  // The baker is a static function that gets no model, so it has to find the live one from the
  // link alone.
  gfx::ImageRef page1 = VXMReadonlyPdfModel::bakePageLink(model->pageLink(0), 0.5);
  ASSERT_TRUE(page1);
  EXPECT_EQ(page1->width(), 300);
  EXPECT_EQ(page1->height(), 400);
  EXPECT_EQ(centre(page1), 0xFFFF0000u);
  // The renderer's key suffix is accepted; the scale is clamped to 4096 pixels.
  gfx::ImageRef page2 = VXMReadonlyPdfModel::bakePageLink(model->pageLink(1) + "\x1F" + "4", 100);
  ASSERT_TRUE(page2);
  EXPECT_EQ(page2->width(), 4096);
  EXPECT_EQ(centre(page2), 0xFF0000FFu);
  // The refused links are a page past the end, trailing text after a valid link, a model part that
  // isn't a number, another host name and an empty string.
  for (const std::string& bad : {model->pageLink(7), model->pageLink(0) + "x", std::string("pdfpage://readonly/x/0"),
                                 std::string("pdfpage://other/1/0"), std::string("")})
    EXPECT_FALSE(VXMReadonlyPdfModel::bakePageLink(bad, 1)) << bad;
  // The link is copied while the model still exists. After the reset the same text must no longer
  // resolve, which shows that the baker doesn't keep the model alive.
  const std::string link = model->pageLink(0);
  model.reset();
  EXPECT_FALSE(VXMReadonlyPdfModel::bakePageLink(link, 1));
}

TEST(ReadonlyPdf, SaveKeepsTheBytesAndSaveAsChecksItsOptions) {
  const std::string bytes = two_pages();
  auto model = VXMReadonlyPdfModel::openData(bytes, {}, nullptr);
  ASSERT_TRUE(model);
  std::string error;
  // A plain save returns the input byte for byte.
  EXPECT_EQ(model->assembleDataWithError(&error), bytes);

  VXMPdfModelError e;
  // A full rebuild may differ from the input in its bytes, so only the header and a successful
  // reopening are checked. Null options, tried below, are accepted as well.
  const std::string rebuilt = model->assembleDataFullWithOptions(
      nlohmann::json{{"streams", "recompress"}, {"objectStreams", "generate"}}, &e);
  ASSERT_FALSE(rebuilt.empty()) << e.description << " " << e.debugDescription;
  EXPECT_EQ(rebuilt.compare(0, 5, "%PDF-"), 0);
  EXPECT_TRUE(VXMReadonlyPdfModel::preparePDFData(rebuilt).prepared);
  EXPECT_FALSE(model->assembleDataFullWithOptions(nullptr, &e).empty());

  // The key is the option name that the message must quote. The values cover an unknown word,
  // wrong types, a negative resolution and a quality above 1.
  struct Case {
    nlohmann::json options;
    const char* key;
  } const cases[] = {{{{"streams", "bogus"}}, "streams"},
                     {{{"objectStreams", 2}}, "objectStreams"},
                     {{{"recompressImages", "yes"}}, "recompressImages"},
                     {{{"imageTargetDPI", -1}}, "imageTargetDPI"},
                     {{{"imageJPEGQuality", 1.5}}, "imageJPEGQuality"},
                     {{{"rewrite", "yes"}}, "rewrite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.dump());
    VXMPdfModelError bad;
    // An empty result stands for failure, and each round starts with a new error object so that no
    // text from an earlier case can satisfy the checks.
    EXPECT_TRUE(model->assembleDataFullWithOptions(c.options, &bad).empty());
    EXPECT_EQ(bad.code, 6);
    EXPECT_EQ(bad.description, std::string("pdf: malformed save option '") + c.key + "'.");
    EXPECT_EQ(bad.recoverySuggestion, "Nothing was written — the file on disk is unchanged.");
  }
}

TEST(ReadonlyPdf, AnEncryptedFileAsksForItsPassword) {
  const std::optional<std::string> locked = encrypted(two_pages());
  if (!locked) GTEST_SKIP() << "qpdf's command line is missing";
  std::vector<int> asked;
  // The callback gets the number of the attempt, counted from 1. The first answer is wrong on
  // purpose, so the list of attempts shows that the model asks again and stops once a password
  // fits.
  auto model = VXMReadonlyPdfModel::openData(*locked, [&](int attempt) -> std::optional<std::string> {
    asked.push_back(attempt);
    return attempt == 1 ? "wrong" : "secret";
  }, nullptr);
  ASSERT_TRUE(model);
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(model->pageCount(), 2);

  VXMPdfModelError e;
  // Returning no password gives up. The open then fails with code 2, the same code that validation
  // gives for a protected file.
  EXPECT_FALSE(VXMReadonlyPdfModel::openData(*locked, [](int) { return std::optional<std::string>(); }, &e));
  EXPECT_EQ(e.code, 2);
}

}  // namespace
