// The path operations and path effects of the menus and dialogs: what each
// sends, its answer, the sync step and whether the result is selected (a
// table on the recording model, with the arguments that never reach the
// drawing), then the effects on a real drawing with undo to the bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// Records path operations as JSON text and lets a test choose what they answer. The model's
// overrides pass name and arguments to the recording base; the road owns an engine around that
// model, plus a controller that counts sync steps and a list filled by the selection hook. Small
// wrappers turn the engine's asynchronous calls into plain functions with a number as result, so
// one table can hold them all. The last test leaves the fakes and runs hatch fill, anchor points
// and roughen on a real drawing.
class PathEffectsModel : public RecordingModel {
 public:
  VXMStrings masterPathfinderEx(const VXMStrings& nids, const VXMOptString& op) override {
    return made("masterPathfinderEx", json::array({nids, opt(op)}));
  }
  // The one override here that answers a flag, true by default; the others answer ids, and an
  // empty list means that nothing was done.
  bool masterAddAnchorPoints(const VXMStrings& nids) override {
    return cmd<bool>("masterAddAnchorPoints", json::array({nids}), true);
  }
  VXMStrings masterSubdividePaths(const VXMStrings& nids) override {
    return made("masterSubdividePaths", json::array({nids}));
  }
  // The seed is unsigned. The table sends 4000000000, which a signed 32-bit value would turn into
  // -294967296, and the recorded text would show it.
  VXMStrings masterRoughen(const VXMStrings& nids, double len, double dev, uint32_t seed) override {
    return made("masterRoughen", json::array({nids, len, dev, seed}));
  }
  VXMStrings masterTrimPath(const VXMStrings& nids, double start, double stop, bool complement) override {
    return made("masterTrimPath", json::array({nids, start, stop, complement}));
  }
  VXMStrings masterHatchFill(const VXMStrings& nids, double angle, double spacing, double width) override {
    return made("masterHatchFill", json::array({nids, angle, spacing, width}));
  }
  // stamp and style have 32 bits here, while the engine's call is given wider numbers. The table
  // sends the limits -2147483648 and 2147483647 through unchanged and expects 4294967297 to be
  // refused: cut to 32 bits it would become 1 and look like an ordinary stamp.
  VXMStrings masterPatternAlongPath(const VXMStrings& nids, int32_t stamp, double size, double spacing, double phase,
                                    int32_t style) override {
    return made("masterPatternAlongPath", json::array({nids, stamp, size, spacing, phase, style}));
  }

 private:
  // Answers `answers[name]`, else three new elements.
  VXMStrings made(const char* name, json args) {
    return cmd<VXMStrings>(name, std::move(args), VXMStrings{"50", "51", "52"});
  }
};

struct PathEffectsRoad {
  PathEffectsModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  std::vector<VXMStrings> selected;
  PathEffectsRoad() {
    auto m = std::make_unique<PathEffectsModel>();
    // Taken before the move below. The engine owns the model from then on, so this pointer is
    // valid only as long as the engine lives.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    engine->gui_delegatex_store = controller;
    // The hook holds this, so a road has to stay where it was built: a copy's engine would still
    // append to the first road's list.
    engine->onApplySelectionNids = [this](const VXMStrings& nids) { selected.push_back(nids); };
  }
};

// The count an effect answers.
std::function<int64_t(VXMSkiaEngine&)> path_effects_count(
    std::function<void(VXMSkiaEngine&, VXMCompletion<int64_t>)> call) {
  // answer_of supplies the completion and hands back its value, so the caller gets the count as if
  // the call were synchronous.
  return [call](VXMSkiaEngine& e) { return answer_of<int64_t>([&](auto d) { call(e, d); }); };
}

// -1 once an operation without an answer completed.
std::function<int64_t(VXMSkiaEngine&)> path_effects_done(std::function<void(VXMSkiaEngine&, VXMDone)> call) {
  // Both values lie outside the range of a count: -1 cannot be mistaken for "0 elements made", and
  // -2 fails the comparison when the operation did not complete properly.
  return [call](VXMSkiaEngine& e) { return completed([&](VXMDone d) { call(e, d); }) ? int64_t(-1) : int64_t(-2); };
}

}  // namespace

TEST(PathEffects, CommandsAnswersSyncAndSelection) {
  const VXMStrings three{"50", "51", "52"};
  auto roughen = path_effects_count([](auto& e, auto d) { e.js_roughen_a(4, 2.5, 4000000000u, d); });
  auto hatch = path_effects_count([](auto& e, auto d) { e.js_hatch_fill_a(45, 3, 0.5, d); });
  struct Case {
    const char* what;
    std::function<int64_t(VXMSkiaEngine&)> call;
    VXMStrings selection;
    std::optional<nlohmann::json> answer;  // of the command; none: its default
    // The number of ids the model answered, or 0 when it was not asked; -1 for operations that
    // answer nothing.
    int64_t result;
    std::vector<std::string> sent;
    int syncs;
    // One entry per call of the selection hook: {three} is a single call with three ids, {} is no
    // call at all.
    std::vector<VXMStrings> selected;
  } cases[] = {
      {"roughen", roughen, {"3"}, std::nullopt, 3, {R"(masterRoughen [["3"],4.0,2.5,4000000000])"}, 1, {three}},
      {"roughen of nothing eligible", roughen, {"3"}, nlohmann::json::array(), 0,
       {R"(masterRoughen [["3"],4.0,2.5,4000000000])"}, 0, {}},
      {"roughen of an empty selection", roughen, {}, std::nullopt, 0, {}, 0, {}},
      {"roughen of a length that is not a number",
       path_effects_count([](auto& e, auto d) { e.js_roughen_a(NAN, 2, 1, d); }), {"3"}, std::nullopt, 0, {}, 0, {}},
      {"trim path", path_effects_count([](auto& e, auto d) { e.js_trim_path_a(0.1, 0.9, true, d); }), {"3", "4"},
       nlohmann::json(VXMStrings{"7"}), 1, {R"(masterTrimPath [["3","4"],0.1,0.9,true])"}, 1, {{"7"}}},
      {"trim path to infinity", path_effects_count([](auto& e, auto d) { e.js_trim_path_a(0, INFINITY, false, d); }),
       {"3"}, std::nullopt, 0, {}, 0, {}},
      {"hatch fill over two shapes", hatch, {"3", "4"}, nlohmann::json(VXMStrings{"60", "61"}), 2,
       {R"(masterHatchFill [["3","4"],45.0,3.0,0.5])"}, 1, {{"60", "61"}}},
      {"hatch fill with a width that is not a number",
       path_effects_count([](auto& e, auto d) { e.js_hatch_fill_a(45, 3, NAN, d); }), {"3"}, std::nullopt, 0, {}, 0,
       {}},
      {"pattern along a path",
       path_effects_count([](auto& e, auto d) { e.js_pattern_along_path_a(-2147483648LL, 5, 10, 0.5, 2147483647LL, d); }),
       {"3"}, std::nullopt, 3, {R"(masterPatternAlongPath [["3"],-2147483648,5.0,10.0,0.5,2147483647])"}, 1, {three}},
      {"a stamp beyond 32 bits is refused, not wrapped",
       path_effects_count([](auto& e, auto d) { e.js_pattern_along_path_a(4294967297LL, 5, 10, 0, 1, d); }), {"3"},
       std::nullopt, 0, {}, 0, {}},
      {"a style beyond 32 bits is refused",
       path_effects_count([](auto& e, auto d) { e.js_pattern_along_path_a(1, 5, 10, 0, -2147483649LL, d); }), {"3"},
       std::nullopt, 0, {}, 0, {}},
      {"divide: synced, not selected",
       path_effects_done([](auto& e, auto d) { e.js_pathfinder_ex_a("divide", d); }), {"3", "4"}, std::nullopt, -1,
       {R"(masterPathfinderEx [["3","4"],"divide"])"}, 1, {}},
      {"divide of nothing", path_effects_done([](auto& e, auto d) { e.js_pathfinder_ex_a("divide", d); }), {"3"},
       nlohmann::json::array(), -1, {R"(masterPathfinderEx [["3"],"divide"])"}, 0, {}},
      {"anchor points added", path_effects_done([](auto& e, auto d) { e.js_add_anchor_points_a(d); }), {"3"},
       std::nullopt, -1, {R"(masterAddAnchorPoints [["3"]])"}, 1, {}},
      {"anchor points declined", path_effects_done([](auto& e, auto d) { e.js_add_anchor_points_a(d); }), {"3"},
       false, -1, {R"(masterAddAnchorPoints [["3"]])"}, 0, {}},
      {"subdivided", path_effects_done([](auto& e, auto d) { e.js_subdivide_path_a(d); }), {"3"}, std::nullopt, -1,
       {R"(masterSubdividePaths [["3"]])"}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathEffectsRoad road;
    road.model->selection = c.selection;
    // The answer is stored under all seven names, so a row need not say which command it runs;
    // only the command that is called reads it. Without an answer the model's defaults apply,
    // three ids or true.
    if (c.answer)
      for (const char* name : {"masterRoughen", "masterTrimPath", "masterHatchFill", "masterPatternAlongPath",
                               "masterPathfinderEx", "masterAddAnchorPoints", "masterSubdividePaths"})
        road.model->answers[name] = *c.answer;
    EXPECT_EQ(c.call(*road.engine), c.result);
    // Empty for refused arguments and for an empty selection: the engine has to stop before the
    // model, not rely on it to decline.
    EXPECT_EQ(road.model->commands(), c.sent);
    EXPECT_EQ(road.controller->sync_steps(), c.syncs);
    EXPECT_EQ(road.selected, c.selected);
  }

  // A lost drawing is rebuilt before the command.
  PathEffectsRoad lost;
  lost.model->master = false;
  lost.model->selection = {"3"};
  // Text the engine can rebuild from; with master false and no such text there would be nothing to
  // load.
  lost.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_EQ(roughen(*lost.engine), 3);
  // The load must be the first command recorded, because the effect needs a drawing to work on.
  // The count of 3 above shows that the effect then ran as well.
  EXPECT_EQ(lost.model->commands().front(), R"(loadMasterSVG ["<svg/>"])");
}

TEST(PathEffectsOnADrawing, HatchFillSelectsWhatItMadeAndUndoGivesTheBytes) {
  RealDrawing d(native_fixture("drawing.svg"));
  // Saved before any command; the last check compares the whole text with it.
  const std::string start = d.saved();
  std::vector<VXMStrings> selected;
  d.engine->onApplySelectionNids = [&](const VXMStrings& nids) { selected.push_back(nids); };

  d.select({"r1", "r2"});
  const int64_t made = answer_of<int64_t>([&](auto f) { d.engine->js_hatch_fill_a(45, 4, 1, f); });
  // The number of hatch elements depends on the shapes, so the test only asks for some and then
  // holds the selected ids against the answered count.
  EXPECT_GT(made, 0);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(int64_t(selected[0].size()), made);
  // Two shapes were filled, yet the undo cursor moves by one.
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);

  d.select({"r1", "e1"});
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_add_anchor_points_a(f); }));
  // Kept as a value, so the check after the empty roughen asks for no change and does not depend
  // on how many steps came before.
  const int64_t afterAnchors = d.model.undoCursor();
  EXPECT_EQ(selected.size(), 1u) << "only the effects select what they made";

  // Nothing selected: 0 and no step.
  d.model.masterScene()->set_selection({});
  EXPECT_EQ(answer_of<int64_t>([&](auto f) { d.engine->js_roughen_a(5, 2, 1, f); }), 0);
  EXPECT_EQ(d.model.undoCursor(), afterAnchors);

  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  // Runs what the undos left on the main queue before the drawing is saved for the comparison.
  drain_main_queue();
  EXPECT_EQ(d.saved(), start);
}
