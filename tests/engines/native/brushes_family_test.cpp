// The brushes and hatch palettes' operations: what each sends to the model,
// when it refuses before the drawing is looked at, the sync step and the
// re-selection, what the stores receive (a table on the recording model),
// then the operations on a real drawing: one labelled step each, queries and
// definitions that leave the history alone, and undo to the bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/native/command_fakes.h"
#include "engines/values/asset_defs.h"

using namespace enginetest;

namespace {

// The recording model with the brush and hatch commands (answering from
// `answers`, else the selection given).
class BrushesRecordingModel : public RecordingModel {
 public:
  // Has no answer to give, so the call is just recorded. An absent text is written as null, which
  // is how the table for the active brush recognises a cleared brush.
  void setActiveBrushJSON(const VXMOptString& text) override { record("setActiveBrushJSON", json::array({opt(text)})); }
  // The answer is JSON text inside a string, not an object, so the engine has to parse it. That
  // lets a test put broken or non-object text in `answers`.
  VXMOptString masterDefineBrushJSON(const VXMStrings& nids) override {
    return cmd<VXMOptString>("masterDefineBrushJSON", json::array({nids}), std::string(R"({"markup":"<m/>"})"));
  }
  VXMOptString masterDefineHatchJSON(const VXMStrings& nids) override {
    return cmd<VXMOptString>("masterDefineHatchJSON", json::array({nids}), std::string(R"({"markup":"<h/>"})"));
  }
  VXMOptString masterHatchDefForSelection(const VXMStrings& nids) override {
    return cmd<VXMOptString>("masterHatchDefForSelection", json::array({nids}),
                             std::string(R"({"markup":"<h/>","angle":45})"));
  }
  std::optional<VXMStrings> masterApplyBrushToSelection(const VXMStrings& nids, const VXMOptString& j) override {
    return ids("masterApplyBrushToSelection", json::array({nids, opt(j)}), nids);
  }
  std::optional<VXMStrings> masterUpdateBrushOnSelection(const VXMStrings& nids, const VXMOptString& j) override {
    return ids("masterUpdateBrushOnSelection", json::array({nids, opt(j)}), nids);
  }
  std::optional<VXMStrings> masterRemoveBrushFromSelection(const VXMStrings& nids) override {
    return ids("masterRemoveBrushFromSelection", json::array({nids}), nids);
  }
  std::optional<VXMStrings> masterApplyHatchToSelection(const VXMStrings& nids, const VXMOptString& j) override {
    return ids("masterApplyHatchToSelection", json::array({nids, opt(j)}), nids);
  }
  std::optional<VXMStrings> masterRemoveHatchFromSelection(const VXMStrings& nids) override {
    return ids("masterRemoveHatchFromSelection", json::array({nids}), nids);
  }

 private:
  // Keeps three outcomes apart for the commands that return ids: no entry in `answers` gives
  // `fallback`, a JSON null gives no list at all, and an array gives that list, which may be
  // empty. The engine is expected to answer false for both the null and the empty list.
  std::optional<VXMStrings> ids(const char* name, json args, const VXMStrings& fallback) {
    record(name, std::move(args));
    auto it = answers.find(name);
    // Without an entry the ids passed in come back, so removing a hatch from "3" and "4" is
    // expected to select "3" and "4" again.
    if (it == answers.end()) return fallback;
    // Null has to be caught here, because reading a null as a list of strings would throw.
    if (it->second.is_null()) return std::nullopt;
    return it->second.get<VXMStrings>();
  }
};

// One engine with its recording model, a controller and lists for what the callbacks receive. The
// engine owns the model, so `model` must not be used after `engine` is gone. The callbacks capture
// `this`, so the road must not be copied or moved.
struct BrushesRoad {
  BrushesRecordingModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  std::vector<nlohmann::json> brushes_added, hatches_adopted;
  std::vector<VXMStrings> selected;

  BrushesRoad() {
    auto m = std::make_unique<BrushesRecordingModel>();
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    engine->gui_delegatex_store = controller;
    engine->onApplySelectionNids = [this](const VXMStrings& nids) { selected.push_back(nids); };
    // The brush store answers whether it took the definition, and the engine passes that on as its
    // own result. The hatch callback below returns nothing, so a hatch that was handed over counts
    // as success.
    engine->addBrushFromDefinition = [this](const nlohmann::json& d) {
      brushes_added.push_back(d);
      return true;
    };
    engine->adoptHatchDefinition = [this](const nlohmann::json& d) { hatches_adopted.push_back(d); };
  }
};

// "name [nids, text]" as the recording model writes a command with JSON text.
std::string brushes_call(const char* name, const VXMStrings& nids, const std::string& text) {
  // The definition is sent as a string, so it is quoted a second time inside the arguments: the
  // text {"id":"b1"} appears as "{\"id\":\"b1\"}". Building the line with the JSON library gets
  // this escaping right.
  return std::string(name) + " " + nlohmann::json::array({nlohmann::json(nids), text}).dump();
}

VXMBrushDef brushes_brush(const std::string& id, const std::string& name, const std::string& markup,
                          double spacing) {
  VXMBrushDef b;
  b.id = id;
  b.name = name;
  b.markup = markup;
  b.spacing = spacing;
  return b;
}

// Takes no name, count or size; these keep the defaults of the type, and a test that depends on
// one sets it afterwards.
VXMHatchDef brushes_hatch(const std::string& id, const std::string& markup, double spacing, double angle) {
  VXMHatchDef h;
  h.id = id;
  h.markup = markup;
  h.spacing = spacing;
  h.angle = angle;
  return h;
}

// A valid brush: it has artwork and a finite spacing. The refusal rows start from a copy and spoil
// one field, so that field alone explains the refusal. Being at namespace scope, it can be used in
// the table's lambdas without a capture, unlike the spoiled copies.
const VXMBrushDef kBrushesDot = brushes_brush("b1", "Dot", "<circle r=\"2\"/>", 4);
const VXMHatchDef kBrushesHatch = brushes_hatch("h1", "<line x2=\"10\"/>", 3, 45);

}  // namespace

TEST(BrushesFamily, ApplyUpdateAndRemoveOnTheSelection) {
  VXMBrushDef nanBrush = kBrushesDot;
  // JSON has no NaN, and the library would write null in its place. The brush must therefore be
  // refused before it is turned into text; the row expects false and no command.
  nanBrush.spacing = NAN;
  VXMBrushDef badText = kBrushesDot;
  // These bytes can't occur in UTF-8, and writing such a string as JSON throws by default. The
  // caller must still get a plain false, with nothing sent.
  badText.name = "\xFF\xFE";
  VXMHatchDef infHatch = kBrushesHatch;
  // Infinity has no JSON form either, so the hatch's angle must meet the same refusal as the
  // brush's spacing.
  infHatch.angle = INFINITY;
  // The engine has to send exactly the text that `toJSON` gives here, so the rows compare whole
  // commands, artwork and quoting included.
  const std::string dotJSON = kBrushesDot.toJSON().dump();
  const std::string hatchJSON = kBrushesHatch.toJSON().dump();

  // One operation on a fresh road. All the operations here answer a bool, so the rows share one
  // completion type.
  struct Case {
    const char* what;
    std::function<void(VXMSkiaEngine&, VXMCompletion<bool>)> call;
    VXMStrings selection;
    std::optional<nlohmann::json> answer;  // of the command; none: the selection
    bool result;
    // An empty list means that the engine refused before asking the model: nothing was selected,
    // the artwork was missing, or a value had no JSON form. Rows where the model itself declines
    // do list the command.
    std::vector<std::string> commands;
    // Counts 1 when the model returned at least one id. An empty list or a null means nothing
    // changed, so there is no sync.
    int syncs;
    // Removing a brush, applying a hatch and removing a hatch hand the returned ids to the canvas.
    // Applying or updating a brush does not: the first row gets "7" from the model and still
    // expects no selection here.
    std::vector<VXMStrings> selected;
  } cases[] = {
      {"a brush applied", [](auto& e, auto d) { e.js_apply_brush_to_selection_a(kBrushesDot, d); }, {"3", "4"},
       nlohmann::json(VXMStrings{"7"}), true,
       {brushes_call("masterApplyBrushToSelection", {"3", "4"}, dotJSON)}, 1, {}},
      {"a brush updated", [](auto& e, auto d) { e.js_update_brush_on_selection_a(kBrushesDot, d); }, {"3"},
       std::nullopt, true, {brushes_call("masterUpdateBrushOnSelection", {"3"}, dotJSON)}, 1, {}},
      {"nothing can carry the brush", [](auto& e, auto d) { e.js_apply_brush_to_selection_a(kBrushesDot, d); },
       {"3"}, nlohmann::json::array(), false,
       {brushes_call("masterApplyBrushToSelection", {"3"}, dotJSON)}, 0, {}},
      {"the model answers null", [](auto& e, auto d) { e.js_update_brush_on_selection_a(kBrushesDot, d); }, {"3"},
       nlohmann::json(), false,
       {brushes_call("masterUpdateBrushOnSelection", {"3"}, dotJSON)}, 0, {}},
      {"an empty selection", [](auto& e, auto d) { e.js_apply_brush_to_selection_a(kBrushesDot, d); }, {},
       std::nullopt, false, {}, 0, {}},
      {"a brush without artwork", [](auto& e, auto d) { e.js_apply_brush_to_selection_a(VXMBrushDef{}, d); }, {"3"},
       std::nullopt, false, {}, 0, {}},
      {"a spacing that is not a number", [&](auto& e, auto d) { e.js_apply_brush_to_selection_a(nanBrush, d); },
       {"3"}, std::nullopt, false, {}, 0, {}},
      {"a name that is not UTF-8", [&](auto& e, auto d) { e.js_update_brush_on_selection_a(badText, d); }, {"3"},
       std::nullopt, false, {}, 0, {}},
      {"a brush removed: the spines selected", [](auto& e, auto d) { e.js_remove_brush_from_selection_a(d); },
       {"3"}, nlohmann::json(VXMStrings{"8", "9"}), true, {R"(masterRemoveBrushFromSelection [["3"]])"}, 1, {{"8", "9"}}},
      {"no brush to remove", [](auto& e, auto d) { e.js_remove_brush_from_selection_a(d); }, {"3"},
       nlohmann::json::array(), false, {R"(masterRemoveBrushFromSelection [["3"]])"}, 0, {}},
      {"a hatch applied and selected", [](auto& e, auto d) { e.js_apply_hatch_to_selection_a(kBrushesHatch, d); },
       {"3"}, nlohmann::json(VXMStrings{"12"}), true,
       {brushes_call("masterApplyHatchToSelection", {"3"}, hatchJSON)}, 1, {{"12"}}},
      {"an infinite hatch angle", [&](auto& e, auto d) { e.js_apply_hatch_to_selection_a(infHatch, d); }, {"3"},
       std::nullopt, false, {}, 0, {}},
      {"a hatch without artwork", [](auto& e, auto d) { e.js_apply_hatch_to_selection_a(VXMHatchDef{}, d); }, {"3"},
       std::nullopt, false, {}, 0, {}},
      {"a hatch removed", [](auto& e, auto d) { e.js_remove_hatch_from_selection_a(d); }, {"3", "4"}, std::nullopt,
       true, {R"(masterRemoveHatchFromSelection [["3","4"]])"}, 1, {{"3", "4"}}},
      {"no hatch on an empty selection", [](auto& e, auto d) { e.js_remove_hatch_from_selection_a(d); }, {},
       std::nullopt, false, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrushesRoad road;
    road.model->selection = c.selection;
    // The answer is stored under all five names, so a row need not say which command it sets. This
    // is harmless because a row sends at most one of them.
    if (c.answer)
      for (const char* name : {"masterApplyBrushToSelection", "masterUpdateBrushOnSelection",
                               "masterRemoveBrushFromSelection", "masterApplyHatchToSelection",
                               "masterRemoveHatchFromSelection"})
        road.model->answers[name] = *c.answer;
    EXPECT_EQ(answer_of<bool>([&](auto d) { c.call(*road.engine, d); }), c.result);
    EXPECT_EQ(road.model->commands(), c.commands);
    EXPECT_EQ(road.controller->sync_steps(), c.syncs);
    EXPECT_EQ(road.selected, c.selected);
  }
}

// Fixes the order of the checks: missing artwork is refused first, and only then does the engine
// look for a drawing and rebuild a lost one. In the other order, a call bound to fail would reload
// the document.
TEST(BrushesFamily, ArtworkIsCheckedBeforeTheDrawingIsLookedAt) {
  BrushesRoad road;
  road.model->master = false;
  int recoveries = 0;
  // Gives the engine a document to rebuild from and counts how often it asks. A count of 0 shows
  // that the refused calls didn't even start a recovery.
  road.engine->lastKnownDocumentSVG = [&] {
    ++recoveries;
    return std::optional<std::string>("<svg/>");
  };
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_brush_to_selection_a(VXMBrushDef{}, d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_hatch_to_selection_a(VXMHatchDef{}, d); }));
  EXPECT_TRUE(road.model->calls.empty());
  EXPECT_EQ(recoveries, 0);

  // A brush with artwork rebuilds the lost drawing before its command.
  road.model->selection = {"3"};
  EXPECT_TRUE(answer_of<bool>([&](auto d) { road.engine->js_apply_brush_to_selection_a(kBrushesDot, d); }));
  // Makes the front and back reads below valid, as neither may be used on an empty list. Just a
  // minimum is required, so the rebuild may send further commands between the load and the brush.
  ASSERT_GE(road.model->commands().size(), 2u);
  EXPECT_EQ(road.model->commands().front(), R"(loadMasterSVG ["<svg/>"])");
  // A find from the end that may start only at position 0 is a test for a prefix. The space after
  // the name rules out a longer command name with the same beginning.
  EXPECT_EQ(road.model->commands().back().rfind("masterApplyBrushToSelection ", 0), 0u);
}

TEST(BrushesFamily, TheActiveBrush) {
  struct Case {
    const char* what;
    std::optional<VXMBrushDef> brush;
    // The JSON text of the brush, or null to clear. A brush with empty artwork is sent as null
    // here, whereas applying one to the selection is refused.
    nlohmann::json sent;
  } cases[] = {
      {"a brush", kBrushesDot, kBrushesDot.toJSON().dump()},
      {"no brush clears", std::nullopt, nullptr},
      {"empty artwork clears", brushes_brush("b", "Empty", "", 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrushesRoad road;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_active_brush_a(c.brush, d); }));
    // Wrapping the value in an array gives the recorded form of the arguments, so clearing the
    // brush is expected as setActiveBrushJSON [null]. Comparing the whole list also rules out any
    // second command.
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{"setActiveBrushJSON " +
                                                               nlohmann::json::array({c.sent}).dump()});
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  BrushesRoad lost;
  lost.model->master = false;
  // The completion must run even though nothing is sent, or a caller waiting for it would never go
  // on.
  EXPECT_TRUE(completed([&](VXMDone d) { lost.engine->js_set_active_brush_a(kBrushesDot, d); }));
  EXPECT_EQ(lost.model->count("setActiveBrushJSON"), 0) << "no drawing: the active brush stays";
}

TEST(BrushesFamily, DefinitionsGoToTheStores) {
  struct Case {
    const char* what;
    bool hatch;
    VXMStrings selection;
    std::optional<nlohmann::json> answer;  // the model's text (a JSON string) or null; none: its default
    bool result;
    // The two kinds differ when nothing is selected. For a brush, the engine first has the model
    // seed missing nids and then asks with an empty list; for a hatch, it answers false without
    // asking.
    std::vector<std::string> commands;
    // How many definitions reached the store. Text that doesn't parse, or parses to something
    // other than an object, must hand over none, while a hatch object with empty markup still
    // counts as 1.
    size_t handed;
  } cases[] = {
      {"a brush of the selection", false, {"3"}, std::nullopt, true, {R"(masterDefineBrushJSON [["3"]])"}, 1},
      {"nothing selected: node ids first, the model decides", false, {}, std::nullopt, true,
       {"masterSeedUnmarkedNids []", "masterDefineBrushJSON [[]]"}, 1},
      {"the model has no brush", false, {"3"}, nlohmann::json(), false, {R"(masterDefineBrushJSON [["3"]])"}, 0},
      {"not JSON", false, {"3"}, "{\"markup\":", false, {R"(masterDefineBrushJSON [["3"]])"}, 0},
      {"not an object", false, {"3"}, "[\"<m/>\"]", false, {R"(masterDefineBrushJSON [["3"]])"}, 0},
      {"a hatch of the selection", true, {"3"}, std::nullopt, true, {R"(masterDefineHatchJSON [["3"]])"}, 1},
      {"a hatch without artwork is still handed over", true, {"3"}, "{\"markup\":\"\"}", true,
       {R"(masterDefineHatchJSON [["3"]])"}, 1},
      {"no hatch of nothing", true, {}, std::nullopt, false, {}, 0},
      {"a hatch answer in invalid UTF-8", true, {"3"}, "{\"markup\":\"\xFF\"}", false,
       {R"(masterDefineHatchJSON [["3"]])"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrushesRoad road;
    road.model->selection = c.selection;
    if (c.answer) road.model->answers[c.hatch ? "masterDefineHatchJSON" : "masterDefineBrushJSON"] = *c.answer;
    EXPECT_EQ(answer_of<bool>([&](auto d) {
                c.hatch ? road.engine->js_define_hatch_a(d) : road.engine->js_define_brush_a(d);
              }),
              c.result);
    EXPECT_EQ(road.model->commands(), c.commands);
    // Only the store that belongs to the row's kind is counted.
    EXPECT_EQ((c.hatch ? road.hatches_adopted : road.brushes_added).size(), c.handed);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  // The brushes store decides: its refusal, or no store, answers false.
  BrushesRoad refused;
  refused.model->selection = {"3"};
  refused.engine->addBrushFromDefinition = [](const nlohmann::json&) { return false; };
  EXPECT_FALSE(answer_of<bool>([&](auto d) { refused.engine->js_define_brush_a(d); }));
  // Assigning nullptr leaves no callback to call. The engine has to check for that, since calling
  // an empty std::function throws.
  refused.engine->addBrushFromDefinition = nullptr;
  EXPECT_FALSE(answer_of<bool>([&](auto d) { refused.engine->js_define_brush_a(d); }));
}

TEST(BrushesFamily, TheSelectionsHatchDefinition) {
  // What the first row's text must read as. It names no id or spacing, so these are "" and 0, and
  // its count of 2.7 is cut to 2.
  VXMHatchDef definedHatch = brushes_hatch("", "<h/>", 0, 45);
  definedHatch.count = 2;
  struct Case {
    const char* what;
    VXMStrings selection;
    // The model's answer, as JSON text in a string or as null. In "not an object" the text is
    // itself a quoted string: it parses, but holds no definition.
    nlohmann::json answer;
    std::optional<VXMHatchDef> expected;
  } cases[] = {
      {"a definition", {"3"}, R"({"markup":"<h/>","angle":45,"count":2.7})", definedHatch},
      {"empty artwork", {"3"}, R"({"markup":""})", std::nullopt},
      {"no hatch", {"3"}, nullptr, std::nullopt},
      {"not an object", {"3"}, "\"<h/>\"", std::nullopt},
      {"nothing selected", {}, R"({"markup":"<h/>"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrushesRoad road;
    road.model->selection = c.selection;
    road.model->answers["masterHatchDefForSelection"] = c.answer;
    EXPECT_EQ(answer_of<std::optional<VXMHatchDef>>([&](auto d) { road.engine->js_hatch_def_for_selection_a(d); }),
              c.expected);
    // With nothing selected the query must not be sent at all. That row has a usable answer
    // waiting, so the result would be a hatch if the engine asked.
    EXPECT_EQ(road.model->count("masterHatchDefForSelection"), c.selection.empty() ? 0 : 1);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(BrushesFamily, OnADrawing) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><g id=\"L\"><title>Layer</title>"
      "<path id=\"spine\" d=\"M10 10 L90 10\" stroke=\"black\"/>"
      "<rect id=\"art\" x=\"100\" y=\"100\" width=\"4\" height=\"4\" fill=\"red\"/></g></svg>";
  RealDrawing d(text);
  const std::string start = d.saved();
  std::vector<nlohmann::json> brushes, hatches;
  std::vector<VXMStrings> selected;
  d.engine->addBrushFromDefinition = [&](const nlohmann::json& def) {
    brushes.push_back(def);
    return true;
  };
  d.engine->adoptHatchDefinition = [&](const nlohmann::json& def) { hatches.push_back(def); };
  d.engine->onApplySelectionNids = [&](const VXMStrings& nids) { selected.push_back(nids); };

  // Definitions from the selection leave the history and the edited mark alone.
  d.select({"art"});
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_define_brush_a(f); }));
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_define_hatch_a(f); }));
  ASSERT_EQ(brushes.size(), 1u);
  ASSERT_EQ(hatches.size(), 1u);
  EXPECT_NE(brushes[0].value("markup", "").find("<rect"), std::string::npos) << brushes[0].dump();
  // The definition takes its width from the artwork: the selected rectangle is 4 wide.
  EXPECT_EQ(brushes[0].value("w", 0.0), 4);
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);

  // The defined artwork as a brush on the spine: one "Apply Brush" step.
  const VXMBrushDef brush = brushes_brush("B", "Brush 1", brushes[0].value("markup", ""), 5);
  d.select({"spine"});
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_apply_brush_to_selection_a(brush, f); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.model.undoLabel(), "Apply Brush");
  EXPECT_EQ(d.controller->sync_steps(), 1);
  EXPECT_TRUE(selected.empty()) << "applying leaves the selection as the model left it";

  // Removing it (the model selected the stroke) selects the spine left behind.
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_remove_brush_from_selection_a(f); }));
  EXPECT_EQ(d.model.undoCursor(), 2);
  // The size checks stop the test before the indexing below could read past the end of either
  // list.
  ASSERT_EQ(selected.size(), 1u);
  ASSERT_EQ(selected[0].size(), 1u);
  // The ids handed to the canvas must agree with the model's own selection, or the two would show
  // different objects as selected. The next check makes sure that what was left is a path with
  // data in `d`.
  EXPECT_EQ(d.model.masterSelectionNids(), selected[0]);
  EXPECT_FALSE(d.model.masterScene()->find(d.model.masterNodeIdsForNids(selected[0]).at(0))->attr("d").empty());

  // A hatch on the rectangle: applied, read back, removed.
  d.select({"art"});
  VXMHatchDef hatch = brushes_hatch("H", "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" stroke=\"black\"/>", 2, 30);
  // The helper leaves the size at its default, so the artwork's size is set by hand to match the
  // line, which runs from 0 to 10.
  hatch.w = 10;
  hatch.h = 1;
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_apply_hatch_to_selection_a(hatch, f); }));
  EXPECT_EQ(d.model.undoCursor(), 3);
  ASSERT_EQ(selected.size(), 2u);
  // The callback only stores the ids, so the test selects the hatched object itself. Reading the
  // hatch back and removing it both depend on this selection.
  d.model.masterScene()->set_selection(d.model.masterNodeIdsForNids(selected[1]));
  // Remembered so that the check after the query compares with the state just before it, here 3
  // steps.
  const int64_t before = d.model.undoCursor();
  const std::optional<VXMHatchDef> read =
      answer_of<std::optional<VXMHatchDef>>([&](auto f) { d.engine->js_hatch_def_for_selection_a(f); });
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->markup.empty());
  EXPECT_EQ(d.model.undoCursor(), before) << "a query leaves no step";
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_remove_hatch_from_selection_a(f); }));
  EXPECT_EQ(d.model.undoCursor(), 4);

  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  // Four steps have been undone: brush applied, brush removed, hatch applied, hatch removed.
  // Emptying the main queue before saving keeps any work still waiting there from being missed.
  // The two definitions made at the start added no step, so they must not show in the saved text
  // either.
  drain_main_queue();
  EXPECT_EQ(d.saved(), start);
}
