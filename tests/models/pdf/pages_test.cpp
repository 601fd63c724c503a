// Page operations, crop and rotation through the model: one step each with
// the core's labels, refusals leaving the document as it was, and the crop
// dialog's reads.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"

namespace {

// Opens a model and records the label of each change it reports. The callback holds `this`, so a
// Pages object has to stay where it was built: in a copy, the shared model would still write to
// the first object's labels. order() and steps() copy their values out inside vxm_withDoc, so no
// reference to the document outlives the call.
struct Pages {
  std::shared_ptr<VXMPdfModel> model;
  std::vector<std::string> labels;
  explicit Pages(const std::string& pdf) : model(modeltest::open(pdf)) {
    model->onModelChanged = [this](const std::string& l, bool) { labels.push_back(l); };
  }
  // Gives page ids in display order. An id stays with its page when the page moves, and a new page
  // takes the next unused number.
  std::vector<int32_t> order() {
    std::vector<int32_t> o;
    model->vxm_withDoc([&](pdfm::Doc& doc) { o = doc.page_order; });
    return o;
  }
  int32_t steps() {
    int32_t n = 0;
    model->vxm_withDoc([&](pdfm::Doc& doc) { n = pdfm::Doc::history(doc).step_count(); });
    return n;
  }
};

}  // namespace

TEST(PdfModelPages, AddDeleteDuplicateAndMove) {
  // Page 1 is landscape and turned by 90.
  std::vector<projtest::Page> pages(3);
  pages[1] = projtest::sized(400, 300, "/Rotate 90");
  Pages p(projtest::pages_pdf(pages));

  ASSERT_TRUE(p.model->pageAddAfterIndex(-1, 612, 792));
  EXPECT_EQ(p.labels.back(), "Add Page");
  // Index -1 inserts before the first page. The file had ids 0 to 2, so the new page is 3.
  EXPECT_EQ(p.order(), (std::vector<int32_t>{3, 0, 1, 2}));
  // A size of 0 copies the displayed size of the page at the index.
  ASSERT_TRUE(p.model->pageAddAfterIndex(2, 0, 0));
  // Index 2 now holds the turned page, 400 by 300 in the file but shown as 300 by 400; the new
  // page copies the shown size.
  EXPECT_EQ(p.model->bands()[3].page.width, 300);
  EXPECT_EQ(p.model->bands()[3].page.height, 400);
  // Index 99 takes the last page as its reference, and the core refuses it.
  const int32_t before = p.steps();
  EXPECT_FALSE(p.model->pageAddAfterIndex(99, 0, 0));
  EXPECT_EQ(p.steps(), before);
  EXPECT_EQ(p.model->vxm_pageIdAtIndex(5), -1);
  EXPECT_EQ(p.model->vxm_pageIdAtIndex(0), 3);

  EXPECT_FALSE(p.model->pageDeleteAtIndexes({}));
  EXPECT_FALSE(p.model->pageDeleteAtIndexes({42}));
  // These are all five pages, and a document must keep at least one.
  EXPECT_FALSE(p.model->pageDeleteAtIndexes({0, 1, 2, 3, 4}));
  // The repeated index counts once: one page goes, and the label stays singular.
  ASSERT_TRUE(p.model->pageDeleteAtIndexes({0, 0}));
  EXPECT_EQ(p.labels.back(), "Delete Page");
  EXPECT_EQ(p.order(), (std::vector<int32_t>{0, 1, 4, 2}));

  // A target past the end means the end.
  ASSERT_TRUE(p.model->pageMoveFromIndex(0, 99));
  EXPECT_EQ(p.order(), (std::vector<int32_t>{1, 4, 2, 0}));
  EXPECT_FALSE(p.model->pageMoveFromIndex(1, 1));
  // The target is a gap counted before the pages are taken out. Pages 0 and 1 already end at gap
  // 2, so nothing would move; gap 4 is the end of the four pages.
  EXPECT_FALSE(p.model->pageMoveAtIndexes({0, 1}, 2));
  ASSERT_TRUE(p.model->pageMoveAtIndexes({0, 1}, 4));
  EXPECT_EQ(p.order(), (std::vector<int32_t>{2, 0, 1, 4}));
  EXPECT_EQ(p.labels.back(), "Move Pages");

  // Copies are numbered in page order, not in the order given: the page at index 0 gets copy 5,
  // the one at index 2 gets copy 6, each right after its original.
  ASSERT_TRUE(p.model->pageDuplicateAtIndexes({2, 0}));
  EXPECT_EQ(p.order(), (std::vector<int32_t>{2, 5, 0, 1, 6, 4}));
  EXPECT_EQ(p.labels.back(), "Duplicate Pages");
  ASSERT_TRUE(p.model->pageDuplicateAtIndex(5));
  EXPECT_EQ(p.labels.back(), "Duplicate Page");
  EXPECT_EQ(p.model->pageCount(), 7);
  // Every step undoes back to the file as opened.
  while (p.model->undo()) {
  }
  EXPECT_EQ(p.order(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(p.model->pageCount(), 3);
}

TEST(PdfModelPages, CropReadsAndEdits) {
  std::vector<projtest::Page> pages(5);
  pages[0] = projtest::sized(612, 792, "/Rotate 90 /CropBox [10 20 600 780]");
  Pages p(projtest::pages_pdf(pages));

  auto info = p.model->cropInfoForPageIndex(0);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->hasCrop);
  EXPECT_EQ(info->rotate, 90);
  EXPECT_EQ(info->pageWidth, 792);
  EXPECT_EQ(info->pageHeight, 612);
  // Margins are given as the turned page is shown. A turn by 90 brings the left edge to the top,
  // so the box's left margin of 10 becomes the top, and its bottom margin of 20 becomes the left.
  EXPECT_EQ(info->top, 10);
  EXPECT_EQ(info->left, 20);
  EXPECT_EQ(info->bottom, 12);
  EXPECT_EQ(info->right, 12);
  EXPECT_EQ(info->cropWidth, 760);
  EXPECT_EQ(info->cropHeight, 590);
  info = p.model->cropInfoForPageIndex(1);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->hasCrop);
  EXPECT_EQ(info->top + info->left + info->bottom + info->right, 0);
  EXPECT_EQ(info->cropWidth, 612);
  EXPECT_EQ(info->cropHeight, 792);
  EXPECT_FALSE(p.model->cropInfoForPageIndex(5));
  EXPECT_FALSE(p.model->croppedSizeForPageIndex(-1, 0, 0, 0, 0));
  // The margins run top, left, bottom, right: 612 - 400 - 300 = -88 and 792 - 500 - 400 = -108.
  // Negative sizes are returned as they are.
  EXPECT_EQ(*p.model->croppedSizeForPageIndex(1, 500, 400, 400, 300), std::make_pair(-88.0, -108.0));

  // Both ends are indexes and count as part of the range, and 10 is cut to the last page. Here 2
  // keeps indexes 1 and 3, 3 keeps all of them, and 1 keeps 0 and 2.
  EXPECT_EQ(p.model->cropPageRangeFrom(1, 10, 2), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(p.model->cropPageRangeFrom(0, 10, 3), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(p.model->cropPageRangeFrom(0, 3, 1), (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(p.model->cropPageRangeFrom(4, 2, 0).empty());

  // Refused in turn: a negative margin, margins of 900 on a height of 792, and zero margins on a
  // page that has no crop to remove.
  EXPECT_FALSE(p.model->pageCropAtIndexes({1}, -1, 0, 0, 0));
  EXPECT_FALSE(p.model->pageCropAtIndexes({1}, 500, 0, 400, 0));
  EXPECT_FALSE(p.model->pageCropAtIndexes({1}, 0, 0, 0, 0));
  EXPECT_EQ(p.steps(), 0);
  ASSERT_TRUE(p.model->pageCropAtIndexes({1, 2}, 10, 20, 30, 40));
  EXPECT_EQ(p.labels.back(), "Crop Pages");
  info = p.model->cropInfoForPageIndex(2);
  EXPECT_EQ(info->left, 20);
  EXPECT_EQ(p.model->bands()[2].page.width, 612 - 60);
  // Zero margins take the crop away again.
  ASSERT_TRUE(p.model->pageCropAtIndexes({0}, 0, 0, 0, 0));
  EXPECT_FALSE(p.model->cropInfoForPageIndex(0)->hasCrop);
}

TEST(PdfModelPages, Rotation) {
  Pages p(modeltest::pages_pdf(3));
  ASSERT_TRUE(p.model->pageRotateAtIndexes({1}, -90));
  EXPECT_EQ(p.labels.back(), "Rotate Page");
  EXPECT_EQ(p.model->pageRotationForPageIndex(1), 270);
  EXPECT_FALSE(p.model->pageRotateAtIndexes({1}, 45));
  // A full turn changes nothing, so it is refused like the 45 degrees above.
  EXPECT_FALSE(p.model->pageRotateAtIndexes({1}, 360));
  EXPECT_FALSE(p.model->pageRotateAtIndexes({}, 90));
  EXPECT_EQ(p.steps(), 1);
  EXPECT_EQ(p.model->pageRotationForPageIndex(3), -1);
  // Turns are reduced to a single circle: 450 gives 90, just as -90 gave 270 above.
  ASSERT_TRUE(p.model->pageRotateAtIndexes({0, 2}, 450));
  EXPECT_EQ(p.labels.back(), "Rotate Pages");
  EXPECT_EQ(p.model->pageRotationForPageIndex(2), 90);
}
