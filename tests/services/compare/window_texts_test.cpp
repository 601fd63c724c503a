// The windows' texts and pictures as functions of the results: page titles,
// summaries, tooltips, status lines, the rendering test's sort order and
// cells, the picture geometry and the small picture cache.
#include <gtest/gtest.h>

#include "services/compare/window_texts.h"

namespace {

// Kind 0 is a matched page, 1 an added, 2 a removed and 3 a moved one, as the expected titles
// show. An index of -1 means that the page does not exist on that side.
VXMDocComparePage textsPage(int64_t kind, int64_t o, int64_t n) {
  VXMDocComparePage p;
  p.kind = kind, p.oldPageIndex = o, p.newPageIndex = n;
  return p;
}

// As in the ticket tests, FRAC32 is a hundredth of the MAD. The failure is set separately, so a
// row can also be merely unmeasured.
VXMRenderTestRow textsRow(int64_t page, std::optional<double> mad, bool failed = false) {
  VXMRenderTestRow r;
  r.pageIndex = page;
  r.mad = mad;
  if (mad) r.frac32 = *mad / 100;
  if (failed) r.failure = "The page is too small to raster.";
  return r;
}

}  // namespace

TEST(CompareWindowTexts, PageTitlesAndRows) {
  VXMDocComparePage changed = textsPage(0, 3, 3);
  changed.wordsAdded = 12, changed.wordsRemoved = 3;
  VXMDocComparePage approx = textsPage(0, 0, 1);
  approx.textApproximate = true;
  approx.wordsAdded = 5;
  VXMDocComparePage turned = textsPage(0, 1, 1);
  turned.geometryChanged = true;
  turned.geometryNote = "rotation 0\u00B0 \u2192 90\u00B0";
  // Numbers are printed from one, and the arrow appears only when the two indexes differ. A side
  // without changed words is left out, so approx shows "+5 words" and no removal. The geometry
  // note takes the place of "identical text".
  const std::vector<std::pair<VXMDocComparePage, std::string>> cases = {
      {textsPage(3, 1, 0), "Page 2 \u2192 1 \u2014 moved"},
      {textsPage(2, 4, -1), "Page 5 \u2014 removed"},
      {textsPage(1, -1, 6), "Page 7 \u2014 added"},
      {textsPage(0, 2, 2), "Page 3   identical text"},
      {textsPage(0, 2, 4), "Page 3 \u2192 5   identical text"},
      {changed, "Page 4   +12 \u22123 words"},
      {approx, "Page 1 \u2192 2   +5 words   (too large for a word-by-word list)"},
      {turned, "Page 2   rotation 0\u00B0 \u2192 90\u00B0"},
  };
  for (const auto& [page, title] : cases) EXPECT_EQ(vxmComparePageTitle(page), title);

  const VXMDocComparePage same = textsPage(0, 2, 2);
  // Scores are keyed by the row's place in the result, not by page number: the same page is looked
  // up here under 5 and under 6. A stored score of zero means compared and equal, so it adds no
  // text and does not mark the page as changed.
  VXMVisualScores scores{{5, {0.25, 0.0}}, {6, {0, 0}}};
  EXPECT_EQ(vxmComparePageRowText(same, 5, scores), "Page 3   identical text   \u00B7 looks different (MAD 0.250)");
  EXPECT_EQ(vxmComparePageRowText(same, 6, scores), "Page 3   identical text");
  EXPECT_TRUE(vxmComparePageChanged(same, 5, scores));
  EXPECT_FALSE(vxmComparePageChanged(same, 6, scores));
  EXPECT_TRUE(vxmComparePageChanged(turned, 0, {}));

  // The line break in the text becomes a space, since each change is shown on a single row.
  VXMDocCompareChange insertion{true, "two\nlines", 2, 10, 5, {}};
  VXMDocCompareChange removal{false, "gone", 2, 0, 4, {}};
  EXPECT_EQ(vxmCompareChangeRowText(insertion), "+  two lines");
  EXPECT_EQ(vxmCompareChangeRowText(removal), "\u2212  gone");
  // The tooltip belongs to the older document: inserted text cannot be shown there, while removed
  // text can, on page index 2 and so page 3.
  EXPECT_EQ(vxmCompareRevealTooltip(same, &insertion), "This text only exists in the other document.");
  EXPECT_EQ(vxmCompareRevealTooltip(same, &removal), "Scroll this document to page 3 and select the text.");
  EXPECT_EQ(vxmCompareRevealTooltip(textsPage(1, -1, 0), nullptr), "This page only exists in the other document.");
  EXPECT_EQ(vxmCompareRevealTooltip(textsPage(0, 4, 4), nullptr), "Scroll this document to page 5.");
}

TEST(CompareWindowTexts, SummaryCautionAndStatus) {
  VXMDocCompareResult r;
  // The totals matter although they are not printed. With both at zero the summary would take the
  // branch for documents without extractable text, tested further down.
  r.oldWordTotal = 40, r.newWordTotal = 20;
  VXMDocComparePage added = textsPage(1, -1, 0), removedA = textsPage(2, 0, -1), removedB = textsPage(2, 1, -1);
  added.wordsAdded = 1;
  r.pages = {added, removedA, removedB};
  // Words are summed over the pages, and once either sum is above zero both are shown, unlike in
  // the page titles. Singular or plural follows each count.
  EXPECT_EQ(vxmCompareSummary(r, {}, false), "1 page added \u00B7 2 pages removed \u00B7 1 word added, 0 removed");
  removedA.wordsRemoved = 7;
  // The list holds copies, so the new word count takes effect only after it is filled again.
  r.pages = {removedA, removedB};
  EXPECT_EQ(vxmCompareSummary(r, {}, false), "2 pages removed \u00B7 0 words added, 7 removed");

  VXMDocComparePage same = textsPage(0, 0, 0), turned = textsPage(3, 1, 2);
  turned.geometryChanged = true;
  r.pages = {same, turned};
  // One page can count under two headings: this one is both moved and resized. The other has equal
  // text and a score above zero, so it counts as differing only visually. With no changed words
  // the word part is dropped.
  EXPECT_EQ(vxmCompareSummary(r, {{0, {0.5, 0.01}}}, true),
            "1 page moved \u00B7 1 page resized or rotated \u00B7 1 page that differ only visually");

  r.pages = {same};
  // Without a visual comparison the sentence must not claim more than text and structure. Only
  // when the last argument is true, and no score is above zero, does it say that the pages render
  // identically.
  EXPECT_EQ(vxmCompareSummary(r, {}, false),
            "No differences in the text or the page structure. Images, graphics, watermarks and stamps are not "
            "covered yet \u2014 use \u201CCompare Pages Visually\u201D.");
  EXPECT_EQ(vxmCompareSummary(r, {{0, {0, 0}}}, true),
            "No differences: same pages, same words, and every page renders identically.");
  // Zero words on both sides means that nothing could be compared word by word, which must not
  // read like equal documents.
  r.oldWordTotal = r.newWordTotal = 0;
  EXPECT_EQ(vxmCompareSummary(r, {}, false),
            "No page was added, removed or moved \u2014 but neither document has extractable text, so nothing could "
            "be compared word by word. Use \u201CCompare Pages Visually\u201D.");

  EXPECT_EQ(vxmCompareCautionText(r), kVXMCompareCaution);
  r.alignedByIndex = true;
  r.alignmentNote = "Neither document has extractable text, so pages are matched by position.";
  // When pages are matched by position, the reason is put before the standing caution and does not
  // replace it.
  EXPECT_EQ(vxmCompareCautionText(r), r.alignmentNote + " " + kVXMCompareCaution);

  EXPECT_EQ(vxmCompareStatus(12, 13, 2), "12 pages \u2194 13 pages at 2\u00D7");
  EXPECT_EQ(vxmCompareVisualDoneStatus({}), "Every matched page renders identically.");
  // A score counts as different if either number is above zero, here FRAC32 alone. In the next
  // case the pair of zeros at 4 is skipped, leaving two.
  EXPECT_EQ(vxmCompareVisualDoneStatus({{0, {0, 0.1}}}),
            "1 page render differently (MAD says WHERE to look, not how different they are).");
  EXPECT_EQ(vxmCompareVisualDoneStatus({{0, {1, 0}}, {3, {2, 0}}, {4, {0, 0}}}),
            "2 pages render differently (MAD says WHERE to look, not how different they are).");
  VXMDocCompareVisual v;
  v.mad = 1.5, v.frac32 = 0.02;
  EXPECT_EQ(vxmComparePairStatus(v), "MAD 1.500  FRAC32 0.0200  (MAD says WHERE to look, not how different the pages are)");
  v.sizeMismatch = true;
  EXPECT_EQ(vxmComparePairStatus(v), "MAD 1.500  FRAC32 0.0200  \u2014  the two pages are different sizes  (MAD says "
                                     "WHERE to look, not how different the pages are)");
}

TEST(CompareWindowTexts, PairPictureGeometry) {
  VXMDocCompareVisual v;
  // The expected values fit three panels in a row with a gap of 2% of the panel width: 3 * 1000 +
  // 2 * 20 = 3040. The caption strip adds 2.2% of the height, 30.8, and the type size is 55% of
  // that strip, 16.94.
  v.oldPixelWidth = v.newPixelWidth = v.pixelWidth = 1000;
  v.oldPixelHeight = v.newPixelHeight = v.pixelHeight = 1400;
  v.oldRenderScale = 1, v.newRenderScale = 2;
  VXMComparePairGeometry g;
  ASSERT_TRUE(vxmComparePairGeometry(v, &g));
  EXPECT_DOUBLE_EQ(g.width, 3040);
  EXPECT_DOUBLE_EQ(g.height, 1430.8);
  EXPECT_DOUBLE_EQ(g.gap, 20);
  EXPECT_DOUBLE_EQ(g.captionSize, 16.94);
  EXPECT_DOUBLE_EQ(g.captionY, 1403.696);
  // The rectangle is in page units measured from the bottom, the picture in pixels from the top.
  // On the new side x is 1000 + 20 + 100 * 2 = 1220 and y is 1400 - (200 + 10) * 2 = 980. One
  // pixel of margin all round then gives 1219, 979, 102, 22.
  EXPECT_EQ(vxmComparePairMark(g, v, true, {100, 200, 50, 10}), (VXMCompareRect{1219, 979, 102, 22}));
  // The zoom starts from the same scaled rectangle, 1220, 980, 100 x 20, and adds 120 pixels on
  // each side.
  EXPECT_EQ(vxmComparePairZoom(g, v, true, {100, 200, 50, 10}), (VXMCompareRect{1100, 860, 340, 260}));
  // At scale 1 on the old side there is no panel offset. A sliver of 0.2 x 0.1 would be invisible,
  // so the mark does not get smaller than 3 x 3, while its position still follows the true
  // rectangle.
  EXPECT_EQ(vxmComparePairMark(g, v, false, {10, 20, 0.2, 0.1}), (VXMCompareRect{9, 1400 - 20.1 - 1, 3, 3}));
  // One side without height is enough to refuse, and the caller must then not use g.
  v.newPixelHeight = 0;
  EXPECT_FALSE(vxmComparePairGeometry(v, &g));
}

TEST(RenderTestWindowTexts, SortOrderStatusAndCells) {
  const std::vector<VXMRenderTestRow> rows = {textsRow(0, 3.1), textsRow(1, std::nullopt), textsRow(2, 14.0),
                                              textsRow(3, 3.1)};
  // The unmeasured row 1 stays last in both directions of the MAD sort instead of counting as
  // zero. Rows 0 and 3 are equal and keep their page order either way, so the ascending result is
  // not simply the descending one reversed.
  EXPECT_EQ(vxmRenderTestOrder(rows, "mad", false), (std::vector<int64_t>{2, 0, 3, 1}));
  EXPECT_EQ(vxmRenderTestOrder(rows, "mad", true), (std::vector<int64_t>{0, 3, 2, 1}));
  EXPECT_EQ(vxmRenderTestOrder(rows, "frac", false), (std::vector<int64_t>{2, 0, 3, 1}));
  EXPECT_EQ(vxmRenderTestOrder(rows, "page", false), (std::vector<int64_t>{3, 2, 1, 0}));
  EXPECT_EQ(vxmRenderTestOrder(rows, "", true), (std::vector<int64_t>{0, 1, 2, 3}));

  EXPECT_EQ(vxmRenderTestProgress(1, 20), "Comparing 1 of 20 pages\u2026");
  EXPECT_EQ(vxmRenderTestSwept({textsRow(0, 0.0)}, 2), "1 pages at 2\u00D7  \u2014  worst MAD 0.000");
  // The failed page counts among the two swept and is named separately, and the worst MAD is taken
  // from the measured rows only.
  EXPECT_EQ(vxmRenderTestSwept({textsRow(0, 4.25), textsRow(1, std::nullopt, true)}, 2.5),
            "2 pages at 2.5\u00D7  \u2014  worst MAD 4.250  (1 not measured)");
  // At most 8 pages go into a ticket, the same number as the report text lists. While an upload is
  // running its message takes precedence over the count.
  EXPECT_EQ(vxmRenderTestReportTooltip(11, false),
            "File a ticket with 8 of the 11 page(s) at MAD \u2265 12, their OURS | POPPLER | DIFF triplets and the "
            "original document.");
  EXPECT_EQ(vxmRenderTestReportTooltip(11, true), "A ticket is being uploaded.");
  EXPECT_EQ(vxmRenderTestReportTooltip(0, false), "No pages above the reporting threshold (MAD \u2265 12).");

  EXPECT_EQ(vxmRenderTestHeader(4, textsRow(4, 2.5), std::nullopt),
            "Page 5   MAD 2.500   FRAC32 0.0250   \u2014   OURS (app canvas)  |  POPPLER  |  DIFF (red = different, "
            "\u00D73)");
  // With a failure its text takes the place of the measurements and of the picture legend.
  EXPECT_EQ(vxmRenderTestHeader(0, textsRow(0, std::nullopt), std::string("No such page.")),
            "Page 1   \u2014   No such page.");

  // The second value is a colour code: 2 from MAD 12, 1 from 3 up to 12, 0 below 3, and 3 where
  // there is no MAD. A dash marks a page that failed, an ellipsis one still to come.
  const std::vector<std::tuple<std::optional<double>, bool, std::string, int>> cells = {
      {12.0, false, "12.00", 2}, {11.99, false, "11.99", 1}, {3.0, false, "3.00", 1}, {2.99, false, "2.99", 0},
      {std::nullopt, true, "\u2014", 3}, {std::nullopt, false, "\u2026", 3}};
  for (const auto& [mad, failed, text, colour] : cells)
    EXPECT_EQ(vxmRenderTestCell(textsRow(7, mad, failed), "mad"), (std::pair<std::string, int>{text, colour}));
  EXPECT_EQ(vxmRenderTestCell(textsRow(7, 5), "page").first, "8");
  EXPECT_EQ(vxmRenderTestCell(textsRow(7, 5), "frac").first, "0.0500");
  EXPECT_EQ(vxmRenderTestCell(textsRow(7, std::nullopt, true), "frac").first, "\u2014");
}

TEST(RenderTestWindowTexts, TripletGeometryAndPictureCache) {
  // The proportions are those of the pair picture: the gap is 2% of 1224 = 24.48, the width 3 *
  // 1224 + 2 * 24.48, and the label strip 2.2% of 1584 = 34.848.
  const VXMTripletGeometry g = vxmTripletGeometry(1224, 1584);
  EXPECT_DOUBLE_EQ(g.gap, 24.48);
  EXPECT_DOUBLE_EQ(g.width, 3720.96);
  EXPECT_DOUBLE_EQ(g.height, 1618.848);
  EXPECT_DOUBLE_EQ(g.labelSize, 19.1664);
  // For small pages 2% would be too narrow (2 pixels here), so the gap has a lower limit of 12.
  EXPECT_DOUBLE_EQ(vxmTripletGeometry(100, 100).gap, 12);

  VXMPictureCache<int> cache;
  for (int page = 0; page < 7; ++page) cache.insert(page, page * 10);
  // The cache holds six pictures, so the seventh insertion drops the oldest, page 0.
  EXPECT_EQ(cache.order(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(cache.find(0), nullptr);
  ASSERT_NE(cache.find(3), nullptr);
  EXPECT_EQ(*cache.find(3), 30);
  cache.insert(2, 99);  // again: moves to the end
  // Page 3 was looked up before this and has not moved: only inserting renews an entry's place.
  // Inserting a page that is already held drops no other entry.
  EXPECT_EQ(cache.order(), (std::vector<int64_t>{1, 3, 4, 5, 6, 2}));
  cache.clear();
  EXPECT_TRUE(cache.order().empty());
}
