// The brush store over in-memory defaults and a recording engine: the
// presets and the stored user brushes and tweaks (V1 and V2) as they load
// and save, unreadable stored brushes kept aside, the names of new and
// copied brushes, the commands' engine calls and their six alerts, seeds,
// the web library and the thumbnails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/stores/brushes/brushes_store.h"
#include "engines/core/reporting.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "tests/app/stores/asset_engine_fake.h"

namespace {

using assettest::FakeDocument;
using assettest::turns;

// Runs the brush store against a fake document and a recording engine, which the host built here
// connects through callbacks. Edits change the store's list and are saved to the defaults at once,
// while engine calls only start in later turns of the main queue. Tests therefore call turns()
// before they look at the recorded calls. The callbacks hold the document by reference, so each
// test declares it before the store. A second store over the same defaults shows what was really
// saved.
VXMBrushesHost brush_store_host(FakeDocument& doc) {
  VXMBrushesHost h;
  h.engine = [&doc]() -> std::shared_ptr<VXMEditorEngine> { return doc.open ? doc.engine : nullptr; };
  h.hasDocument = [&doc] { return doc.open; };
  h.hasSelection = [&doc] { return doc.open && doc.selected; };
  h.alert = [&doc](const std::string& m, const std::string& i) {
    doc.alerts.push_back(m);
    doc.informative.push_back(i);
  };
  h.showPanel = [&doc] { ++doc.shows, doc.visible = true; };
  h.hidePanel = [&doc] { ++doc.hides, doc.visible = false; };
  h.panelVisible = [&doc] { return doc.visible; };
  return h;
}

// Keeps the list's order, which the tests rely on when they reach brushes by position.
std::vector<std::string> brush_store_ids(const VXMBrushesStore& s) {
  std::vector<std::string> ids;
  for (const VXMBrushDef& b : s.brushes()) ids.push_back(b.id);
  return ids;
}

// Leaves out the presets and keeps the order in which the user's brushes were added.
std::vector<std::string> brush_store_user_names(const VXMBrushesStore& s) {
  std::vector<std::string> names;
  for (const VXMBrushDef& b : s.brushes())
    if (!b.preset) names.push_back(b.name);
  return names;
}

// The order is part of the expectation. Tests use the positions directly: 0 is the dot, 1 the
// square, 4 the calligraphic brush and 5 the second scatter brush, so the first user brush is at
// 6.
const std::vector<std::string> kPresetIds = {"preset.dot",         "preset.square",  "preset.star", "preset.scatter",
                                             "preset.calligraphic", "preset.scatter2"};

TEST(BrushStore, AFreshInstallationShowsTheSixPresetsAndNoActiveBrush) {
  platform::UserDefaults defaults("");
  VXMBrushesStore store(defaults);
  EXPECT_EQ(brush_store_ids(store), kPresetIds);
  EXPECT_FALSE(store.active_id());
  EXPECT_FALSE(store.activeBrush());
  const VXMBrushDef& scatter = store.brushes()[5];
  EXPECT_EQ(scatter.markups.size(), 3u);
  // A brush with several artworks also carries them joined in order as its single markup, for
  // whoever reads only that field.
  EXPECT_EQ(scatter.markup, scatter.markups[0] + scatter.markups[1] + scatter.markups[2]);
  EXPECT_TRUE(scatter.hasScatterOptions());
  EXPECT_FALSE(store.brushes()[0].hasScatterOptions());
  EXPECT_EQ(store.brushes()[4].y, 1);
}

TEST(BrushStore, StoredTweaksLoadAsTheirVersionSays) {
  // This tweak changes settings and also the name, markup and width. Only the settings may be
  // taken over on loading, so the other three are the trap in the last case.
  VXMBrushDef v2 = VXMBrushesStore::presets()[0];
  v2.spacing = 9;
  v2.seed = 44;
  v2.name = "Renamed";
  v2.markup = "<rect/>";
  v2.w = 99;
  struct Case {
    const char* name;
    std::string v1, v2;
    double dotSpacing, dotScale, squareSpacing;
  } const cases[] = {
      {"none", "", "", 0, 1, 0},
      {"V1 pairs", R"({"preset.dot":[3,2],"preset.square":[5,1.5]})", "", 3, 2, 5},
      {"V1 three numbers and unknown ids change nothing", R"({"preset.dot":[3,2,1],"nope":[1,1]})", "", 0, 1, 0},
      {"one non-list value voids V1", R"({"preset.dot":[3,2],"preset.square":7})", "", 0, 1, 0},
      {"V2 overrides V1 but not the artwork", R"({"preset.dot":[3,2]})",
       nlohmann::json{{"preset.dot", nlohmann::json(v2.toJSON())}}.dump(), 9, 1, 0},
  };
  // A V1 pair holds spacing and scale, so [3,2] gives the dot spacing 3 and scale 2. In the last
  // case V2 replaces the whole pair: spacing becomes 9, and scale goes back to 1 because the V2
  // entry was made from the preset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults defaults("");
    // An empty text stands for a key that was never written, which is not the same as a key with
    // unreadable content.
    if (!c.v1.empty()) defaults.set_data(VXMBrushesStore::kTweaksV1Key, c.v1);
    if (!c.v2.empty()) defaults.set_data(VXMBrushesStore::kTweaksV2Key, c.v2);
    VXMBrushesStore store(defaults);
    const VXMBrushDef& dot = store.brushes()[0];
    EXPECT_EQ(dot.spacing, c.dotSpacing);
    EXPECT_EQ(dot.scale, c.dotScale);
    EXPECT_EQ(store.brushes()[1].spacing, c.squareSpacing);
    EXPECT_EQ(dot.name, "Dot");
    EXPECT_EQ(dot.markup, VXMBrushesStore::presets()[0].markup);
    // The stored width was 99, but the box belongs to the artwork and stays at the preset's 10.
    EXPECT_EQ(dot.w, 10);
    EXPECT_TRUE(dot.preset);
  }
  // The V2 entry's seed came along.
  platform::UserDefaults defaults("");
  defaults.set_data(VXMBrushesStore::kTweaksV2Key, nlohmann::json{{"preset.dot", nlohmann::json(v2.toJSON())}}.dump());
  EXPECT_EQ(VXMBrushesStore(defaults).brushes()[0].seed, 44);
}

TEST(BrushStore, SavingWritesOnlyThePresetsThatDiffer) {
  platform::UserDefaults defaults("");
  defaults.set_data(VXMBrushesStore::kTweaksV1Key, R"({"preset.star":[4,1]})");
  VXMBrushesStore store(defaults);
  // The setter receives the brush with the new value, so one update method serves every numeric
  // setting.
  store.updateNumber("preset.dot", 12, [](VXMBrushDef& b, double v) { b.spacing = v; });
  nlohmann::json v2 = nlohmann::json::parse(*defaults.data(VXMBrushesStore::kTweaksV2Key));
  EXPECT_EQ(v2.size(), 2u) << v2.dump() << ": the dot and the V1 star carried over";
  EXPECT_EQ(v2["preset.dot"]["spacing"], 12);
  EXPECT_EQ(v2["preset.star"]["spacing"], 4);
  // Each save writes the user brushes too, as an empty list when there are none.
  EXPECT_EQ(defaults.data(VXMBrushesStore::kUserBrushesKey), std::optional<std::string>("[]"));
  // Zero is the dot's built-in spacing, so the brush equals its preset again and its entry has to
  // vanish from the saved tweaks.
  store.updateNumber("preset.dot", 0, [](VXMBrushDef& b, double v) { b.spacing = v; });
  v2 = nlohmann::json::parse(*defaults.data(VXMBrushesStore::kTweaksV2Key));
  EXPECT_FALSE(v2.contains("preset.dot")) << "back to the built-in values";
  EXPECT_TRUE(defaults.data(VXMBrushesStore::kTweaksV1Key)) << "V1 is never removed";

  // A new store over the same defaults reads it all back.
  store.updateNumber("preset.square", 2.5, [](VXMBrushDef& b, double v) { b.scale = v; });
  VXMBrushesStore again(defaults);
  // The whole lists are compared, so a field lost in saving or loading shows up here.
  EXPECT_EQ(again.brushes(), store.brushes());
}

TEST(BrushStore, DefinedBrushesAreNamedAfterTheUserBrushesAndTakeTheActiveSettings) {
  platform::UserDefaults defaults("");
  FakeDocument doc;
  VXMBrushesStore store(defaults, brush_store_host(doc));
  const nlohmann::json def = {{"markup", "<rect/>"}, {"x", 1}, {"y", 2.5}, {"w", 30}, {"h", 4}, {"defs", "<g/>"}};
  ASSERT_TRUE(store.addDefinedBrush(def));
  ASSERT_TRUE(store.addDefinedBrush(def));
  EXPECT_EQ(brush_store_user_names(store), (std::vector<std::string>{"Brush 1", "Brush 2"}));
  // Some brush already has the next name: the next free number.
  store.updateText(store.brushes()[7].id, "x", [](VXMBrushDef& b, const std::string&) { b.name = "Brush 3"; });
  store.setActiveId("preset.scatter2");  // cycles "random", rotates, scatters
  ASSERT_TRUE(store.addDefinedBrush({{"markup", "<circle/>"}, {"markups", {"<circle/>"}}, {"w", 5}, {"h", 5}}));
  // A copy is taken on purpose: later additions may move the vector's elements, and a reference
  // into it would then dangle.
  const VXMBrushDef made = store.brushes().back();
  EXPECT_EQ(made.name, "Brush 4");
  EXPECT_TRUE(made.markups.empty()) << "one artwork is no list";
  // The active brush cycles "random", but with one artwork there is nothing to choose from, so the
  // cycle is set to "all". The remaining settings are inherited from the active brush as they are.
  EXPECT_EQ(made.cycle, "all");
  EXPECT_EQ(made.rot_style, "vibra");
  EXPECT_EQ(made.scale_jitter, 35);
  EXPECT_EQ(made.seed, 7);
  EXPECT_EQ(made.spacing, 14);
  EXPECT_FALSE(made.preset);
  EXPECT_EQ(store.active_id(), made.id) << "the new brush is active";
  EXPECT_GE(doc.shows, 3) << "and the panel shows it";
  turns();
  EXPECT_EQ(doc.engine->calls.back(), "active " + made.id);
  // Position 6 is the first one after the six presets, so this is the first brush defined above.
  const VXMBrushDef first = store.brushes()[6];
  EXPECT_EQ(std::vector<double>({first.x, first.y, first.w, first.h}), std::vector<double>({1, 2.5, 30, 4}));
  EXPECT_EQ(first.defs, "<g/>");
  // Two artworks keep the active brush's cycle.
  ASSERT_TRUE(store.addDefinedBrush({{"markup", "<a/>"}, {"markups", {"<a/>", "", "<b/>"}}, {"w", 1}, {"h", 1}}));
  // The empty text between the two artworks is dropped, leaving a list of two.
  EXPECT_EQ(store.brushes().back().markups, (std::vector<std::string>{"<a/>", "<b/>"}));
  EXPECT_EQ(store.brushes().back().cycle, "all") << "the active brush is now the last defined one";

  const size_t count = store.brushes().size();
  // The refused definitions have, in order, no markup, an empty one, one that is not text, an
  // infinite width, and a list where an object is needed.
  for (const nlohmann::json& refused :
       {nlohmann::json::object(), nlohmann::json{{"markup", ""}}, nlohmann::json{{"markup", 3}},
        nlohmann::json{{"markup", "<a/>"}, {"w", INFINITY}}, nlohmann::json::array({"<a/>"})})
    EXPECT_FALSE(store.addDefinedBrush(refused)) << refused.dump();
  // A refusal must leave no half-made brush behind.
  EXPECT_EQ(store.brushes().size(), count);
  // Saved: a new store over the same defaults still lists them.
  VXMBrushesStore again(defaults);
  EXPECT_EQ(brush_store_user_names(again), brush_store_user_names(store));
  EXPECT_FALSE(again.active_id()) << "the active brush is not kept";
}

TEST(BrushStore, CopiesDeletesAndToggles) {
  platform::UserDefaults defaults("");
  FakeDocument doc;
  VXMBrushesStore store(defaults, brush_store_host(doc));
  // The same preset is copied twice, so the second copy has to step past the name taken by the
  // first.
  store.duplicateAsNewBrush(store.brushes()[0]);
  store.duplicateAsNewBrush(store.brushes()[0]);
  EXPECT_EQ(brush_store_user_names(store), (std::vector<std::string>{"Dot copy", "Dot copy 2"}));
  EXPECT_EQ(store.active_id(), store.brushes().back().id);
  // "Dot" belongs to a preset and counts as taken, so the answer is "Dot 2"; a free name comes
  // back unchanged.
  EXPECT_EQ(store.uniqueName("Dot"), "Dot 2");
  EXPECT_EQ(store.uniqueName("Fresh"), "Fresh");

  store.deleteBrush("preset.dot");
  EXPECT_EQ(store.brushes().size(), 8u) << "a preset is never deleted";
  // Kept as a copy, because deleting the brush clears the store's active id.
  const std::string active = *store.active_id();
  // Lets the calls queued by the copies run first. Clearing the record without this would let them
  // turn up among the calls of the delete.
  turns();
  doc.engine->calls.clear();
  store.deleteBrush(active);
  EXPECT_EQ(brush_store_user_names(store), std::vector<std::string>{"Dot copy"});
  EXPECT_FALSE(store.active_id()) << "the plain pencil";
  turns();
  // The engine has to be told as well, or it would go on drawing with the deleted brush.
  EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"active none"});

  // The first toggle makes the brush active and the second, on the same id, goes back to none.
  store.toggleActive("preset.star");
  EXPECT_EQ(store.active_id(), std::optional<std::string>("preset.star"));
  store.toggleActive("preset.star");
  EXPECT_FALSE(store.active_id());
}

TEST(BrushStore, SettingsSaveAtOnceAndReachTheSelectionAsTheirControlsSay) {
  platform::UserDefaults defaults("");
  FakeDocument doc;
  VXMBrushesStore store(defaults, brush_store_host(doc));
  store.setActiveId("preset.dot");
  auto setJitter = [](VXMBrushDef& b, double v) { b.scale_jitter = v; };
  // Nothing selected: saved and pushed, never re-stamped.
  store.updateNumber("preset.dot", 10, setJitter);
  store.updateText("preset.dot", "count", [](VXMBrushDef& b, const std::string& v) { b.space_type = v; });
  store.restampSelection("preset.dot");
  turns();
  // Four store calls lead to just two pushes. The explicit restamp sends nothing, because the host
  // reports no selection.
  EXPECT_EQ(doc.engine->calls, (std::vector<std::string>{"active preset.dot", "active preset.dot"}));
  EXPECT_EQ(nlohmann::json::parse(*defaults.data(VXMBrushesStore::kTweaksV2Key))["preset.dot"]["space_type"], "count");

  // A selection: a slider's values push only; the release re-stamps once.
  doc.selected = true;
  doc.engine->calls.clear();
  // These are the steps of one drag: each value reaches the engine as the active brush, but the
  // artwork already drawn is left until restampSelection is called.
  for (double v : {20.0, 30.0, 40.0}) store.updateNumber("preset.dot", v, setJitter);
  store.restampSelection("preset.dot");
  store.updateFollow("preset.square", false);  // not active: re-stamped, not pushed
  turns();
  // The recorder writes the seed into its restamp entries, which shows that restamping keeps the
  // seed of 1 and does not draw a new one.
  EXPECT_EQ(doc.engine->calls,
            (std::vector<std::string>{"active preset.dot", "active preset.dot", "active preset.dot",
                                      "restamp preset.dot seed 1", "restamp preset.square seed 1"}));
  EXPECT_EQ(store.brushes()[0].scale_jitter, 40);
  EXPECT_FALSE(store.brushes()[1].follow);

  // Reset keeps spacing, scale, follow and seed.
  store.updateNumber("preset.square", 5, [](VXMBrushDef& b, double v) { b.seed = int64_t(v); });
  store.updateNumber("preset.square", 33, [](VXMBrushDef& b, double v) { b.rot_center_x = v; });
  // The rotation centre of 33 must go back to the preset's value, while follow and the seed of 5
  // stay. Spacing and scale are kept too, but here they never left their built-in values.
  store.resetToPlain("preset.square");
  // The expected brush is built from the preset so that the comparison covers every field, not
  // only the ones changed above.
  VXMBrushDef expected = VXMBrushesStore::presets()[1];
  expected.follow = false;
  expected.seed = 5;
  EXPECT_EQ(store.brushes()[1], expected);
  // An unknown id changes nothing and sends nothing.
  turns();
  doc.engine->calls.clear();
  store.updateNumber("nope", 1, setJitter);
  store.reseed("nope");
  turns();
  EXPECT_TRUE(doc.engine->calls.empty());
}

// Draws many seeds to check that they stay between 1 and 2000000000, then checks that reseeding
// gives a brush another seed within the lower bound.
TEST(BrushStore, SeedsAreNeverZero) {
  platform::UserDefaults defaults("");
  VXMBrushesStore store(defaults);
  // The two starting values are the reverse of the extremes, so the first draw replaces both.
  int64_t low = INT64_MAX, high = 0;
  for (int i = 0; i < 20000; ++i) {
    const int64_t s = VXMBrushesStore::randomSeed();
    low = std::min(low, s);
    high = std::max(high, s);
  }
  EXPECT_GE(low, 1);
  EXPECT_LE(high, 2000000000);
  // With 20000 evenly spread draws, having none in the upper half is practically impossible, so a
  // failure means that the range is wrong.
  EXPECT_GT(high, 1000000000) << "spread over the range";
  const int64_t before = store.brushes()[0].seed;
  store.reseed("preset.dot");
  EXPECT_NE(store.brushes()[0].seed, before);
  EXPECT_GE(store.brushes()[0].seed, 1);
}

TEST(BrushStore, EveryRefusalShowsItsAlertAndChangesNothing) {
  // Counts the failed defines across all the cases, as the log they report to is shared and holds
  // back repeats.
  int failedDefines = 0;
  // The five flags set up, in order, the document, its selection, an active brush, the engine's
  // answer to apply, and whether every engine call fails.
  struct Case {
    const char* name;
    bool open, selected, active, engineTakes, engineFails;
    std::function<void(VXMBrushesStore&)> run;
    std::string alert;
  } const cases[] = {
      {"define, no document", false, false, false, true, false, [](auto& s) { s.defineBrushFromSelection(); },
       "Select something to define a brush from"},
      {"define, nothing selected", true, false, false, true, false, [](auto& s) { s.defineBrushFromSelection(); },
       "Select something to define a brush from"},
      {"define, nothing came back", true, true, false, true, false, [](auto& s) { s.defineBrushFromSelection(); },
       "This selection cannot become a brush"},
      {"define, the engine failed", true, true, false, true, true, [](auto& s) { s.defineBrushFromSelection(); },
       "This selection cannot become a brush"},
      {"new brush, nothing", true, false, false, true, false, [](auto& s) { s.newBrush(); },
       "Nothing to save as a brush"},
      {"apply, no document", false, false, true, true, false, [](auto& s) { s.applyBrushToSelection(); },
       "Select something to apply the brush to"},
      {"apply, nothing selected", true, false, true, true, false, [](auto& s) { s.applyBrushToSelection(); },
       "Select something to apply the brush to"},
      {"apply, no brush", true, true, false, true, false, [](auto& s) { s.applyBrushToSelection(); },
       "No brush is active"},
      {"apply, refused", true, true, true, false, false, [](auto& s) { s.applyBrushToSelection(); },
       "This selection cannot take a brush"},
      {"apply, the engine failed", true, true, true, true, true, [](auto& s) { s.applyBrushToSelection(); },
       "This selection cannot take a brush"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults defaults("");
    FakeDocument doc;
    doc.open = c.open;
    doc.selected = c.selected;
    doc.engine->takes_brush = c.engineTakes;
    VXMBrushesStore store(defaults, brush_store_host(doc));
    if (c.active) store.setActiveId("preset.dot");
    doc.engine->fail = c.engineFails;
    // Taken after the brush is made active, so the comparison sees only what the command itself
    // changes.
    const std::vector<VXMBrushDef> before = store.brushes();
    // The log outlives a single case, so only lines added from this position on are counted for
    // this one.
    const size_t logged = VXMDebugLogCore::shared().lines().size();
    c.run(store);
    // Alerts that depend on the engine's answer only appear once the queued call has run, so the
    // checks have to wait for it.
    turns();
    EXPECT_EQ(doc.alerts, std::vector<std::string>{c.alert});
    EXPECT_EQ(store.brushes(), before);
    // The key must not even exist: a refused command doesn't save, not even an empty list.
    EXPECT_FALSE(defaults.contains(VXMBrushesStore::kUserBrushesKey));
    // Only the failed define goes to the error report.
    const auto& now = VXMDebugLogCore::shared().lines();
    bool reported = false;
    for (size_t i = logged; i < now.size(); ++i)
      if (now[i].message.find("[native-brush] Define Brush") != std::string::npos) reported = true;
    // (A repeat within a minute is not reported again.)
    const bool failedDefine = c.alert == "This selection cannot become a brush";
    // Two cases end in a failed define. The first finds the counter at 0 and must have been
    // reported; the second finds it at 1 and is not checked, as its report may be held back. The
    // other cases must never report.
    if (!failedDefine || failedDefines++ == 0) {
      EXPECT_EQ(reported, failedDefine);
    }
  }
  // One longer alert text is checked word for word, including the small triangle in the menu path,
  // which is written as an escape.
  EXPECT_EQ(vxmBrushAlertText(VXMBrushAlert::defineNothingSelected).informative,
            "Select one or more objects on the canvas, then choose Edit \u25B8 Define Brush.");
}

TEST(BrushStore, NewBrushDefinesFromTheSelectionElseCopiesTheActiveBrush) {
  platform::UserDefaults defaults("");
  FakeDocument doc;
  VXMBrushesStore store(defaults, brush_store_host(doc));
  // The engine's answer calls back into the store, so the brush is added during the define call,
  // and the result tells the store whether that worked.
  doc.engine->define = [&] { return store.addDefinedBrush({{"markup", "<rect/>"}, {"w", 2}, {"h", 2}}); };
  doc.selected = true;
  store.newBrush();
  // Defining goes through the engine and needs the queue to run. The copy made further down needs
  // no engine answer, and its name is checked without waiting.
  turns();
  EXPECT_EQ(brush_store_user_names(store), std::vector<std::string>{"Brush 1"});
  EXPECT_TRUE(doc.alerts.empty());
  doc.selected = false;
  // Defining the brush also made it active, so with nothing selected it is the one that gets
  // copied.
  store.newBrush();
  EXPECT_EQ(brush_store_user_names(store), (std::vector<std::string>{"Brush 1", "Brush 1 copy"}));
}

TEST(BrushStore, UnreadableStoredBrushesAreKeptAsideAndTheReadableOnesLoad) {
  // A fresh name per run keeps copies from earlier or parallel runs out of the count below.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vxm-brushes-" + vxmFreshUUID());
  std::filesystem::create_directories(dir);
  // A preset under another id and no longer marked as one makes a complete, readable user brush.
  // The entry stored beside it has a number for its id and can't be read.
  VXMBrushDef good = VXMBrushesStore::presets()[0];
  good.id = "mine";
  good.name = "Mine";
  good.preset = false;
  const std::string stored =
      nlohmann::json::array({nlohmann::json(good.toJSON()), nlohmann::json{{"id", 5}}}).dump();
  {
    platform::UserDefaults defaults((dir / "defaults.ini").string());
    defaults.set_data(VXMBrushesStore::kUserBrushesKey, stored);
    defaults.set_data(VXMBrushesStore::kTweaksV2Key, "{not json");
  }
  // The defaults that wrote the values ended with the block above, so this opens the file anew, as
  // a later launch would.
  platform::UserDefaults defaults((dir / "defaults.ini").string());
  VXMBrushesStore store(defaults);
  EXPECT_EQ(brush_store_user_names(store), std::vector<std::string>{"Mine"});
  // The store keeps the place of the copy it made, so an empty value would mean that the damaged
  // data was not kept.
  ASSERT_FALSE(store.unreadableCopy().empty());
  size_t copies = 0;
  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
      // One copy is expected per damaged key, and both keys were damaged: the brushes in one
      // entry, the tweaks as a whole.
      ++copies;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // It picks the copy of the user brushes, whose file name begins with their key.
      if (entry.path().filename().string().rfind(VXMBrushesStore::kUserBrushesKey, 0) == 0) kept = text.str();
    }
  EXPECT_EQ(copies, 2u) << "the user brushes and the tweaks";
  // The copy holds the complete stored text, including the brush that did load, so nothing has to
  // be pieced together.
  EXPECT_EQ(kept, stored);
  // The next save may replace them now that they are kept.
  store.duplicateAsNewBrush(store.brushes()[0]);
  // The two entries are "Mine" and the new copy of the dot. The unreadable one is gone from the
  // defaults and lives on in the copy only.
  EXPECT_EQ(nlohmann::json::parse(*defaults.data(VXMBrushesStore::kUserBrushesKey)).size(), 2u);
  std::filesystem::remove_all(dir);
}

TEST(BrushStore, TheWebLibraryListsEveryBrushWithItsBox) {
  platform::UserDefaults defaults("");
  VXMBrushesStore store(defaults);
  const std::optional<std::string> payload = store.libraryJSONBase64();
  ASSERT_TRUE(payload);
  // The payload has to be a single line, with no breaks inside the base64 text.
  EXPECT_EQ(payload->find('\n'), std::string::npos);
  const nlohmann::json library = nlohmann::json::parse(*tolvendi::from_base64(*payload));
  ASSERT_EQ(library.size(), 6u);
  EXPECT_EQ(library[4]["id"], "preset.calligraphic");
  EXPECT_EQ(library[4]["name"], "Calligraphic");
  EXPECT_EQ(library[4]["y"], 1);
  EXPECT_EQ(library[4]["preset"], true);
  // Empty fields are left out and not written as empty values: the dot has neither an artwork list
  // nor definitions, while the second scatter brush carries its three artworks.
  EXPECT_FALSE(library[0].contains("markups"));
  EXPECT_EQ(library[5]["markups"].size(), 3u);
  EXPECT_FALSE(library[0].contains("defs"));
}

TEST(BrushStore, ThumbnailsAreDrawnFromTheArtworkWithItsDefinitions) {
  platform::UserDefaults defaults("");
  FakeDocument doc;
  int lookups = 0;
  VXMBrushesHost host = brush_store_host(doc);
  // The callback has to be in place before the store is made with this host. It counts its calls
  // and answers an empty text when the drawing has no definitions to offer.
  host.documentDefs = [&](const std::string& markup) -> std::optional<std::string> {
    ++lookups;
    if (markup.find("url(#g)") == std::string::npos) return std::string();
    return std::string(R"(<linearGradient id="g"><stop offset="0" stop-color="#ff0000"/></linearGradient>)");
  };
  VXMBrushesStore store(defaults, host);
  const VXMBrushDef dot = store.brushes()[0];
  // The view box adds a margin of 1.5 on each side of the artwork's box: the dot is 10 wide, so 10
  // + 2 * 1.5 gives 13, starting at -1.5.
  EXPECT_EQ(VXMBrushesStore::thumbnailSVG(dot, ""),
            R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="-1.5 -1.5 13.0 13.0" width="64" height="64">)" +
                dot.markup + "</svg>");
  VXMThumbRef image = store.thumbnail(dot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 64);
  // Pixels are stored row by row, so this index is row 32, column 32 of the 64 by 64 picture. The
  // top eight bits are the alpha value: 0xFF is solid, 0 is clear.
  EXPECT_EQ(image->pixels[32 * 64 + 32] >> 24, 0xFFu) << "the dot's middle is inked";
  EXPECT_EQ(image->pixels[0] >> 24, 0u) << "the margin is clear";
  EXPECT_EQ(store.thumbnail(dot), image) << "cached";
  EXPECT_EQ(lookups, 1) << "its colour reads as a reference: the drawing was asked once, and had none";
  EXPECT_TRUE(store.brushes()[0].defs.empty());
  VXMBrushDef plain = dot;
  plain.id = "plain";
  plain.markup = "<circle r='3'/>";
  EXPECT_TRUE(store.thumbnail(plain));
  EXPECT_EQ(lookups, 1) << "an artwork without references asks nothing";

  VXMBrushDef flat = dot;
  flat.id = "flat";
  flat.h = 0;
  // A box without height has no area to scale, so there is no picture at all.
  EXPECT_FALSE(store.thumbnail(flat));

  // The raw text uses its own delimiter because the markup contains a closing bracket followed by
  // a quote, which would end a plain raw string early.
  ASSERT_TRUE(store.addDefinedBrush({{"markup", R"svg(<rect width="4" height="4" fill="url(#g)"/>)svg"}, {"w", 4}, {"h", 4}}));
  // This is a copy from before the thumbnail is drawn, so the definitions found later show up in
  // the store's brush and not here.
  const VXMBrushDef graded = store.brushes().back();
  VXMThumbRef g = store.thumbnail(graded);
  ASSERT_TRUE(g);
  // Shifting by 16 reads the red channel. Without the gradient from the document the reference
  // would lead nowhere and the middle would not be red.
  EXPECT_EQ((g->pixels[32 * 64 + 32] >> 16) & 0xFF, 0xFFu) << "red from the drawing's gradient";
  // The queue is run before looking at the stored brush, so that work put off by the drawing is
  // finished.
  turns();
  // One lookup was for the dot and one for this brush; the artwork without references and the flat
  // one added none.
  EXPECT_EQ(lookups, 2);
  EXPECT_NE(store.brushes().back().defs.find("linearGradient"), std::string::npos) << "kept with the brush";
  // The definitions must reach the saved data too, so that the brush can still be drawn when
  // another document is open.
  EXPECT_NE(defaults.data(VXMBrushesStore::kUserBrushesKey)->find("linearGradient"), std::string::npos);
}

}  // namespace
