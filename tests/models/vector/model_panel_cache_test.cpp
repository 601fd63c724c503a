// The selection description the model hands the sync step after each
// command reuses what it read of unchanged elements: after random sequences
// of commands, undo and redo it is the text a fresh description gives.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "models/vector/model_test_util.h"
#include "scene/paint/panel_json.h"

namespace {

// Loads one small layered drawing into a model, runs commands on it and checks what the model
// reports afterwards. The first test compares the model's selection description with one built
// directly from the scene, after each step of a seeded random walk. The second runs one command
// per fresh model and compares the scene's stamp epoch before and after. Elements are named by
// their id in the drawing and turned into nids, which is what the commands take.
const char* const kModelPanelCacheDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
    "<g id=\"layer1\"><title>Layer 1</title>"
    "<rect id=\"a\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"red\" stroke=\"black\"/>"
    "<g id=\"grp\" transform=\"translate(5 5)\"><circle id=\"b\" cx=\"50\" cy=\"50\" r=\"8\" fill=\"blue\"/>"
    "<path id=\"c\" d=\"M0 0 L30 10 L5 25 Z\" stroke=\"green\" stroke-width=\"3\"/></g>"
    "<ellipse id=\"d\" cx=\"100\" cy=\"50\" rx=\"10\" ry=\"5\" opacity=\"0.5\"/>"
    "<line id=\"e\" x1=\"0\" y1=\"0\" x2=\"80\" y2=\"90\" stroke=\"navy\"/>"
    "<text id=\"t\" x=\"20\" y=\"200\" font-size=\"12\">Note</text></g></svg>";

}  // namespace

// The model is kept for the 60 steps of a seed, so edits, undone steps and previews pile up, and a
// stale piece of text from an early step can still show up later.
TEST(ModelPanelCache, DescriptionsAfterRandomCommandsEqualAFreshOne) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    auto m = vxmtest::loaded(kModelPanelCacheDrawing);
    const VXMStrings ids = {"a", "grp", "b", "c", "d", "e", "t"};
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so pick(9) ends at 8, which the default branch takes. The count must not
    // be 0, because n - 1 would wrap round to the largest size_t.
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    for (int step = 0; step < 60; ++step) {
      VXMStrings some;
      // One to four draws with repeats allowed, so a command may be given the same nid twice.
      for (size_t k = 1 + pick(4); k > 0; --k) some.push_back(ids[pick(ids.size())]);
      const VXMStrings nids = m->masterNidsForElementIds(some);
      switch (pick(9)) {
        case 0:
          // The sum runs from 10 to 89, so the text has two digits and the colour six, as in
          // "#00ff10".
          m->masterSetColor(nids, std::string(pick(2) ? "fill" : "stroke"), "#00ff" + std::to_string(10 + pick(80)));
          break;
        case 1:
          m->masterMoveSelection(nids, double(pick(20)) - 10, double(pick(9)), false, std::string("Move"));
          break;
        case 2: m->masterSetOpacity(nids, double(pick(101))); break;
        case 3: m->masterSetStrokeAttr(nids, std::string("stroke-width"), std::to_string(pick(9))); break;
        case 4: m->masterMoveSelection(m->masterNidsForElementIds({"grp"}), 3, -2, false, std::string("Move")); break;
        // Nothing clears the preview at the end of the step, so later descriptions may be taken
        // while it is still set.
        case 5: m->masterSetColorPreview(nids, std::string("fill"), std::string("#123456")); break;
        case 6: m->masterClearColorPreview(); break;
        case 7: m->undo(); break;
        default: m->redo(); break;
      }
      const VXMStrings all = m->masterNidsForElementIds(ids);
      VXMStrings selection;
      // Two to seven draws, again with repeats. The test for an empty list keeps pick from being
      // called with 0.
      for (size_t k = 2 + pick(6); k > 0 && !all.empty(); --k) selection.push_back(all[pick(all.size())]);
      const VXMOptString cached = m->selectedPanelJSONForNids(selection, false);
      ASSERT_TRUE(cached);
      std::shared_ptr<svgscene::Scene> scene = m->masterScene();
      // The fresh text takes scene node ids where the model takes nids, so the same selection is
      // translated, in the same order.
      ASSERT_EQ(*cached, svgscene::selected_panel_json(*scene, m->masterNodeIdsForNids(selection), false))
          << "step " << step;
    }
  }
}

// The commands that change only leaves' attributes, and their undo and redo,
// read the drawing through a const scene: the scene's stamp epoch stays, so
// the next description proves every other element unchanged by its stamp
// alone. A structural command moves it.
TEST(ModelPanelCache, CommandsOnLeavesKeepTheStampEpoch) {
  struct Case {
    const char* name;
    bool epoch_moves;
    std::function<void(VXMSkiaModel&, const VXMStrings&)> run;
  };
  const std::vector<Case> cases = {
      {"fill colour", false, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterSetColor(n, "fill", "#00ff00"); }},
      {"stroke colour", false, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterSetColor(n, "stroke", "#0000ff"); }},
      {"opacity", false, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterSetOpacity(n, 40); }},
      {"move", false, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterMoveSelection(n, 3, 4, false, "Move"); }},
      {"stroke width", false,
       [](VXMSkiaModel& m, const VXMStrings& n) { m.masterSetStrokeAttr(n, "stroke-width", "4"); }},
      {"swatch", false, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterSwatchApply(n, "fill", "sw1", "#336699"); }},
      {"undo and redo", false,
       [](VXMSkiaModel& m, const VXMStrings& n) {
         // The cursor goes up, down and up again, which ends one step higher, as the check on the
         // cursor below needs.
         m.masterSetOpacity(n, 20);
         m.undo();
         m.redo();
       }},
      {"a group moved (its members rewritten)", false,
       [](VXMSkiaModel& m, const VXMStrings&) {
         m.masterMoveSelection(m.masterNidsForElementIds({"grp"}), 3, -2, false, "Move");
       }},
      {"a copy moved", true, [](VXMSkiaModel& m, const VXMStrings& n) { m.masterMoveSelection(n, 1, 1, true, "Copy"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = vxmtest::loaded(kModelPanelCacheDrawing);
    const VXMStrings nids = m->masterNidsForElementIds({"a", "d"});
    // The first move numbers every element still without a text, once, by
    // writing the tree directly.
    m->masterMoveSelection(m->masterNidsForElementIds({"e"}), 0, 1, false, "Move");
    // The pointer returned here is gone after this line, so the reference relies on the model
    // keeping the same scene while the command runs.
    const svgscene::Scene& scene = *m->masterScene();
    // Read after the warming move, so that the numbering done by that move is not counted against
    // the command under test.
    const uint64_t epoch = scene.stamp_epoch();
    const int64_t steps = m->undoCursor();
    c.run(*m, nids);
    // A refused command would leave the epoch alone and pass the rows that expect no change; the
    // higher cursor shows that a step was really made.
    ASSERT_GT(m->undoCursor(), steps);
    EXPECT_EQ(scene.stamp_epoch() != epoch, c.epoch_moves);
  }
}
