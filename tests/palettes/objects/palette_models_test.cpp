// The object palettes' models without widgets, on a delegate that records
// every request: the Align buttons' enabling and help, the Transparency and
// Stroke palettes' copies of the selection and what each change sends, the
// Info rows, the Colours target and the Debug palette's error lines and
// following.
#include <gtest/gtest.h>

#include <deque>

#include "palettes/objects/align_model.h"
#include "palettes/objects/colors_model.h"
#include "palettes/objects/debug_palette_model.h"
#include "palettes/objects/info_model.h"
#include "palettes/objects/stroke_model.h"
#include "palettes/objects/transparency_model.h"
#include "platform/qt/user_defaults.h"
#include "tests/palettes/objects/object_palettes_test_util.h"

namespace {

using objtest::panel;
using objtest::RecordingDelegate;
using objtest::turns;
using Calls = std::vector<std::string>;

}  // namespace

// The count, the delegate and the page handler all reach the model through callbacks, so one model
// serves every row: changing `count` is enough for the next query to see another selection.
TEST(AlignPaletteModel, ButtonsFollowTheSelectionCountAndToPage) {
  platform::UserDefaults defaults("");
  int64_t count = 1;
  std::vector<std::string> page;
  auto delegate = std::make_shared<RecordingDelegate>();
  // The lambdas capture these locals by reference, so `count`, `delegate` and `page` must be
  // declared before the model and outlive it. The third callback only records the code of an
  // alignment that goes to the page.
  vxm::palettes::VXMAlignPaletteModel model(
      {[&] { return count; }, [&] { return delegate; }, [&](const std::string& c) { page.push_back(c); }}, defaults);
  EXPECT_FALSE(model.alignToPage()) << "off by default";

  // The rows pin the thresholds: aligning needs two objects, or one when To Page is on, and
  // distributing needs three. With one object and To Page on, for example, the Align buttons are
  // enabled while the Distribute buttons stay off. To Page changes the title as well as the
  // threshold.
  struct Case {
    int64_t count;
    bool toPage;
    bool alignEnabled, distributeEnabled;
    const char* leftTitle;
    const char* leftHelp;
  } const cases[] = {
      {1, false, false, false, "Align Left", "Align Left \u2014 select at least two objects (turn on To Page for one)"},
      {1, true, true, false, "Align Left to Page", "Align Left to Page"},
      {0, true, false, false, "Align Left to Page", "Align Left to Page \u2014 select at least one object first"},
      {2, false, true, false, "Align Left", "Align Left"},
      {3, false, true, true, "Align Left", "Align Left"},
      {0, false, false, false, "Align Left", "Align Left \u2014 select at least two objects (turn on To Page for one)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.toPage ? " to page" : ""));
    count = c.count;
    // Each row sets To Page itself, so no row depends on what the one before it left behind.
    model.setAlignToPage(c.toPage);
    const auto align = model.alignButtons();
    const auto distribute = model.distributeButtons();
    ASSERT_EQ(align.size(), 6u);
    ASSERT_EQ(distribute.size(), 6u);
    for (const auto& b : align) EXPECT_EQ(b.enabled, c.alignEnabled) << b.title;
    for (const auto& b : distribute) EXPECT_EQ(b.enabled, c.distributeEnabled) << b.title;
    EXPECT_EQ(align[0].title, c.leftTitle);
    EXPECT_EQ(align[0].help, c.leftHelp);
    // A disabled button's help is its title plus the condition that is not met. An enabled Align
    // button's help is the bare title, as the table shows.
    if (!c.distributeEnabled) {
      EXPECT_EQ(distribute[5].help, "Distribute Bottom Edges \u2014 select at least three objects");
    }
  }
  // The last row left To Page off, so it has to be turned on again before the page titles are read
  // and the stored setting is checked.
  model.setAlignToPage(true);
  EXPECT_EQ(model.alignButtons()[1].title, "Center Horizontally on Page");
  EXPECT_EQ(model.alignButtons()[4].symbol, "align.vertical.center.fill");
  EXPECT_EQ(model.distributeButtons()[4].symbol, "distribute.vertical.center");
  EXPECT_EQ(defaults.boolean("VXMAlignToPage"), true) << "remembered";

  // The second argument picks the route, not the stored setting: To Page is still on here, yet `r`
  // with false goes to the delegate as `svg_align_element`. `l` with true reaches only the page
  // callback and leaves no request on the delegate.
  model.performAlign("l", true);
  model.performAlign("r", false);
  model.performDistribute("vm");
  EXPECT_EQ(page, std::vector<std::string>{"l"});
  EXPECT_EQ(delegate->calls, (Calls{"svg_align_element r", "svg_distribute vm"}));
}

TEST(TransparencyPaletteModel, ADragIsOneGroupAndSelectionChangesWaitForIt) {
  auto delegate = std::make_shared<RecordingDelegate>();
  vxm::palettes::VXMTransparencyPaletteModel model([&] { return delegate; });
  EXPECT_EQ(model.opacity(), 100);
  EXPECT_EQ(model.blendMode(), "normal");
  // The drag brackets everything up to `endDrag`: it opens the undo group at once, before any
  // opacity is sent, so that all the live steps fall inside one group.
  model.beginDrag();
  model.setOpacity(80);
  model.syncFromPanel(panel(R"({"has_selection": true, "opacity": 10})").get());
  EXPECT_EQ(model.opacity(), 80) << "a record during the drag is ignored";
  model.setOpacity(40);
  model.endDrag();
  // Each `setOpacity` sends a live value. `endDrag` repeats the last one, 40, as final and only
  // then closes the group. The ignored record's 10 appears nowhere in the list.
  EXPECT_EQ(delegate->calls, (Calls{"svg_begin_undo opacity", "svg_change_attribute opacity 80 live",
                                    "svg_change_attribute opacity 40 live", "svg_change_attribute opacity 40 final",
                                    "svg_end_undo"}));

  // Mixed opacities: the box shows the mixed text, the value stays; a typed
  // value goes once, clamped.
  delegate->clear();
  model.syncFromPanel(panel(R"({"has_selection": true, "opacity": 40, "opacity_mixed": true})").get());
  EXPECT_TRUE(model.opacityMixed());
  EXPECT_EQ(model.opacity(), 40);
  EXPECT_NE(model.opacityHelp().find("Mixed \u2014"), std::string::npos);
  // A change made in the same turn as a sync can be taken for the selection being copied in, which
  // sends nothing. Letting the turn pass makes the commits below count as the user's.
  turns();
  model.commitTypedOpacity(55);
  // 150 lies above the range and is sent as 100. Outside a drag, a typed value is a single final
  // request with no undo group around it.
  model.commitTypedOpacity(150);
  EXPECT_EQ(delegate->calls,
            (Calls{"svg_change_attribute opacity 55 final", "svg_change_attribute opacity 100 final"}));
  // Nothing selected: the palette keeps its values.
  model.syncFromPanel(panel(R"({"has_selection": false, "opacity": 5})").get());
  // The 100 comes from the clamped 150 typed above. Had the record been copied in, the value would
  // be 5.
  EXPECT_EQ(model.opacity(), 100);
}

TEST(TransparencyPaletteModel, BlendMenuAndKnockoutFollowTheSelection) {
  auto delegate = std::make_shared<RecordingDelegate>();
  vxm::palettes::VXMTransparencyPaletteModel model([&] { return delegate; });
  // `knockoutApplies` follows `knockoutGroup`, and `knockout` counts only together with it: the
  // last row has `knockout` true without a group and still reads false.
  struct Case {
    const char* json;
    std::string mode;
    std::optional<std::string> extra;  // the first menu item's label when not "Normal"
    bool knockout, applies;
  } const cases[] = {
      {R"({"has_selection": true, "blend": "mixed"})", "mixed", "\u2014", false, false},
      {R"({"has_selection": true, "blend": "src-over"})", "src-over", "Src Over (app only)", false, false},
      {R"({"has_selection": true, "blend": "weird"})", "weird", "weird (app only)", false, false},
      {R"({"has_selection": true})", "normal", std::nullopt, false, false},
      {R"({"has_selection": true, "blend": "multiply", "knockout": true, "knockoutGroup": true})", "multiply",
       std::nullopt, true, true},
      {R"({"has_selection": true, "knockout": true})", "normal", std::nullopt, false, false},
  };
  // One model runs through all the rows, so each record must replace what the previous one set.
  // The row without a `blend` goes back to "normal" after "weird", and the last row clears the
  // knockout that "multiply" brought in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    model.syncFromPanel(panel(c.json).get());
    EXPECT_EQ(model.blendMode(), c.mode);
    const auto menu = model.blendMenu();
    EXPECT_EQ(menu.front().label, c.extra.value_or("Normal"));
    // The menu has 16 modes of its own. A value that is not among them gets an extra item in
    // front, which makes 17 and gives the picker something to show for it.
    EXPECT_EQ(menu.size(), c.extra ? 17u : 16u);
    EXPECT_EQ(model.knockout(), c.knockout);
    EXPECT_EQ(model.knockoutApplies(), c.applies);
    turns();
  }
  EXPECT_TRUE(delegate->calls.empty()) << "copying the selection in sends nothing";
  // "mixed" describes a selection and is not a mode that can be applied, so choosing it sends
  // nothing. Only the two calls after it show up in the list.
  model.chooseBlend("mixed");
  model.chooseBlend("multiply");
  model.setKnockout(false);
  EXPECT_EQ(delegate->calls, (Calls{"svg_set_blend_mode multiply", "svg_set_stroke_attr knockout off"}));
  // The last record had no `knockoutGroup`, so the help names the missing condition.
  EXPECT_EQ(model.knockoutHelp(), "Knockout Group \u2014 select a group to use this (Object \u25B8 Group).");
}

TEST(StrokePaletteModel, DashesSeedSendAndFollowTheSelection) {
  auto delegate = std::make_shared<RecordingDelegate>();
  vxm::palettes::VXMStrokePaletteModel model({[&] { return delegate; }, [] { return std::nullopt; }});
  // Turning dashes on with all cells empty fills in 8 and 4 first, since an empty pattern would
  // mean a solid line, and then sends them.
  model.setDashed(true);
  EXPECT_EQ(model.dashes[0], "8");
  EXPECT_EQ(model.dashes[1], "4");
  model.setDashed(false);
  // Assigning the cells directly sends nothing. As one of them is filled, the next
  // `setDashed(true)` keeps them and sends "3" instead of the 8,4 seed.
  model.dashes = {"3", "", "", "", "", ""};
  model.setDashed(true);
  // A cell holds one number, so its comma is a decimal comma: "1,5" goes out as 1.5. Editing the
  // cell and committing it make one request between them.
  model.setDashCell(1, "1,5");
  model.commitDash();
  // The second request ends in a space because its pattern is empty, which is how turning dashes
  // off is sent.
  EXPECT_EQ(delegate->calls, (Calls{"svg_change_stroke_style 8,4", "svg_change_stroke_style ",
                                    "svg_change_stroke_style 3", "svg_change_stroke_style 3,1.5"}));

  // The selection's dashes: eight numbers show the first six, two show two;
  // a solid selection hides the cells and sends nothing back.
  delegate->clear();
  model.syncFromPanel(panel(R"({"has_selection": true, "strokeStyle": "1 2 3 4 5 6 7 8"})").get());
  EXPECT_TRUE(model.dashed);
  EXPECT_EQ(model.dashes, (vxm::palettes::VXMDashCells{"1", "2", "3", "4", "5", "6"}));
  model.syncFromPanel(panel(R"({"has_selection": true, "strokeStyle": "5, 2"})").get());
  EXPECT_EQ(model.dashes, (vxm::palettes::VXMDashCells{"5", "2", "", "", "", ""}));
  model.syncFromPanel(panel(R"({"has_selection": true, "strokeStyle": "none"})").get());
  EXPECT_FALSE(model.dashed);
  // The record before this one was solid, so an unreadable text must leave `dashed` false.
  // Treating "5,x" as a pattern of 5 would turn the dashes on.
  model.syncFromPanel(panel(R"({"has_selection": true, "strokeStyle": "5,x"})").get());
  EXPECT_FALSE(model.dashed) << "an unreadable dash text leaves the dashes";
  EXPECT_TRUE(delegate->calls.empty());
  turns();
  model.setDashed(true);
  EXPECT_EQ(delegate->calls, Calls{"svg_change_stroke_style 8,4"})
      << "after the turn the user's change goes; the solid selection emptied the cells";
}

TEST(StrokePaletteModel, SelectionValuesAndTheRequestsOfEachControl) {
  auto delegate = std::make_shared<RecordingDelegate>();
  // Captured by reference, so that the default can be set after the model exists.
  std::optional<double> defaultWidth;
  vxm::palettes::VXMStrokePaletteModel model({[&] { return delegate; }, [&] { return defaultWidth; }});
  // With no panel record and no default width, the weight falls back to 1.5.
  model.appear(nullptr);
  EXPECT_EQ(model.weight, 1.5) << "no default stroke width set";
  defaultWidth = 3;
  // A null record makes the model ask for the default width again, which is why the 3 set after
  // `appear` arrives.
  model.syncFromPanel(nullptr);
  EXPECT_EQ(model.weight, 3);

  // The weight is read from the element's `stroke-width` attribute, the other values from the top
  // level of the record.
  model.syncFromPanel(panel(R"({"has_selection": true,
      "svg_element": {"tag": "rect", "attributes": {"stroke-width": 2}},
      "strokeLinecap": "round", "strokeLinejoin": "round", "strokeMiterlimit": 7,
      "strokeAlign": "inside", "strokeAlignClosed": false, "nonScalingStroke": true,
      "markerStart": "arrow", "markerEnd": "mixed", "markerScale": 150})")
                          .get());
  EXPECT_EQ(model.weight, 2);
  EXPECT_EQ(model.cap, "round");
  EXPECT_FALSE(model.miterApplies()) << "a round join has no miter limit";
  // The limit is copied in even while the round join makes it inapplicable.
  EXPECT_EQ(model.miterLimit, 7);
  EXPECT_EQ(model.align, "inside");
  EXPECT_EQ(model.alignHelp(), "Stroke alignment needs a closed shape \u2014 an open path has no inside.");
  EXPECT_TRUE(model.nonScaling);
  EXPECT_EQ(model.markerStart, "arrow");
  EXPECT_EQ(model.markerEnd, "none") << "a mixed end leaves the picker";
  // One end with a marker is enough: the start is an arrow while the end still reads "none".
  EXPECT_TRUE(model.markerScaleApplies());
  EXPECT_EQ(model.markerScale, 150);
  EXPECT_TRUE(delegate->calls.empty()) << "nothing goes back while copying in";

  // Differing weights: the mixed text, the old weight kept; a weight within
  // 0.0001 is not rewritten.
  model.syncFromPanel(panel(R"({"has_selection": true, "strokeWidth_mixed": true, "strokeLinejoin": "mixed"})").get());
  EXPECT_TRUE(model.weightMixed);
  // This record carries no `stroke-width`, so the 2 from the record before it stays in place
  // behind the mixed text.
  EXPECT_EQ(model.weight, 2);
  // Only a known join other than a miter rules the limit out. A mixed join leaves it available.
  EXPECT_TRUE(model.miterApplies());
  EXPECT_NE(model.weightHelp().find("Mixed \u2014"), std::string::npos);
  // 2.00005 is 0.00005 away from the record's 2, inside the tolerance, so the sync must leave it
  // exactly as it is.
  model.weight = 2.00005;
  model.syncFromPanel(panel(R"({"has_selection": true, "svg_element": {"attributes": {"stroke-width": 2}}})").get());
  EXPECT_EQ(model.weight, 2.00005);
  // Without this turn the commits below could be taken for part of the last sync and not be sent.
  turns();

  model.commitWeight(3);
  model.chooseCap("square");
  model.chooseJoin("bevel");
  model.commitMiterLimit(4.5);
  model.chooseAlign("outside");
  model.setNonScaling(false);
  model.setMarkerEnd("circle");
  model.commitMarkerScale(80);
  // Each control sends exactly one request, in the order of the calls. Switches travel as on or
  // off, and a marker request names the end it is for.
  EXPECT_EQ(delegate->calls,
            (Calls{"svg_change_attribute stroke-width 3 final", "svg_set_stroke_attr stroke-linecap square",
                   "svg_set_stroke_attr stroke-linejoin bevel", "svg_set_stroke_attr stroke-miterlimit 4.5",
                   "svg_set_stroke_align outside", "svg_set_nonscaling_stroke off", "svg_set_marker end circle",
                   "svg_set_marker_scale 80"}));
  model.setMarkerStart("none");
  model.setMarkerEnd("none");
  // With neither end carrying a marker there is nothing for the scale to act on.
  EXPECT_FALSE(model.markerScaleApplies());
}

TEST(InfoPaletteModel, RowsInTheDisplayUnitFromTheRulerOrigin) {
  vxm::palettes::VXMInfoPaletteModel model;
  using Rows = std::vector<vxm::palettes::VXMInfoRow>;
  EXPECT_EQ(model.geometryRows("pt"), (Rows{{"X:", "\u2014"}, {"Y:", "\u2014"}, {"W:", "\u2014"}, {"H:", "\u2014"}}));
  const auto one = panel(R"({"has_selection": true, "svgElementFrame": {"x": 120, "y": 80, "width": 40, "height": 30}})");
  model.applySelection(one.get(), {100, 50});
  // The ruler origin is subtracted from the position only: 120 - 100 = 20 and 80 - 50 = 30. Width
  // and height do not move with it.
  EXPECT_EQ(model.geometryRows("pt"), (Rows{{"X:", "20 pt"}, {"Y:", "30 pt"}, {"W:", "40 pt"}, {"H:", "30 pt"}}));
  // A multiple selection shows its frame; without a frame of the element,
  // the element's derived one.
  model.applySelection(panel(R"({"has_selection": true, "multiselected": 2,
      "svgMultiElementsFrame": {"x": 0, "y": 0, "width": 100, "height": 10},
      "svgElementFrame": {"x": 5, "y": 5, "width": 1, "height": 1}})")
                           .get(),
                       {});
  // The width is the 100 pt of the multiple frame: 100 * 25.4 / 72 = 35.28, shown with one
  // decimal. The element's own frame, 1 pt wide, would give 0.4 mm.
  EXPECT_EQ(model.geometryRows("mm")[2].value, "35.3 mm");
  model.applySelection(panel(R"({"has_selection": true, "tagName": "path", "path_x": 7, "path_y": 9,
      "svg_element": {"attributes": {"x": 1, "y": 2, "width": 3, "height": 4}}})")
                           .get(),
                       {});
  // A path takes its position from `path_x`, here 7, ahead of the element's `x` attribute of 1.
  EXPECT_EQ(model.geometryRows("pt")[0].value, "7 pt");

  // A gesture wins and brings its angle; the measure keeps its own rule.
  model.applyLiveMetrics(110, 60, 5, 6, 30.5, {100, 50});
  // 110 - 100 = 10: live metrics are shifted by the ruler origin just as a selection is.
  EXPECT_EQ(model.geometryRows("pt")[0].value, "10 pt");
  ASSERT_TRUE(model.angleRow("pt"));
  EXPECT_EQ(model.angleRow("pt")->value, "30.50 \u00B0");
  // A gesture without an angle removes the row, so the 30.5 of the previous one must not linger.
  model.applyLiveMetrics(110, 60, 5, 6, std::nullopt, {});
  EXPECT_FALSE(model.angleRow("pt"));
  // A null selection also ends the gesture's hold on the rows: the live height of 6 gives way to
  // the dash.
  model.applySelection(nullptr, {});
  EXPECT_EQ(model.geometryRows("pt")[3].value, "\u2014");

  // Measure rows round differently from the geometry rows. Millimetres and the angle are whole
  // numbers: 100 pt is 35.28 mm and shows 35, and 45.6 degrees shows 46. Inches and points show
  // two decimals unless the value is whole, so 36 pt is 0.50 in but 72 pt is 1 in.
  struct Measure {
    const char* units;
    vxm::palettes::VXMInfoMeasurement m;
    Rows want;
  } const measures[] = {
      {"mm", {100, 45.6, 72, 0}, {{"D:", "35 mm"}, {"\u2220:", "46 \u00B0"}, {"W:", "25 mm"}, {"H:", "0 mm"}}},
      {"in", {72, 10, 36, 72}, {{"D:", "1 in"}, {"\u2220:", "10 \u00B0"}, {"W:", "0.50 in"}, {"H:", "1 in"}}},
      {"pt", {12.5, -3, 0, 1}, {{"D:", "12.50 pt"}, {"\u2220:", "-3 \u00B0"}, {"W:", "0 pt"}, {"H:", "1 pt"}}},
  };
  for (const Measure& c : measures) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(vxm::palettes::VXMInfoPaletteModel::measureRows(c.m, c.units), c.want);
  }
}

TEST(ColorsPaletteModel, ASwatchPaintsTheActiveTarget) {
  auto delegate = std::make_shared<RecordingDelegate>();
  SVGPanelEnumColorType target = SVGPanelEnumColorType::stroke;
  // Stays empty, to stand for a delegate that no longer exists.
  std::shared_ptr<RecordingDelegate> gone;
  vxm::palettes::VXMColorsPaletteModel model({[&] { return target; }, [&] { return delegate; }});
  EXPECT_EQ(vxm::palettes::VXMColorsPaletteModel::swatches().size(), 25u);
  EXPECT_EQ(vxm::palettes::VXMColorsPaletteModel::swatches()[5], "#ff0000");
  model.clickSwatch("#ff0000");
  // The target is asked for at each click, so switching it between two clicks redirects the second
  // one without a new model.
  target = SVGPanelEnumColorType::fill;
  model.clickSwatch("none");
  EXPECT_EQ(delegate->calls, (Calls{"svg_set_paint stroke #ff0000", "svg_set_paint fill none"}));
  vxm::palettes::VXMColorsPaletteModel idle({[&] { return target; }, [&] { return gone; }});
  idle.clickSwatch("#000000");  // no engine: nothing, no crash
}

TEST(DebugPaletteModel, ErrorLinesCountsAndFollowing) {
  // Position decides, not the word alone. "ERROR" after two spaces is an error, as in the 5.00
  // line, while after a single space inside a sentence, as in the 3.00 line, it is not. The 4.00
  // line has nothing after the word and does not count either. A line may also start with the tag,
  // without a time.
  struct Case {
    const char* line;
    bool error;
  } const lines[] = {
      {"0.00  ERROR x", true},           {"ERR something", true},        {"1.00  tool JSERR in page", true},
      {"2.00  doc INIT fail here", true}, {"3.00  doc an ERROR happened", false}, {"4.00  ERROR", false},
      {"5.00  note  ERROR is here", true}, {"6.00  commit position step=1", false},
  };
  for (const Case& c : lines) EXPECT_EQ(vxm::palettes::isDebugErrorLine(c.line), c.error) << c.line;

  VXMDebugLogCore log([] { return 0.0; });
  // The return type is spelled out because a lambda would otherwise deduce a plain deque and
  // return a copy; the reference lets the model read the live log.
  vxm::palettes::VXMDebugPaletteModel model([&]() -> const std::deque<VXMDebugLogLine>& { return log.lines(); });
  EXPECT_EQ(model.total(), 0u);
  EXPECT_EQ(model.errorCount(), 0u);
  EXPECT_EQ(model.filterSymbol(), "exclamationmark.triangle");
  EXPECT_FALSE(model.takeFollow()) << "nothing to follow";
  log.log("doc", "a");
  log.log("ERROR", "b");
  // `takeFollow` uses up the request: two new lines give one true, and asking again gives false
  // until another line arrives.
  EXPECT_TRUE(model.takeFollow());
  EXPECT_FALSE(model.takeFollow()) << "no new line";
  EXPECT_EQ(model.errorCount(), 1u);
  model.setErrorsOnly(true);
  // The rows are indexes into the whole log, not positions in the filtered list, so the second
  // line is row 1 even when it is the only one shown.
  EXPECT_EQ(model.visibleRows(), std::vector<size_t>{1});
  EXPECT_EQ(model.filterSymbol(), "exclamationmark.triangle.fill");
  EXPECT_EQ(model.filterTooltip(), "Show all lines");
  EXPECT_EQ(model.errorCount(), 1u) << "the count is of the whole log";

  // A full log still follows each new line (its count no longer changes).
  model.setErrorsOnly(false);
  // More lines than the log holds: of the 602 logged so far it keeps the newest 500.
  for (int i = 0; i < 600; ++i) log.log("n", std::to_string(i));
  EXPECT_TRUE(model.takeFollow());
  ASSERT_EQ(model.total(), 500u);
  log.log("n", "more");
  EXPECT_EQ(model.total(), 500u);
  EXPECT_TRUE(model.takeFollow()) << "the newest line changed at a full log";
  // With the filter on and no error line shown, nothing to scroll to.
  model.setErrorsOnly(true);
  // The earlier ERROR line has been pushed out of the log by now, so the filter hides every line
  // and a new plain one gives no reason to scroll.
  log.log("n", "another");
  EXPECT_FALSE(model.takeFollow());
  log.clear();
  EXPECT_FALSE(model.takeFollow());
  EXPECT_EQ(model.total(), 0u);
}
