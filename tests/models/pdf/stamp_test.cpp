// Batch stamping through the model: the page range rule, the argument
// codes, Bates numbers, headers and footers and watermarks as one step each,
// the skipped-page warning, and the count of removable watermarks.
#include <gtest/gtest.h>

#include <cmath>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/stamp/stamp.h"

namespace {

// Each page carries the same body text, which has no digits, so a number found in a saved file's
// text came from a stamp.
const char* const kStampTestText = "BT /F1 12 Tf 72 700 Td (Body text) Tj ET";

// The parentheses pick the vector constructor that takes a count and a value: `pages` copies of
// one TextPage.
std::shared_ptr<VXMPdfModel> stamp_test_model(int pages) {
  return modeltest::open(modeltest::text_pdf(std::vector<modeltest::TextPage>(size_t(pages), {kStampTestText})));
}

// Collects the label of each change the model reports, in order. The callback captures `this` and
// takes the model's single onModelChanged slot, so the object must stay where it was built and
// outlive the changes it listens to.
struct StampTestLabels {
  explicit StampTestLabels(VXMPdfModel& model) {
    model.onModelChanged = [this](const std::string& label, bool) { seen.push_back(label); };
  }
  std::vector<std::string> seen;
};

// Saves the model and reads the result back with pdftotext, so callers first ask whether the tool
// is there. A failed save is reported here and gives an empty string, in which the caller's later
// searches find nothing.
std::string stamp_test_saved_text(VXMPdfModel& model) {
  VXMPdfModelError error;
  const std::optional<std::string> saved = model.assembleDataWithError(&error);
  EXPECT_TRUE(saved) << error.description;
  return saved ? pdftest::pdftotext(*saved) : std::string();
}

}  // namespace

TEST(PdfModelStamp, RangesAndArgumentCodes) {
  auto model = stamp_test_model(5);
  ASSERT_TRUE(model);
  // Pages are counted from 1 in the arguments and from 0 in the answer. A start below 1 means the
  // first page and an end past the document stops at its last page. Parity 1 keeps odd pages, 2
  // even ones, and 7 filters nothing. For {3, 1 << 40, 2} the range is pages 3 to 5, of which only
  // page 4 is even, giving index 3; the low 32 bits of that end are all zero, so a narrowing
  // conversion would lose it.
  struct Case {
    int64_t from, to, parity;
    std::vector<int32_t> pages;
  } const cases[] = {
      {0, 0, 0, {0, 1, 2, 3, 4}}, {0, 0, 1, {0, 2, 4}}, {0, 0, 2, {1, 3}},    {0, 0, 7, {0, 1, 2, 3, 4}},
      {-3, 2, 0, {0, 1}},         {4, 2, 0, {}},        {2, 99, 0, {1, 2, 3, 4}}, {3, int64_t(1) << 40, 2, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " parity " + std::to_string(c.parity));
    EXPECT_EQ(model->batchPageRangeFrom(c.from, c.to, c.parity), c.pages);
  }

  // An anchor outside 0..6 is the bottom right; a font outside 0..7 Helvetica.
  const auto rect = [&](int64_t font, int64_t anchor) {
    return model->batchElementRectForPageIndex(0, "ABC123", font, 12, 0, anchor, 36, 36);
  };
  const std::optional<pdfp::LayoutRect> bottom_right = rect(0, 5);
  ASSERT_TRUE(bottom_right);
  // The margin is taken off the 612-point page width, so the right edge lies at 576; y is the
  // box's lower edge, counted up from the bottom of the page.
  EXPECT_NEAR(bottom_right->x + bottom_right->width, 612 - 36, 1e-6);
  EXPECT_NEAR(bottom_right->y, 36, 1e-6);
  EXPECT_GT(bottom_right->height, 0);
  // 1 << 33 becomes 0 when cut to 32 bits, which is a valid anchor, so the range test has to see
  // the full 64-bit value.
  for (int64_t anchor : {int64_t(9), int64_t(-1), int64_t(1) << 33}) {
    const std::optional<pdfp::LayoutRect> r = rect(0, anchor);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, bottom_right->x);
    EXPECT_EQ(r->y, bottom_right->y);
  }
  const std::optional<pdfp::LayoutRect> helvetica12 = rect(12, 5);
  ASSERT_TRUE(helvetica12);
  EXPECT_EQ(helvetica12->width, bottom_right->width);
  const std::optional<pdfp::LayoutRect> courier = rect(6, 5);
  ASSERT_TRUE(courier);
  EXPECT_NE(courier->width, bottom_right->width);
  // Turned by 90 degrees: the box stands on its end.
  const std::optional<pdfp::LayoutRect> turned = model->batchElementRectForPageIndex(0, "ABC123", 0, 12, 90, 5, 36, 36);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->width, bottom_right->height, 1e-6);
  // Empty text has no box. Page indexes here run from 0 to 4, so 5 is just past the end.
  EXPECT_FALSE(model->batchElementRectForPageIndex(0, "", 0, 12, 0, 5, 36, 36));
  EXPECT_FALSE(model->batchElementRectForPageIndex(5, "x", 0, 12, 0, 5, 36, 36));
  EXPECT_FALSE(model->batchElementRectForPageIndex(-1, "x", 0, 12, 0, 5, 36, 36));
}

// The refusals come first and must leave neither a label nor an undo step; that is what lets the
// two undos at the end reach the opened state exactly.
TEST(PdfModelStamp, BatesAndHeadersAreOneStepEach) {
  auto model = stamp_test_model(4);
  ASSERT_TRUE(model);
  StampTestLabels labels(*model);

  // Each refused Bates call differs from the good one below only in the argument its message
  // names. A reversed range is an error here, though batchPageRangeFrom answers it with an empty
  // list.
  VXMPdfBatchResult r = model->applyBatesFrom(4, 2, 0, "ABC", "", 1, 6, 5, 36, 36, 0, 10, 0, 0, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "pdf: bates: the page range starts after it ends");
  EXPECT_EQ(r.pages, 0);
  r = model->applyBatesFrom(1, 3, 0, "ABC", "", 1, 16, 5, 36, 36, 0, 10, 0, 0, 0);
  EXPECT_EQ(r.error, "pdf: bates: the digit count must be between 1 and 15");
  // NaN compares false with everything, so a test for values below zero alone would let it
  // through.
  r = model->applyBatesFrom(1, 3, 0, "ABC", "", 1, 6, 5, std::nan(""), 36, 0, 10, 0, 0, 0);
  EXPECT_EQ(r.error, "pdf: bates: the margins must be finite and >= 0");
  // The seven strings are the six boxes and then the date text.
  r = model->applyHeaderFooterFrom(1, 0, 0, "", "", "", "", "", "", "", 36, 36, 0, 10, 0, 0, 0);
  EXPECT_EQ(r.error, "pdf: header/footer: every box is empty");
  EXPECT_TRUE(labels.seen.empty());
  EXPECT_FALSE(model->canUndo());

  r = model->applyBatesFrom(1, 3, 0, "ABC", "", 1, 6, 5, 36, 36, 0, 10, 0, 0, 0);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  // Start 1 padded to 6 digits over pages 1 to 3 gives ABC000001 to ABC000003.
  EXPECT_EQ(r.pages, 3);
  EXPECT_EQ(r.first, "ABC000001");
  EXPECT_EQ(r.last, "ABC000003");
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.skipped.empty());
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Bates Numbering"});

  r = model->applyHeaderFooterFrom(0, 0, 2, "", "Page {page} of {pages}", "", "", "", "{date}", "2026-01-02", 36, 36,
                                   3, 10, 0, 0, 0);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  // Parity 2 over the whole document picks pages 2 and 4. The page placeholder gives the page's
  // own number and the total stays 4, so the stamps read "Page 2 of 4" and "Page 4 of 4".
  EXPECT_EQ(r.pages, 2);
  EXPECT_FALSE(r.first);
  EXPECT_EQ(labels.seen, (std::vector<std::string>{"Bates Numbering", "Header and Footer"}));

  if (pdftest::have_tool("pdftotext")) {
    const std::string text = stamp_test_saved_text(*model);
    for (const char* expected : {"ABC000001", "ABC000003", "Page 2 of 4", "Page 4 of 4", "2026-01-02"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    // Page 4 lies outside the Bates range and page 1 is odd, so neither of these may appear.
    EXPECT_EQ(text.find("ABC000004"), std::string::npos);
    EXPECT_EQ(text.find("Page 1 of 4"), std::string::npos);
  }
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->undo());
  EXPECT_FALSE(model->canUndo());
}

TEST(PdfModelStamp, WatermarksSkipNewPagesAndAreCountedAndRemoved) {
  auto model = stamp_test_model(4);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->removableWatermarkCount(), 0);
  // Content watermarks cannot be counted or removed.
  VXMPdfBatchResult r = model->applyWatermarkFrom(1, 1, 0, "DRAFT", 0, 45, 0.5, 6, 0, 0, 1, 48, 1, 0, 0);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  EXPECT_EQ(model->removableWatermarkCount(), 0);
  r = model->applyWatermarkFrom(2, 2, 0, "UNDER", 1, 0, 1, 6, 0, 0, 1, 48, 0, 0, 1);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  // Pages 1 and 2 hold only content watermarks, so there is nothing to remove, and that counts as
  // a failure rather than a success with zero pages.
  EXPECT_EQ(model->removeWatermarksFrom(1, 2, 0).ok, false);

  // Annotations (medium 9 is 2) on all four pages: four, gone after undo.
  StampTestLabels labels(*model);
  r = model->applyWatermarkFrom(0, 0, 0, "COPY", 9, 45, 0.5, 6, 0, 0, 0, 36, 0.5, 0.5, 0.5);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  EXPECT_EQ(r.pages, 4);
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Watermark"});
  EXPECT_EQ(model->removableWatermarkCount(), 4);
  ASSERT_TRUE(model->undo());
  EXPECT_EQ(model->removableWatermarkCount(), 0);
  ASSERT_TRUE(model->redo());
  EXPECT_EQ(model->removableWatermarkCount(), 4);
  r = model->removeWatermarksFrom(2, 3, 0);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  EXPECT_EQ(labels.seen.back(), "Remove Watermark");
  // Four annotations less those on pages 2 and 3.
  EXPECT_EQ(model->removableWatermarkCount(), 2);

  // A page added in this session is skipped, and the warning names it.
  ASSERT_TRUE(model->pageAddAfterIndex(1, 0, 0));
  r = model->applyWatermarkFrom(1, 3, 0, "NEW", 2, 0, 1, 6, 0, 0, 0, 24, 0, 0, 0);
  ASSERT_TRUE(r.ok) << r.error.value_or("");
  // The new page went in after index 1 and is now page 3, so the range covers two opened pages and
  // the new one. The skipped list holds numbers counted from 1, as the warning does.
  EXPECT_EQ(r.pages, 2);
  EXPECT_EQ(r.skipped, std::vector<int32_t>{3});
  EXPECT_EQ(r.warning, "1 page added in this session was skipped (page 3): they have no original content to stamp "
                       "yet \u2014 save, reopen, then apply the watermark to them.");
  // Bates numbering refuses a range holding such a page.
  r = model->applyBatesFrom(1, 3, 0, "", "", 1, 3, 5, 36, 36, 0, 10, 0, 0, 0);
  // The watermark above stamped the other pages and warned; Bates numbering fails as a whole.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "pdf: bates: page 3 was added in this session and has no original content stream to stamp "
                     "(save first, then reopen)");

  // Two skipped pages: the plural form.
  pdfm::BatchResult two;
  // A hand-made result with both an error and skipped pages: it is not ok, yet the warning is
  // still worded from the skipped list.
  two.error = "pdf: watermark: refused";
  two.skipped = {2, 5};
  const VXMPdfBatchResult plural = model->vxm_finishBatch(two, {});
  EXPECT_FALSE(plural.ok);
  EXPECT_EQ(plural.warning, "2 pages added in this session were skipped (pages 2, 5): they have no original content "
                            "to stamp yet \u2014 save, reopen, then apply the watermark to them.");
}
