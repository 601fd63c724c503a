// The canvas's members on the recording model: (member) × (no drawing, empty
// selection, model YES, model NO, numbers that are not finite) → (model
// command with its arguments, sync step); the paint shortcuts' remembered
// paint; the tool sizes the spray and eraser send.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/engine_test_util.h"

using namespace enginetest;

namespace {

// Each state decides what the recording model holds before the call. NoDrawing clears only the
// master flag and keeps the selection {"3", "4"}, so a member that looked at nothing but the
// selection would still send its command and fail the test.
enum class State { NoDrawing, EmptySelection, Yes, No };

const char* state_name(State s) {
  switch (s) {
    case State::NoDrawing: return "no drawing";
    case State::EmptySelection: return "empty selection";
    case State::Yes: return "model YES";
    case State::No: return "model NO";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can point at a state added without a name.
  return "?";
}

// One row per member. The command is compared as whole text, so the operation name, the argument
// order and the number form (1.0, not 1) all count.
struct CanvasMembersCase {
  const char* member;
  std::string command;     // what the recording model receives (the selection is {"3", "4"})
  // In State::No the refusal is stored under this key. Its shape follows what the operation
  // answers: null where a nid is expected, false for a yes/no answer, an empty array for the
  // duplicates.
  const char* answerKey;   // the model operation whose answer decides
  nlohmann::json refusal;  // its refusal
  // False for members that work without a selection, such as addGuide: with an empty selection
  // these must still reach the model.
  bool usesSelection;
  std::function<void(VXMSkiaEngine&, VXMDone)> call;
  // The same call with a number that is not finite, when it takes numbers.
  std::function<void(VXMSkiaEngine&, VXMDone)> notFinite;
};

const double kNaN = std::nan("");

// The large nudge row turns (1, -2) into (10.0, -20.0), ten times the step. Its non-finite call
// passes 1e308, which is itself finite but overflows to infinity once multiplied by ten, so the
// member has to test the product and not just its argument.
std::vector<CanvasMembersCase> canvas_members_cases() {
  using json = nlohmann::json;
  // Captured by value in the eraseStroke and sprayStroke rows: the returned lambdas run after this
  // vector is gone, so a capture by reference would dangle.
  const std::vector<VXMPoint> stroke{{1, 2}, {3, 4}};
  return {
      {"js_create_shape_nid_a", R"(masterCreateShape ["roundedrect",null,1.0,2.0,30.0,40.0])", "masterCreateShape",
       json(), false,
       [](VXMSkiaEngine& e, VXMDone d) {
         // The creating members answer with a nid, while the table wants a plain completion. The
         // wrapper drops the answer; CreationAnswersTheNidOrNothing looks at it.
         e.js_create_shape_nid_a("roundedrect", 1, 2, 30, 40, [d](VXMResult<std::string>) { vxm_complete(d); });
       },
       [](VXMSkiaEngine& e, VXMDone d) {
         // Only y is not finite. One bad number among good ones must be enough to stop the whole
         // call.
         e.js_create_shape_nid_a("rect", 1, kNaN, 30, 40, [d](VXMResult<std::string>) { vxm_complete(d); });
       }},
      {"js_create_line_nid_a", R"(masterCreateLine [null,1.0,2.0,3.0,4.0])", "masterCreateLine", json(), false,
       [](VXMSkiaEngine& e, VXMDone d) {
         e.js_create_line_nid_a(1, 2, 3, 4, [d](VXMResult<std::string>) { vxm_complete(d); });
       },
       [](VXMSkiaEngine& e, VXMDone d) {
         e.js_create_line_nid_a(1, 2, INFINITY, 4, [d](VXMResult<std::string>) { vxm_complete(d); });
       }},
      {"nudgeSelected (large step)", R"(masterNudgeSelection [["3","4"],10.0,-20.0])", "masterNudgeSelection", false,
       true, [](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(true, 1, -2, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(true, 1e308, 0, d); }},
      {"nudgeSelected", R"(masterNudgeSelection [["3","4"],1.0,-2.0])", "masterNudgeSelection", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.nudgeSelected(false, 1, -2, d); }, nullptr},
      {"deleteSelected", R"(masterDeleteSelection [["3","4"]])", "masterDeleteSelection", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.deleteSelected(d); }, nullptr},
      {"duplicateSelected", R"(masterDuplicateSelection [["3","4"]])", "masterDuplicateSelection", json::array(),
       true, [](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelected(d); }, nullptr},
      {"duplicateSelectedWithOffset", R"(masterDuplicateSelectionOffset [["3","4"],10.0,10.0])",
       "masterDuplicateSelectionOffset", json::array(), true,
       [](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelectedWithOffset(10, 10, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.duplicateSelectedWithOffset(10, -INFINITY, d); }},
      {"switchPaint", R"(masterSwitchPaint [["3","4"]])", "masterSwitchPaint", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.switchPaint(d); }, nullptr},
      {"eyedropperApply", R"(masterEyedropperApply ["7",["3","4"]])", "masterEyedropperApply", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.eyedropperApply("7", d); }, nullptr},
      {"eyedropperApplyBackground", R"(masterEyedropperApplyBackgroundFill ["#ffffff",["3","4"]])",
       "masterEyedropperApplyBackgroundFill", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.eyedropperApplyBackground(d); }, nullptr},
      {"js_align_page_a", R"(masterAlign [["3","4"],"m","page"])", "masterAlign", false, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_align_page_a("m", d); }, nullptr},
      {"eraseStroke", R"(masterEraseStroke [[[1.0,2.0],[3.0,4.0]],10.0])", "masterEraseStroke", false, false,
       [stroke](VXMSkiaEngine& e, VXMDone d) { e.eraseStroke(stroke, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.eraseStroke({{1, 2}, {kNaN, 4}}, d); }},
      {"sprayStroke", R"(masterSprayStroke [[[1.0,2.0],[3.0,4.0]],null,{"width":15.0}])", "masterSprayStroke",
       json(), false, [stroke](VXMSkiaEngine& e, VXMDone d) { e.sprayStroke(stroke, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.sprayStroke({{INFINITY, 2}}, d); }},
      {"addGuide", R"(masterCreateGuide ["v",40.5])", "masterCreateGuide", false, false,
       [](VXMSkiaEngine& e, VXMDone d) { e.addGuide("v", 40.5, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.addGuide("v", kNaN, d); }},
      {"moveGuide", R"(masterMoveGuideId ["svg_9",12.0])", "masterMoveGuideId", false, false,
       [](VXMSkiaEngine& e, VXMDone d) { e.moveGuide("svg_9", 12, d); },
       [](VXMSkiaEngine& e, VXMDone d) { e.moveGuide("svg_9", -INFINITY, d); }},
  };
}

}  // namespace

// The expected result of each pair is computed from the state and the row's usesSelection, so a
// new member needs only a new row.
TEST(CanvasMembers, EachMemberOnEachBranch) {
  for (const CanvasMembersCase& c : canvas_members_cases()) {
    for (State state : {State::NoDrawing, State::EmptySelection, State::Yes, State::No}) {
      SCOPED_TRACE(std::string(c.member) + ", " + state_name(state));
      // A new road for each state: recorded commands and sync steps add up over a road's life, and
      // the comparisons below expect them to start from nothing.
      FakeRoad road;
      road.model->master = state != State::NoDrawing;
      road.model->selection = state == State::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
      // Only the refusal is set up. In the other states the recording model's own answer has to
      // count as success, as the expected sync step shows.
      if (state == State::No) road.model->answers[c.answerKey] = c.refusal;
      // Completion is expected in all four states, also where the member has nothing to do; a
      // caller waiting on the callback would otherwise hang.
      EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));

      // With an empty selection, addGuide (usesSelection false) still sends its command, while
      // deleteSelected sends none. Without a drawing neither does.
      const bool reachesModel =
          state == State::Yes || state == State::No || (state == State::EmptySelection && !c.usesSelection);
      EXPECT_EQ(road.model->commands(), reachesModel ? std::vector<std::string>{c.command} : std::vector<std::string>{});
      // A refused command is still recorded but must not be followed by a sync step. Example:
      // deleteSelected on {"3", "4"} gives one command and one step on YES, one command and no
      // step on NO.
      EXPECT_EQ(road.controller->sync_steps(), reachesModel && state != State::No ? 1 : 0);
    }
    // An empty std::function tests false, so rows with nullptr here, such as switchPaint, skip
    // this part.
    if (c.notFinite) {
      SCOPED_TRACE(std::string(c.member) + ", a number that is not finite");
      FakeRoad road;
      // A selection is present, so an empty one cannot be the reason that no command arrives: only
      // the number can.
      road.model->selection = {"3", "4"};
      EXPECT_TRUE(completed([&](VXMDone d) { c.notFinite(*road.engine, d); }));
      EXPECT_TRUE(road.model->commands().empty());
      EXPECT_EQ(road.controller->sync_steps(), 0);
    }
  }
}

TEST(CanvasMembers, CreationAnswersTheNidOrNothing) {
  FakeRoad road;
  road.model->answers["masterCreateShape"] = "41";
  // The callback takes the nid itself here, so the answer "41" is followed from the model through
  // the member to the caller.
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_create_shape_nid_a("rect", 0, 0, 5, 5, d); }), "41");
  road.model->answers["masterCreateLine"] = "";
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_create_line_nid_a(0, 0, 5, 5, d); }), "");
  // Counted over both calls so far: the shape with nid "41" gave the one step, the line with an
  // empty nid added none.
  EXPECT_EQ(road.controller->sync_steps(), 1) << "an empty nid is a refusal";
  // The answer "41" is still stored for masterCreateShape, so the empty result below can come only
  // from the lack of a drawing.
  road.model->master = false;
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_create_shape_nid_a("rect", 0, 0, 5, 5, d); }), "");
}

// The remembered paint: each side the model applied is synced and the panels
// follow from the selection; a side that was not applied (no drawing, nothing
// selected, a refusal) tells the panels directly. Defaults for new shapes,
// or for new text in the text family, take the colour either way.
TEST(CanvasMembers, PaintShortcutsApplyThenRemember) {
  // One row describes a call to paintDefault or setPaintNone, the state it starts from and the
  // exact commands in order.
  struct Row {
    const char* name;
    bool master;
    VXMStrings selection;
    nlohmann::json colourAnswer;
    std::string family;
    std::string activeTarget;
    bool none;  // setPaintNone, else paintDefault
    std::vector<std::string> commands;
    int syncs;
    size_t summaries;  // paint summaries sent directly, beyond those of the sync steps
  };
  // paintDefault treats the stroke first, then the fill, and each side is a masterSetColor
  // followed later by a remembered paint. The model command takes the colour without '#', the
  // remembered one with it, as a [fill, stroke] pair in which null marks the side left alone.
  // setPaintNone handles just the active side.
  const std::vector<Row> rows = {
      {"default, one rect", true, {"3"}, true, "shape", "fill", false,
       {R"(masterSetColor [["3"],"stroke","000000"])", R"(masterSetColor [["3"],"fill","ffffff"])",
        R"(setCurrentShapePaintFill [null,"#000000"])", R"(setCurrentShapePaintFill ["#ffffff",null])"},
       2, 0},
      {"default, nothing selected", true, {}, true, "shape", "fill", false,
       {R"(setCurrentShapePaintFill [null,"#000000"])", R"(setCurrentShapePaintFill ["#ffffff",null])"}, 0, 2},
      {"default, no drawing", false, {"3"}, true, "shape", "fill", false,
       {R"(setCurrentShapePaintFill [null,"#000000"])", R"(setCurrentShapePaintFill ["#ffffff",null])"}, 0, 2},
      {"default, refused, text family", true, {"3"}, false, "text", "fill", false,
       {R"(masterSetColor [["3"],"stroke","000000"])", R"(masterSetColor [["3"],"fill","ffffff"])",
        R"(setCurrentTextPaintFill [null,"#000000"])", R"(setCurrentTextPaintFill ["#ffffff",null])"},
       0, 2},
      {"none on the stroke", true, {"3", "4"}, true, "shape", "stroke", true,
       {R"(masterSetColor [["3","4"],"stroke","none"])", R"(setCurrentShapePaintFill [null,"none"])"}, 1, 0},
      {"none, nothing selected", true, {}, true, "shape", "fill", true,
       {R"(setCurrentShapePaintFill ["none",null])"}, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->master = row.master;
    road.model->selection = row.selection;
    road.model->answers["masterSetColor"] = row.colourAnswer;
    road.engine->gpu_paint_family = row.family;
    // The flag is true for the stroke and false for the fill. It matters to setPaintNone; the
    // default rows set both sides although "fill" is active.
    road.engine->setActivePaintTarget(row.activeTarget == "stroke");
    EXPECT_TRUE(completed([&](VXMDone d) {
      if (row.none)
        road.engine->setPaintNone(d);
      else
        road.engine->paintDefault(d);
    }));
    EXPECT_EQ(road.model->commands(), row.commands);
    EXPECT_EQ(road.controller->sync_steps(), row.syncs);
    const size_t fromSyncs = row.syncs;  // the recording panel names one paint target: one summary per sync
    // "default, one rect" expects 2 + 0 summaries and "default, refused, text family" 0 + 2. The
    // total is one per painted side either way; the rows differ in whether the sync step or the
    // member itself told the panels.
    EXPECT_EQ(road.controller->paint_summaries.size(), fromSyncs + row.summaries);
  }
}

TEST(CanvasMembers, PaintNoneTakesTheSideActiveWhenCalled) {
  FakeRoad road;
  road.model->selection = {"3"};
  road.engine->setActivePaintTarget(true);
  road.engine->setActivePaintTarget(false);
  EXPECT_EQ(road.engine->gpu_active_paint_target, "fill") << "true then false leaves the fill";
  road.engine->setActivePaintTarget(true);
  // The paint targets of the family, not the selection, receive the colour.
  road.model->answers["masterPaintTargetNids"] = nlohmann::json::array({"8"});
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setPaintNone(d); }));
  // Nid "8" in place of the selected "3" shows that the mapping was used. Just the first command
  // is compared, since the remembered paint follows it.
  EXPECT_EQ(road.model->commands().front(), R"(masterSetColor [["8"],"stroke","none"])");
}

// The sizes the spray and eraser send: the toolbox's defaults while none was
// chosen, a stored size as it is, a negative or unreadable one as 0; the
// spray's other settings from the provider the spray palette installs.
TEST(CanvasMembers, StrokeToolsTakeTheirSizesAfterTheDrawingIsThere) {
  struct Row {
    const char* name;
    std::optional<double> stored;
    double spray, eraser;
  };
  // The two defaults differ (15 and 10), so a mix-up of the tools shows in the first row. A stored
  // NaN gives 0 and not the default: the defaults apply only when no size was written.
  for (const Row& row : std::vector<Row>{{"never chosen", std::nullopt, 15, 10},
                                         {"stored", 12.5, 12.5, 12.5},
                                         {"negative", -3, 0, 0},
                                         {"zero", 0, 0, 0},
                                         {"not finite", std::nan(""), 0, 0}}) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    auto sizes = std::make_shared<VXMMemoryToolSizeStore>();
    // This tests whether a size is present, not its value, so the "zero" row does write 0. "never
    // chosen" leaves both keys out of the store.
    if (row.stored) {
      sizes->write(kVXMSpraySizeKey, *row.stored);
      sizes->write(kVXMEraserSizeKey, *row.stored);
    }
    road.engine->tool_sizes = sizes;
    const std::vector<VXMPoint> stroke{{0, 0}, {5, 5}};
    ASSERT_TRUE(completed([&](VXMDone d) { road.engine->sprayStroke(stroke, d); }));
    ASSERT_TRUE(completed([&](VXMDone d) { road.engine->eraseStroke(stroke, d); }));
    const std::vector<std::string> commands = road.model->commands();
    // ASSERT and not EXPECT, because the lines below index both commands.
    ASSERT_EQ(commands.size(), 2u);
    // A recorded command is the operation name, a space and a JSON array. Cutting at the first
    // space leaves the array, and the parser skips the leading blank.
    const nlohmann::json spray = nlohmann::json::parse(commands[0].substr(commands[0].find(' ')));
    const nlohmann::json erase = nlohmann::json::parse(commands[1].substr(commands[1].find(' ')));
    // The whole object is compared, so without a provider the width must be the only setting sent.
    // The eraser's size is a bare number in second place.
    EXPECT_EQ(spray[2], (nlohmann::json{{"width", row.spray}}));
    EXPECT_EQ(erase[1], row.eraser);
  }

  FakeRoad road;
  // The provider receives the width the engine has already worked out, here the default 15, and
  // its whole object becomes the third argument. The expected text lists density, seed, width
  // because nlohmann::json keeps object keys sorted.
  vxm_set_spray_parameters_provider([](double width) {
    return nlohmann::json{{"width", width}, {"density", 7}, {"seed", 3}};
  });
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->sprayStroke({{1, 1}}, d); }));
  // The provider is set through a free function and not on this road's engine, so it is taken out
  // again before other tests spray. The call above uses EXPECT, which lets a failure still reach
  // this line.
  vxm_set_spray_parameters_provider(nullptr);
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{R"(masterSprayStroke [[[1.0,1.0]],null,{"density":7,"seed":3,"width":15.0}])"});
}

// The pencil hands the points, their times and the zoom to the model, the pen
// its path data and select flag; a new object is synced once, a refusal or
// unusable input not at all.
TEST(CanvasMembers, PencilAndPenPathsReachTheModel) {
  FakeRoad road;
  EXPECT_TRUE(completed(
      [&](VXMDone d) { road.engine->pencilStroke({{0, 0}, {4, 4}}, std::vector<double>{0, 0.5}, 2, d); }));
  // The false travels to the model as the last argument; the member does not act on it by leaving
  // the command out.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->createPathFromPen("M0 0L4 4", false, d); }));
  EXPECT_EQ(road.model->commands(),
            (std::vector<std::string>{R"(masterPencilStroke [[[0.0,0.0],[4.0,4.0]],[0.0,0.5],null,2.0])",
                                      R"(masterCreatePath ["M0 0L4 4",null,false])"}));
  EXPECT_EQ(road.controller->sync_steps(), 2);

  FakeRoad refused;
  // The two operations refuse in different forms, null for the pencil and an empty nid for the
  // pen. Both must be read as "no new object".
  refused.model->answers["masterPencilStroke"] = nullptr;
  refused.model->answers["masterCreatePath"] = "";
  EXPECT_TRUE(completed([&](VXMDone d) { refused.engine->pencilStroke({{0, 0}, {4, 4}}, std::nullopt, 1, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { refused.engine->createPathFromPen("M0 0L4 4", true, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { refused.engine->createPathFromPen("", true, d); }));
  // One bad coordinate in the second point stops the whole stroke; the finite first point is not
  // sent alone.
  EXPECT_TRUE(
      completed([&](VXMDone d) { refused.engine->pencilStroke({{0, 0}, {std::nan(""), 4}}, std::nullopt, 1, d); }));
  EXPECT_EQ(refused.model->commands().size(), 2u) << "empty path data and non-finite points never reach the model";
  EXPECT_EQ(refused.controller->sync_steps(), 0);
}

// A drawing and a selection are there, and still both members finish at once with an empty answer:
// nullopt for the options, false for setting them. Callers must be ready for these values.
TEST(CanvasMembers, WaitingMembersCompleteWithoutAChange) {
  FakeRoad road;
  road.model->selection = {"3"};
  EXPECT_EQ(answer_of<VXMOptJSON>([&](auto d) { road.engine->textOnPathOptions(d); }), std::nullopt);
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->setTextOnPathOptions({{"spacing", 2}}, d); }));
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}
