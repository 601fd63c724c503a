// The document comparison engine on real models: opening errors and the
// scale, the text comparison of a changed copy (word changes with their
// glyph ranges and the model's highlight rectangles, a removed page),
// stopping, geometry notes, and the visual comparison of page pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "models/pdf/pdf_model.h"
#include "services/compare/doc_compare.h"
#include "services/compare/raster.h"
#include "tests/services/compare/compare_fixtures.h"

namespace {

// Opens `a` as the old document and `b` as the new one, both without a password. The result is
// null on failure, with the reason in `error` when one is given.
std::unique_ptr<VXMDocCompareRunner> docCompareOpen(const std::string& a, const std::string& b, double scale = 1,
                                                    VXMEngineError* error = nullptr) {
  return VXMDocCompareRunner::open(a, std::nullopt, b, std::nullopt, scale, error);
}

}  // namespace

TEST(DocCompareRunner, OpeningErrorsAndScale) {
  const std::string doc = cmpfix::pdf({cmpfix::secondPage()});
  VXMEngineError e;
  EXPECT_FALSE(docCompareOpen("", doc, 1, &e));
  EXPECT_EQ(e.domain, "VXMDocCompareErrorDomain");
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.description, "There are no PDF bytes to compare.");
  // The same check holds for the new side: empty bytes on either side give code 1.
  EXPECT_FALSE(docCompareOpen(doc, "", 1, &e));
  EXPECT_EQ(e.code, 1);

  // The model's own errors pass unchanged: damage, and a password.
  EXPECT_FALSE(docCompareOpen("not a pdf at all", doc, 1, &e));
  EXPECT_EQ(e.domain, "VXMPdfModelErrorDomain");
  EXPECT_EQ(e.code, 3);
  pdftest::Options locked;
  locked.encrypted = true;
  locked.encryption.user = "u";
  locked.encryption.owner = "o";
  const std::string secret = pdftest::make_pdf(locked);
  EXPECT_FALSE(docCompareOpen(doc, secret, 1, &e));
  EXPECT_EQ(e.domain, "VXMPdfModelErrorDomain");
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(e.description, "This document is password protected.");
  // The same locked bytes open once the user password is passed for the new side, so the refusal
  // above came from the missing password alone.
  EXPECT_TRUE(VXMDocCompareRunner::open(doc, std::nullopt, secret, std::string("u"), 1, &e));

  // Zero, negative and NaN scales fall back to 2, while positive ones are held between 0.25 and 8:
  // 0.1 becomes 0.25, 20 becomes 8 and 1.5 stays. NaN compares false with every number, so a plain
  // range check would not catch it.
  for (auto [asked, taken] : std::vector<std::pair<double, double>>{
           {0, 2}, {-1, 2}, {std::nan(""), 2}, {0.1, 0.25}, {20, 8}, {1.5, 1.5}}) {
    auto runner = docCompareOpen(doc, doc, asked);
    ASSERT_TRUE(runner) << asked;
    // Exact comparison works because 0.25, 1.5, 2 and 8 are all exact in binary.
    EXPECT_EQ(runner->scale(), taken) << asked;
  }
}

TEST(DocCompareRunner, TextComparisonOfAChangedCopy) {
  auto runner = docCompareOpen(cmpfix::oldTriple(), cmpfix::newTriple());
  ASSERT_TRUE(runner);
  EXPECT_EQ(runner->oldPageCount(), 3);
  EXPECT_EQ(runner->newPageCount(), 2);
  std::vector<std::pair<int64_t, int64_t>> progress;
  auto result = runner->compareTextWithProgress([&](int64_t done, int64_t total) {
    progress.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(result);
  // The two documents are read at once, yet the calls count the pages one
  // by one, each once, in order; the alignment's calls follow at the end.
  ASSERT_GE(progress.size(), 5u);
  // The total is 3 old pages plus 2 new ones. So k = 0 expects (1, 5), k = 4 expects (5, 5), and
  // any later call stays at (5, 5).
  for (int64_t k = 0; k < int64_t(progress.size()); ++k)
    EXPECT_EQ(progress[size_t(k)], (std::pair<int64_t, int64_t>{std::min<int64_t>(k + 1, 5), 5})) << k;
  EXPECT_FALSE(result->alignedByIndex);
  EXPECT_EQ(result->oldPageCount, 3);
  EXPECT_EQ(result->newPageCount, 2);
  // The fixture's lines hold 9 + 8 words on the first page and 6 + 6 on each of the other two, 41
  // together.
  EXPECT_EQ(result->oldWordTotal, 17 + 12 + 12);
  ASSERT_EQ(result->pages.size(), 3u);

  const VXMDocComparePage& first = result->pages[0];
  // Kind 0 is a pair of matched pages. Of the page's 17 words one was replaced, which counts as
  // one removed and one added and leaves 16 equal.
  EXPECT_EQ(first.kind, 0);
  EXPECT_EQ(first.oldPageIndex, 0);
  EXPECT_EQ(first.newPageIndex, 0);
  EXPECT_EQ(first.wordsRemoved, 1);
  EXPECT_EQ(first.wordsAdded, 1);
  EXPECT_EQ(first.wordsEqual, 16);
  EXPECT_FALSE(first.geometryChanged);
  // A replaced word gives two changes, the removal before the insertion. The ASSERT also guards
  // the two dereferences below.
  ASSERT_EQ(first.changes.size(), 2u);
  const VXMDocCompareChange& removed = *first.changes[0];
  const VXMDocCompareChange& added = *first.changes[1];
  EXPECT_FALSE(removed.insertion);
  EXPECT_EQ(removed.text, "fox");
  EXPECT_EQ(removed.pageIndex, 0);
  EXPECT_EQ(removed.length, 3u);
  EXPECT_TRUE(added.insertion);
  EXPECT_EQ(added.text, "cat");
  EXPECT_EQ(added.length, 3u);

  // The rectangles are the model's highlight of the range, in page coordinates.
  VXMPdfModelError error;
  // A second model of the same bytes supplies the expected rectangles independently of the runner.
  auto model = VXMPdfModel::initWithData(cmpfix::oldTriple(), &error);
  ASSERT_TRUE(model);
  const auto chrome = model->pageChromeList();
  // The change's location and length form the glyph range. The model answers in its own layout
  // coordinates, so the page's origin from the chrome list is subtracted before comparing.
  const std::vector<pdfp::LayoutRect> world = model->highlightRectsForPageIndex(0, {removed.location, removed.length});
  ASSERT_FALSE(world.empty());
  ASSERT_EQ(removed.rectsInPage.size(), world.size());
  for (size_t i = 0; i < world.size(); ++i)
    EXPECT_EQ(removed.rectsInPage[i], (VXMCompareRect{world[i].x - (*chrome)[0].x, world[i].y - (*chrome)[0].y,
                                                      world[i].width, world[i].height}));
  // "fox" sits in the top line: about 60 pt from the top, well inside the page.
  EXPECT_NEAR(removed.rectsInPage[0].y, 60, 20);
  EXPECT_GT(removed.rectsInPage[0].x, 100);

  const VXMDocComparePage& second = result->pages[1];
  // Kind 2 is an old page without a partner, marked by -1 as the new index. Its 12 words are
  // counted as removed but not listed as changes.
  EXPECT_EQ(second.kind, 2);
  EXPECT_EQ(second.oldPageIndex, 1);
  EXPECT_EQ(second.newPageIndex, -1);
  EXPECT_EQ(second.wordsRemoved, 12);
  EXPECT_TRUE(second.changes.empty());

  const VXMDocComparePage& third = result->pages[2];
  EXPECT_EQ(third.kind, 0);
  // With page 2 deleted, old index 2 pairs with new index 1, so the two indexes of a row need not
  // agree.
  EXPECT_EQ(third.oldPageIndex, 2);
  EXPECT_EQ(third.newPageIndex, 1);
  EXPECT_EQ(third.wordsEqual, 12);
  EXPECT_TRUE(third.changes.empty());
  // Similarity looks at words only: it stays 1 although the image moved, and only the visual
  // measure below notices that.
  EXPECT_DOUBLE_EQ(third.similarity, 1.0);

  // The image moved: no word changed, but the pixels differ.
  double mad = -1, frac = -1;
  ASSERT_TRUE(runner->measureVisualForOldPage(2, 1, &mad, &frac));
  EXPECT_GT(mad, 0);
  EXPECT_GT(frac, 0);
  ASSERT_TRUE(runner->measureVisualForOldPage(0, 0, &mad, &frac));
  EXPECT_GT(mad, 0);  // fox against cat
}

TEST(DocCompareRunner, StoppingAndStartingOver) {
  auto runner = docCompareOpen(cmpfix::oldTriple(), cmpfix::oldTriple());
  ASSERT_TRUE(runner);
  int calls = 0;
  // A stop on any page, of either document, is the last call.
  for (int64_t stopAt = 1; stopAt <= 6; ++stopAt) {
    calls = 0;
    // The comma expression counts the call first, then returns false once `done` reaches stopAt.
    // Calls equal to stopAt therefore show both that `done` rises by one per call and that nothing
    // is called after the stop.
    EXPECT_FALSE(runner->compareTextWithProgress([&](int64_t done, int64_t) { return ++calls, done != stopAt; }));
    EXPECT_EQ(calls, stopAt);
  }
  calls = 0;
  // The same runner has now been stopped six times. A new run must start again at 1 and still
  // finish.
  auto result = runner->compareTextWithProgress([&](int64_t done, int64_t total) {
    if (++calls == 1) {
      EXPECT_EQ(done, 1);
    }
    EXPECT_EQ(total, 6);
    return true;
  });
  ASSERT_TRUE(result);
  for (const VXMDocComparePage& p : result->pages) {
    EXPECT_EQ(p.kind, 0);
    EXPECT_DOUBLE_EQ(p.similarity, 1.0);
    EXPECT_EQ(p.wordsEqual, p.oldWordCount);
    EXPECT_TRUE(p.changes.empty());
    EXPECT_FALSE(p.geometryChanged);
  }
}

TEST(DocCompareRunner, GeometryNotes) {
  struct Case {
    double ow, oh;
    int64_t orot;
    double nw, nh;
    int64_t nrot;
    const char* note;
  };
  // Rotations are brought into 0 to 359 first: -90 reads as 270, and 450 as 90, which equals the
  // new side and gives no note. A width of 612.4 against 612.0 is too small a difference to
  // mention.
  const std::vector<Case> cases = {
      {612, 792, 0, 595, 842, 0, "page size 612\u00D7792 pt \u2192 595\u00D7842 pt"},
      {612, 792, 0, 595, 842, 90, "page size 612\u00D7792 pt \u2192 595\u00D7842 pt, rotation 0\u00B0 \u2192 90\u00B0"},
      {612.4, 792, 0, 612.0, 792, 0, ""},
      {612, 792, -90, 612, 792, 0, "rotation 270\u00B0 \u2192 0\u00B0"},
      {612, 792, 450, 612, 792, 90, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm_dc_geometry_note(c.ow, c.oh, c.orot, c.nw, c.nh, c.nrot), c.note);

  // On real pages: A4 rotated against Letter.
  cmpfix::Page a4 = cmpfix::secondPage();
  // The page is 595 x 842 before rotation. On real pages the runner passes the size as displayed,
  // so /Rotate 90 makes the note below say 842 x 595.
  a4.width = 595, a4.height = 842;
  a4.extra = "/Rotate 90";
  auto runner = docCompareOpen(cmpfix::pdf({cmpfix::secondPage()}), cmpfix::pdf({a4}));
  ASSERT_TRUE(runner);
  // An empty callback is allowed and means no progress reports and no way to stop.
  auto result = runner->compareTextWithProgress({});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->pages.size(), 1u);
  EXPECT_TRUE(result->pages[0].geometryChanged);
  EXPECT_EQ(result->pages[0].geometryNote,
            "page size 612\u00D7792 pt \u2192 842\u00D7595 pt, rotation 0\u00B0 \u2192 90\u00B0");
}

TEST(DocCompareRunner, VisualComparisonOfPagePairs) {
  auto runner = docCompareOpen(cmpfix::oldTriple(), cmpfix::newTriple(), 0.5);
  ASSERT_TRUE(runner);
  // An index of -1 stands for no page on that side. With neither side present there is nothing to
  // draw, so a reason is set and no image is made.
  VXMDocCompareVisual v = runner->visualForOldPage(-1, -1);
  EXPECT_EQ(v.failureReason, "There is no page on either side.");
  EXPECT_FALSE(v.pngOld);

  v = runner->visualForOldPage(2, 1);
  ASSERT_FALSE(v.failureReason);
  // At scale 0.5 a page of 612 x 792 pt becomes 306 x 396 pixels.
  EXPECT_EQ(v.oldPixelWidth, 306);
  EXPECT_EQ(v.oldPixelHeight, 396);
  EXPECT_EQ(v.pixelWidth, 306);
  EXPECT_FALSE(v.sizeMismatch);
  EXPECT_DOUBLE_EQ(v.oldRenderScale, 0.5);
  ASSERT_TRUE(v.pngOld && v.pngNew && v.pngDiff);
  const Raster oldImage = decode_raster(*v.pngOld), diff = decode_raster(*v.pngDiff);
  EXPECT_EQ(oldImage.width, 306);
  EXPECT_GT(v.mad, 0);
  // The old image's place (100, 100 from the bottom, 100 wide) shows red in the difference.
  const uint8_t* px = diff.pixels.data() + (size_t(396 - 75) * 306 + 75) * 4;
  // The old image spans 100 to 200 pt both ways, so 50 to 100 pixels at this scale, with its
  // middle at 75. Rows count from the top, which makes it row 396 - 75 = 321. The new image, at
  // (350, 300), does not reach this pixel.
  EXPECT_EQ(px[0], 255);
  EXPECT_LT(px[1], 100);

  // A removed page against nothing: white at the old page's size.
  v = runner->visualForOldPage(1, -1);
  ASSERT_FALSE(v.failureReason);
  // The missing side borrows the old page's size and scale, so the two images can be compared
  // pixel by pixel.
  EXPECT_EQ(v.newPixelWidth, v.oldPixelWidth);
  EXPECT_DOUBLE_EQ(v.newRenderScale, 0.5);
  const Raster white = decode_raster(*v.pngNew);
  ASSERT_TRUE(white.valid());
  EXPECT_EQ(white.pixels, Raster::white(white.width, white.height).pixels);
  EXPECT_GT(v.mad, 0);

  // Starting at 7 shows that a failed call writes zeros rather than leaving the values alone.
  double mad = 7, frac = 7;
  // Unlike visualForOldPage(), measuring needs a real page on both sides, so -1 fails here just as
  // index 5 does in a document of two pages.
  EXPECT_FALSE(runner->measureVisualForOldPage(-1, 1, &mad, &frac));
  EXPECT_EQ(mad, 0);
  EXPECT_EQ(frac, 0);
  EXPECT_FALSE(runner->measureVisualForOldPage(0, 5, &mad, &frac));
  // Earlier failures do not spoil the runner for a valid pair.
  EXPECT_TRUE(runner->measureVisualForOldPage(2, 1, &mad, &frac));
}
