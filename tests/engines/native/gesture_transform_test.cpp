// The panel undo gesture and Transform Again, on real drawings.
#include <gtest/gtest.h>

#include "engines/engine_test_util.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

using namespace enginetest;

namespace {

// Two rectangles with known geometry in one titled group. The Transform Again tests compute with
// these numbers: "a" starts at x 10, so two moves by 5 must leave it at 20.
constexpr const char* kShapes =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><g><title>L</title>"
    "<rect id=\"a\" x=\"10\" y=\"10\" width=\"20\" height=\"10\" fill=\"red\"/>"
    "<rect id=\"b\" x=\"100\" y=\"100\" width=\"40\" height=\"40\" fill=\"blue\"/>"
    "</g></svg>";

// Depth first, a node before its children, so the first match in document order wins. The result
// points into the tree it was given and owns nothing. Without a match it is nullptr.
const svgscene::Node* gesture_transform_find_id(const svgscene::Node& n, const std::string& id) {
  if (n.is_element() && n.attr("id") == id) return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* hit = gesture_transform_find_id(c, id)) return hit;
  return nullptr;
}

// The engine is declared first because members are built in declaration order, and model is a
// reference taken from that engine. The controller is attached before bootMaster, so it is in
// place when the drawing boots.
struct GestureDrawing {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  VXMSkiaModel& model;
  GestureDrawing() : model(*engine->skia_model()) {
    engine->gui_delegatex_store = controller;
    engine->bootMaster(kShapes);
  }
  // at(0) throws when the model answers with no nid, so a mistyped id ends the test here and not
  // in a later comparison.
  std::string nid(const std::string& id) { return model.masterNidsForElementIds({id}).at(0); }
  // Goes from element ids to nids to the scene's node ids and sets the selection on the scene
  // itself, without passing through the engine under test.
  void select(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    model.masterScene()->set_selection(model.masterNodeIdsForNids(nids));
  }
  // The id must exist, since the result is dereferenced unchecked. The tree is searched again on
  // each call, so a test reads the state after its last edit.
  const svgscene::Node& el(const std::string& id) { return *gesture_transform_find_id(model.masterScene()->root(), id); }
};

// A web engine recording calls, for the gesture's begin and end.
struct GestureRecorder : VXMSkiaEngine {
  // One line of text per setter call that reached the engine, in call order. An empty list
  // therefore means that nothing has been applied yet.
  std::vector<std::string> replays;
  explicit GestureRecorder(std::shared_ptr<VXMEditorJS> web = nullptr)
      : VXMSkiaEngine(std::make_unique<RecordingModel>(), std::move(web)) {}
  // The value is cut to a whole number to keep the text short, so the tests pass whole numbers
  // here. The last word tells a final change from a preview. Completing at once leaves no caller
  // waiting.
  void changeAttribute(const std::string& name, double value, bool apply, VXMDone done) override {
    replays.push_back("attribute " + name + " " + std::to_string(int(value)) + (apply ? " apply" : " preview"));
    vxm_complete(done);
  }
  void changeBlur(double v, VXMDone done) override {
    replays.push_back("blur " + std::to_string(int(v)));
    vxm_complete(done);
  }
  void changeAngle(int64_t a, VXMDone done) override {
    replays.push_back("angle " + std::to_string(a));
    vxm_complete(done);
  }
};

}  // namespace

// The loop sends 13 previews, 100 down to 40 in steps of 5. One undo step may remain, holding the
// last value: 40 becomes the attribute 0.4.
TEST(PanelGesture, DraggingTheOpacitySliderLeavesOneUndoStep) {
  GestureDrawing d;
  d.select({"a"});
  d.engine->svg_begin_undo("opacity");
  for (int v = 100; v >= 40; v -= 5) d.engine->svg_change_attribute("opacity", v, false);
  // Draining while the gesture is still open shows that the previews were held back, not merely
  // posted for a later turn.
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 0) << "nothing applied during the drag";
  d.engine->svg_end_undo();
  EXPECT_EQ(d.model.undoCursor(), 0) << "the end returns before its value is applied";
  // The end clears the gesture at once, while the change itself waits in the main queue. The
  // cursor therefore moves to 1 only after the next drain.
  EXPECT_FALSE(d.engine->panel_undo_gesture);
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.el("a").attr("opacity"), "0.4");
  EXPECT_EQ(d.controller->sync_steps(), 1);
  d.engine->svg_end_undo();  // an end without a gesture does nothing
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 1);
}

// Outside a gesture no change replaces another: three different setters give three entries, in the
// order of the calls.
TEST(PanelGesture, BlurWithoutAGestureIsOneStepAtOnce) {
  GestureRecorder e;
  e.svg_change_blur(3);
  e.svg_change_angle(45);
  e.svg_change_attribute("opacity", 50, false);  // no gesture, not final: a preview the drawing ignores
  EXPECT_TRUE(e.replays.empty()) << "applied in a later turn";
  drain_main_queue();
  EXPECT_EQ(e.replays, (std::vector<std::string>{"blur 3", "angle 45", "attribute opacity 50 preview"}));
}

TEST(PanelGesture, OnlyTheLastChangeOfAGestureIsReplayed) {
  GestureRecorder e;
  e.svg_begin_undo("stroke-width");
  e.svg_change_attribute("stroke-width", 3, false);
  e.svg_change_attribute("stroke-width", 4, false);
  // The gesture was begun for stroke-width, yet a blur is remembered in its place. The name given
  // to begin does not filter what the gesture records.
  e.svg_change_blur(6);
  drain_main_queue();
  // The queue has been drained and the list is still empty: an open gesture keeps its value until
  // the end call.
  EXPECT_TRUE(e.replays.empty());
  e.svg_end_undo();
  drain_main_queue();
  EXPECT_EQ(e.replays, std::vector<std::string>{"blur 6"});

  // A blur, then an attribute change: each recorded value replaces the last, whatever its kind.
  e.replays.clear();
  // The same engine is used for the cases that follow, so they also show that an ended gesture
  // leaves nothing behind for the next one.
  e.svg_begin_undo("opacity");
  e.svg_change_blur(4);
  e.svg_change_attribute("opacity", 70, false);
  e.svg_end_undo();
  drain_main_queue();
  // The change was sent as a preview (apply false) but is replayed with apply true, which makes
  // the value final.
  EXPECT_EQ(e.replays, std::vector<std::string>{"attribute opacity 70 apply"});

  // Angles 10, 20, 30: one rotation to 30.
  e.replays.clear();
  e.svg_begin_undo("rotate");
  for (int a : {10, 20, 30}) e.svg_change_angle(a);
  e.svg_end_undo();
  drain_main_queue();
  EXPECT_EQ(e.replays, std::vector<std::string>{"angle 30"});

  // A final change applies itself and drops the remembered one; a later end changes nothing.
  e.replays.clear();
  e.svg_begin_undo("opacity");
  e.svg_change_attribute("opacity", 20, false);
  // With apply true the change does not wait for the end. The 20 before it is dropped, so a single
  // entry with 30 is left.
  e.svg_change_attribute("opacity", 30, true);
  e.svg_end_undo();
  drain_main_queue();
  EXPECT_EQ(e.replays, std::vector<std::string>{"attribute opacity 30 apply"});

  // A new begin replaces an open gesture and drops its pending change.
  e.replays.clear();
  e.svg_begin_undo("opacity");
  e.svg_change_angle(10);
  e.svg_begin_undo("blur");
  // This end closes the "blur" gesture, which received no change. The angle 10 belonged to the
  // replaced gesture and must not come back here.
  e.svg_end_undo();
  drain_main_queue();
  EXPECT_TRUE(e.replays.empty());
}

TEST(PanelGesture, AWebEngineTakesNoPartInTheGesture) {
  auto web = std::make_shared<RecordingWebEngine>();
  GestureRecorder e(web);
  e.svg_begin_undo("it's");
  // ASSERT, because the next line reads through the optional. The name holds an apostrophe to show
  // that it is stored exactly as given.
  ASSERT_TRUE(e.panel_undo_gesture);
  EXPECT_EQ(e.panel_undo_gesture->attr, "it's");
  e.svg_change_attribute("opacity", 40, false);
  e.svg_end_undo();
  drain_main_queue();
  EXPECT_TRUE(web->scripts.empty()) << "no undo grouping of a web editor";
  EXPECT_EQ(e.replays, std::vector<std::string>{"attribute opacity 40 apply"});
}

// Two kinds of work are pending when the engine goes: the replay posted by the end of a gesture,
// and a blur sent outside of one.
TEST(PanelGesture, AnEngineReleasedBeforeItsTurnAppliesNothing) {
  auto engine = std::make_shared<GestureRecorder>();
  std::weak_ptr<GestureRecorder> weak = engine;
  engine->svg_begin_undo("opacity");
  engine->svg_change_attribute("opacity", 10, false);
  engine->svg_end_undo();
  engine->svg_change_blur(2);
  engine.reset();
  // The weak pointer has expired before the queue runs, so the pending work does not keep the
  // engine alive.
  EXPECT_TRUE(weak.expired());
  drain_main_queue();  // the posted work finds no engine (a use after release would crash here)
}

TEST(PanelSetters, StrokeWidthBecomesTheDefaultEvenWithNothingSelected) {
  FakeRoad road(true);
  // Nothing is selected, yet the command is sent: the width is stored as the current shape width,
  // without any element ids.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("stroke-width", 2, true, d); }));
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{"setCurrentShapeStrokeWidth [2.0]"});
  EXPECT_TRUE(road.web->own.empty()) << "stroke width never goes to the web fallback";
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("stroke-width", 2, false, d); }));
  EXPECT_EQ(road.model->count("setCurrentShapeStrokeWidth"), 1) << "apply false changes nothing on a drawing";
  // With apply false the model's count stays at 1 and the call goes to the web engine with its
  // three arguments.
  EXPECT_EQ(road.web->own, std::vector<std::string>{R"(changeAttribute ["stroke-width",2.0,false])"});

  // With a selection, another attribute goes to the drawing together with the selected nids, here
  // ["4"] and the value 7.0.
  road.model->selection = {"4"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("X", 7, true, d); }));
  EXPECT_EQ(road.model->commands().back(), R"(masterChangeAttribute [["4"],"X",7.0])");
  road.model->answers["masterSetRotationAngle"] = VXMStrings();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAngle(15, d); }));
  EXPECT_EQ(road.web->own.back(), "changeAngle 15") << "nothing rotated: the web fallback";
}

TEST(TransformAgain, AfterAMoveRepeatsTheOffsetEveryTime) {
  GestureDrawing d;
  d.select({"a"});
  // Sets the record directly, as if a move by (5, 7) without a copy had just been made.
  d.engine->last_transform = VXMSkiaEngine::VXMLastTransform::move(5, 7, false);
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Move");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
  // Two replays are two undo steps; they are not merged into one.
  EXPECT_EQ(d.model.undoCursor(), 2);
  std::optional<std::string> box = d.model.masterSelectionPageBox({d.nid("a")});
  ASSERT_TRUE(box);
  EXPECT_NE(box->find("\"x\":20"), std::string::npos) << *box;  // 10 + 5 + 5
  // The replay records the single offset again, not the sum. If it stored 10, a third replay would
  // move twice as far.
  EXPECT_EQ(d.engine->last_transform->dx, 5);
  EXPECT_EQ(d.controller->sync_steps(), 2);

  // The copying variant is labelled "Duplicate" even though the record says "move" with copy
  // false.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_copy_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Duplicate");
}

TEST(TransformAgain, APivotRotationReplayedOnAnotherSelectionUsesItsBox) {
  FakeRoad road;
  VXMSkiaEngine::VXMLastTransform rotate;
  rotate.kind = "rotate";
  rotate.angle = 90;
  rotate.hasPivot = true;
  rotate.px = 1;
  rotate.py = 2;
  // pfx and pfy give the pivot as fractions of the selection's box, px and py as a point.
  // pivotNids names the selection for which that point holds.
  rotate.pfx = 0.25;
  rotate.pfy = 1;
  rotate.pivotNids = {"3"};
  road.engine->last_transform = rotate;

  road.model->selection = {"3"};  // the recorded selection: the pivot is used unchanged
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_EQ(road.model->commands().back(),
            R"(masterTransformCommitPivot [["3"],"rotate",100.0,100.0,90.0,"vertical",-1,1.0,2.0,true,false,"Rotate"])");
  // The replay is recorded with the pivot it used and the selection after its sync step.
  std::vector<std::pair<double, double>> pivots;
  // Installed after the first replay, so the list compared below holds just the pivot of the
  // copying replay.
  road.engine->onXformPivotChanged = [&](double x, double y) { pivots.emplace_back(x, y); };
  ASSERT_TRUE(road.engine->last_transform);
  VXMSkiaEngine::VXMLastTransform recorded = rotate;
  recorded.pivotNids = {"3"};
  EXPECT_EQ(*road.engine->last_transform, recorded);

  // A replay overwrites the record, so it is set back before the next case.
  road.engine->last_transform = rotate;
  road.model->selection = {"8", "9"};
  // The pivot expected from this box is x = 10 + 0.25 * 40 = 20 and y = 20 + 1 * 8 = 28. The
  // stored point (1, 2) must not be used, because the selection is no longer ["3"].
  road.model->answers["masterSelectionPageBox"] = R"({"x":10,"y":20,"w":40,"h":8})";
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_copy_a(d); }));
  EXPECT_EQ(road.model->commands().back(),
            R"(masterTransformCommitPivot [["8","9"],"rotate",100.0,100.0,90.0,"vertical",-1,20.0,28.0,true,true,"Rotate"])");
  recorded.copy = true;
  recorded.px = 20;
  recorded.py = 28;
  recorded.pivotNids = {"8", "9"};
  EXPECT_EQ(*road.engine->last_transform, recorded);
  EXPECT_EQ(pivots, (std::vector<std::pair<double, double>>{{20, 28}}));

  // Same set in another order: the stored pivot. A page box without "h": the stored pivot too.
  for (const char* box : {R"({"x":10,"y":20,"w":40,"h":8})", R"({"x":10,"y":20,"w":40})"}) {
    SCOPED_TRACE(box);
    road.engine->last_transform = rotate;
    // Compared with the selection ["8","9"] as a set: neither the order nor the repeated "9" makes
    // it a different selection.
    road.engine->last_transform->pivotNids = {"9", "8", "9"};
    // For the box without "h" the nids must differ from the selection. Otherwise the stored pivot
    // would be used for matching nids and the incomplete box would prove nothing.
    if (std::string(box).find("\"h\"") == std::string::npos) road.engine->last_transform->pivotNids = {"1"};
    road.model->answers["masterSelectionPageBox"] = box;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
    EXPECT_EQ(road.model->commands().back(),
              R"(masterTransformCommitPivot [["8","9"],"rotate",100.0,100.0,90.0,"vertical",-1,1.0,2.0,true,false,"Rotate"])");
  }

  // A commit that changes nothing leaves the record and runs no sync step.
  road.engine->last_transform = rotate;
  road.model->answers["masterTransformCommitPivot"] = nlohmann::json::array();
  // The counter has grown with the replays above, so the check compares with its value now, not
  // with zero.
  const int steps = road.controller->sync_steps();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_EQ(road.engine->last_transform, rotate);
  EXPECT_EQ(road.controller->sync_steps(), steps);
}

TEST(TransformAgain, RotationWithoutPivotOnARealDrawing) {
  GestureDrawing d;
  d.select({"b"});
  VXMSkiaEngine::VXMLastTransform rotate;
  rotate.kind = "rotate";
  rotate.angle = 90;
  rotate.anchor = 4;
  d.engine->last_transform = rotate;
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Rotate");
  // The rotation of a real rectangle ends up in its transform attribute; a non-empty value is
  // enough here.
  EXPECT_FALSE(d.el("b").attr("transform").empty());
}

TEST(TransformAgain, NothingToReplayOrNothingSelected) {
  FakeRoad road(true);
  road.model->selection = {"3"};
  // No record: nothing, and never the web engine; with copy, a duplicate in place.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_TRUE(road.web->scripts.empty());
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_copy_a(d); }));
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterDuplicateSelection [["3"]])"});
  // Duplicating without a record does not create one, so a later Transform Again still has nothing
  // to repeat.
  EXPECT_FALSE(road.engine->last_transform);
  // The duplicate above left a call behind. Without clearing, the checks for an empty command list
  // below would fail.
  road.model->calls.clear();
  road.model->selection = {};
  const int steps = road.controller->sync_steps();
  road.engine->last_transform = VXMSkiaEngine::VXMLastTransform::move(1, 1, false);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_TRUE(road.model->commands().empty()) << "empty selection";
  road.model->selection = {"3"};
  // Written into the record after it was made, so the check under test is the one made at replay
  // time.
  road.engine->last_transform->dx = NAN;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_TRUE(road.model->commands().empty()) << "numbers that are not finite never reach the drawing";
  EXPECT_EQ(road.controller->sync_steps(), steps);
}
