// The hatch fill without widgets: the store's sync, live applies (test
// clock), adoption and the kept-aside unreadable definition; the beta
// switches; the Hatch palette's figures and texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/controller/palette_models.h"
#include "engines/core/engine_defaults.h"
#include "palettes/patterns/pattern_fills.h"
#include "palettes/tools/beta_tools_state.h"
#include "palettes/tools/hatch_presets.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/document/document_window_util.h"

using vxm::palettes::VXMBetaTool;
using vxm::palettes::VXMBetaToolsState;

namespace {

// Answers both hatch calls inside the call itself, so a test waits only for what the store posts.
// Applies are counted rather than drawn, which lets a test tell one apply from two. The
// selection's hatch is whatever the test last put in selected; an empty optional means that no
// hatch is selected.
class HatchRecordingEngine : public VXMEngineDefaults {
 public:
  int applied = 0;
  std::optional<VXMHatchDef> selected;
  void js_apply_hatch_to_selection_a(const VXMHatchDef&, VXMCompletion<bool> done) override {
    ++applied;
    vxm_complete(done, true);
  }
  void js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) override {
    vxm_complete(done, selected);
  }
};

// Starts from the blank definition, so the fields not set here keep the store's own defaults. The
// id is the same for each call: two results made from different markup differ in the markup alone.
VXMHatchDef hatch_store_def(const std::string& markup) {
  VXMHatchDef d = VXMHatchStore::blankDefinition();
  d.id = "H";
  d.markup = markup;
  d.w = d.h = 10;
  d.count = 1;
  return d;
}

// Member order matters. The store is given a pointer to defaults, so defaults is declared first
// and destroyed last; the engine likewise exists before the constructor hands it to the lookup.
struct HatchStoreFixture {
  platform::UserDefaults defaults{""};
  std::shared_ptr<HatchRecordingEngine> engine = std::make_shared<HatchRecordingEngine>();
  VXMHatchStore store{&defaults};
  HatchStoreFixture() {
    // The lambda holds its own shared pointer, so the lookup yields this recorder for as long as
    // the store keeps it.
    store.setEngineLookup([e = engine] { return e; });
  }
  void turn() { docwin::settle(); }
  // Plays a selection change with the switch on. The recorder answers at once, but the turn is
  // still needed so that work posted by the store has run before the caller checks anything.
  void selectHatch(const VXMHatchDef& d) {
    engine->selected = d;
    store.sync(engine, true);
    turn();
  }
};

}  // namespace

TEST(HatchStore, SyncFollowsTheSwitchAndTheSelection) {
  HatchStoreFixture f;
  f.store.setDefinition(hatch_store_def("<a/>"));
  // Switch off: every sync resets, the definition stays.
  f.store.selection_is_hatch = true;
  // The flag was raised by hand, so a sync that left it alone would fail the next check. No turn
  // follows: with the switch off the reset must happen within the call.
  f.store.sync(f.engine, false);
  EXPECT_FALSE(f.store.selection_is_hatch);
  EXPECT_EQ(f.store.def.markup, "<a/>");
  // A hatch with the same definition only marks the selection.
  f.defaults.remove("VXMHatchFillDefinition");
  // The saved key was removed just before, so finding it absent afterwards proves that this sync
  // wrote nothing.
  f.selectHatch(f.store.def);
  EXPECT_TRUE(f.store.selection_is_hatch);
  EXPECT_FALSE(f.defaults.contains("VXMHatchFillDefinition")) << "nothing saved";
  EXPECT_EQ(f.engine->applied, 0);
  // Another hatch's definition replaces ours and is saved.
  VXMHatchDef other = hatch_store_def("<b/>");
  // Both definitions carry the id "H", so only markup and spacing tell them apart. A store that
  // compared ids alone would keep "<a/>" here.
  other.spacing = 30;
  f.selectHatch(other);
  EXPECT_EQ(f.store.def, other);
  EXPECT_TRUE(f.defaults.contains("VXMHatchFillDefinition"));
  // No hatch selected: unmarked, the definition stays.
  f.engine->selected.reset();
  f.store.sync(f.engine, true);
  f.turn();
  EXPECT_FALSE(f.store.selection_is_hatch);
  EXPECT_EQ(f.store.def.markup, "<b/>");
}

TEST(HatchStore, LiveAppliesOnceAfterADragOr250MsAfterTheLastChange) {
  HatchStoreFixture f;
  f.selectHatch(hatch_store_def("<a/>"));
  ASSERT_TRUE(f.store.selection_is_hatch);
  // A drag: every value stored, nothing sent until the release, then once.
  f.store.setEditing(true);
  for (double v : {10.0, 20.0, 30.0}) f.store.update(VXMHatchStore::Field::spacing, v);
  // A full second is well past the 250 ms settle time. Any timer started by one of the three
  // updates would have fired by now, so a count of 0 shows that the drag holds the apply back.
  platform::MainQueue::shared().advance(1);
  f.turn();
  EXPECT_EQ(f.engine->applied, 0);
  // Storing does not wait for the release: the last dragged value, 30, is already in the defaults
  // while nothing has been drawn.
  EXPECT_EQ(VXMHatchDef::fromJSONText(f.defaults.data("VXMHatchFillDefinition").value_or(""))->spacing, 30);
  f.store.setEditing(false);
  f.turn();
  EXPECT_EQ(f.engine->applied, 1);
  // Catches a timer left over from the drag, which would raise the count to 2.
  platform::MainQueue::shared().advance(1);
  f.turn();
  EXPECT_EQ(f.engine->applied, 1) << "nothing more after the release";

  // Without a drag: changes settle, one apply 250 ms after the last.
  f.store.update(VXMHatchStore::Field::angle, 10);
  // The changes fall at 0 and 0.2 s. At 0.4 s only 0.2 s have passed since the second one, so the
  // count stays 1; a delay measured from the first change would have ended at 0.25 s. The further
  // 0.06 s makes 0.26 s since the last change, and the single apply follows.
  platform::MainQueue::shared().advance(0.2);
  f.store.update(VXMHatchStore::Field::angle, 20);
  platform::MainQueue::shared().advance(0.2);
  f.turn();
  EXPECT_EQ(f.engine->applied, 1);
  platform::MainQueue::shared().advance(0.06);
  f.turn();
  EXPECT_EQ(f.engine->applied, 2);
  // An equal value changes nothing and schedules nothing.
  f.store.update(VXMHatchStore::Field::angle, 20);
  platform::MainQueue::shared().advance(1);
  f.turn();
  EXPECT_EQ(f.engine->applied, 2);

  // Not a hatch: saved, not applied.
  f.store.clear();
  f.store.update(VXMHatchStore::Field::scale, 2);
  platform::MainQueue::shared().advance(1);
  f.turn();
  EXPECT_EQ(f.engine->applied, 2);
  EXPECT_EQ(VXMHatchDef::fromJSONText(f.defaults.data("VXMHatchFillDefinition").value_or(""))->scale, 2);
  // An empty markup applies nothing, even by hand.
  f.store.setDefinition(VXMHatchStore::blankDefinition());
  f.store.applyToSelection();
  f.turn();
  EXPECT_EQ(f.engine->applied, 2);
}

// Adopting a drawing replaces the motif (id, count, markups, preset) but leaves spacing, scale and
// angle as they were. These are set to 14, 1.5 and 30 first, so that a reset to the blank values
// would show.
TEST(HatchStore, AdoptionKeepsTheLayout) {
  HatchStoreFixture f;
  VXMHatchDef laid = hatch_store_def("<old/>");
  laid.preset = "dots";
  laid.spacing = 14;
  laid.scale = 1.5;
  laid.angle = 30;
  f.store.setDefinition(laid);
  struct Case {
    const char* name;
    nlohmann::json from;
    int64_t count;
    std::vector<std::string> markups;
  };
  // A missing count becomes 1, while an explicit 0 is kept. Empty entries are dropped from the
  // markups, so three become two, but one entry that is not text discards the whole list: "<a/>"
  // and 3 leave nothing, not "<a/>" alone.
  const std::vector<Case> cases = {
      {"count missing", {{"markup", "<m/>"}}, 1, {}},
      {"count 0 stays 0", {{"markup", "<m/>"}, {"count", 0}}, 0, {}},
      {"markups", {{"markup", "<m/>"}, {"markups", {"<a/>", "", "<b/>"}}}, 1, {"<a/>", "<b/>"}},
      {"a markup that is no text", {{"markup", "<m/>"}, {"markups", nlohmann::json::array({"<a/>", 3})}}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and the same "<m/>", so the id must be new for each adoption even
    // when the main markup has not changed.
    const std::string before = f.store.def.id;
    f.store.adoptDefinition(c.from);
    EXPECT_NE(f.store.def.id, before);
    EXPECT_EQ(f.store.def.count, c.count);
    EXPECT_EQ(f.store.def.markups, c.markups);
    EXPECT_EQ(f.store.def.preset, "");
    EXPECT_EQ(f.store.def.spacing, 14);
    EXPECT_EQ(f.store.def.scale, 1.5);
    EXPECT_EQ(f.store.def.angle, 30);
  }
}

TEST(HatchStore, AnUnreadableStoredDefinitionIsKeptAside) {
  docwin::TempDir dir;
  const std::filesystem::path ini = dir.path / "defaults.ini";
  {
    // This object lives in its own block and is gone before the file is opened again, so the store
    // below gets the value by way of the file.
    platform::UserDefaults d(ini.string());
    // This is well-formed JSON that lacks the other keys. The store counts it as unreadable
    // instead of filling the gaps, unlike adoptDefinition, which accepts a missing count.
    d.set_data("VXMHatchFillDefinition", "{\"markup\":\"<x/>\"}");  // keys missing
  }
  platform::UserDefaults d(ini.string());
  VXMHatchStore store(&d);
  EXPECT_EQ(store.def, VXMHatchStore::blankDefinition()) << "the blank definition shows";
  ASSERT_FALSE(store.keptUnreadable().empty());
  // The copy must hold the stored text byte for byte, not a rewritten form of it.
  EXPECT_EQ(docwin::slurp(store.keptUnreadable()), "{\"markup\":\"<x/>\"}");
  // Once the old text is kept aside, the store may write over the key, so the new angle arrives in
  // the defaults.
  store.update(VXMHatchStore::Field::angle, 45);
  EXPECT_EQ(VXMHatchDef::fromJSONText(d.data("VXMHatchFillDefinition").value_or(""))->angle, 45);
  // With nowhere to copy it, the stored value is not overwritten.
  platform::UserDefaults memory("");
  memory.set_data("VXMHatchFillDefinition", "garbage");
  VXMHatchStore protectedStore(&memory);
  // The same update that replaced the stored value above must leave this one alone, because no
  // copy of it exists.
  protectedStore.update(VXMHatchStore::Field::angle, 45);
  EXPECT_EQ(memory.data("VXMHatchFillDefinition"), "garbage");
}

TEST(BetaTools, SwitchesLoadWriteAndAskForARelaunch) {
  platform::UserDefaults d("");
  VXMBetaToolsState state(d);
  EXPECT_EQ(state.values().size(), 2u);
  EXPECT_FALSE(state.isOn("VXMBetaHatchFill"));
  EXPECT_FALSE(state.isOn("VXMBetaSkiaParagraphTool"));
  bool sawStored = false;
  // The listener reads the defaults directly instead of asking the state. If the change were told
  // before it was written, it would see no value and record false.
  state.addListener([&] { sawStored = d.boolean("VXMBetaHatchFill").value_or(false); });
  state.set("VXMBetaHatchFill", true);
  EXPECT_TRUE(sawStored) << "the defaults answer before the change is told";
  EXPECT_FALSE(state.needsRelaunch());
  // Changed by other code: seen at the next snapshot.
  d.set_boolean("VXMBetaHatchFill", false);
  state.snapshotAtOpen();
  EXPECT_FALSE(state.isOn("VXMBetaHatchFill"));

  std::vector<VXMBetaTool> table = VXMBetaTool::all();
  // The hatch switch asks for no relaunch, as checked above, so the test adds a row of its own to
  // a copy of the table.
  table.push_back({"VXMBetaRelaunch", "R", "B", true, std::nullopt, true});
  VXMBetaToolsState relaunch(d, table);
  EXPECT_FALSE(relaunch.needsRelaunch());
  relaunch.set("VXMBetaRelaunch", true);
  EXPECT_TRUE(relaunch.needsRelaunch()) << "on before any snapshot";
  // The snapshot makes the current value the baseline. On equals on, so no relaunch is due;
  // switching to off afterwards differs from the baseline and asks for one again.
  relaunch.snapshotAtOpen();
  EXPECT_FALSE(relaunch.needsRelaunch());
  relaunch.set("VXMBetaRelaunch", false);
  EXPECT_TRUE(relaunch.needsRelaunch());
}

TEST(HatchPresets, LabelsMarkupFieldAndTexts) {
  using namespace vxm::palettes;
  EXPECT_EQ(VXMHatchPresets::displayLabel("stripes-d"), "Stripes (diagonal)");
  EXPECT_EQ(VXMHatchPresets::displayLabel("pf:crosshatch"), "Crosshatch (light)");
  // An id that matches no preset comes back unchanged, so there is still a text to show.
  EXPECT_EQ(VXMHatchPresets::displayLabel("pf:nope"), "pf:nope");
  EXPECT_EQ(VXMHatchPresets::all()[2].type, "stripes");

  struct Case {
    double tile;
    const char* open;  // the markup's start
  };
  // The last argument, 12, is the wanted tile size. A tile of 8 needs a scale of 12 / 8 = 1.5, a
  // tile of 12 needs no group, and a tile of 0 has no usable ratio and is written unscaled.
  for (const Case& c : std::vector<Case>{{12, "<rect"}, {8, "<g transform=\"scale(1.5)\"><rect"}, {0, "<rect"}}) {
    SCOPED_TRACE(c.tile);
    VXMPatternFills::Preset p{"t", "T", VXMPatternFills::Group::other, c.tile, {{VXMPatternFills::Rect{0, 0, 1, 1}, VXMPatternFills::InkTone{}}}};
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(hatchFillMarkup(p, "#000000", "", false, 12).rfind(c.open, 0), 0u);
  }
  VXMPatternFills::Preset odd{"o", "O", VXMPatternFills::Group::other, 12,
                              {{VXMPatternFills::Stroke{"M0 0\"&", 1}, VXMPatternFills::InkTone{}}}};
  // Path data and ink both end up inside quoted attributes. A raw quote would end the attribute
  // early and a raw ampersand would make the XML invalid.
  EXPECT_EQ(hatchFillMarkup(odd, "a&b", "", false, 12),
            "<path d=\"M0 0&quot;&amp;\" fill=\"none\" stroke=\"a&amp;b\" stroke-width=\"1\"/>");
  // The tile is 10 wide, so the scale is 12 / 10 = 1.2. The background comes first because SVG
  // paints in document order, and it is sized in tile units because it lies inside the scaled
  // group.
  EXPECT_EQ(hatchFillMarkup(*VXMPatternFills::byID("dots-3"), "#000000", "#ffffff", true, 12),
            "<g transform=\"scale(1.2)\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ffffff\"/>"
            "<rect x=\"0\" y=\"0\" width=\"3\" height=\"3\" fill=\"#000000\"/></g>");

  struct Field {
    const char* typed;
    std::optional<double> want;
  };
  // A comma counts as the decimal sign, and numbers outside 6 to 400 are moved to the nearer
  // limit: 0 gives 6 and 1000 gives 400. Text that is no number gives no value at all, and blanks
  // around a number are refused, not trimmed.
  for (const Field& c : std::vector<Field>{{"12,5", 12.5}, {"0", 6}, {"1000", 400}, {"abc", std::nullopt},
                                           {" 12", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(hatchFieldNumber(c.typed, 6, 400), c.want);
  }

  VXMHatchDef d = VXMHatchStore::blankDefinition();
  EXPECT_EQ(hatchObjectSummary(d), "none yet");
  EXPECT_EQ(hatchSpacingText(d.spacing), "auto");
  EXPECT_EQ(hatchSpacingText(-3), "auto");
  EXPECT_EQ(hatchScaleText(d.scale), "100%");
  EXPECT_EQ(hatchAngleText(d.angle), "0\u00b0");
  EXPECT_EQ(hatchControlsHelp(d, false), "Select the drawing you want repeated, then press the button above.");
  d.markup = "<g/>";
  d.count = 3;
  d.w = 120.4;
  d.h = 80.6;
  // Sizes are rounded, not cut off: 120.4 shows as 120 and 80.6 as 81.
  EXPECT_EQ(hatchObjectSummary(d), "3 objects, 120 \u00d7 81");
  d.preset = "grid";
  // A preset's name takes the place of the object count, although count is still 3.
  EXPECT_EQ(hatchObjectSummary(d), "Grid, 120 \u00d7 81");
  EXPECT_EQ(hatchFootnote(d, true).rfind("A hatch is selected", 0), 0u);
  d.preset.clear();
  EXPECT_EQ(hatchFootnote(d, true).rfind("The current hatch motif is a drawing of your own", 0), 0u);

  // Starts from a definition with three objects and a width of 120.4 to show what a figure
  // replaces: width and spacing become the tile size 12, scale and count become 1, and the angle
  // is carried over.
  const VXMHatchDef made = hatchFigureDefinition(d, "N", "<m/>", "stripes", 12);
  EXPECT_EQ(made.w, 12);
  EXPECT_EQ(made.spacing, 12);
  EXPECT_EQ(made.scale, 1);
  EXPECT_EQ(made.count, 1);
  EXPECT_EQ(made.angle, d.angle);
  EXPECT_TRUE(made.markups.empty());
}
