// Layers and selection by layer: what each member sends to the model, when
// the sync step runs, how the model's JSON is read, the selections handed to
// the canvas, and the same members on a real drawing (undo gives the bytes back).
#include <gtest/gtest.h>

#include "engines/drawing_test_util.h"
#include "engines/values/layer_rows.h"

using namespace enginetest;

namespace {

using Boxes = std::map<std::string, std::vector<double>>;
using Texts = std::map<std::string, std::string>;

// Records what reached the canvas through onApplySelectionNids.
struct Applied {
  // One entry is kept per hook call, so a list holding one empty selection (the canvas was told to
  // clear) differs from an empty list (the canvas was not told anything).
  std::vector<VXMStrings> selections;
  void hook(VXMSkiaEngine& engine) {
    // The lambda keeps a pointer to this object, so an Applied must neither move nor end while the
    // engine can still call the hook.
    engine.onApplySelectionNids = [this](const VXMStrings& nids) { selections.push_back(nids); };
  }
};

}  // namespace

// ---- the commands on a recording model -------------------------------------------------------

TEST(LayerCommands, EachSendsOneModelCommandAndSyncsOnlyAfterAYes) {
  // Each row runs three times: the model says yes, the model says no, and there is no drawing. The
  // done callback must come in all three cases, or a caller waiting for it would hang.
  struct Row {
    const char* name;
    std::function<void(VXMSkiaEngine&, VXMDone)> call;
    std::string command;
    // False for selecting a layer alone: that command is sent like the others, but even a yes runs
    // no sync step.
    bool syncs;  // after a YES
  };
  const std::vector<Row> rows = {
      {"options", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_set_options_a("A", "B", "#112233", false, true, d); },
       R"(masterLayerSetOptions ["A","B","#112233",false,true])", true},
      {"locked", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_set_locked_a("A", true, d); },
       R"(masterLayerSetLocked ["A",true])", true},
      {"visible", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_set_visible_a("A", false, d); },
       R"(masterLayerSetVisible ["A",false])", true},
      {"select: the answer is not used", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_select_a("A", d); },
       R"(masterSetCurrentLayer ["A"])", false},
      {"create with a generated name", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_create_a("", d); },
       R"(masterLayerCreate [""])", true},
      {"delete", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_delete_a("A", d); }, R"(masterLayerDelete ["A"])",
       true},
      {"move", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_move_a("A", -2, d); }, R"(masterLayerMove ["A",-2])",
       true},
      {"clone", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_clone_a("A", "A copy", d); },
       R"(masterLayerClone ["A","A copy"])", true},
      {"merge down", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_merge_down_a("A", d); },
       R"(masterLayerMergeDown ["A"])", true},
      {"merge all", [](VXMSkiaEngine& e, VXMDone d) { e.js_layer_merge_all_a(d); }, "masterLayerMergeAll []", true},
      {"reverse", [](VXMSkiaEngine& e, VXMDone d) { e.js_layers_reverse_a(d); }, "masterLayersReverse []", true},
      {"show elements", [](VXMSkiaEngine& e, VXMDone d) { e.js_element_set_visible_a({"r1", "r2"}, true, d); },
       R"(masterSetElementsVisible [["r1","r2"],true])", true},
      {"lock elements", [](VXMSkiaEngine& e, VXMDone d) { e.js_element_set_locked_a({"r1"}, true, d); },
       R"(masterSetElementsLocked [["r1"],true])", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fake looks up answers by bare command name, so the text is cut at its first space:
    // masterLayerMove ["A",-2] gives masterLayerMove.
    const std::string command = row.command.substr(0, row.command.find(' '));
    for (bool yes : {true, false}) {
      FakeRoad road;
      // Only the refusal is set up, since the fake says yes by default.
      if (!yes) road.model->answers[command] = false;
      EXPECT_TRUE(completed([&](VXMDone d) { row.call(*road.engine, d); }));
      // The command is expected in both passes, because a no from the model can come only after it
      // was asked.
      EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.command});
      // The condition groups as (yes and syncs), so one step is expected for a yes on a syncing
      // row and none in the three other combinations.
      EXPECT_EQ(road.controller->sync_steps(), yes && row.syncs ? 1 : 0);
    }
    // No drawing, and none to rebuild: nothing is sent.
    FakeRoad none;
    none.model->master = false;
    EXPECT_TRUE(completed([&](VXMDone d) { row.call(*none.engine, d); }));
    EXPECT_TRUE(none.model->commands().empty());
    EXPECT_EQ(none.controller->sync_steps(), 0);
  }
}

// An empty id list is a finished request, so the members call back without asking the model
// anything, not even whether a drawing exists.
TEST(LayerCommands, EmptyElementIdListsEndBeforeLookingForTheDrawing) {
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    FakeRoad road;
    // With no drawing present, a member that looked for it first would leave a trace in the
    // recorded calls.
    road.model->master = false;
    Applied applied;
    applied.hook(*road.engine);
    EXPECT_TRUE(completed([&](VXMDone d) {
      if (which == 0) road.engine->js_element_set_visible_a({}, false, d);
      if (which == 1) road.engine->js_element_set_locked_a({}, true, d);
      if (which == 2) road.engine->js_select_element_ids_a({}, true, d);
    }));
    // This reads calls rather than commands() because calls also records questions that commands()
    // leaves out, such as masterSelectionNids. The message evaluates front() only when the check
    // fails, and the list then has at least one entry.
    EXPECT_TRUE(road.model->calls.empty()) << road.model->calls.front();
    EXPECT_TRUE(applied.selections.empty());
  }
}

// ---- the queries ------------------------------------------------------------------------------

TEST(LayerQueries, LayersJSONIsReadLenientlyPerLayerAndStrictlyAsAWhole) {
  // An object without keys shows every default at once: no name, visible, unlocked, colour #4F80FF
  // and not current. The rows below rely on the same values for missing or mistyped keys.
  const VXMLayer defaults = layerFromDictionary(nlohmann::json::object());
  EXPECT_EQ(defaults, (VXMLayer{"", true, false, "#4F80FF", false, {}, {}}));
  struct Row {
    const char* name;
    // An absent value stands for a model that returned no text, which is a different input from an
    // empty array but gives the same empty result.
    std::optional<std::string> text;
    std::vector<VXMLayer> layers;
  };
  // Two levels of tolerance meet here. Inside a layer a wrong type falls back to that key's
  // default, so "locked":1 reads as unlocked and "visible":"no" as visible. An element that is not
  // an object voids the whole list: [{"name":"A"},3] gives no layers, not just A.
  const std::vector<Row> rows = {
      {"empty array", "[]", {}},
      {"no text", std::nullopt, {}},
      {"malformed", "[{\"name\":", {}},
      {"an object, not an array", R"({"name":"A"})", {}},
      {"an array holding a number", R"([{"name":"A"},3])", {}},
      {"an array holding null", R"([null])", {}},
      {"all keys, top first",
       R"([{"name":"Top","visible":false,"locked":true,"current":true,"color":"#ff0000"},{"name":"Bottom"}])",
       {{"Top", false, true, "#ff0000", true, {}, {}}, {"Bottom", true, false, "#4F80FF", false, {}, {}}}},
      {"mistyped values take their defaults",
       R"([{"name":7,"visible":"no","locked":1,"current":"true","color":255}])",
       {{"", true, false, "#4F80FF", false, {}, {}}}},
      {"visible null counts as visible", R"([{"name":"A","visible":null}])", {{"A", true, false, "#4F80FF", false, {}, {}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The decoder is checked by itself first and then through the engine, so a failure in the
    // second check alone points at the engine's handling of the answer.
    EXPECT_EQ(decodeLayersJSON(row.text), row.layers);
    FakeRoad road;
    // A row without text becomes a JSON null, which is how these tests make the fake return no
    // text.
    road.model->answers["masterLayersJSONWithCurrentLayer"] = row.text ? nlohmann::json(*row.text) : nlohmann::json();
    EXPECT_EQ(answer_of<std::vector<VXMLayer>>([&](auto d) { road.engine->js_get_layers_a(d); }), row.layers);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

// The model needs the current layer's name to mark that layer in its JSON, so the order of the two
// commands matters. A null name must not cut the query short.
TEST(LayerQueries, TheCurrentLayerNameIsAskedFirstAndPassedOnEvenWhenNull) {
  for (const nlohmann::json& current : {nlohmann::json("Front"), nlohmann::json()}) {
    FakeRoad road;
    road.model->answers["masterCurrentLayerName"] = current;
    answer_of<std::vector<VXMLayer>>([&](auto d) { road.engine->js_get_layers_a(d); });
    // The expected argument is built from the same value the model gave: "Front" yields ["Front"]
    // and null yields [null]. The decoded layers are not examined here.
    EXPECT_EQ(road.model->commands(),
              (std::vector<std::string>{"masterCurrentLayerName []",
                                        "masterLayersJSONWithCurrentLayer " + nlohmann::json::array({current}).dump()}));
  }
}

TEST(LayerQueries, BoxesAndMeshPreviewsAreTakenExactlyOrNotAtAll) {
  struct Row {
    const char* name;
    // Raw strings here are JSON values of type string that hold JSON text, not parsed objects. The
    // engine has to do the parsing.
    nlohmann::json text;  // the model's answer (null: no text)
    Boxes boxes;
    Texts previews;
  };
  // One bad entry empties the whole result: with "m2":3 the valid preview of m1 is dropped as
  // well. The length of a box is not checked, so "Front":[] survives as an empty list.
  const std::vector<Row> rows = {
      {"boxes", R"({"Back":[1,2.5,30,40],"Front":[]})", {{"Back", {1, 2.5, 30, 40}}, {"Front", {}}}, {}},
      {"previews", R"({"m1":"<g/>","m2":""})", {}, {{"m1", "<g/>"}, {"m2", ""}}},
      {"a box holding a text", R"({"Back":[1,"2",3,4]})", {}, {}},
      {"a preview that is a number", R"({"m1":"<g/>","m2":3})", {}, {}},
      {"an array", R"([1,2])", {}, {}},
      {"malformed", R"({"Back":[1,2)", {}, {}},
      {"no text", nullptr, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    // Both queries get the same text, so every row also tests the reader it was not written for.
    // Lists of numbers are no previews and strings are no boxes, hence the empty expectation on
    // the other side.
    road.model->answers["masterLayerBBoxesJSON"] = row.text;
    road.model->answers["masterMeshPreviewsJSON"] = row.text;
    EXPECT_EQ(answer_of<Boxes>([&](auto d) { road.engine->js_layer_bboxes_a(d); }), row.boxes);
    EXPECT_EQ(answer_of<Texts>([&](auto d) { road.engine->js_mesh_previews_a(d); }), row.previews);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  FakeRoad none;
  // Without a drawing the callers still get an answer, an empty one, and no command reaches the
  // model.
  none.model->master = false;
  EXPECT_TRUE(answer_of<Boxes>([&](auto d) { none.engine->js_layer_bboxes_a(d); }).empty());
  EXPECT_TRUE(answer_of<Texts>([&](auto d) { none.engine->js_mesh_previews_a(d); }).empty());
  EXPECT_TRUE(answer_of<std::vector<VXMLayer>>([&](auto d) { none.engine->js_get_layers_a(d); }).empty());
  EXPECT_TRUE(none.model->commands().empty());
}

// ---- selecting ----------------------------------------------------------------------------------

TEST(LayerSelection, ElementIdsSelectOrToggleThroughTheCanvasHookOnly) {
  struct Row {
    const char* name;
    VXMStrings selection;
    VXMStrings ids;  // the recording model maps ids to the same nids
    // False replaces the selection with the ids; true flips each of them in the selection the
    // model reports.
    bool toggle;
    std::vector<VXMStrings> applied;
  };
  // Toggling goes through the ids from left to right and works on the list as changed so far. From
  // {"1"}, the ids {"5","5"} first give {"1","5"} and then {"1"} again. The remaining order is
  // kept, and removing "1" from {"1","2","1"} takes the first occurrence and leaves {"2","1"}. The
  // last row expects one call with an empty selection, not the absence of a call.
  const std::vector<Row> rows = {
      {"replace", {"1"}, {"2", "3"}, false, {{"2", "3"}}},
      {"toggle removes a selected one", {"1", "2"}, {"1"}, true, {{"2"}}},
      {"toggle appends one not selected", {"1"}, {"5"}, true, {{"1", "5"}}},
      {"the same object twice is added and removed again", {"1"}, {"5", "5"}, true, {{"1"}}},
      {"only the first occurrence leaves", {"1", "2", "1"}, {"1"}, true, {{"2", "1"}}},
      {"toggle from nothing", {}, {"4", "3"}, true, {{"4", "3"}}},
      {"toggle everything away", {"7"}, {"7"}, true, {{}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->selection = row.selection;
    Applied applied;
    applied.hook(*road.engine);
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_select_element_ids_a(row.ids, row.toggle, d); }));
    EXPECT_EQ(applied.selections, row.applied);
    EXPECT_EQ(road.model->commands(),
              std::vector<std::string>{"masterNidsForElementIds " + nlohmann::json::array({row.ids}).dump()});
    // The present selection matters for toggling alone, so a plain replace must not ask for it.
    EXPECT_EQ(road.model->count("masterSelectionNids"), row.toggle ? 1 : 0);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  // Ids that name nothing select nothing; without the hook nothing happens.
  FakeRoad road;
  // The model finds none of the ids, and the hook is then not called at all, so the canvas keeps
  // what it had selected.
  road.model->answers["masterNidsForElementIds"] = nlohmann::json::array();
  Applied applied;
  applied.hook(*road.engine);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_select_element_ids_a({"nope"}, false, d); }));
  EXPECT_TRUE(applied.selections.empty());
  // No hook is installed on this road; the request must still end with its callback.
  FakeRoad unhooked;
  EXPECT_TRUE(completed([&](VXMDone d) { unhooked.engine->js_select_element_ids_a({"r1"}, true, d); }));
}

// Unlike selection by ids, an empty result is passed on here: choosing all of an empty layer has
// to clear the canvas selection.
TEST(LayerSelection, SelectAllInALayerHandsOverEvenAnEmptyList) {
  for (const VXMStrings& nids : {VXMStrings{"3", "4"}, VXMStrings{}}) {
    FakeRoad road;
    road.model->answers["masterSelectAllNids"] = nids;
    Applied applied;
    applied.hook(*road.engine);
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_layer_select_all_a("Empty", d); }));
    // Exactly one call is expected in both passes, for the empty list too.
    EXPECT_EQ(applied.selections, std::vector<VXMStrings>{nids});
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterSelectAllNids ["Empty"])"});
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

// The step starts from the first selected nid's place in the layer's list. A selection that is
// empty or lies outside the layer has no place there, so forward begins at the first candidate and
// backward at the last.
TEST(LayerSelection, CyclingStepsThroughTheCurrentLayerAndWraps) {
  struct Row {
    const char* name;
    VXMStrings selection;
    bool forward;
    std::vector<VXMStrings> applied;
  };
  const VXMStrings candidates = {"10", "11", "12"};
  // With candidates 10, 11, 12 the selection {"11","10"} goes forward to 12, because 11 stands
  // first in it; counting from 10 would have given 11. From 12 forward the list starts over at 10.
  const std::vector<Row> rows = {
      {"next", {"10"}, true, {{"11"}}},
      {"previous", {"11"}, false, {{"10"}}},
      {"forward from the last wraps to the first", {"12"}, true, {{"10"}}},
      {"backward from the first wraps to the last", {"10"}, false, {{"12"}}},
      {"nothing selected, forward: the first", {}, true, {{"10"}}},
      {"nothing selected, backward: the last", {}, false, {{"12"}}},
      {"only the first selected nid counts", {"11", "10"}, true, {{"12"}}},
      {"a selection outside the layer, backward: the last", {"99"}, false, {{"12"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->selection = row.selection;
    road.model->answers["masterCurrentLayerName"] = "Back";
    // These candidates come back for any layer name, so it is the comparison of commands below
    // that proves the name "Back" was passed along.
    road.model->answers["masterSelectAllNids"] = candidates;
    Applied applied;
    applied.hook(*road.engine);
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->cycleSelection(row.forward, d); }));
    EXPECT_EQ(applied.selections, row.applied);
    EXPECT_EQ(road.model->commands(),
              (std::vector<std::string>{"masterCurrentLayerName []", R"(masterSelectAllNids ["Back"])"}));
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  // An empty current layer selects nothing (the selection stays).
  FakeRoad empty;
  // With no candidates there is nothing to step to. The hook stays silent, in contrast to
  // selecting all in an empty layer, which clears.
  empty.model->answers["masterSelectAllNids"] = nlohmann::json::array();
  Applied applied;
  applied.hook(*empty.engine);
  EXPECT_TRUE(completed([&](VXMDone d) { empty.engine->cycleSelection(true, d); }));
  EXPECT_TRUE(applied.selections.empty());
}

// ---- on a real drawing ------------------------------------------------------------------------------

TEST(LayersOnADrawing, ListAndCommandsAreOneUndoStepEachWithTheBytesBack) {
  Drawing d(engine_fixture("layers.svg"));
  ASSERT_TRUE(d.model.hasMaster());
  // Choosing the layer first fixes which row of the list below is marked current.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_layer_select_a("Back", done); }));
  std::vector<VXMLayer> layers = answer_of<std::vector<VXMLayer>>([&](auto done) { d.engine->js_get_layers_a(done); });
  std::vector<std::pair<std::string, bool>> rows;
  for (const VXMLayer& l : layers) rows.emplace_back(l.name, l.current);
  // The list runs from the topmost layer down, so Front comes before Back.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{{"Front", false}, {"Empty", false}, {"Back", true}}));
  EXPECT_EQ(d.controller->sync_steps(), 0) << "queries and the current layer leave no step";
  EXPECT_FALSE(d.model.canUndo());

  struct Row {
    const char* name;
    std::function<void(VXMDone)> call;
  };
  // Every row starts from the untouched file because the loop undoes the one before it. This is
  // what lets "move" and "clone" still find a layer named Back after an earlier row renamed it to
  // Rear.
  const std::vector<Row> rows2 = {
      {"create", [&](VXMDone done) { d.engine->js_layer_create_a("", done); }},
      {"rename and recolour",
       [&](VXMDone done) { d.engine->js_layer_set_options_a("Back", "Rear", "#00ff00", true, false, done); }},
      {"hide", [&](VXMDone done) { d.engine->js_layer_set_visible_a("Front", false, done); }},
      {"lock", [&](VXMDone done) { d.engine->js_layer_set_locked_a("Front", true, done); }},
      {"move", [&](VXMDone done) { d.engine->js_layer_move_a("Back", 1, done); }},
      {"clone", [&](VXMDone done) { d.engine->js_layer_clone_a("Back", "Back copy", done); }},
      {"merge down", [&](VXMDone done) { d.engine->js_layer_merge_down_a("Front", done); }},
      {"merge all", [&](VXMDone done) { d.engine->js_layer_merge_all_a(done); }},
      {"reverse", [&](VXMDone done) { d.engine->js_layers_reverse_a(done); }},
      {"delete", [&](VXMDone done) { d.engine->js_layer_delete_a("Empty", done); }},
      {"hide objects", [&](VXMDone done) { d.engine->js_element_set_visible_a({"r1", "c1"}, false, done); }},
      {"lock objects", [&](VXMDone done) { d.engine->js_element_set_locked_a({"e1"}, true, done); }},
  };
  for (const Row& row : rows2) {
    SCOPED_TRACE(row.name);
    // The counter runs on across rows, so each row measures from its own starting value. Steps
    // that undoing may add thus stay out of the next row's count.
    const int steps = d.controller->sync_steps();
    const std::string before = d.saved();
    EXPECT_TRUE(completed(row.call));
    EXPECT_EQ(d.controller->sync_steps(), steps + 1);
    // Without this check a command that did nothing to the drawing could still pass the comparison
    // with the original bytes.
    EXPECT_NE(d.saved(), before);
    // The result is the number of undone steps. One is required even for commands that touch
    // several layers, such as merge all and reverse.
    EXPECT_EQ(d.undoAll(), 1);
    EXPECT_EQ(d.saved(), d.original);
  }
  // A layer that does not exist: nothing changes and no step is run.
  const int steps = d.controller->sync_steps();
  // The callback still comes for an unknown name, but the sync count stays the same and there is
  // nothing to undo.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_layer_delete_a("Nowhere", done); }));
  EXPECT_EQ(d.controller->sync_steps(), steps);
  EXPECT_FALSE(d.model.canUndo());
}

TEST(LayersOnADrawing, ShiftOAndPStepThroughTheCurrentLayerOnTheCanvasSelection) {
  Drawing d(engine_fixture("layers.svg"));
  std::vector<std::string> seen;
  // This hook does the canvas's part by making the handed-over nids the real selection. Without
  // that, every forward step would start from nothing and return r1 again.
  d.engine->onApplySelectionNids = [&](const VXMStrings& nids) {
    d.selectNids(nids);
    // Ids are recorded instead of nids so the expected order can be read against the drawing; a
    // nid without an element shows up as "?".
    for (const std::string& nid : nids) seen.push_back(d.elementNid(nid) ? d.elementNid(nid)->attr("id") : "?");
  };
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_layer_select_a("Back", done); }));
  for (bool forward : {true, true, true, true, false, false})
    EXPECT_TRUE(completed([&](VXMDone done) { d.engine->cycleSelection(forward, done); }));
  // Nothing selected: the first; then each next one, wrapping; then back, wrapping.
  EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "e1", "r1", "e1", "r2"}));
  // Selecting all in the empty layer clears the selection; select by id and toggle.
  seen.clear();
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_layer_select_all_a("Empty", done); }));
  // The empty list went through the hook into selectNids, which removes the r2 left selected by
  // the cycling.
  EXPECT_TRUE(d.model.masterSelectionNids().empty());
  // c1 did not turn up while cycling through Back, so this also shows that selecting by id is not
  // limited to the current layer.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_select_element_ids_a({"r1", "c1"}, false, done); }));
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_select_element_ids_a({"r1", "e1"}, true, done); }));
  // The toggle takes r1 out and appends e1, which turns r1, c1 into c1, e1.
  EXPECT_EQ(d.model.masterSelectionNids(), (VXMStrings{d.nid("c1"), d.nid("e1")}));
  EXPECT_FALSE(d.model.canUndo()) << "selecting leaves no step";
}

TEST(LayersOnADrawing, ALostDrawingIsRebuiltBeforeTheCommand) {
  Drawing d(engine_fixture("layers.svg"));
  // This supplies the text for the rebuild. In the tests on the fake nothing can be rebuilt, and
  // there the same kind of command is dropped.
  d.engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(d.original); };
  int reloads = 0;
  d.engine->onMasterReloaded = [&] { ++reloads; };
  // From here on the model has no drawing, so the next command must bring it back before it can
  // run.
  d.model.discardMaster();
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_layer_create_a("New", done); }));
  // The reload is announced once, for the rebuild that the create command set off.
  EXPECT_EQ(reloads, 1);
  const std::vector<VXMLayer> layers =
      answer_of<std::vector<VXMLayer>>([&](auto done) { d.engine->js_get_layers_a(done); });
  // The fixture's three layers plus the new one make four, so the command worked on the rebuilt
  // drawing and not on an empty one. The new layer is listed first, which is the top, and has
  // become the current one.
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers.front().name, "New");
  EXPECT_TRUE(layers.front().current);
}
