// Stroke and appearance commands: the table of (engine call) × (no drawing,
// empty selection, model YES, model NO) → (model command, sync step, web
// twin) on the recording model; then the landed model's stroke commands on
// a real drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/native/paint_text_fakes.h"

using namespace enginetest;

// Each row gives the engine call, the command expected for the selection 3, 4, and last the web
// call that takes over. Number formats differ between the two: a marker scale of 150 is 150.0 in
// the model command and 150 in the script. A marker command carries a fourth argument, -1.0, that
// its web twin does not have.
TEST(StrokeFamily, EachCommandOnEachBranch) {
  const std::vector<SelectionCase> cases = {
      {"changeStrokeStyle", [](VXMSkiaEngine& e, VXMDone d) { e.changeStrokeStyle("4 2", d); },
       {R"(masterSetStrokeAttr [["3","4"],"stroke-dasharray","4 2"])"}, "", "main.js_change_stroke_style('4 2')"},
      {"setStrokeAttr", [](VXMSkiaEngine& e, VXMDone d) { e.setStrokeAttr("stroke-linecap", "round", d); },
       {R"(masterSetStrokeAttr [["3","4"],"stroke-linecap","round"])"}, "",
       "main.js_set_stroke_attr('stroke-linecap', 'round')"},
      {"setStrokeAttr knockout on", [](VXMSkiaEngine& e, VXMDone d) { e.setStrokeAttr("knockout", "1", d); },
       {R"(masterSetKnockout [["3","4"],true])"}, "", "main.js_set_stroke_attr('knockout', '1')"},
      // Only the exact values turn knockout on: letter case counts.
      {"setStrokeAttr knockout TRUE", [](VXMSkiaEngine& e, VXMDone d) { e.setStrokeAttr("knockout", "TRUE", d); },
       {R"(masterSetKnockout [["3","4"],false])"}, "", "main.js_set_stroke_attr('knockout', 'TRUE')"},
      // "Knockout" is another attribute.
      {"setStrokeAttr Knockout", [](VXMSkiaEngine& e, VXMDone d) { e.setStrokeAttr("Knockout", "on", d); },
       {R"(masterSetStrokeAttr [["3","4"],"Knockout","on"])"}, "", "main.js_set_stroke_attr('Knockout', 'on')"},
      {"setMarker", [](VXMSkiaEngine& e, VXMDone d) { e.setMarker("start", "arrow", d); },
       {R"(masterSetMarker [["3","4"],"start","arrow",-1.0])"}, "", "main.js_set_marker('start', 'arrow')"},
      {"setMarkerScale", [](VXMSkiaEngine& e, VXMDone d) { e.setMarkerScale(150, d); },
       {R"(masterSetMarkerScale [["3","4"],150.0])"}, "", "main.js_set_marker_scale(150)"},
      {"setNonScalingStroke", [](VXMSkiaEngine& e, VXMDone d) { e.setNonScalingStroke(true, d); },
       {R"(masterSetNonScalingStroke [["3","4"],true])"}, "", "main.js_set_nonscaling_stroke(true)"},
      {"setBlendMode", [](VXMSkiaEngine& e, VXMDone d) { e.setBlendMode("multiply", d); },
       {R"(masterSetBlendMode [["3","4"],"multiply"])"}, "", "main.js_set_blend_mode('multiply')"},
      // No web twin: nothing selected does nothing, even with a web engine.
      {"setStrokeAlign", [](VXMSkiaEngine& e, VXMDone d) { e.setStrokeAlign("inside", d); },
       {R"(masterSetStrokeAlign [["3","4"],"inside"])"}, "", ""},
  };
  for (const SelectionCase& c : cases) run_selection_case(c);
}

// The value goes into a JavaScript string in single quotes, so each quote in it needs a backslash.
// Without that, the first quote would end the string and the rest of the value would be read as
// code.
TEST(StrokeFamily, QuotesInValuesStayInsideTheWebCall) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  // The NO from the model is what sends the command on to the web engine, where the script text
  // can be seen.
  road.model->answers["masterSetStrokeAttr"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeStrokeStyle(R"(1', alert(1), ')", d); }));
  EXPECT_EQ(road.scripts(), std::vector<std::string>{R"(main.js_change_stroke_style('1\', alert(1), \''))"});
}

// The selection is set, so the value alone is what stops the command. It ends as a normal
// completion, not as an error.
TEST(StrokeFamily, AMarkerScaleThatIsNotFiniteNeverReachesTheDrawing) {
  PaintRoad road;
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setMarkerScale(NAN, d); }));
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(StrokeFamily, AWebEngineErrorPassesOn) {
  PaintRoad road(true);
  // Nothing selected takes setBlendMode straight to the web engine, whose error is the one
  // expected.
  road.model->selection = {};
  road.web->error = "page gone";
  // Keeps the whole result, because the text of the error has to reach the caller unchanged, not
  // just the fact of a failure.
  VXMResult<void> r = result_of<void>([&](VXMDone d) { road.engine->setBlendMode("screen", d); });
  EXPECT_EQ(error_text(r), "page gone");
}

// ---- on a real drawing ---------------------------------------------------------------------------------------

TEST(StrokeOnADrawing, DashAttributeKnockoutBlendAndAlignAreOneStepEach) {
  // Four commands in a row on one rectangle. The counters are read after the fourth, so a command
  // that made two steps or none would show in the totals.
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeStrokeStyle("4 2", done); }));
  EXPECT_EQ(d.attr("r1", "stroke-dasharray"), "4 2");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAttr("stroke-linejoin", "round", done); }));
  EXPECT_EQ(d.attr("r1", "stroke-linejoin"), "round");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setBlendMode("multiply", done); }));
  EXPECT_EQ(d.model.undoLabel(), "Blend Mode");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAlign("inside", done); }));
  EXPECT_EQ(d.model.undoLabel(), "Stroke Align");
  EXPECT_EQ(d.model.undoCursor(), 4);
  EXPECT_EQ(d.controller->sync_steps(), 4);
  // The document is marked as edited once for each change, in line with the undo and sync counts.
  EXPECT_EQ(d.controller->edited_marks, 4);
  // The knockout flag belongs to groups: on a rect the model declines.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAttr("knockout", "on", done); }));
  // Declined means completed without a step: the counters keep the 4 they had before.
  EXPECT_EQ(d.model.undoCursor(), 4);
  EXPECT_EQ(d.controller->sync_steps(), 4);
}

// The engine call succeeds on a group, so this test can follow the flag on and off again in the
// serialized drawing.
TEST(StrokeOnADrawing, KnockoutInCapitalsTurnsItOff) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"layer1"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAttr("knockout", "on", done); }));
  // An empty text stands in when nothing is serialized, so that the check below fails instead of
  // reading a missing value.
  const std::string on = d.model.serializeMaster().value_or("");
  // Must hold before going on: if the flag had never been set, the last check, that it is absent,
  // would pass without proving anything.
  ASSERT_NE(on.find("data-vxm-knockout=\"1\""), std::string::npos);
  EXPECT_EQ(d.model.undoLabel(), "Knockout Group");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAttr("knockout", "TRUE", done); }));
  // Turning the flag off is a change of its own, so it adds a second undo step.
  EXPECT_EQ(d.model.undoCursor(), 2) << "TRUE is not one of the values that turn it on";
  EXPECT_EQ(d.model.serializeMaster().value_or("").find("data-vxm-knockout=\"1\""), std::string::npos);
}

TEST(StrokeOnADrawing, NothingSelectedChangesNothingEvenWithAWebEngine) {
  auto web = std::make_shared<RecordingWebEngine>();
  // No select() call follows, so both commands below meet an empty selection while a web engine is
  // at hand.
  RealDrawing d(native_fixture("drawing.svg"), web);
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setStrokeAlign("outside", done); }));
  // Checked before the second command adds its script. Stroke align has no web twin, so it ends
  // here.
  EXPECT_TRUE(web->scripts.empty());
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeStrokeStyle("5,5", done); }));
  EXPECT_EQ(web->scripts, std::vector<std::string>{"main.js_change_stroke_style('5,5')"})
      << "the dash text goes to the web editor unchanged";
  // Handing over to the web editor leaves the native drawing alone: no history entry and no sync
  // step.
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}
