// The stamping dialog's values: each kind's defaults, the pages a range
// selects with its parity, the Bates preview and its clamp of the digits,
// the permanence notice, when Apply is allowed, and the margins in the
// display unit.
#include <gtest/gtest.h>

#include "pdfui/stamping/batch_ops_model.h"

namespace {

using vxm::pdfui::VXMBatchInfo;
using vxm::pdfui::VXMBatchKind;
using vxm::pdfui::VXMBatchOpsModel;
using vxm::pdfui::VXMBatchParams;

VXMBatchOpsModel batch_model(VXMBatchKind kind, int64_t pages = 12, VXMSetupUnits units = VXMSetupUnits::points) {
  return VXMBatchOpsModel(kind, VXMBatchInfo{pages, 1, "Mar 4, 2025"}, units);
}

TEST(BatchOpsModel, EachKindStartsFromItsDefaults) {
  // A one-page document shows that the upper end of the range comes from the page count: to is 1
  // here and 12 for the footer model below.
  VXMBatchOpsModel bates = batch_model(VXMBatchKind::bates, 1);
  EXPECT_TRUE(bates.params.range.all);
  EXPECT_EQ(bates.params.range.from, 1);
  EXPECT_EQ(bates.params.range.to, 1);
  EXPECT_EQ(bates.params.anchor, 5);
  EXPECT_EQ(bates.params.appearance.sizePt, 10);
  EXPECT_EQ(bates.params.digits, 6);
  EXPECT_EQ(bates.params.marginHPt, 36);
  EXPECT_EQ(bates.params.marginVPt, 24);
  EXPECT_EQ(bates.batesPreview(), "000001") << "a one-page document numbers its page 1";

  VXMBatchOpsModel footer = batch_model(VXMBatchKind::headerFooter);
  EXPECT_EQ(footer.params.appearance.sizePt, 9);
  EXPECT_EQ(footer.params.bottomRight, "{page} / {pages}");
  EXPECT_EQ(footer.params.dateText, "Mar 4, 2025");
  EXPECT_EQ(footer.params.range.to, 12);

  VXMBatchOpsModel mark = batch_model(VXMBatchKind::watermark);
  EXPECT_EQ(mark.params.anchor, 6);
  EXPECT_EQ(mark.params.appearance.opacity, 0.25);
  EXPECT_EQ(mark.params.appearance.sizePt, 60);
  EXPECT_EQ(mark.params.appearance.red, 0.5);
  EXPECT_EQ(mark.params.text, "DRAFT");
  EXPECT_EQ(mark.params.medium, 2);
  EXPECT_EQ(mark.params.rotation, 45);
  EXPECT_EQ(mark.windowTitle(), "Watermark");
  EXPECT_EQ(bates.windowTitle(), "Bates Numbering");
  EXPECT_EQ(bates.groupTitle(), "Numbering");
}

TEST(BatchOpsModel, SelectedPagesFollowTheRangeAndParity) {
  // Parity 0 takes both kinds of page, 1 the odd and 2 the even ones, by page number and not by
  // place in the range: 3 to 9 holds 3, 5, 7, 9 (4 pages) for parity 1 and 4, 6, 8 (3 pages) for
  // parity 2. With all set, from and to are ignored, so 4 to 2 on 10 pages still gives 5 even
  // pages. An unknown parity such as 7 filters nothing.
  const struct {
    int64_t pages;
    bool all;
    int64_t from, to, parity, expected;
  } cases[] = {
      {10, true, 1, 10, 0, 10}, {10, true, 4, 2, 2, 5},  {10, true, 1, 10, 1, 5}, {11, true, 1, 11, 1, 6},
      {11, true, 1, 11, 2, 5},  {12, false, 8, 3, 0, 0}, {11, false, 3, 9, 1, 4}, {11, false, 3, 9, 2, 3},
      {5, false, 0, 99, 0, 5},  {5, false, 4, 4, 1, 0},  {5, false, 4, 4, 2, 1},  {0, true, 1, 1, 0, 0},
      {7, false, 2, 7, 7, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages, all " << c.all << ", " << c.from << " to " << c.to
                                    << ", parity " << c.parity);
    VXMBatchOpsModel m = batch_model(VXMBatchKind::bates, c.pages);
    // The range is written straight into params, past the clamping of setFrom and setTo, so the
    // count itself has to cut 0 to 99 down to the 5 pages there are.
    m.params.range = {c.all, c.from, c.to, c.parity};
    EXPECT_EQ(m.selectedPageCount(), c.expected);
    EXPECT_EQ(m.canApply(), c.expected > 0);
  }
  VXMBatchOpsModel one = batch_model(VXMBatchKind::bates, 3);
  one.params.range = {false, 2, 2, 0};
  EXPECT_EQ(one.selectedCountText(), "1 page");
  one.params.range = {false, 3, 2, 0};
  EXPECT_EQ(one.selectedCountText(), "0 pages");
}

TEST(BatchOpsModel, BatesPreviewNumbersTheSelectedPages) {
  // Numbers advance with the selected pages, not with the page numbers: 10 pages with parity 2
  // leave 5, so start 7 runs to 7 + 5 - 1 = 11. Digits 0 gives a bare 5, and digits 40 stops at 15
  // places. One selected page gives a single label without the ellipsis, and none gives an empty
  // text.
  const struct {
    const char* prefix;
    const char* suffix;
    int64_t start, digits, pages, parity;
    const char* expected;
  } cases[] = {
      {"", "", 7, 3, 10, 2, "007 \u2026 011"},
      {"ABC", "", 1, 6, 3, 0, "ABC000001 \u2026 ABC000003"},
      {"ABC", "-X", 12, 6, 1, 0, "ABC000012-X"},
      {"", "", 5, 0, 2, 0, "5 \u2026 6"},
      {"", "", 1, 40, 2, 0, "000000000000001 \u2026 000000000000002"},
      {"", "", 0, 3, 1, 0, "000"},
      {"P", "", 1, 6, 1, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    VXMBatchOpsModel m = batch_model(VXMBatchKind::bates, c.pages);
    m.params.prefix = c.prefix;
    m.params.suffix = c.suffix;
    m.params.start = c.start;
    m.params.digits = c.digits;
    // range.all keeps its default of true, so only the parity narrows the pages.
    m.params.range.parity = c.parity;
    EXPECT_EQ(m.batesPreview(), c.expected);
  }
  VXMBatchOpsModel m = batch_model(VXMBatchKind::bates);
  m.params.prefix = "ABC";
  // The width comes from the second argument and not from params.digits, which is 6 here while the
  // next call asks for 3.
  EXPECT_EQ(m.batesLabel(12, 6), "ABC000012");
  EXPECT_EQ(m.batesLabel(-4, 3), "ABC000") << "a negative number reads 0";
  EXPECT_EQ(m.batesLabel(1234567, 3), "ABC1234567") << "digits are a minimum";
}

TEST(BatchOpsModel, PermanenceNoticeFollowsTheMedium) {
  const std::string content =
      "This is written into the page content: it prints, it is part of the extracted text, and after saving it "
      "cannot be removed \u2014 only undone with Ctrl+Z before you save.";
  const std::string annotation =
      "This is written as a Watermark annotation: it prints, and it can be taken off later with Layout \u25B8 "
      "Remove Watermarks.";
  EXPECT_EQ(batch_model(VXMBatchKind::bates).permanenceText(), content);
  EXPECT_EQ(batch_model(VXMBatchKind::headerFooter).permanenceText(), content);
  VXMBatchOpsModel mark = batch_model(VXMBatchKind::watermark);
  EXPECT_EQ(mark.permanenceText(), annotation);
  EXPECT_FALSE(mark.permanent());
  // Media 0 and 1 both write into the page content and so are permanent; 2 makes an annotation.
  for (int64_t medium : {0, 1}) {
    mark.params.medium = medium;
    EXPECT_EQ(mark.permanenceText(), content);
    EXPECT_TRUE(mark.permanent());
  }
  // Going back to 2 shows that the notice is worked out from the present medium and not kept from
  // an earlier switch.
  mark.params.medium = 2;
  EXPECT_EQ(mark.permanenceText(), annotation);
}

TEST(BatchOpsModel, ApplyNeedsSomethingToStamp) {
  // What counts as something to stamp differs by kind. In the header and footer, two spaces in one
  // field are enough, while a watermark of spaces, tabs or the Unicode blanks U+00A0, U+3000 and
  // U+2009 is refused. A lone line break does count for a watermark, so its test for blanks must
  // not include the line break.
  const struct {
    VXMBatchKind kind;
    std::function<void(VXMBatchParams&)> change;
    bool expected;
  } cases[] = {
      {VXMBatchKind::bates, [](VXMBatchParams&) {}, true},
      {VXMBatchKind::bates, [](VXMBatchParams& p) { p.start = 0; }, true},
      {VXMBatchKind::bates, [](VXMBatchParams& p) { p.start = -1; }, false},
      {VXMBatchKind::bates, [](VXMBatchParams& p) { p.appearance.sizePt = 0; }, false},
      {VXMBatchKind::headerFooter, [](VXMBatchParams& p) { p.bottomRight.clear(); }, false},
      {VXMBatchKind::headerFooter,
       [](VXMBatchParams& p) {
         p.bottomRight.clear();
         p.topCenter = "  ";
       },
       true},
      {VXMBatchKind::watermark, [](VXMBatchParams& p) { p.text = " \t "; }, false},
      {VXMBatchKind::watermark, [](VXMBatchParams& p) { p.text = "\u00A0\u3000\u2009"; }, false},
      {VXMBatchKind::watermark, [](VXMBatchParams& p) { p.text = "\n"; }, true},
      {VXMBatchKind::watermark, [](VXMBatchParams& p) { p.text = "  COPY "; }, true},
      {VXMBatchKind::watermark, [](VXMBatchParams& p) { p.text.clear(); }, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    VXMBatchOpsModel m = batch_model(c.kind);
    c.change(m.params);
    EXPECT_EQ(m.canApply(), c.expected);
  }
}

TEST(BatchOpsModel, MarginsShowAndTakeTheDisplayUnit) {
  // Margins are kept in points and only shown and taken in the display unit: 36 / 72 * 2.54 = 1.27
  // cm.
  VXMBatchOpsModel cm = batch_model(VXMBatchKind::bates, 12, VXMSetupUnits::centimeters);
  EXPECT_NEAR(cm.shownMargin(36), 1.27, 1e-12);
  EXPECT_EQ(cm.unitAbbreviation(), "cm");
  EXPECT_EQ(cm.marginFractionDigits(), 2);
  cm.setMarginH(-1);
  EXPECT_EQ(cm.params.marginHPt, 0);
  int told = 0;
  VXMBatchOpsModel in = batch_model(VXMBatchKind::watermark, 12, VXMSetupUnits::inches);
  in.changed = [&] { ++told; };
  in.setMarginV(0.5);
  EXPECT_EQ(in.params.marginVPt, 36);
  // 5000 inches would be 360000 points; the setter stops at 100000 and still calls changed, which
  // is the second of the two calls counted below.
  in.setMarginH(5000);
  EXPECT_EQ(in.params.marginHPt, 100000) << "clamped";
  EXPECT_EQ(told, 2);
  VXMBatchOpsModel mm = batch_model(VXMBatchKind::headerFooter, 12, VXMSetupUnits::millimeters);
  EXPECT_EQ(mm.unitAbbreviation(), "mm");
  EXPECT_EQ(mm.marginFractionDigits(), 0);
  // 10 mm is 10 / 25.4 * 72 points, and the setter keeps the fraction of a point although the unit
  // shows no decimals.
  mm.setMarginH(10);
  EXPECT_NEAR(mm.params.marginHPt, 28.346456692913385, 1e-12);
  VXMBatchOpsModel pc = batch_model(VXMBatchKind::bates, 12, VXMSetupUnits::picas);
  pc.setMarginV(2);
  EXPECT_EQ(pc.params.marginVPt, 24);
  EXPECT_EQ(pc.unitAbbreviation(), "pc");
}

TEST(BatchOpsModel, PageFieldsClampToTheDocument) {
  VXMBatchOpsModel m = batch_model(VXMBatchKind::bates, 12);
  // Each setter clamps to 1 to 12 on its own and leaves the other end alone, so from 12 and to 1
  // can stand together.
  m.setFrom(999);
  EXPECT_EQ(m.params.range.from, 12);
  m.setTo(0);
  EXPECT_EQ(m.params.range.to, 1);
  // While all is true the crossed ends have no effect; switching it off lets them empty the
  // selection.
  m.params.range.all = false;
  EXPECT_EQ(m.selectedPageCount(), 0) << "from may pass to";
  EXPECT_FALSE(m.canApply());
  m.setColor(1.5, -0.2, 0.25);
  EXPECT_EQ(m.params.appearance.red, 1);
  EXPECT_EQ(m.params.appearance.green, 0);
  EXPECT_EQ(m.params.appearance.blue, 0.25);
}

}  // namespace
