// Gradient, pattern and mesh commands: the tables on the recording model,
// the lenient payload readers, the live gradient preview with its commit and
// rollback, and each command on a real drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/native/paint_text_fakes.h"

using namespace enginetest;
using nlohmann::json;

namespace {

// Sends paint payloads through the engine's calls and checks what reaches the drawing model and
// what follows from its answer. Most tests run on a recording model, where the exact command text
// shows how a payload was read; an accepted change brings one sync step, and a refused one goes to
// the web engine if there is one and the command has a twin. The live preview goes another way: it
// repaints without a sync step until it is ended, and the end either commits or rolls back. The
// last test repeats the commands on real drawings, where undo must restore the text.
const json kGradient = {{"type", "radial"}, {"angle", 30}, {"stops", {{{"offset", 0}, {"color", "#fff"}}}}};
const json kTile = {{"tile", "grid"}, {"color", "#f00"}, {"size", 8}};
// A filled list of children selects the element tile command; without one the engine asks for a
// generated tile, as with kTile.
const json kElementTile = {{"children", {{"rect", "width", "4", "height", "4"}}}, {"cellW", 6}, {"cellH", 6}};
// The nested braces make a list of rows, each a list of colour objects. Here one row with one
// colour stands in a mesh of 3 by 2, and the engine passes the list on without filling it up.
const json kMesh = {{"rows", 3}, {"cols", 2}, {"colors", {{{{"color", "#fff"}}}}}};
// The model makes no gradient of fewer than two stops.
const json kTwoStops = {{"type", "linear"},
                        {"angle", 90},
                        {"stops", {{{"offset", 0}, {"color", "#fff"}}, {{"offset", 1}, {"color", "#00f"}}}}};

}  // namespace

TEST(PaintServerFamily, EachCommandOnEachBranch) {
  // In the expected text "color" stands before "offset", although the payload has them the other
  // way round, because nlohmann::json keeps object keys sorted. The empty fourth field means that
  // the refusal is scripted for the first sent command, whose name is cut off at the first space.
  const std::vector<SelectionCase> cases = {
      {"js_set_gradient_fill_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_gradient_fill_a(kGradient, d); },
       {R"(masterSetGradient [["3","4"],"fill","radial",30.0,"pad",[{"color":"#fff","offset":0}],null])"}, "",
       "main.js_set_gradient_fill(" + kGradient.dump() + ")"},
      {"js_set_pattern_fill_a generated", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_pattern_fill_a(kTile, d); },
       {R"(masterSetPattern [["3","4"],"fill","grid","#f00","",8.0,"",0.0,0.0])"}, "",
       "main.js_set_pattern_fill(" + kTile.dump() + ")"},
      // An element tile has no web twin, even with a web engine.
      {"js_set_pattern_fill_a elements", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_pattern_fill_a(kElementTile, d); },
       {R"(masterSetPatternChildren [[["rect","width","4","height","4"]],["3","4"],"fill",6.0,6.0,""])"}, "", ""},
      {"js_set_mesh_corner_color_a",
       [](VXMSkiaEngine& e, VXMDone d) { e.js_set_mesh_corner_color_a(1, 0, "#00ff00", "stroke", d); },
       {R"(masterSetMeshCorner [["3","4"],"stroke",1,0,"#00ff00"])"}, "",
       "main.js_set_mesh_corner_color(1, 0, '#00ff00', 'stroke')"},
  };
  for (const SelectionCase& c : cases) run_selection_case(c);
}

// This command completes with a text instead of a plain done, so it can't use run_selection_case
// and walks the four branches itself, with and without a web engine.
TEST(PaintServerFamily, MeshAnswersMeshAfterAChangeElseTheWebAnswerOrNothing) {
  for (Branch branch : kBranches) {
    for (bool withWeb : {false, true}) {
      SCOPED_TRACE(std::string(branch_name(branch)) + (withWeb ? ", web engine" : ""));
      PaintRoad road(withWeb);
      if (withWeb) road.web->value = "web-mesh";
      road.model->master = branch != Branch::NoDrawing;
      road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3"};
      // The recording model answers yes unless told otherwise, so only the refusal needs a
      // scripted answer.
      if (branch == Branch::No) road.model->answers["masterApplyMesh"] = false;
      const std::string answer =
          answer_of<std::string>([&](VXMCompletion<std::string> d) { road.engine->js_apply_mesh_gradient_a(kMesh, d); });
      const bool reaches = branch == Branch::Yes || branch == Branch::No;
      // kMesh names no target, so "fill" is sent. Without a drawing or a selection the model must
      // not be asked at all.
      EXPECT_EQ(road.model->commands(),
                reaches ? std::vector<std::string>{R"(masterApplyMesh [["3"],"fill",3,2,[[{"color":"#fff"}]]])"}
                        : std::vector<std::string>{});
      EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
      // The model's success wins even when a web engine is present. Otherwise the web engine's own
      // answer is passed on, and without one the text is empty.
      EXPECT_EQ(answer, branch == Branch::Yes ? "mesh" : withWeb ? "web-mesh" : "");
      EXPECT_EQ(road.scripts(), withWeb && branch != Branch::Yes
                                    ? std::vector<std::string>{"main.js_apply_mesh_gradient(" + kMesh.dump() + ")"}
                                    : std::vector<std::string>{});
    }
  }
}

TEST(PaintServerFamily, PayloadEntriesOfAnotherTypeTakeTheirDefaults) {
  struct Row {
    const char* name;
    json payload;
    std::string sent;
  };
  // A value of the wrong type is not converted: the text "45" gives angle 0.0, while the integer
  // 45 gives 45.0. The stops are taken whole or not at all, so a single 3 among them also drops
  // the valid object. The last argument stays null until a radial value reads; with endRadius 0.5
  // and startRadius "x" it holds endRadius alone.
  const Row rows[] = {
      {"empty gradient", json::object(), R"(masterSetGradient [["3"],"fill","linear",0.0,"pad",[],null])"},
      {"angle as text", {{"angle", "45"}, {"type", 7}}, R"(masterSetGradient [["3"],"fill","linear",0.0,"pad",[],null])"},
      {"integer angle", {{"angle", 45}}, R"(masterSetGradient [["3"],"fill","linear",45.0,"pad",[],null])"},
      {"stops not all dictionaries", {{"stops", {json::object(), 3}}},
       R"(masterSetGradient [["3"],"fill","linear",0.0,"pad",[],null])"},
      {"only endRadius", {{"endRadius", 0.5}, {"startRadius", "x"}, {"target", "stroke"}},
       R"(masterSetGradient [["3"],"stroke","linear",0.0,"pad",[],{"endRadius":0.5}])"},
      {"a payload that is not an object", json::array(), R"(masterSetGradient [["3"],"fill","linear",0.0,"pad",[],null])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new road for each row keeps the recorded commands of one payload out of the next
    // comparison.
    PaintRoad road;
    road.model->selection = {"3"};
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_gradient_fill_a(row.payload, d); }));
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.sent});
  }

  // Children that are empty or unreadable fall back to the generated tile with its defaults: dots,
  // #000000 and size 12. Width and height stay 0.0 unless the payload gives them, as the image row
  // does with 20 and 10.5.
  const Row patterns[] = {
      {"empty children: a generated dots tile", {{"children", json::array()}},
       R"(masterSetPattern [["3"],"fill","dots","#000000","",12.0,"",0.0,0.0])"},
      {"children not lists of texts", {{"children", {{"rect", 4}}}, {"size", "big"}},
       R"(masterSetPattern [["3"],"fill","dots","#000000","",12.0,"",0.0,0.0])"},
      {"image tile", {{"tile", "image"}, {"href", "a.png"}, {"width", 20}, {"height", 10.5}, {"background", "#fff"}},
       R"(masterSetPattern [["3"],"fill","image","#000000","#fff",12.0,"a.png",20.0,10.5])"},
  };
  for (const Row& row : patterns) {
    SCOPED_TRACE(row.name);
    PaintRoad road;
    road.model->selection = {"3"};
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_pattern_fill_a(row.payload, d); }));
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.sent});
  }

  // A fractional count is cut, not rounded, so 3.7 columns become 3. The text "4" is not a number
  // here and leaves the default of 2 rows.
  const Row meshes[] = {
      {"no rows or cols: 2 by 2", json::object(), R"(masterApplyMesh [["3"],"fill",2,2,[]])"},
      {"rows as text, colours not rows", {{"rows", "4"}, {"colors", {1, 2}}}, R"(masterApplyMesh [["3"],"fill",2,2,[]])"},
      {"a fractional count", {{"cols", 3.7}}, R"(masterApplyMesh [["3"],"fill",2,3,[]])"},
  };
  for (const Row& row : meshes) {
    SCOPED_TRACE(row.name);
    PaintRoad road;
    road.model->selection = {"3"};
    EXPECT_EQ(answer_of<std::string>([&](VXMCompletion<std::string> d) { road.engine->js_apply_mesh_gradient_a(row.payload, d); }),
              "mesh");
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.sent});
  }
}

// Unlike a value of the wrong type, a number that is not finite does not take its default: it
// stops the whole command. The call must still complete, or a caller waiting for the answer would
// hang.
TEST(PaintServerFamily, NumbersThatAreNotFiniteOrCountsTooLargeCreateNothing) {
  PaintRoad road;
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_gradient_fill_a(json{{"angle", NAN}}, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_gradient_fill_a(json{{"focusOffset", INFINITY}}, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_pattern_fill_a(json{{"size", NAN}}, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) {
    road.engine->js_set_pattern_fill_a(json{{"children", {{"rect"}}}, {"cellW", INFINITY}}, d);
  }));
  // 1e300 is finite but far outside int64_t, and 1 << 63 is 9223372036854775808, one more than the
  // largest int64_t. Both must be refused before the conversion, since an out-of-range double has
  // no defined integer value.
  for (const json& rows : {json(1e300), json(NAN), json(uint64_t(1) << 63)}) {
    EXPECT_EQ(answer_of<std::string>([&](VXMCompletion<std::string> d) {
                road.engine->js_apply_mesh_gradient_a(json{{"rows", rows}}, d);
              }),
              "");
  }
  EXPECT_TRUE(road.model->commands().empty());
  // The preview has no completion to look at, so the empty command list is the only sign that it
  // refused the number.
  road.engine->js_gradient_preview_now(json{{"angle", NAN}});
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(PaintServerFamily, ReadingBackAnswersTheModelsObjectOrNothing) {
  for (bool mesh : {false, true}) {
    SCOPED_TRACE(mesh ? "mesh" : "gradient");
    auto read = [mesh](PaintRoad& road) {
      return answer_of<VXMOptJSON>([&](VXMCompletion<VXMOptJSON> d) {
        if (mesh)
          road.engine->js_get_mesh_gradient_a("stroke", d);
        else
          road.engine->js_get_gradient_fill_a("stroke", d);
      });
    };
    const char* command = mesh ? "masterGetMesh" : "masterGetGradient";
    // A web engine is present on purpose: the check for no scripts at the end would mean nothing
    // without one.
    PaintRoad road(true);
    road.model->selection = {"3"};
    const VXMOptJSON got = read(road);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->is_object());
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{std::string(command) + R"( [["3"],"stroke"])"});
    road.model->answers[command] = nullptr;  // a selection without one
    EXPECT_FALSE(read(road).has_value());
    // A list is valid JSON but not an object, so it counts as no paint, just like the null before
    // it.
    road.model->answers[command] = json::array({1});
    EXPECT_FALSE(read(road).has_value());
    road.model->selection = {};
    EXPECT_FALSE(read(road).has_value());
    road.model->master = false;
    EXPECT_FALSE(read(road).has_value());
    // Five reads were made, but only the first three reach the model: the object, the null and the
    // list. The empty selection and the missing drawing end before the command.
    EXPECT_EQ(road.model->count(command), 3);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    EXPECT_TRUE(road.scripts().empty()) << "no web fallback";
  }
}

TEST(GradientPreview, PreviewReplacesAndRepaintsWithoutSyncOrUndo) {
  PaintRoad road(true);
  int now = 0;
  // The road already counts onTransformPreviewRepaint. With both hooks set, the counts show that
  // this one is used instead of the other, not in addition to it.
  road.engine->onPreviewRepaintNow = [&] { ++now; };
  road.model->selection = {"3"};
  road.engine->js_gradient_preview_now(kGradient);
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{R"(masterSetGradientPreview [["3"],"fill","radial",30.0,"pad",[{"color":"#fff","offset":0}],null])"});
  EXPECT_EQ(now, 1);
  EXPECT_EQ(road.repaints, 0) << "onPreviewRepaintNow comes first";
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_TRUE(road.scripts().empty());

  // An empty selection, or no drawing (no recovery here): nothing, no repaint.
  road.model->selection = {};
  road.engine->js_gradient_preview_now(kGradient);
  road.model->selection = {"3"};
  road.model->master = false;
  // Makes a recovery possible, so that the zero count of loadMasterSVG shows the preview does not
  // attempt one.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  road.engine->js_gradient_preview_now(kGradient);
  EXPECT_EQ(road.model->count("masterSetGradientPreview"), 1);
  EXPECT_EQ(road.model->count("loadMasterSVG"), 0);
  EXPECT_EQ(now, 1);
}

TEST(GradientPreview, EndCommitsThePayloadOrRollsBack) {
  struct Row {
    const char* name;
    VXMOptJSON payload;
    int64_t commit;  // the model's answer
    bool answer;
    int syncs;
    std::vector<std::string> sent;
  };
  const json payload = {{"target", "stroke"}};
  const std::string preview = R"(masterSetGradientPreview [["3"],"stroke","linear",0.0,"pad",[],null])";
  // The end sends the final payload as one more preview before the commit, so the payload's paint
  // is committed even if no preview came before. The model answers 1 for a change, 2 for no change
  // and 0 for failure: 2 still answers true but needs no sync step, and 0 is followed by a clear
  // so that no preview stays behind.
  const Row rows[] = {
      {"committed with changes", payload, 1, true, 1, {preview, R"(masterCommitGradientPreview ["stroke"])"}},
      {"committed without changes", payload, 2, true, 0, {preview, R"(masterCommitGradientPreview ["stroke"])"}},
      {"commit failed", payload, 0, false, 0,
       {preview, R"(masterCommitGradientPreview ["stroke"])", "masterClearGradientPreview []"}},
      {"target not a text", json{{"target", 1}}, 1, true, 1,
       {R"(masterSetGradientPreview [["3"],"fill","linear",0.0,"pad",[],null])", R"(masterCommitGradientPreview ["fill"])"}},
      {"no payload", std::nullopt, 1, false, 0, {"masterClearGradientPreview []"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PaintRoad road;
    road.model->selection = {"3"};
    road.model->answers["masterCommitGradientPreview"] = row.commit;
    EXPECT_EQ(road.engine->js_gradient_preview_end_now(row.payload), row.answer);
    EXPECT_EQ(road.model->commands(), row.sent);
    EXPECT_EQ(road.controller->sync_steps(), row.syncs);
    EXPECT_GE(road.repaints, 1);
  }
  // Without a drawing there is nothing to roll back, so not even the clear command is sent and
  // nothing is repainted.
  PaintRoad none;
  none.model->master = false;
  EXPECT_FALSE(none.engine->js_gradient_preview_end_now(payload));
  EXPECT_TRUE(none.model->commands().empty());
  EXPECT_EQ(none.repaints, 0);
}

// ---- on a real drawing -----------------------------------------------------------------------------------------

// Each command on one selected element of a real drawing: one undo step
// with its label, one sync step, the paint written, and undo gives the
// drawing back.
TEST(PaintServerOnADrawing, EachCommandIsOneStep) {
  struct Row {
    const char* name;
    std::function<void(VXMSkiaEngine&)> call;
    const char* label;
    const char* attribute;
    const char* starts;  // how the element's attribute now begins
    const char* fixture = "drawing.svg";
    const char* id = "r1";
  };
  const Row rows[] = {
      {"gradient", [](VXMSkiaEngine& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_gradient_fill_a(kTwoStops, d); })); },
       "Fill Gradient", "fill", "url(#"},
      {"pattern", [](VXMSkiaEngine& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.js_set_pattern_fill_a(kTile, d); })); },
       "Fill Pattern", "fill", "url(#"},
      {"mesh",
       [](VXMSkiaEngine& e) {
         EXPECT_EQ(answer_of<std::string>([&](VXMCompletion<std::string> d) { e.js_apply_mesh_gradient_a(kMesh, d); }),
                   "mesh");
       },
       "Fill Gradient", "fill", "url(#"},
      {"gradient preview committed",
       [](VXMSkiaEngine& e) {
         // Two calls change the element here, yet the checks below demand a single undo step: the
         // preview must not leave one of its own.
         e.js_gradient_preview_now(kTwoStops);
         EXPECT_TRUE(e.js_gradient_preview_end_now(kTwoStops));
       },
       "Fill Gradient", "fill", "url(#"},
      {"marker", [](VXMSkiaEngine& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.setMarker("end", "arrow", d); })); },
       "End Marker", "marker-end", "url(#", "path_only.svg", "p"},
      {"non-scaling stroke",
       [](VXMSkiaEngine& e) { EXPECT_TRUE(completed([&](VXMDone d) { e.setNonScalingStroke(true, d); })); },
       "Vector Effect", "vector-effect", "non-scaling-stroke"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RealDrawing d(native_fixture(row.fixture));
    d.select({row.id});
    const std::string before = d.model.serializeMaster().value_or("");
    row.call(*d.engine);
    EXPECT_EQ(d.model.undoCursor(), 1);
    EXPECT_EQ(d.model.undoLabel(), row.label);
    EXPECT_EQ(d.controller->sync_steps(), 1);
    // rfind with position 0 can match only at the start, so this is a prefix test. The id after
    // "url(#" is left open.
    EXPECT_EQ(d.attr(row.id, row.attribute).rfind(row.starts, 0), 0u) << d.attr(row.id, row.attribute);
    ASSERT_TRUE(d.model.undo());
    // Compares the whole text, so anything the command added elsewhere in the drawing must go too,
    // not just the element's attribute.
    EXPECT_EQ(d.model.serializeMaster().value_or(""), before);
  }

  // A preview ended without a payload rolls back: no step, no sync.
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  const std::string before = d.model.serializeMaster().value_or("");
  d.engine->js_gradient_preview_now(kTwoStops);
  // Shows that the preview really changed the element; otherwise the unchanged text below could
  // also come from a preview that did nothing.
  EXPECT_EQ(d.attr("r1", "fill").rfind("url(#", 0), 0u);
  EXPECT_FALSE(d.engine->js_gradient_preview_end_now(std::nullopt));
  EXPECT_EQ(d.model.serializeMaster().value_or(""), before);
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}
