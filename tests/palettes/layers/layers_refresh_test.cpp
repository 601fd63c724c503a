// The Layers model's refresh on the main queue's test clock and a recording
// engine: the debounce, the generation rule, the parse cache (text, previews,
// the engine's content revision), what each failure leaves, the rename that
// keeps a layer open, and the stored preferences.
#include <gtest/gtest.h>

#include "tests/palettes/layers/layers_test_util.h"

using layerstest::advance;
using layerstest::drain;
using layerstest::layer;
using layerstest::ModelFixture;
using layerstest::object;

namespace {

// The titles A and B match the layer names the tests give the engine. Only A holds an element, r,
// so a refresh yields one object under A and none under B.
const char* const kLayersRefreshDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
    "<g><title>A</title><rect id=\"r\"/></g><g><title>B</title></g></svg>";

}  // namespace

// Time here is the test clock that advance() moves, so the delay is measured exactly and nothing
// sleeps. The second half starts two reloads by hand and answers them in the order they were
// asked.
TEST(LayersRefresh, ABurstOfSchedulesGivesOneReloadAfterTheLastAndALaterReloadWins) {
  ModelFixture f;
  f.engine->layers = {layer("A")};
  int published = 0;
  QObject::connect(f.vm.get(), &VXMLayersVM::changed, [&] { ++published; });
  f.vm->scheduleRefresh();
  advance(0.05);
  f.vm->scheduleRefresh();
  advance(0.05);
  f.vm->scheduleRefresh();
  EXPECT_TRUE(f.vm->refreshPending());
  // The requests fell at 0, 0.05 and 0.10 s, so the reload is due at 0.10 + 0.15 = 0.25 s. This
  // step stops at 0.249 s, where a timer still running from the first or second request would
  // already have fired.
  advance(0.149);
  EXPECT_EQ(f.engine->asked("layers"), 0);
  advance(0.001);
  EXPECT_EQ(f.engine->asked("layers"), 1) << "one reload, 0.15 s after the last request";
  EXPECT_FALSE(f.vm->refreshPending());
  EXPECT_EQ(f.vm->layers().size(), 1u);
  EXPECT_GE(published, 1);

  // Reload A still waits for the engine when B starts: A publishes nothing.
  f.engine->hold_layers = true;
  // The engine copies its list when it is asked, not when it is released, so each reload carries
  // its own answer although the field changes in between.
  f.engine->layers = {layer("from A")};
  f.vm->reload();
  f.engine->layers = {layer("from B")};
  f.vm->reload();
  ASSERT_EQ(f.engine->held.size(), 2u);
  f.engine->release();
  // The row is still the one from the burst above. A's answer has arrived by now, but B had
  // started by then, so "from A" must not show even for a moment.
  EXPECT_EQ(f.vm->layers().at(0).name, "A");
  f.engine->release();
  EXPECT_EQ(f.vm->layers().at(0).name, "from B");
}

// parses() counts over the model's whole life, so a parse that should have been skipped shows as a
// number too high in its own step and in those after it.
TEST(LayersRefresh, TheParseIsCachedByTextAndPreviewsAndByTheEnginesRevision) {
  ModelFixture f;
  f.engine->layers = {layer("A"), layer("B")};
  f.engine->text = kLayersRefreshDrawing;
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.vm->parses(), 1);
  ASSERT_EQ(f.vm->layers().at(0).objects.size(), 1u);
  EXPECT_FALSE(f.vm->layers().at(0).thumb.empty());
  EXPECT_TRUE(f.vm->layers().at(1).objects.empty());
  EXPECT_TRUE(f.vm->layers().at(1).thumb.empty()) << "a layer without content";

  // The field parses is the total expected after the step, not what the step adds.
  struct Step {
    const char* what;
    std::function<void()> change;
    int parses;
  };
  // The steps build on one another and can't be reordered. By meshSignature the three preview
  // steps give "r|4", "r|5" and "q,r|9", each different from the one before, so each costs a
  // parse. Bounds take no part in that signature, and the total stays at 4.
  const std::vector<Step> steps = {
      {"unchanged", [] {}, 1},
      {"a preview for an element", [&] { f.engine->previews = {{"r", "<P/>"}}; }, 2},
      {"the fragment's length", [&] { f.engine->previews = {{"r", "<PP/>"}}; }, 3},
      {"another element's preview", [&] { f.engine->previews["q"] = "<Q/>"; }, 4},
      {"new bounds alone", [&] { f.engine->bounds = {{"r", {0, 0, 5, 5}}}; }, 4},
      {"the same engine again", [&] { f.vm->setJs(f.engine); }, 4},
      {"the cache emptied", [&] { f.vm->parse_cache.reset(); }, 5},
      {"another engine", [&] {
         // The copy has the same text, layers, previews and revision, so only the change of engine
         // can cause the sixth parse. It also takes over the ask counts, which the total of 11
         // further down relies on.
         auto other = std::make_shared<layerstest::RecordingLayersEngine>(*f.engine);
         f.vm->setJs(other);
         f.engine = other;
       }, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    f.vm->refreshNow();
    drain();
    EXPECT_EQ(f.vm->parses(), s.parses);
  }

  // While the engine's content revision stands still, the text is not asked for again.
  f.engine->revision = 7;
  // This first refresh at revision 7 may still ask for the text. The count is therefore taken
  // after it, and only the second refresh is held to that number.
  f.vm->refreshNow();
  drain();
  const int texts = f.engine->asked("text");
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.engine->asked("text"), texts);
  // One refresh before the steps, one for each of the eight steps and two at revision 7 make 11.
  EXPECT_EQ(f.engine->asked("layers"), 11) << "the layer list is always asked for";
  EXPECT_EQ(f.vm->layers().at(0).objects.size(), 1u);
  f.engine->revision = 8;
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.engine->asked("text"), texts + 1);
}

// One model goes through the failures in turn, so each block starts from the rows and cache the
// last one left. Assigning to failing replaces the whole set, which lets the operation that failed
// before answer again.
TEST(LayersRefresh, WhatEachFailureLeaves) {
  ModelFixture f;
  f.engine->layers = {layer("A")};
  f.engine->text = kLayersRefreshDrawing;
  f.engine->bounds = {{"r", {10, 20, 100, 50}}};
  f.vm->refreshNow();
  drain();
  ASSERT_EQ(f.vm->layers().at(0).objects.size(), 1u);
  // The box is the object's bounds with 8 units added on each side: 10 - 8 = 2, 20 - 8 = 12, 100 +
  // 16 = 116 and 50 + 16 = 66.
  EXPECT_NE(VXMLayersVM::thumbnailText(f.vm->layers().at(0).objects[0].thumb).find("viewBox=\"2.0 12.0 116.0 66.0\""), std::string::npos);

  f.engine->failing = {"bounds"};
  // New bounds alone cause no parse, so the cache is emptied to have the thumbnail built again
  // while the bounds fail. Otherwise the box from the first refresh could still be there.
  f.vm->parse_cache.reset();
  f.vm->refreshNow();
  drain();
  EXPECT_NE(VXMLayersVM::thumbnailText(f.vm->layers().at(0).objects[0].thumb).find("viewBox=\"0 0 10 10\""), std::string::npos)
      << "failed bounds: the document view box";

  f.engine->failing = {"previews"};
  // The fragment is there to be found, but its answer fails, so it must not reach the thumbnail.
  f.engine->previews = {{"r", "<P/>"}};
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(VXMLayersVM::thumbnailText(f.vm->layers().at(0).objects[0].thumb).find("<P/>"), std::string::npos);

  for (const char* failing : {"text", ""}) {
    SCOPED_TRACE(failing);
    f.engine->failing = {failing};
    // The second pass lets the question succeed with a text of no characters. It must end like the
    // failed one: the row stays and its objects go.
    if (!*failing) f.engine->text = std::string();
    f.vm->refreshNow();
    drain();
    ASSERT_EQ(f.vm->layers().size(), 1u);
    EXPECT_TRUE(f.vm->layers().at(0).objects.empty()) << "the engine's rows without objects";
  }

  f.engine->failing = {"layers"};
  // The engine now has two layers, so a count of one proves that the old rows were kept and not
  // fetched again.
  f.engine->layers = {layer("A"), layer("B")};
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.vm->layers().size(), 1u) << "a failed list leaves the rows";

  // The failures are cleared first, so that only the absent engine can be the reason the rows
  // stay.
  f.engine->failing.clear();
  f.vm->setJs(nullptr);
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.vm->layers().size(), 1u) << "no engine: the rows stay";
}

// The question counts show that the work is skipped, not merely its result hidden. Removing the
// key brings the default back, and the next refresh asks for the text once.
TEST(LayersRefresh, PreviewsOffPublishesTheListAloneAndAskForNoText) {
  ModelFixture f;
  f.engine->layers = {layer("A")};
  f.engine->text = kLayersRefreshDrawing;
  EXPECT_TRUE(f.vm->previewsEnabled()) << "absent: on";
  f.defaults.set_boolean(VXMLayersVM::kShowPreviewsKey, false);
  EXPECT_FALSE(f.vm->previewsEnabled());
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.engine->asked("layers"), 1);
  EXPECT_EQ(f.engine->asked("text"), 0);
  EXPECT_EQ(f.engine->asked("previews"), 0);
  EXPECT_TRUE(f.vm->layers().at(0).objects.empty());
  EXPECT_TRUE(f.vm->layers().at(0).thumb.empty());
  f.defaults.remove(VXMLayersVM::kShowPreviewsKey);
  f.vm->refreshNow();
  drain();
  EXPECT_EQ(f.engine->asked("text"), 1);
  EXPECT_EQ(f.vm->layers().at(0).objects.size(), 1u);
}

TEST(LayersRefresh, RenamingThroughLayerOptionsKeepsAnOpenLayerOpen) {
  // expanded is the set before the rename, after is what the engine lists once it has run, and
  // expect is both the set in memory and the one stored.
  struct Case {
    const char* what;
    std::set<std::string> expanded;
    std::vector<std::string> after;  // the layers once renamed
    std::set<std::string> expect;
  };
  // The open state moves from A to B only if A was open, B is in the new list and A has left it.
  // In the third case A is still listed and keeps its state; in the fourth no B appeared, so there
  // is nothing to move it to.
  const std::vector<Case> cases = {
      {"open layer", {"A", "C"}, {"B", "C"}, {"B", "C"}},
      {"closed layer", {"C"}, {"B", "C"}, {"C"}},
      {"another layer still named A", {"A"}, {"B", "A"}, {"A"}},
      {"the engine refused", {"A"}, {"A", "C"}, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f;
    f.load({layer("A"), layer("C")});
    f.vm->setExpanded(c.expanded);
    std::vector<VXMLayer> after;
    for (const std::string& n : c.after) after.push_back(layer(n));
    // The new list is set without a refresh. The model still shows A and C when the operation
    // starts and meets the new names only in the reload that follows it.
    f.engine->layers = after;
    bool finished = false;
    f.vm->runThenReload([&](VXMDone d) { f.vm->applyLayerOptions("A", "B", "#777777", true, false, d); }, "A", "B",
                        [&] { finished = true; });
    drain();
    EXPECT_TRUE(finished);
    // The last two digits are visible and locked, here 1 and 0. The fake accepts the operation in
    // every case, so a refusal shows only in the list that comes back.
    EXPECT_EQ(f.engine->sentText(), "options A|B|#777777|10");
    EXPECT_EQ(f.vm->expanded(), c.expect);
    EXPECT_EQ(f.defaults.string(VXMLayersVM::kExpandedKey),
              nlohmann::json(std::vector<std::string>(c.expect.begin(), c.expect.end())).dump());
  }
}

// The path runs from the outermost group inwards and leaves out the row itself. A top-level row
// gives an empty list, while an id that is not found gives nullopt, so callers can tell the two
// apart.
TEST(LayersRefresh, AncestorIds) {
  const std::vector<VXMLayerObject> rows = {object("top"), object("g1", {object("x"), object("g2", {object("deep")})})};
  EXPECT_EQ(VXMLayersVM::ancestorIds("top", rows), std::vector<std::string>());
  EXPECT_EQ(VXMLayersVM::ancestorIds("deep", rows), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(VXMLayersVM::ancestorIds("x", rows), (std::vector<std::string>{"g1"}));
  EXPECT_EQ(VXMLayersVM::ancestorIds("nowhere", rows), std::nullopt);
  EXPECT_EQ(VXMLayersVM::meshSignature({}), "|0");
  // The ids come in ascending order, followed by the summed length of the fragments: 2 + 3 = 5.
  // Two sets with the same ids and the same total length share a signature.
  EXPECT_EQ(VXMLayersVM::meshSignature({{"b", "12"}, {"a", "345"}}), "a,b|5");
}

TEST(LayersPreferences, TheExpandedSetsAreReadOnceAndWrittenWhole) {
  struct Case {
    const char* stored;
    std::set<std::string> read;
  };
  // Reading is all or nothing: one entry that is not a string, as in ["A",3], gives the empty set
  // and not just A. An object or text that is not JSON ends the same way.
  for (const Case& c : {Case{nullptr, {}}, Case{R"(["A","B"])", {"A", "B"}}, Case{R"(["A",3])", {}},
                        Case{R"({"A":1})", {}}, Case{"not json", {}}}) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    platform::UserDefaults d("");
    if (c.stored) {
      d.set_string(VXMLayersVM::kExpandedKey, c.stored);
      d.set_string(VXMLayersVM::kExpandedObjectsKey, c.stored);
    }
    VXMLayersVM vm(&d);
    EXPECT_EQ(vm.expanded(), c.read);
    EXPECT_EQ(vm.expanded_objects(), c.read);
    EXPECT_EQ(d.string(VXMLayersVM::kExpandedKey), c.stored ? std::optional<std::string>(c.stored) : std::nullopt)
        << "creating the model rewrites nothing";
    EXPECT_TRUE(vm.previewsEnabled());
  }
  platform::UserDefaults d("");
  VXMLayersVM vm(&d);
  // L2 is opened first, yet the stored array is sorted, because it is written from the set and not
  // in the order of the clicks.
  vm.toggleExpanded("L2");
  vm.toggleExpanded("L1");
  EXPECT_EQ(d.string(VXMLayersVM::kExpandedKey), R"(["L1","L2"])") << "all expanded names at once";
  vm.toggleExpanded("L2");
  EXPECT_EQ(d.string(VXMLayersVM::kExpandedKey), R"(["L1"])");
  vm.toggleExpandedObject("g");
  EXPECT_EQ(d.string(VXMLayersVM::kExpandedObjectsKey), R"(["g"])");
  VXMLayersVM later(&d);
  EXPECT_EQ(later.expanded(), std::set<std::string>{"L1"}) << "the last write is what a new model reads";
}
