// Blends, Expand Appearance, crop marks, Flatten Transparency and the mesh
// seed: what each sends, its answer, the sync step and the selection handed
// to the canvas (a table on the recording model), the capability answers
// read leniently, and blends and crop marks on a real drawing.
#include <gtest/gtest.h>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// Answers the commands of this family with fixed values. `cmd` puts the name and JSON arguments on
// record, and an entry in `answers` under that name replaces the default. The ids from making,
// releasing and expanding ("70" to "72", "80" to "82") differ from the ids those rows select, so a
// selection that holds them must have come from the command's answer.
class BlendsModel : public RecordingModel {
 public:
  VXMStrings masterBlendMake(const VXMStrings& nids, int64_t steps) override {
    return cmd<VXMStrings>("masterBlendMake", json::array({nids, steps}), VXMStrings{"70"});
  }
  VXMStrings masterBlendSetSteps(const VXMStrings& nids, int64_t steps) override {
    return cmd<VXMStrings>("masterBlendSetSteps", json::array({nids, steps}), VXMStrings{"70"});
  }
  VXMStrings masterBlendRelease(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterBlendRelease", json::array({nids}), VXMStrings{"71", "72"});
  }
  json masterBlendCaps(const VXMStrings& nids) override {
    return cmd<json>("masterBlendCaps", json::array({nids}), json{{"make", true}, {"release", false}, {"steps", 4}});
  }
  VXMStrings masterExpandAppearance(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterExpandAppearance", json::array({nids}), VXMStrings{"80", "81", "82"});
  }
  bool masterCanExpandAppearance(const VXMStrings& nids) override {
    return cmd<bool>("masterCanExpandAppearance", json::array({nids}), true);
  }
  VXMStrings masterCropMarksMake(const VXMStrings& nids) override {
    return cmd<VXMStrings>("masterCropMarksMake", json::array({nids}), nids);
  }
  bool masterCropMarksRelease() override { return cmd<bool>("masterCropMarksRelease", json::array(), true); }
  // The flags are the numbers 1 and 0 rather than booleans, so the crop caps row also covers the
  // lenient reading: it expects [true, false] from them.
  json masterCropMarksCaps(const VXMStrings& nids) override {
    return cmd<json>("masterCropMarksCaps", json::array({nids}), json{{"make", 1}, {"release", 0}});
  }
  bool masterFlattenTransparency(const VXMStrings& nids, const VXMOptString& bg) override {
    return cmd<bool>("masterFlattenTransparency", json::array({nids, opt(bg)}), true);
  }
  bool masterCanFlattenTransparency(const VXMStrings& nids) override {
    return cmd<bool>("masterCanFlattenTransparency", json::array({nids}), true);
  }
  std::string masterMeshSeedFill(const VXMStrings& nids) override {
    return cmd<std::string>("masterMeshSeedFill", json::array({nids}), "#ff0000");
  }
};

// One engine on a fresh model, with a controller that counts sync steps and a list of the
// selections handed to the canvas. The engine owns the model, so `model` is valid only while
// `engine` lives. The selection callback captures `this`, so a road has to stay where it was
// built: a copy's engine would still write to the first road's list.
struct BlendsRoad {
  BlendsModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  std::vector<VXMStrings> selected;
  BlendsRoad() {
    auto m = std::make_unique<BlendsModel>();
    // The raw pointer has to be taken before the move below, which leaves `m` empty.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    engine->gui_delegatex_store = controller;
    engine->onApplySelectionNids = [this](const VXMStrings& nids) { selected.push_back(nids); };
  }
};

// Each operation's answer as JSON.
template <class T>
std::function<nlohmann::json(VXMSkiaEngine&)> blends_answer(std::function<void(VXMSkiaEngine&, VXMCompletion<T>)> call) {
  // Turns an answer of type T into JSON, so operations that answer a count, a flag or a string fit
  // the same table column. T has to be named by the caller, since it can't be deduced from a
  // lambda. `call` is captured by value because the returned function outlives this one.
  return [call](VXMSkiaEngine& e) { return nlohmann::json(answer_of<T>([&](auto d) { call(e, d); })); };
}

// Gives an array in the order make, release, steps, which the expected values follow: json{true,
// false, 4} means make yes, release no, four steps.
nlohmann::json blends_caps(const VXMBlendCaps& c) { return {c.make, c.release, c.steps}; }

}  // namespace

TEST(BlendsFamily, CommandsAnswersSyncAndSelection) {
  using json = nlohmann::json;
  // The answer is the step count when the model returns ids, and 0 when it returns none or there
  // is no selection to send. Two shapes with 8 steps give 8, although the model made a single
  // object, "70".
  auto make8 = blends_answer<int64_t>([](auto& e, auto d) { e.js_blend_make_a(8, d); });
  auto caps = [](VXMSkiaEngine& e) {
    return blends_caps(answer_of<VXMBlendCaps>([&](auto d) { e.js_blend_caps_a(d); }));
  };
  auto cropCaps = [](VXMSkiaEngine& e) {
    const VXMMakeReleaseCaps c = answer_of<VXMMakeReleaseCaps>([&](auto d) { e.js_crop_marks_caps_a(d); });
    return json{c.make, c.release};
  };
  // One operation on a fresh road. `selection` is what the model reports as selected before the
  // call; the fields from `result` on are what must be seen afterwards.
  struct Case {
    const char* what;
    std::function<json(VXMSkiaEngine&)> call;
    VXMStrings selection;
    const char* command;  // whose answer `answer` sets
    // An empty optional keeps the model's default. A nullptr in a row is different: it makes an
    // optional that holds JSON null, as in "blend caps of no object", where the caps fall back to
    // [false, false, -1].
    std::optional<json> answer;
    // Making a blend and setting its steps answer with the step count, while releasing and
    // expanding answer with the number of ids returned: "71" and "72" give 2. In caps a missing
    // step count reads as -1, 6.9 is cut to 6, and the text "yes" counts as false.
    json result;
    std::vector<std::string> sent;
    // An edit that took effect counts 1. Queries, declined edits and calls that never reach the
    // model count 0.
    int syncs;
    // One entry for each time the engine hands ids to the canvas. Crop marks and flattening leave
    // it empty even when they succeed and sync.
    std::vector<VXMStrings> selected;
  } cases[] = {
      {"a blend of two shapes", make8, {"3", "4"}, "masterBlendMake", std::nullopt, 8,
       {R"(masterBlendMake [["3","4"],8])"}, 1, {{"70"}}},
      {"a blend of one shape", make8, {"3"}, "masterBlendMake", json::array(), 0, {R"(masterBlendMake [["3"],8])"}, 0,
       {}},
      {"a blend of nothing", make8, {}, "masterBlendMake", std::nullopt, 0, {}, 0, {}},
      {"blend steps", blends_answer<int64_t>([](auto& e, auto d) { e.js_blend_set_steps_a(12, d); }), {"70"},
       "masterBlendSetSteps", std::nullopt, 12, {R"(masterBlendSetSteps [["70"],12])"}, 1, {{"70"}}},
      {"a blend released", blends_answer<int64_t>([](auto& e, auto d) { e.js_blend_release_a(d); }), {"70"},
       "masterBlendRelease", std::nullopt, 2, {R"(masterBlendRelease [["70"]])"}, 1, {{"71", "72"}}},
      {"appearance expanded", blends_answer<int64_t>([](auto& e, auto d) { e.js_expand_appearance_a(d); }), {"3"},
       "masterExpandAppearance", std::nullopt, 3, {R"(masterExpandAppearance [["3"]])"}, 1, {{"80", "81", "82"}}},
      {"blend caps", caps, {"70"}, "masterBlendCaps", std::nullopt, json{true, false, 4},
       {R"(masterBlendCaps [["70"]])"}, 0, {}},
      {"blend caps without steps", caps, {"70"}, "masterBlendCaps", json{{"make", 1}, {"release", true}},
       json{true, true, -1}, {R"(masterBlendCaps [["70"]])"}, 0, {}},
      {"blend caps of text values and a fraction", caps, {"70"}, "masterBlendCaps",
       json{{"make", "yes"}, {"release", 0.0}, {"steps", 6.9}}, json{false, false, 6}, {R"(masterBlendCaps [["70"]])"},
       0, {}},
      {"blend caps of no object", caps, {"70"}, "masterBlendCaps", nullptr, json{false, false, -1},
       {R"(masterBlendCaps [["70"]])"}, 0, {}},
      {"blend caps of nothing selected: the model is not asked", caps, {}, "masterBlendCaps", std::nullopt,
       json{false, false, -1}, {}, 0, {}},
      {"can expand", blends_answer<bool>([](auto& e, auto d) { e.js_can_expand_appearance_a(d); }), {"3"},
       "masterCanExpandAppearance", false, false, {R"(masterCanExpandAppearance [["3"]])"}, 0, {}},
      {"crop marks made", blends_answer<bool>([](auto& e, auto d) { e.js_crop_marks_make_a(d); }), {"3"},
       "masterCropMarksMake", std::nullopt, true, {R"(masterCropMarksMake [["3"]])"}, 1, {}},
      {"crop marks released with nothing selected",
       blends_answer<bool>([](auto& e, auto d) { e.js_crop_marks_release_a(d); }), {}, "masterCropMarksRelease",
       std::nullopt, true, {"masterCropMarksRelease []"}, 1, {}},
      {"no crop marks to release", blends_answer<bool>([](auto& e, auto d) { e.js_crop_marks_release_a(d); }), {"3"},
       "masterCropMarksRelease", false, false, {"masterCropMarksRelease []"}, 0, {}},
      {"crop caps asked with nothing selected", cropCaps, {}, "masterCropMarksCaps", std::nullopt, json{true, false},
       {"masterCropMarksCaps [[]]"}, 0, {}},
      {"transparency flattened",
       blends_answer<bool>([](auto& e, auto d) { e.js_flatten_transparency_a("#ffffff", d); }), {"3"},
       "masterFlattenTransparency", std::nullopt, true, {R"(masterFlattenTransparency [["3"],"#ffffff"])"}, 1, {}},
      {"flattening declined", blends_answer<bool>([](auto& e, auto d) { e.js_flatten_transparency_a("", d); }),
       {"3"}, "masterFlattenTransparency", false, false, {R"(masterFlattenTransparency [["3"],""])"}, 0, {}},
      {"can flatten", blends_answer<bool>([](auto& e, auto d) { e.js_can_flatten_transparency_a(d); }), {"3"},
       "masterCanFlattenTransparency", std::nullopt, true, {R"(masterCanFlattenTransparency [["3"]])"}, 0, {}},
      {"mesh seed", blends_answer<std::string>([](auto& e, auto d) { e.js_mesh_seed_fill_a(d); }), {"3"},
       "masterMeshSeedFill", std::nullopt, "#ff0000", {R"(masterMeshSeedFill [["3"]])"}, 0, {}},
      {"mesh seed of nothing", blends_answer<std::string>([](auto& e, auto d) { e.js_mesh_seed_fill_a(d); }), {},
       "masterMeshSeedFill", std::nullopt, "", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlendsRoad road;
    road.model->selection = c.selection;
    if (c.answer) road.model->answers[c.command] = *c.answer;
    // The call has to come first, since it fills the records that the next three checks read.
    EXPECT_EQ(c.call(*road.engine), c.result);
    EXPECT_EQ(road.model->commands(), c.sent);
    EXPECT_EQ(road.controller->sync_steps(), c.syncs);
    EXPECT_EQ(road.selected, c.selected);
  }

  // Without a drawing (none to rebuild): the defaults, nothing sent.
  BlendsRoad lost;
  // The road sets no source for a last known document, so the engine has nothing to load in place
  // of the missing drawing.
  lost.model->master = false;
  lost.model->selection = {"3"};
  // Crop caps are asked even with an empty selection, and the model's default would read as [true,
  // false], so two false flags show that the missing drawing stopped the query.
  EXPECT_EQ(cropCaps(*lost.engine), (json{false, false}));
  EXPECT_EQ(make8(*lost.engine), 0);
  EXPECT_FALSE(answer_of<bool>([&](auto d) { lost.engine->js_crop_marks_release_a(d); }));
  EXPECT_TRUE(lost.model->commands().empty());
}

TEST(BlendsFamilyOnADrawing, BlendAndCropMarksAreStepsAndUndoGivesTheBytes) {
  RealDrawing d(native_fixture("drawing.svg"));
  const std::string start = d.saved();
  std::vector<VXMStrings> selected;
  d.engine->onApplySelectionNids = [&](const VXMStrings& nids) { selected.push_back(nids); };

  d.select({"r1", "r2"});
  EXPECT_EQ(answer_of<int64_t>([&](auto f) { d.engine->js_blend_make_a(8, f); }), 8);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(d.model.undoCursor(), 1);
  // The callback above merely stores the ids, so the test selects the new blend itself. The scene
  // takes node ids, hence the translation from nids. The caps below are then asked about the blend
  // and must report the 8 steps it was made with.
  d.model.masterScene()->set_selection(d.model.masterNodeIdsForNids(selected[0]));
  const VXMBlendCaps caps = answer_of<VXMBlendCaps>([&](auto f) { d.engine->js_blend_caps_a(f); });
  EXPECT_TRUE(caps.release);
  EXPECT_EQ(caps.steps, 8);

  d.select({"e1"});
  EXPECT_EQ(answer_of<int64_t>([&](auto f) { d.engine->js_blend_make_a(8, f); }), 0) << "one shape";
  // The refused blend must not leave an empty step behind: the history still holds just the first
  // blend.
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(answer_of<std::string>([&](auto f) { d.engine->js_mesh_seed_fill_a(f); }).empty(), false);
  EXPECT_EQ(d.model.undoCursor(), 1) << "the seed is a query";

  // Release is tried before and after making the marks. The first try answers false and adds no
  // step, as the cursor shows by reaching 2, not 3, after the make; the second answers true and
  // moves it to 3.
  EXPECT_FALSE(answer_of<bool>([&](auto f) { d.engine->js_crop_marks_release_a(f); })) << "none yet";
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_crop_marks_make_a(f); }));
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_TRUE(answer_of<VXMMakeReleaseCaps>([&](auto f) { d.engine->js_crop_marks_caps_a(f); }).release);
  EXPECT_TRUE(answer_of<bool>([&](auto f) { d.engine->js_crop_marks_release_a(f); }));
  EXPECT_EQ(d.model.undoCursor(), 3);

  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  // By now three steps are undone: the blend, the crop marks and their release. The main queue is
  // emptied before saving, so work still waiting there can't be missed by the comparison.
  drain_main_queue();
  EXPECT_EQ(d.saved(), start);
}
