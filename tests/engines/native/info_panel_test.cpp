// The selection panels' requests on a drawing engine: each setter returns at
// once and reaches exactly one model command in a later turn of the main
// queue (never after the engine is gone); the picker, the canvas's path edit
// and the round-corners dialog go through the controller and need it there.
// Then align and distribute on a real drawing, undone to the file's bytes.
#include <gtest/gtest.h>

#include "engines/core/engine_values.h"
#include "engines/drawing_test_util.h"
#include "engines/native/paint_text_fakes.h"

using namespace enginetest;

namespace {

// Records every panel command, distribute included.
class PanelModel : public PaintTextModel {
 public:
  // The name and this argument array become the command text that rows compare, so {"3","4"} with
  // "vg" is expected as masterDistribute [["3","4"],"vg"]. Changing the order of the arguments
  // here changes that text.
  bool masterDistribute(const VXMStrings& nids, const VXMOptString& type) override {
    return cmd<bool>("masterDistribute", json::array({nids, opt(type)}), true);
  }
};

// Engine and controller are held by shared pointers so that a test can drop either one early and
// watch what still happens.
struct PanelRoad {
  PanelModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  PanelRoad() {
    auto m = std::make_unique<PanelModel>();
    // The raw pointer is taken before the model moves into the engine. It dangles once the engine
    // is released, so tests that reset the engine look at the controller afterwards, not at the
    // model.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    // The engine's store is a weak pointer, so the road's own member is what keeps the controller
    // alive.
    engine->gui_delegatex_store = controller;
  }
};

struct Request {
  const char* name;
  std::function<void(SVGInfoPanelVMProtocol&)> call;
  std::vector<std::string> commands;  // what the model receives for the selection {"3","4"}
  // No row overrides this: font family sends three commands and still counts as one sync step.
  int steps = 1;                      // sync steps (the bold and italic are one step each)
};

std::vector<Request> requests() {
  // Some values change on the way to the model. The paint "#00ff00" reaches masterSetColor without
  // its hash but setCurrentShapePaintFill with it, bold true and italic false become weight "bold"
  // and style "normal", and a marker set without a scale carries -1.0.
  return {
      {"align", [](SVGInfoPanelVMProtocol& p) { p.svg_align_element("c"); },
       {R"(masterAlign [["3","4"],"c","selected"])"}},
      {"distribute", [](SVGInfoPanelVMProtocol& p) { p.svg_distribute("vg"); },
       {R"(masterDistribute [["3","4"],"vg"])"}},
      {"dash", [](SVGInfoPanelVMProtocol& p) { p.svg_change_stroke_style("4 2"); },
       {R"(masterSetStrokeAttr [["3","4"],"stroke-dasharray","4 2"])"}},
      {"anchor", [](SVGInfoPanelVMProtocol& p) { p.svg_set_text_anchor("middle"); },
       {R"(masterSetTextAttr [["3","4"],"text-anchor","middle",true])"}},
      {"stroke attribute", [](SVGInfoPanelVMProtocol& p) { p.svg_set_stroke_attr("stroke-linecap", "round"); },
       {R"(masterSetStrokeAttr [["3","4"],"stroke-linecap","round"])"}},
      {"stroke align", [](SVGInfoPanelVMProtocol& p) { p.svg_set_stroke_align("inside"); },
       {R"(masterSetStrokeAlign [["3","4"],"inside"])"}},
      {"marker", [](SVGInfoPanelVMProtocol& p) { p.svg_set_marker("start", "arrow"); },
       {R"(masterSetMarker [["3","4"],"start","arrow",-1.0])"}},
      {"marker scale", [](SVGInfoPanelVMProtocol& p) { p.svg_set_marker_scale(150); },
       {R"(masterSetMarkerScale [["3","4"],150.0])"}},
      {"blend mode", [](SVGInfoPanelVMProtocol& p) { p.svg_set_blend_mode("multiply"); },
       {R"(masterSetBlendMode [["3","4"],"multiply"])"}},
      {"non-scaling stroke", [](SVGInfoPanelVMProtocol& p) { p.svg_set_nonscaling_stroke(true); },
       {R"(masterSetNonScalingStroke [["3","4"],true])"}},
      {"switch paint", [](SVGInfoPanelVMProtocol& p) { p.svg_switch_paint(); },
       {R"(masterSwitchPaint [["3","4"]])"}},
      {"paint", [](SVGInfoPanelVMProtocol& p) { p.svg_set_paint("stroke", "#00ff00"); },
       {R"(masterSetColor [["3","4"],"stroke","00ff00"])", R"(setCurrentShapePaintFill [null,"#00ff00"])"}},
      {"font family", [](SVGInfoPanelVMProtocol& p) { p.svg_set_font_family("Serif"); },
       {R"(setCurrentTextFontFamily ["Serif"])", "masterClearTextPreview []",
        R"(masterSetTextAttr [["3","4"],"font-family","Serif",false])"}},
      {"font size", [](SVGInfoPanelVMProtocol& p) { p.svg_set_font_size(18); },
       {R"(setCurrentTextFontSize [18.0])", R"(masterSetTextAttrNum [["3","4"],"font-size",18.0,false])"}},
      {"bold italic", [](SVGInfoPanelVMProtocol& p) { p.svg_set_font_bold_italic(true, false); },
       {R"(masterSetTextChar [["3","4"],{"style":"normal","weight":"bold"}])"}},
      {"opacity, final", [](SVGInfoPanelVMProtocol& p) { p.svg_change_attribute("opacity", 40, true); },
       {R"(masterSetOpacity [["3","4"],40.0])"}},
      {"angle", [](SVGInfoPanelVMProtocol& p) { p.svg_change_angle(30); },
       {R"(masterSetRotationAngle [["3","4"],30.0])"}},
      {"blur", [](SVGInfoPanelVMProtocol& p) { p.svg_change_blur(2); },
       {R"(masterSetBlur [["3","4"],2.0])"}},
  };
}

}  // namespace

TEST(InfoPanel, EachSetterReachesOneModelCommandAfterItReturns) {
  for (const Request& r : requests()) {
    SCOPED_TRACE(r.name);
    // A fresh road for each row keeps commands and sync steps of one request out of the next one's
    // counts.
    PanelRoad road;
    road.model->selection = {"3", "4"};
    r.call(*road.engine);
    // This has to stand before the drain: a setter that called the model directly would pass the
    // later comparison and fail only here.
    EXPECT_TRUE(road.model->commands().empty()) << "nothing before the request returned";
    drain_main_queue();
    // Whole lists are compared, so an extra command, a missing one or a different order fails the
    // row.
    EXPECT_EQ(road.model->commands(), r.commands);
    EXPECT_EQ(road.controller->sync_steps(), r.steps);
  }
}

TEST(InfoPanel, ASetterWhoseEngineWasReleasedDoesNothing) {
  for (const Request& r : requests()) {
    SCOPED_TRACE(r.name);
    PanelRoad road;
    road.model->selection = {"3", "4"};
    std::weak_ptr<VXMSkiaEngine> weak = road.engine;
    r.call(*road.engine);
    road.engine.reset();
    // The request is still queued here. If it held a strong reference, the engine would live on
    // and this check would stop the test before the drain.
    ASSERT_TRUE(weak.expired());
    drain_main_queue();
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(InfoPanel, ThePickerOpensThroughTheControllerAndItsCommitsPaintTheSide) {
  PanelRoad road;
  road.model->selection = {"3", "4"};
  // Both sides are opened in turn, and the commit used below belongs to the second opening. That
  // is why the final colour lands on "fill".
  road.engine->svg_open_color_picker("#ff0000", SVGPanelEnumColorType::stroke);
  road.engine->svg_open_color_picker("", SVGPanelEnumColorType::fill);
  // Each entry reads start colour, window title and side, joined by bars. An empty start colour is
  // passed on as empty, not replaced by a default.
  EXPECT_EQ(road.controller->pickers,
            (std::vector<std::string>{"#ff0000|Stroke Color|stroke", "|Fill Color|fill"}));
  ASSERT_TRUE(road.controller->picker_commit);
  // While the picker previews, a colour is only shown; the picker's rollback
  // ends that before the final colour comes.
  road.engine->paintPreviewActive = true;
  road.controller->picker_commit(VXMColor{1, 0, 0, 1});
  ASSERT_EQ(road.model->commands().size(), 1u) << "applied at once, not a turn later after a Cancel";
  // rfind with position 0 can match at the start only, so this is a prefix test that leaves the
  // arguments of the preview command open.
  EXPECT_EQ(road.model->commands()[0].rfind("masterSetColorPreview", 0), 0u) << road.model->commands()[0];
  EXPECT_EQ(road.controller->sync_steps(), 0);
  road.engine->paintPreviewActive = false;
  // Channels from 0 to 1 become two hex digits each: 0 gives 00, 0.5 is 127.5 of 255 and rounds up
  // to 128, which is 80, and 1 gives FF.
  road.controller->picker_commit(VXMColor{0, 0.5, 1, 1});
  drain_main_queue();
  // The bound is open because a final paint may send a further command after masterSetColor. Index
  // 0 still holds the earlier preview, so the colour is looked for at index 1.
  ASSERT_GE(road.model->commands().size(), 2u);
  EXPECT_EQ(road.model->commands()[1], R"(masterSetColor [["3","4"],"fill","0080FF"])");
  EXPECT_EQ(road.controller->sync_steps(), 1);

  // A commit after the engine went away changes nothing and does not crash.
  auto commit = road.controller->picker_commit;
  road.engine.reset();
  commit(VXMColor{1, 1, 1, 1});
  drain_main_queue();
  // The one step is left over from the final colour above; the late commit adds none.
  EXPECT_EQ(road.controller->sync_steps(), 1);
}

TEST(InfoPanel, WindowsAndPathEditsNeedTheController) {
  PanelRoad road;
  road.model->selection = {"3", "4"};
  road.engine->svg_set_segtype(VXMPPointEnum::ep_curve);
  road.engine->svg_set_segtype(VXMPPointEnum::ep_straight);
  road.engine->svg_node_clone();
  road.engine->svg_node_delete();
  road.engine->svg_open_close_path();
  road.engine->svg_round_selected_corners();
  // Checked before the queue is drained, so path edits must reach the controller during the call
  // itself. The segment types are recorded as enum numbers, 6 for ep_curve and 4 for ep_straight.
  EXPECT_EQ(road.controller->path_edits,
            (std::vector<std::string>{"segtype 6", "segtype 4", "clone", "delete", "openclose"}));
  EXPECT_EQ(road.controller->round_corners_dialogs, 1);
  drain_main_queue();
  EXPECT_TRUE(road.model->commands().empty()) << "the canvas edits paths, not the engine";
  EXPECT_EQ(road.controller->sync_steps(), 0);

  // The controller went away: nothing opens, nothing is sent.
  auto controller = road.controller;
  road.controller.reset();
  // The local copy still owns the first controller, so the weak store would stay valid without
  // this line. Assigning a temporary leaves the store expired at the end of the statement.
  road.engine->gui_delegatex_store = std::make_shared<RecordingController>();  // released at once
  road.engine->svg_open_color_picker("#fff", SVGPanelEnumColorType::fill);
  road.engine->svg_set_segtype(VXMPPointEnum::ep_curve);
  road.engine->svg_round_selected_corners();
  EXPECT_TRUE(road.engine->gui_delegatex_store.expired());
  EXPECT_EQ(controller->pickers.size(), 0u);
  // Five edits and one dialog are the totals from the first half of the test, so unchanged numbers
  // mean that none of the three calls got through.
  EXPECT_EQ(controller->path_edits.size(), 5u);
  EXPECT_EQ(controller->round_corners_dialogs, 1);
}

TEST(InfoPanel, AlignAndDistributeOnADrawingAreOneStepEachAndUndoToTheFile) {
  RealDrawing d(engine_fixture("drawing.svg"));
  // Taken before the first edit, as this is the text the undo loop at the end must restore.
  const std::string start = d.saved();
  d.select({"r1", "r2", "e1"});

  d.engine->svg_align_element("t");
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 1);
  const double top1 = d.page_box({"r1"})["y"], top2 = d.page_box({"r2"})["y"], top3 = d.page_box({"e1"})["y"];
  EXPECT_DOUBLE_EQ(top1, top2);
  EXPECT_DOUBLE_EQ(top1, top3);

  d.engine->svg_distribute("hc");
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 2);
  // The horizontal centre in page units: a box at x 10 with a width of 20 has it at 20.
  auto centre = [&](const char* id) {
    const nlohmann::json box = d.page_box({id});
    return box["x"].get<double>() + box["w"].get<double>() / 2;
  };
  // Even spacing is tested as two equal gaps between neighbouring centres. A small tolerance is
  // needed because the centres are computed in floating point.
  EXPECT_NEAR(centre("r2") - centre("r1"), centre("e1") - centre("r2"), 1e-9);
  EXPECT_EQ(d.controller->sync_steps(), 2);

  // Unknown codes change nothing.
  d.engine->svg_align_element("q");
  d.engine->svg_distribute("zz");
  drain_main_queue();
  EXPECT_EQ(d.model.undoCursor(), 2);

  while (d.model.canUndo()) {
    d.engine->js_menu_undo_now();
    // Draining inside the loop lets the work of one undo finish before canUndo is asked again.
    drain_main_queue();
  }
  EXPECT_EQ(d.saved(), start);
}
