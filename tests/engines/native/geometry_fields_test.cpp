// Typed position and size of the selection: the visible-size factor, the
// road's answers on the recording model (handled, not handled, the idle
// answer with and without a web engine), and on real drawings the 1.96
// factor with scaling strokes, the reference points and area-text frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engines/native/command_fakes.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/transform.h"

using namespace enginetest;

namespace {

// Restores the process-wide stroke-scaling switch.
struct ScaleStrokes {
  // Read before the constructor body writes the new value. A temporary model is enough for both,
  // because the switch belongs to the process and not to one model.
  bool before;
  explicit ScaleStrokes(bool on) : before(VXMSkiaModel().masterGetScaleStrokes()) { VXMSkiaModel().masterSetScaleStrokes(on); }
  // Runs also when an ASSERT leaves the test early, so the setting does not carry over into the
  // next test.
  ~ScaleStrokes() { VXMSkiaModel().masterSetScaleStrokes(before); }
};

bool handled(VXMSkiaEngine& e, const std::string& key, double value) {
  return answer_of<bool>([&](auto d) { e.applyGeometryField(key, value, d); });
}

}  // namespace

TEST(GeometryFields, ScaleForVisibleSize) {
  struct Row {
    bool strokes;
    // current and target are visible sizes with the halo included; halo is what the strokes add to
    // them in total.
    double target, current, halo, expected;
  };
  // Strokes that keep their size leave 100 of the 110 to scale: (210 − 10) / (110 − 10) = 2.
  // Strokes that scale grow by the root of a factor on one axis, so with u = √s the size is 100u²
  // + 10u = 210. That gives √(10² + 4 × 100 × 210) = √84100 = 290, u = 280 / 200 = 1.4 and s =
  // 1.96.
  const std::vector<Row> rows = {
      {false, 210, 110, 10, 2},      // the halo keeps its size
      {true, 210, 110, 10, 1.96},    // u = (√84100 − 10) / 200 = 1.4
      {false, 110, 110, 10, 1},      // the size it has
      {true, 110, 110, 10, 1},
      {false, 50, 25, 0, 2},         // no halo: the plain ratio
      {true, 30, 10, 10, 3},         // nothing but halo: the plain ratio
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.target) + " from " + std::to_string(r.current) + (r.strokes ? ", strokes scale" : ""));
    EXPECT_NEAR(VXMSkiaEngine::scaleForVisibleSize(r.strokes, r.target, r.current, r.halo), r.expected, 1e-12);
  }
  // Where there is no usable factor the result is NaN: for a target of 0, a negative current size
  // or a target that is NaN itself. Callers have to test for it before scaling.
  EXPECT_TRUE(std::isnan(VXMSkiaEngine::scaleForVisibleSize(false, 0, 10, 0)));
  EXPECT_TRUE(std::isnan(VXMSkiaEngine::scaleForVisibleSize(true, 10, -1, 0)));
  EXPECT_TRUE(std::isnan(VXMSkiaEngine::scaleForVisibleSize(false, NAN, 10, 0)));
}

TEST(GeometryFields, AnswersOnTheRecordingModel) {
  struct Row {
    const char* what;
    bool drawing = true;
    VXMStrings selection{"3", "4"};
    std::string key = "x";
    double value = 7;
    std::map<std::string, nlohmann::json> answers;
    // Covers the idle answer: the field was understood but nothing changed. Without a web engine
    // that is true and ends the matter; with one it is false, so that the web editor gets the
    // request.
    bool handledWithoutWeb;  // with a web engine only a change is handled
    bool changes;
    std::vector<std::string> commands;
  };
  // Moves are differences from this box: x from 1 to 7 gives 6, y from 2 to −3 gives −5. Height 40
  // over 20 gives 200 percent down, with 100 percent across.
  const std::string box = R"({"x":1,"y":2,"w":10,"h":20})";
  const std::string read = R"(masterSelectionPageBox [["3","4"]])";
  // The command lists show where a request stops. A value that is not finite or an unknown key
  // stops before the box is read; keys are case-sensitive, so X is unknown. A width of 0 stops
  // only after the read. A move that the model answers with an empty list has its command recorded
  // but runs no sync step.
  const std::vector<Row> rows = {
      {"no drawing", false, {"3"}, "x", 7, {}, false, false, {}},
      {"nothing selected", true, {}, "x", 7, {}, false, false, {}},
      {"not finite", true, {"3"}, "width", NAN, {}, true, false, {}},
      {"not a position field", true, {"3"}, "X", 7, {}, false, false, {}},
      {"x moves by the difference", true, {"3", "4"}, "x", 7, {{"masterSelectionPageBox", box}}, true, true,
       {read, R"(masterMoveSelection [["3","4"],6.0,0.0,false,"Move"])"}},
      {"y moves by the difference", true, {"3", "4"}, "y", -3, {{"masterSelectionPageBox", box}}, true, true,
       {read, R"(masterMoveSelection [["3","4"],0.0,-5.0,false,"Move"])"}},
      {"x where it is", true, {"3", "4"}, "x", 1, {{"masterSelectionPageBox", box}}, true, false, {read}},
      {"no box", true, {"3", "4"}, "x", 7, {{"masterSelectionPageBox", nullptr}}, true, false, {read}},
      {"box without h", true, {"3", "4"}, "x", 7, {{"masterSelectionPageBox", R"({"x":1,"y":2,"w":10})"}}, true,
       false, {read}},
      {"width 0", true, {"3", "4"}, "width", 0, {{"masterSelectionPageBox", box}}, true, false, {read}},
      {"width of a flat box", true, {"3", "4"}, "width", 5,
       {{"masterSelectionPageBox", R"({"x":1,"y":2,"w":0,"h":20})"}}, true, false, {read}},
      {"the model moves nothing", true, {"3", "4"}, "x", 7,
       {{"masterSelectionPageBox", box}, {"masterMoveSelection", nlohmann::json::array()}}, true, false,
       {read, R"(masterMoveSelection [["3","4"],6.0,0.0,false,"Move"])"}},
      // Height 40 of 20, no halo (an unreadable halo counts as 0), reference top-left: about (1, 2).
      {"height doubles", true, {"3", "4"}, "height", 40,
       {{"masterSelectionPageBox", box}, {"masterSelectionInkHalo", R"({"l":"x","t":-1,"r":null})"}}, true, true,
       {read, R"(masterSelectionInkHalo [["3","4"]])",
        R"(masterTransformCommitPivot [["3","4"],"scale",100.0,200.0,0.0,"",-1,1.0,2.0,true,false,"Resize"])"}},
  };
  for (bool withWeb : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (withWeb ? ", web engine" : ""));
      // A new road for each row and each mode, so the recorded commands and sync steps belong to
      // that case alone.
      FullRoad road(withWeb);
      road.model->master = row.drawing;
      road.model->selection = row.selection;
      for (const auto& [k, v] : row.answers) road.model->answers[k] = v;
      EXPECT_EQ(handled(*road.engine, row.key, row.value), withWeb ? row.changes : row.handledWithoutWeb);
      EXPECT_EQ(road.model->commands(), row.commands);
      EXPECT_EQ(road.controller->sync_steps(), row.changes ? 1 : 0);
    }
  }
}

TEST(GeometryFields, TheAttributeSetterFallsBackWhenTheFieldWasNotHandled) {
  FullRoad road(true);
  road.model->selection = {"3"};
  road.model->answers["masterSelectionPageBox"] = nullptr;  // unreadable: the idle answer, false with a web engine
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("width", 50, true, d); }));
  // The engine answered false, so the same key, value and flag go on to the web editor. This runs
  // no sync step, as the total of 1 at the end shows.
  EXPECT_EQ(road.web->own, std::vector<std::string>{R"(changeAttribute ["width",50.0,true])"});
  road.model->answers["masterSelectionPageBox"] = R"({"x":0,"y":0,"w":10,"h":10})";
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("x", 5, true, d); }));
  // One entry from the fallback above plus the load and the select of the reload; the x change
  // itself is not sent to the web editor.
  EXPECT_EQ(road.web->own.size(), 3u) << "handled: only the web editor's reload (load, select)";
  EXPECT_EQ(road.controller->sync_steps(), 1);
}

TEST(GeometryFields, AreaTextFramesOnTheRecordingModel) {
  FullRoad road;
  road.model->selection = {"9"};
  // Width and height as the hook received them; an empty one means that this side is not to
  // change.
  std::vector<std::pair<std::optional<double>, std::optional<double>>> resized;
  road.engine->areaTextSetBoxSize = [&](std::optional<double> w, std::optional<double> h) {
    resized.emplace_back(w, h);
    return true;
  };
  // The frame's own box, with identity 1. Height 45 goes to the hook, width 80 is already there,
  // and x moves by 15 − 5 = 10.
  road.model->answers["masterAreaTextBox"] = R"({"x":5,"y":6,"w":80,"h":30,"identity":1})";
  EXPECT_TRUE(handled(*road.engine, "height", 45));
  EXPECT_TRUE(handled(*road.engine, "width", 80)) << "the width it has: the idle answer";
  EXPECT_TRUE(handled(*road.engine, "x", 15));
  EXPECT_EQ(resized, (std::vector<std::pair<std::optional<double>, std::optional<double>>>{{std::nullopt, 45.0}}));
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(masterAreaTextBox ["9"])", R"(masterAreaTextBox ["9"])",
                                                              R"(masterAreaTextBox ["9"])",
                                                              R"(masterMoveSelection [["9"],10.0,0.0,false,"Move"])"}))
      << "the frame moves by its own box and is never scaled";

  // A frame with a transform (identity 0 or missing) resizes through the page box.
  road.model->calls.clear();
  road.model->answers["masterAreaTextBox"] = R"({"x":5,"y":6,"w":80,"h":30})";
  // The two boxes differ, so the result shows which one was used: 200 over the page box's 100 is
  // 200 percent, where the frame's 80 would give 250.
  road.model->answers["masterSelectionPageBox"] = R"({"x":0,"y":0,"w":100,"h":50})";
  EXPECT_TRUE(handled(*road.engine, "width", 200));
  EXPECT_EQ(road.model->commands().back(),
            R"(masterTransformCommitPivot [["9"],"scale",200.0,100.0,0.0,"",-1,0.0,0.0,true,false,"Resize"])");
  EXPECT_EQ(resized.size(), 1u);
}

// ---- on real drawings -------------------------------------------------------------------------------------------

TEST(GeometryOnADrawing, WidthWithStrokesKeepingTheirSize) {
  ScaleStrokes strokes(false);
  RealDrawing d(native_fixture("strokes.svg"));
  d.select({"a", "b"});
  const nlohmann::json before = d.page_box({"a", "b"});
  // The 110 is 100 of shape and 10 of halo, so reaching 210 takes a factor of 2 across, while the
  // strokes stay at 10 and the height is kept.
  ASSERT_DOUBLE_EQ(before["w"].get<double>(), 110);
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("width", 210, true, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Resize");
  EXPECT_EQ(d.model.undoCursor(), 1);
  const nlohmann::json after = d.page_box({"a", "b"});
  EXPECT_NEAR(after["w"].get<double>(), 210, 1e-9);
  EXPECT_NEAR(after["x"].get<double>(), before["x"].get<double>(), 1e-9);
  EXPECT_NEAR(after["h"].get<double>(), before["h"].get<double>(), 1e-9);
  EXPECT_EQ(std::strtod(d.attr("b", "stroke-width").c_str(), nullptr), 10);
}

TEST(GeometryOnADrawing, WidthWithScalingStrokesUsesTheFactor196) {
  ScaleStrokes strokes(true);
  RealDrawing d(native_fixture("strokes.svg"));
  d.select({"a", "b"});
  const nlohmann::json before = d.page_box({"a", "b"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("width", 210, true, done); }));
  const nlohmann::json after = d.page_box({"a", "b"});
  EXPECT_NEAR(after["w"].get<double>(), 210, 1e-9);  // 196 + 10 × 1.4
  EXPECT_NEAR(after["x"].get<double>(), before["x"].get<double>(), 1e-9);
  // The scale is uneven: the stroked rect keeps it in its transform (a
  // stroke width cannot take 1.96 across and 1 down), its width as written.
  EXPECT_NEAR(svgscene::parse_transform(d.attr("a", "transform")).a, 1.96, 1e-9);
  EXPECT_NEAR(svgscene::parse_transform(d.attr("a", "transform")).d, 1, 1e-9);
  EXPECT_EQ(d.attr("a", "stroke-width"), "10");
  // The written width stays at 40 and the transform does the rest: 40 × 1.96 = 78.4 across,
  // without the stroke.
  EXPECT_EQ(d.attr("a", "width"), "40");
}

TEST(GeometryOnADrawing, ReferencePointsStayInPlace) {
  struct Row {
    int index;  // the panel's 3 × 3 grid, row by row
    const char* key;
    double value;
  };
  for (bool scaling : {false, true}) {
    for (const Row& row : std::vector<Row>{{4, "width", 160}, {8, "height", 60}, {2, "width", 55}, {6, "height", 12}}) {
      SCOPED_TRACE(std::string(row.key) + " at reference " + std::to_string(row.index) + (scaling ? ", strokes scale" : ""));
      ScaleStrokes strokes(scaling);
      RealDrawing d(native_fixture("strokes.svg"));
      // The column is index % 3 and the row is index / 3 in whole numbers, each times 0.5. So 4
      // gives the centre (0.5, 0.5), 8 the bottom right (1, 1), 2 the top right (1, 0) and 6 the
      // bottom left (0, 1).
      const double fx = (row.index % 3) * 0.5, fy = (row.index / 3) * 0.5;
      d.engine->referencePointFractions = [fx, fy] { return std::pair<double, double>(fx, fy); };
      d.select({"a", "b"});
      const nlohmann::json before = d.page_box({"a", "b"});
      ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute(row.key, row.value, true, done); }));
      const nlohmann::json after = d.page_box({"a", "b"});
      // Finds the reference point inside a box. At the centre, widening 110 to 160 has to move x
      // left by 25, since half of the extra 50 goes to each side.
      auto point = [&](const nlohmann::json& b) {
        return std::pair<double, double>(b["x"].get<double>() + fx * b["w"].get<double>(),
                                         b["y"].get<double>() + fy * b["h"].get<double>());
      };
      EXPECT_NEAR(after[row.key == std::string("width") ? "w" : "h"].get<double>(), row.value, 1e-9);
      // Along the typed axis the reference point stays; scaled strokes also
      // grow across it, so the other axis keeps it only when strokes keep their size.
      const bool width = row.key == std::string("width");
      if (width || !scaling) {
        EXPECT_NEAR(point(after).first, point(before).first, 1e-9);
      }
      if (!width || !scaling) {
        EXPECT_NEAR(point(after).second, point(before).second, 1e-9);
      }
    }
  }
}

TEST(GeometryOnADrawing, PositionAndRefusedSizes) {
  RealDrawing d(native_fixture("strokes.svg"));
  d.select({"plain"});
  ASSERT_DOUBLE_EQ(d.page_box({"plain"})["x"].get<double>(), 40);
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("x", 100, true, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Move");
  EXPECT_DOUBLE_EQ(d.page_box({"plain"})["x"].get<double>(), 100);
  // Each refusal still completes, but the cursor stays at the 1 left by the move. 30 is a valid
  // width and is in the list because a size that is already there must not make an undo step.
  for (double bad : {0.0, -20.0, double(NAN), double(INFINITY), 30.0 /* the width it has */}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("width", bad, true, done); }));
    EXPECT_EQ(d.model.undoCursor(), 1);
  }
  EXPECT_EQ(d.controller->sync_steps(), 1);
}

TEST(GeometryOnADrawing, AreaTextFrameResizesOnTheCanvasUnlessTurned) {
  // Text is measured by the canvas's text layout; here every text is the box of its frame.
  svgscene::set_text_bbox_hook([](const svgscene::Node&, const svgscene::Node& text, svgscene::Rect& out) {
    // Every text measures 80 by 30 from its own x and y. Rect takes two corners here, not a corner
    // and a size.
    const double x = text.attr_num("x", 0), y = text.attr_num("y", 0);
    out = svgscene::Rect{x, y, x + 80, y + 30};
    return true;
  });
  // The hook belongs to the process, so it is taken off even when an ASSERT leaves the test early.
  // The drawing is declared later and is therefore destroyed before the hook goes.
  struct Unhook {
    ~Unhook() { svgscene::set_text_bbox_hook(nullptr); }
  } unhook;
  RealDrawing d(native_fixture("strokes.svg"));
  std::vector<std::pair<std::optional<double>, std::optional<double>>> resized;
  d.engine->areaTextSetBoxSize = [&](std::optional<double> w, std::optional<double> h) {
    resized.emplace_back(w, h);
    return true;
  };
  d.select({"frame"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("height", 50, true, done); }));
  EXPECT_EQ(resized, (std::vector<std::pair<std::optional<double>, std::optional<double>>>{{std::nullopt, 50.0}}));
  EXPECT_EQ(d.model.undoCursor(), 0) << "the text is never scaled";
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("x", 250, true, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Move");
  EXPECT_EQ(std::strtod(d.attr("frame", "x").c_str(), nullptr), 250) << "moved by its frame box";

  d.select({"turned"});
  // The turned frame does not reach the hook, so resized keeps its one entry and the new height
  // becomes a scale with an undo step of its own.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("height", 80, true, done); }));
  EXPECT_EQ(resized.size(), 1u);
  EXPECT_EQ(d.model.undoLabel(), "Resize") << "a turned frame scales through the page box";
}
