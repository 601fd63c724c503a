// Arrangement and movement commands: one table of (engine call) × (no
// drawing, empty selection, model YES, model NO) → (model command, sync
// step, web fallback) on the recording model, with and without a web
// engine; then moves, Transform Again and Transform Each on real drawings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// One row drives a whole grid of runs: the test feeds the same call to an engine in different
// states and compares the recorded text exactly. A new arrangement command needs only a new row
// here, with its expected strings.
struct Case {
  const char* operation;
  // This is also the key under which the test plants a refusing answer in the model, so it must
  // match the first word of `sent`. With a mismatch the refusal would never be used, and the No
  // branch would behave like Yes.
  const char* command;  // the model operation
  // The text is the command name, a space and the arguments as a JSON array. Number types show: a
  // double is written as 5.0 and an integer as 2, so changing an argument's type changes the
  // expected string.
  std::string sent;     // what the model receives for the selection {"3","4"}
  std::string web;      // the web fallback ("" none)
  // The engine is a parameter rather than a capture because each run builds a new one.
  std::function<void(VXMEditorEngine&, VXMDone)> call;
};

// The four z-order calls share one model command and differ only in its last argument. Reorder
// instead turns its direction word into a boolean, and the web fallback still gets the original
// word.
std::vector<Case> cases() {
  return {
      {"js_move_up_a", "masterZOrder", R"(masterZOrder [["3","4"],"up"])", "main.js_move_up()",
       [](VXMEditorEngine& e, VXMDone d) { e.js_move_up_a(d); }},
      {"js_move_down_a", "masterZOrder", R"(masterZOrder [["3","4"],"down"])", "main.js_move_down()",
       [](VXMEditorEngine& e, VXMDone d) { e.js_move_down_a(d); }},
      {"js_move_to_front_a", "masterZOrder", R"(masterZOrder [["3","4"],"top"])", "main.js_move_to_front()",
       [](VXMEditorEngine& e, VXMDone d) { e.js_move_to_front_a(d); }},
      {"js_move_to_back_a", "masterZOrder", R"(masterZOrder [["3","4"],"bottom"])", "main.js_move_to_back()",
       [](VXMEditorEngine& e, VXMDone d) { e.js_move_to_back_a(d); }},
      {"js_reorder_a Up", "masterReorder", R"(masterReorder [["3","4"],true,2])", R"(js_reorder_a ["Up",2])",
       [](VXMEditorEngine& e, VXMDone d) { e.js_reorder_a("Up", 2, d); }},
      // Only "Up" exactly goes toward the front.
      {"js_reorder_a up", "masterReorder", R"(masterReorder [["3","4"],false,1])", R"(js_reorder_a ["up",1])",
       [](VXMEditorEngine& e, VXMDone d) { e.js_reorder_a("up", 1, d); }},
      {"js_move_selection_a", "masterMoveSelection", R"(masterMoveSelection [["3","4"],5.0,-2.5,false,"Move"])",
       R"(js_move_selection_a [5.0,-2.5])", [](VXMEditorEngine& e, VXMDone d) { e.js_move_selection_a(5, -2.5, d); }},
  };
}

}  // namespace

TEST(ArrangeFamily, EachCommandOnEachBranch) {
  for (bool withWeb : {false, true}) {
    for (const Case& c : cases()) {
      for (Branch branch : kBranches) {
        SCOPED_TRACE(std::string(c.operation) + ", " + branch_name(branch) + (withWeb ? ", web engine" : ""));
        // A new road for each combination keeps recorded commands, sync steps and web calls from
        // leaking into the next run, so the exact comparisons below can count from zero.
        FullRoad road(withWeb);
        road.model->master = branch != Branch::NoDrawing;
        // The NoDrawing branch still has "3" and "4" selected. The missing drawing is then the
        // only thing that can stop the command there.
        road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
        // Only the No branch plants an answer. Yes relies on the recording model's default reply,
        // which has to count as a change for the sync check below to hold.
        if (branch == Branch::No) {
          // The model says no in two shapes: a move returns an empty array, meaning nothing was
          // moved, while the other commands return plain false.
          road.model->answers[c.command] =
              std::string(c.command) == "masterMoveSelection" ? nlohmann::json::array() : nlohmann::json(false);
        }
        // The completion must run in every branch, including those where nothing happens, or a
        // caller would wait forever.
        EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));

        const bool reaches = branch == Branch::Yes || branch == Branch::No;
        // A refused command is still recorded, because the engine learns of the refusal only by
        // asking. Without a drawing or a selection it must not ask at all.
        EXPECT_EQ(road.model->commands(), reaches ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
        std::vector<std::string> web;
        if (withWeb) {
          // After a change the web engine first reloads the drawing and then gets the selection
          // back, in that order. In the other three branches the original request goes to it
          // instead, as a single call.
          web = branch == Branch::Yes ? std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["3","4"])"}
                                      : std::vector<std::string>{c.web};
        }
        EXPECT_EQ(road.web_calls(), web);
      }
    }
  }
}

// Nothing is selected on this road, so both calls end in the web fallback. They cover its two
// forms, a script for move to front and a direct method for reorder, and each must pass the error
// on to the completion.
TEST(ArrangeFamily, AWebEnginesErrorReachesTheCaller) {
  FullRoad road(true);
  road.web->error = "page gone";
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { road.engine->js_move_to_front_a(d); })), "page gone");
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { road.engine->js_reorder_a("Up", 1, d); })), "page gone");
}

TEST(ArrangeFamily, ReorderElementChecksItsArgumentsFirst) {
  // `modelYes` is what the model would reply if asked, and `answer` is what the caller must get.
  // They differ in the rows where the engine stops before asking.
  struct Row {
    std::string id;
    int64_t steps;
    bool drawing;
    bool modelYes;
    bool answer;
    std::vector<std::string> commands;
  };
  // The first two rows show the model's reply passed through. Each later row spoils just one
  // condition and keeps `modelYes` true, so a false answer there can only come from the engine's
  // own checks.
  const std::vector<Row> rows = {
      {"a", 2, true, true, true, {R"(masterReorderElementId ["a",true,2])"}},
      {"a", 2, true, false, false, {R"(masterReorderElementId ["a",true,2])"}},
      {"a", 2, false, true, false, {}},
      {"", 2, true, true, false, {}},
      {"a", 0, true, true, false, {}},
      {"a", -3, true, true, false, {}},
  };
  for (bool withWeb : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE("id '" + row.id + "', steps " + std::to_string(row.steps) + (row.drawing ? "" : ", no drawing") +
                   (row.modelYes ? "" : ", model NO") + (withWeb ? ", web engine" : ""));
      FullRoad road(withWeb);
      road.model->master = row.drawing;
      road.model->answers["masterReorderElementId"] = row.modelYes;
      int lookups = 0;
      // The hook counts attempts to recover a drawing and returns nothing, so each attempt fails
      // and the row stays without one.
      road.engine->lastKnownDocumentSVG = [&] {
        ++lookups;
        return std::optional<std::string>();
      };
      EXPECT_EQ(answer_of<bool>([&](auto d) { road.engine->js_reorder_element_a(row.id, "Up", row.steps, d); }),
                row.answer);
      EXPECT_EQ(road.model->commands(), row.commands);
      EXPECT_EQ(road.controller->sync_steps(), row.answer ? 1 : 0);
      // For id "a" with 2 steps and no drawing, one lookup is expected. For an empty id, or for 0
      // or -3 steps with a drawing present, none is.
      const bool badArguments = row.id.empty() || row.steps <= 0;
      EXPECT_EQ(lookups, !badArguments && !row.drawing ? 1 : 0) << "bad arguments never try to recover the drawing";
      EXPECT_TRUE(road.web ? road.web->scripts.empty() && road.web->own.size() == (row.answer ? 1u : 0u) : true)
          << "no web fallback (only the web editor's reload after a change)";
    }
  }
}

TEST(ArrangeFamily, MoveRecordsTheLastTransformOnlyAfterAChange) {
  FullRoad road;
  // The values 9 and 9 differ from the 3 and 4 used below, so an overwritten record would show at
  // once.
  auto previous = VXMSkiaEngine::VXMLastTransform::move(9, 9, true);
  road.engine->last_transform = previous;
  // Nothing selected, no web engine: nothing changes, the old record stays.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selection_a(3, 4, d); }));
  EXPECT_EQ(road.engine->last_transform, previous);
  road.model->selection = {"3"};
  road.model->answers["masterMoveSelection"] = nlohmann::json::array();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selection_a(3, 4, d); }));
  EXPECT_EQ(road.engine->last_transform, previous);
  // The selection is still set, so only the NaN can stop this call. The count of 1 below comes
  // from the earlier refused move.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selection_a(NAN, 4, d); }));
  EXPECT_EQ(road.model->count("masterMoveSelection"), 1) << "numbers that are not finite never reach the drawing";

  // Removing the planted empty array brings back the model's default reply, which counts as a real
  // move.
  road.model->answers.erase("masterMoveSelection");
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selection_a(3, 4, d); }));
  // Only the kind and offsets are set on a default record. Comparing whole records therefore also
  // catches a field left over from the previous transform.
  VXMSkiaEngine::VXMLastTransform expected;  // kind "move", scales 100, axis "vertical", anchor -1, pivot 0.5 0.5
  expected.kind = "move";
  expected.dx = 3;
  expected.dy = 4;
  EXPECT_EQ(road.engine->last_transform, expected);
  // Of the four moves requested in this test, only the last one changed anything, so only that one
  // syncs.
  EXPECT_EQ(road.controller->sync_steps(), 1);
}

TEST(ArrangeFamily, SelectedAnchorPointsGoThroughTheCanvas) {
  for (bool withWeb : {false, true}) {
    SCOPED_TRACE(withWeb ? "web engine" : "no web engine");
    FullRoad road(withWeb);
    EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_has_selected_points_a(d); })) << "no count hook";
    int64_t count = 0;
    // The hook captures `count` by reference, so setting it to 2 later changes the answer without
    // installing a new hook.
    road.engine->pathEditSelectedCount = [&] { return count; };
    EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_has_selected_points_a(d); }));
    count = 2;
    EXPECT_TRUE(answer_of<bool>([&](auto d) { road.engine->js_has_selected_points_a(d); }));

    // No move hook: the web engine's own move, else nothing.
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selected_points_a(1, 2, d); }));
    std::vector<std::pair<double, double>> moves;
    bool accepts = false;
    road.engine->pathEditMovePoints = [&](double dx, double dy) {
      // The offset is stored before the hook replies, so a refused move appears in the list as
      // well as an accepted one.
      moves.emplace_back(dx, dy);
      return accepts;
    };
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selected_points_a(3, 4, d); }));
    accepts = true;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_selected_points_a(5, 6, d); }));
    EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{3, 4}, {5, 6}}));
    if (withWeb) {
      // The web engine gets (1, 2) because there was no hook and (3, 4) because the hook refused.
      // The accepted (5, 6) must not arrive, or the points would move twice.
      EXPECT_EQ(road.web_calls(), (std::vector<std::string>{"js_move_selected_points_a [1.0,2.0]",
                                                            "js_move_selected_points_a [3.0,4.0]"}));
    }
    EXPECT_TRUE(road.model->commands().empty());
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(ArrangeFamily, TransformEachAnswersWhetherSomethingChanged) {
  for (bool withWeb : {false, true}) {
    for (Branch branch : kBranches) {
      SCOPED_TRACE(std::string(branch_name(branch)) + (withWeb ? ", web engine" : ""));
      FullRoad road(withWeb);
      road.model->master = branch != Branch::NoDrawing;
      road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
      // As with a move, an empty array means that no element changed, and the caller must then get
      // false.
      if (branch == Branch::No) road.model->answers["masterTransformEach"] = nlohmann::json::array();
      EXPECT_EQ(answer_of<bool>([&](auto d) { road.engine->js_transform_each_a(110, 90, 5, -5, 30, true, false, d); }),
                branch == Branch::Yes);
      const bool reaches = branch == Branch::Yes || branch == Branch::No;
      EXPECT_EQ(road.model->commands(),
                reaches ? std::vector<std::string>{R"(masterTransformEach [["3","4"],110.0,90.0,5.0,-5.0,30.0,true,false])"}
                        : std::vector<std::string>{});
      EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
      // Only scripts are checked, since a successful change may still make direct calls to the web
      // engine to reload the drawing.
      if (withWeb) {
        EXPECT_TRUE(road.web->scripts.empty()) << "no web fallback";
      }
    }
  }
  // This road has a drawing and a selection, so the infinite vertical scale is the only reason for
  // the call to stop before the model.
  FullRoad road;
  road.model->selection = {"3"};
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_transform_each_a(100, INFINITY, 0, 0, 0, false, false, d); }));
  EXPECT_TRUE(road.model->commands().empty());
}

// ---- on real drawings -------------------------------------------------------------------------------------------

TEST(ArrangeOnADrawing, MoveThenTransformAgainRepeatsTheOffset) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  const nlohmann::json before = d.page_box({"r1"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_move_selection_a(15, -4, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Move");
  // This must be an assertion that ends the test, because the next line reads through the optional
  // record.
  ASSERT_TRUE(d.engine->last_transform);
  EXPECT_EQ(d.engine->last_transform->kind, "move");

  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_transform_again_a(done); }));
  // The repeat is an undo step of its own rather than part of the first move, so undoing once
  // takes back only the second offset.
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_EQ(d.model.undoLabel(), "Move");
  const nlohmann::json after = d.page_box({"r1"});
  // Both moves add up from the original box: 15 + 15 = 30 across and -4 - 4 = -8 down.
  EXPECT_DOUBLE_EQ(after["x"].get<double>(), before["x"].get<double>() + 30);
  EXPECT_DOUBLE_EQ(after["y"].get<double>(), before["y"].get<double>() - 8);
  EXPECT_EQ(d.controller->sync_steps(), 2);
}

TEST(ArrangeOnADrawing, APivotRotationReplayedOnAnotherSelectionTurnsAboutItsOwnBox) {
  RealDrawing d(native_fixture("drawing.svg"));
  // A quarter turn recorded about the centre of r1 (pfx, pfy 0.5), replayed on r2.
  d.select({"r1"});
  const nlohmann::json r1 = d.page_box({"r1"});
  VXMSkiaEngine::VXMLastTransform rotate;
  rotate.kind = "rotate";
  rotate.angle = 90;
  rotate.hasPivot = true;
  // The pivot is stored in page coordinates, here the middle of r1's box. Replaying it unchanged
  // would swing r2 around r1, which the centre checks below would catch.
  rotate.px = r1["x"].get<double>() + r1["w"].get<double>() / 2;
  rotate.py = r1["y"].get<double>() + r1["h"].get<double>() / 2;
  rotate.pivotNids = {d.nid("r1")};
  // The record is planted directly instead of rotating r1, so r1 keeps an empty transform and the
  // only undo step is the replay.
  d.engine->last_transform = rotate;

  d.select({"r2"});
  const nlohmann::json before = d.page_box({"r2"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_transform_again_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Rotate");
  const nlohmann::json after = d.page_box({"r2"});
  // Turned about its own centre: the centre stays, width and height swap.
  EXPECT_NEAR(after["x"].get<double>() + after["w"].get<double>() / 2,
              before["x"].get<double>() + before["w"].get<double>() / 2, 1e-6);
  EXPECT_NEAR(after["y"].get<double>() + after["h"].get<double>() / 2,
              before["y"].get<double>() + before["h"].get<double>() / 2, 1e-6);
  // A quarter turn is computed in floating point, so the swapped sides are compared within 1e-6
  // rather than exactly.
  EXPECT_NEAR(after["w"].get<double>(), before["h"].get<double>(), 1e-6);
  EXPECT_NEAR(after["h"].get<double>(), before["w"].get<double>(), 1e-6);
  EXPECT_EQ(d.attr("r1", "transform"), "") << "the recorded selection is not touched";
}

TEST(ArrangeOnADrawing, TransformEachAndAnEmptyResult) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1", "r2"});
  EXPECT_TRUE(answer_of<bool>([&](auto done) { d.api().js_transform_each_a(200, 100, 0, 0, 0, false, false, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Transform Each");
  EXPECT_EQ(d.model.undoCursor(), 1);
  // Nothing to transform (unit scales, no move, no angle): false, no step, no sync.
  EXPECT_FALSE(answer_of<bool>([&](auto done) { d.api().js_transform_each_a(100, 100, 0, 0, 0, false, false, done); }));
  // The cursor and the sync count both stay at 1 from the first call, which shows that the second
  // left no trace.
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);

  // Bring to front goes through the model: one "Move to top" step, synced,
  // the two rectangles now above the ellipse in their order.
  EXPECT_TRUE(completed([&](VXMDone done) { d.api().js_move_to_front_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Move to top");
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_EQ(d.controller->sync_steps(), 2);
  std::vector<std::string> order;
  // Only direct children of the layer that are elements with an id are collected, so other nodes
  // cannot disturb the expected order.
  for (const svgscene::Node& c : d.element("layer1")->children)
    if (c.is_element() && !c.attr("id").empty()) order.push_back(c.attr("id"));
  // SVG paints later siblings on top, so the end of the list is the front. r1 staying ahead of r2
  // shows that the selection moved as a block.
  EXPECT_EQ(order, (std::vector<std::string>{"e1", "r1", "r2"}));
}
