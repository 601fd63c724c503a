// Pages from other files inserted as one step with their report, pages
// written out as a new file, and the two error codes.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"

namespace {

// Copies the page ids out of the callback in their present order. The ids stay with their pages,
// so a test can tell moved pages from new ones.
std::vector<int32_t> order(VXMPdfModel& m) {
  std::vector<int32_t> o;
  m.vxm_withDoc([&](pdfm::Doc& doc) { o = doc.page_order; });
  return o;
}

int32_t steps(VXMPdfModel& m) {
  int32_t n = 0;
  m.vxm_withDoc([&](pdfm::Doc& doc) { n = pdfm::Doc::history(doc).step_count(); });
  return n;
}

}  // namespace

TEST(PdfModelImport, Inspection) {
  // One error object serves all the calls, so each refusal has to overwrite what the one before it
  // left. A password that does not open the file gives code 2; empty data and data that is no PDF
  // both give 10.
  VXMPdfModelError error;
  EXPECT_FALSE(VXMPdfModel::inspectImportSource("", "", &error));
  EXPECT_EQ(error.code, 10);
  EXPECT_EQ(error.description, "The file is empty.");
  pdftest::Encryption e;
  e.user = "secret";
  e.owner = "owner";
  const std::string locked = pdftest::encrypt(pdftest::make_pdf({}), e);
  EXPECT_FALSE(VXMPdfModel::inspectImportSource(locked, "wrong", &error));
  EXPECT_EQ(error.code, 2);
  auto seen = VXMPdfModel::inspectImportSource(locked, "secret", &error);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->encrypted);
  EXPECT_EQ(seen->pages, 1);
  EXPECT_FALSE(VXMPdfModel::inspectImportSource("not a pdf", "", &error));
  EXPECT_EQ(error.code, 10);
}

TEST(PdfModelImport, InsertAndExtract) {
  auto model = modeltest::open(modeltest::pages_pdf(3));
  std::vector<std::string> labels;
  model->onModelChanged = [&](const std::string& l, bool) { labels.push_back(l); };
  const std::string source = modeltest::pages_pdf(2, 50);

  VXMPdfInsertReport report;
  VXMPdfModelError error;
  EXPECT_FALSE(model->insertPagesFromData("", "", {}, 0, &report, &error));
  EXPECT_EQ(error.description, "There is nothing to insert.");
  // Source pages are counted from 1 here: 0 is refused, while 2 is accepted further down as the
  // last page of the same two-page file. The rfind with position 0 tests that the message starts
  // with the prefix.
  EXPECT_FALSE(model->insertPagesFromData(source, "", {0}, 0, &report, &error));
  EXPECT_EQ(error.code, 10);
  EXPECT_EQ(error.description.rfind("insert pages: ", 0), 0u) << error.description;
  EXPECT_EQ(steps(*model), 0);

  // Every page, in front: the old pages keep their ids.
  ASSERT_TRUE(model->insertPagesFromData(source, "", {}, 0, &report, &error)) << error.description;
  EXPECT_EQ(report.pages, 2);
  EXPECT_GT(report.objectsNew, 0);
  EXPECT_EQ(labels.back(), "Insert Pages");
  // The three old pages hold ids 0 to 2, so the two new ones get 3 and 4 and stand first.
  EXPECT_EQ(order(*model), (std::vector<int32_t>{3, 4, 0, 1, 2}));
  EXPECT_EQ(model->pageCount(), 5);
  // The same file again shares what the first import added.
  VXMPdfInsertReport second;
  // Position 5 equals the page count after the first insert, so the page is appended.
  ASSERT_TRUE(model->insertPagesFromData(source, "", {2}, 5, &second, &error)) << error.description;
  EXPECT_EQ(second.pages, 1);
  EXPECT_GT(second.objectsDeduped, 0);
  EXPECT_EQ(labels.back(), "Insert Page");

  EXPECT_FALSE(model->extractPagesAtIndexes({}, &error));
  EXPECT_EQ(error.description, "No page was named.");
  // Indexes to extract are counted from 0. With six pages the last is 5, and the message names the
  // refused 6 as page 7.
  EXPECT_FALSE(model->extractPagesAtIndexes({6}, &error));
  EXPECT_NE(error.description.find("7"), std::string::npos) << error.description;
  // Index 0 is an inserted page and index 2 is the original first page, so the new file mixes both
  // origins.
  auto bytes = model->extractPagesAtIndexes({0, 2}, &error);
  ASSERT_TRUE(bytes);
  auto extracted = modeltest::open(*bytes);
  ASSERT_TRUE(extracted);
  EXPECT_EQ(extracted->pageCount(), 2);
  // Inserted pages were fitted to their neighbour's size.
  EXPECT_EQ(extracted->bands()[0].page.width, 100);
  // Only the two successful inserts count as steps; the refusals and the extraction add none.
  EXPECT_EQ(steps(*model), 2);
}
