// Page size and viewBox fit of an exported drawing, from its root's width,
// height and viewBox.
#include <gtest/gtest.h>

#include "export/engine/svg_export.h"

namespace {

// Builds an empty root element carrying just the given attributes, so page size and fit depend on
// nothing else.
std::string root(const std::string& attrs) { return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + "/>"; }

}  // namespace

TEST(ExportPrepare, PageSizeAndFit) {
  struct Row {
    const char* attrs;
    double pageW, pageH;
    bool viewBox;
    double scale, offX, offY;
  };
  // Sizes use the leading number, ignore the unit and round to whole units of at least 1: 100.5
  // gives 101, 0.4 gives 1. One unusable side drops both, so -100 by 50 becomes 612 by 792. A
  // viewBox needs exactly four numbers and a positive size. For 800 by 600 on 100 by 100 the scale
  // is min(0.125, 0.1667) = 0.125, the height 75 and the offset (100 - 75) / 2 = 12.5.
  const Row rows[] = {
      {"width='300' height='200'", 300, 200, false, 1, 0, 0},
      {"viewBox='0 0 300 200'", 300, 200, true, 1, 0, 0},
      {"width='100' height='100' viewBox='0 0 200 100'", 100, 100, true, 0.5, 0, 25},
      {"width='300' height='200' viewBox='10,20,300,200'", 300, 200, true, 1, 0, 0},
      {"width='300' height='200' viewBox='0 0 300'", 300, 200, false, 1, 0, 0},
      {"width='300' height='200' viewBox='0 0 300 200 5'", 300, 200, false, 1, 0, 0},
      {"width='300' height='200' viewBox='0 0 0 200'", 300, 200, false, 1, 0, 0},
      {"width='210mm' height='297mm'", 210, 297, false, 1, 0, 0},
      {"width='100%' height='100%' viewBox='0 0 800 600'", 100, 100, true, 0.125, 0, 12.5},
      {"width='0.4' height='10'", 1, 10, false, 1, 0, 0},
      {"width='-100' height='50'", 612, 792, false, 1, 0, 0},
      {"width=' 100' height='50'", 612, 792, false, 1, 0, 0},
      {"width='1e3' height='50'", 1, 50, false, 1, 0, 0},
      {"width='100.5' height='50.49'", 101, 50, false, 1, 0, 0},
      {"viewbox='0 0 40 30'", 40, 30, true, 1, 0, 0},
      {"viewBox='' viewbox='0 0 40 30'", 40, 30, true, 1, 0, 0},
      {"", 612, 792, false, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.attrs);
    svg_export::Prepared p;
    ASSERT_TRUE(svg_export::prepare(root(r.attrs), p));
    EXPECT_EQ(p.pageWidth, r.pageW);
    EXPECT_EQ(p.pageHeight, r.pageH);
    EXPECT_EQ(p.hasViewBox, r.viewBox);
    // Scale and offsets are compared only when a viewBox was accepted; the 1, 0, 0 in the other
    // rows is not checked.
    if (r.viewBox) {
      EXPECT_DOUBLE_EQ(p.scale, r.scale);
      EXPECT_DOUBLE_EQ(p.offsetX, r.offX);
      EXPECT_DOUBLE_EQ(p.offsetY, r.offY);
    }
  }
}

TEST(ExportPrepare, BoundsAreTheViewBoxOrThePage) {
  svg_export::Prepared p;
  ASSERT_TRUE(svg_export::prepare(root("width='300' height='200'"), p));
  EXPECT_EQ(p.bounds, (svgscene::Rect{0, 0, 300, 200}));
  ASSERT_TRUE(svg_export::prepare(root("width='50' height='50' viewBox='10,20,300,200'"), p));
  // The rectangle holds left, top, right and bottom, so the viewBox gives 10 + 300 = 310 and 20 +
  // 200 = 220. The 50 by 50 page has no part in it.
  EXPECT_EQ(p.bounds, (svgscene::Rect{10, 20, 310, 220}));
  EXPECT_EQ(p.viewBoxX, 10);
  EXPECT_EQ(p.viewBoxHeight, 200);
}

TEST(ExportPrepare, RootSearch) {
  svg_export::Prepared p;
  std::string error;
  EXPECT_FALSE(svg_export::prepare("<html><body/></html>", p, &error));
  EXPECT_EQ(error, "no <svg> root");
  EXPECT_FALSE(svg_export::prepare("", p, &error));
  // Emptied so that the check after the next call shows that success leaves no message.
  error.clear();
  ASSERT_TRUE(svg_export::prepare("<wrap><svg width='7' height='9'><svg width='1' height='1'/></svg></wrap>", p,
                                  &error));
  EXPECT_EQ(p.pageWidth, 7) << "the outermost svg, found inside another element";
  EXPECT_EQ(error, "");
  ASSERT_TRUE(svg_export::prepare("<s:svg xmlns:s='http://www.w3.org/2000/svg' width='5' height='6'/>", p));
  EXPECT_EQ(p.pageHeight, 6) << "a prefixed svg element";
}

// -1 stands for "no number". A minus sign is not read, so "-20" gives -1 and not -20. Reading
// stops at the first character that cannot continue the number: the "e" in "1e3", the second point
// in "2.5.7".
TEST(ExportPrepare, LeadingNumber) {
  EXPECT_EQ(svg_export::leading_number("50mm"), 50);
  EXPECT_EQ(svg_export::leading_number("100%"), 100);
  EXPECT_EQ(svg_export::leading_number("1e3"), 1);
  EXPECT_EQ(svg_export::leading_number("-20"), -1);
  EXPECT_EQ(svg_export::leading_number("."), -1);
  EXPECT_EQ(svg_export::leading_number(""), -1);
  EXPECT_EQ(svg_export::leading_number("2.5.7"), 2.5);
}
