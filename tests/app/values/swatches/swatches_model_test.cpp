// The swatches model against a recording engine: loading and its generation,
// engine changes, the PDF road, the write-back rules (nothing over a library
// that failed to read; one writer; an edit made during a load saved at its
// end), the library commands, applying and the unused scan.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/values/swatches/swatches_vm.h"
#include "engines/core/text_edit_state.h"
#include "swatches_test_util.h"

namespace {

using swatchtest::drain;
using swatchtest::SwatchEngine;

// Sets just the three fields most tests need. CMYK values, tint link and spot fields keep their
// defaults, so a test that wants them sets them on the returned swatch.
VXMSwatch modelTestOf(std::string id, std::string name, std::string hex) {
  VXMSwatch s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.hex = std::move(hex);
  return s;
}

// A library holding every default already (so loads write nothing) and the
// given swatches after them.
std::string modelTestLibrary(const std::vector<VXMSwatch>& extra) {
  // The defaults go first, so the extra swatches end up at the back in the order given. The move
  // test relies on this when it counts from the end.
  std::vector<VXMSwatch> all = VXMSwatchesVM::defaultSwatches();
  all.insert(all.end(), extra.begin(), extra.end());
  return *VXMSwatch::encodeLibrary(all);
}

// A model bound to its own engine and, unless load is false, already loaded. Tests that need to
// steer the load itself build the engine and the model by hand instead.
struct Bound {
  std::shared_ptr<SwatchEngine> engine = std::make_shared<SwatchEngine>();
  VXMSwatchesVM vm;
  explicit Bound(std::vector<VXMSwatch> extra = {}, bool load = true) {
    engine->library = modelTestLibrary(extra);
    vm.setJs(engine);
    if (load) {
      vm.reload(true);
      // The load runs in main queue turns, so without this the list would not be there yet when
      // the test starts.
      drain();
    }
    // Forgets what the load asked, so that later counts and whole-list comparisons cover the
    // test's own commands alone.
    engine->calls.clear();
  }
  // The pointer goes into the model's current list. Look the swatch up again after a command that
  // changes the list instead of keeping the old pointer.
  const VXMSwatch* find(const std::string& id) const {
    for (const VXMSwatch& s : vm.swatches())
      if (s.id == id) return &s;
    return nullptr;
  }
  // What a reopened document would hold, as opposed to what the model shows. Text that does not
  // decode gives an empty list.
  std::vector<VXMSwatch> stored() const { return VXMSwatch::decodeLibrary(engine->library).value_or(std::vector<VXMSwatch>()); }
};

// One swatch under an older name. A load renames it to "Green" and so has something to write back,
// which makes a finished load visible as a set_library call.
const char* const kModelTestLegacy = R"([{"id":"g","name":"RGB Green","hex":"#00FF00"}])";

TEST(SwatchesModelLoad, ShowsTheDefaultsWritesOnlyAMigratedLibraryAndLoadsOnceUnforced) {
  auto engine = std::make_shared<SwatchEngine>();
  VXMSwatchesVM vm;
  vm.setJs(engine);
  // Two unforced requests before the queue runs must end in a single load, hence loads() is 1 and
  // usage is asked once.
  vm.reload(false);
  vm.reload(false);
  drain();
  EXPECT_EQ(vm.loads(), 1);
  // The engine's library is "[]", so the 41 swatches are the defaults shown from memory. None of
  // them is in the document yet.
  EXPECT_EQ(vm.swatches().size(), 41u);
  EXPECT_TRUE(engine->writes().empty()) << "opening a document changes nothing in it";
  EXPECT_TRUE(vm.load_completed);
  EXPECT_EQ(engine->count("usage"), 1);
  // The same engine again changes nothing.
  vm.setJs(engine);
  EXPECT_EQ(vm.swatches().size(), 41u);
  EXPECT_TRUE(vm.loaded);
  // A stored library with an older name is migrated and written back once,
  // not as an undo step.
  engine->library = kModelTestLegacy;
  // Forced, because the model has already loaded and an unforced reload would keep the list it
  // has.
  vm.reload(true);
  drain();
  ASSERT_EQ(engine->writes().size(), 1u);
  // "quiet" is how the engine records undoable == false. The rfind at position 0 tests for a
  // prefix, as the library text follows on the same line.
  EXPECT_EQ(engine->writes()[0].rfind("set_library quiet ", 0), 0u);
  EXPECT_NE(engine->library.find(R"("name":"Green")"), std::string::npos);
  engine->calls.clear();
  // The stored text now has the new name, so a second load finds nothing to migrate. A write here
  // would mean that each opening changes the document.
  vm.reload(true);
  drain();
  EXPECT_TRUE(engine->writes().empty()) << "migrated once";
}

TEST(SwatchesModelLoad, ADefaultIsStoredBeforeItIsFirstApplied) {
  auto engine = std::make_shared<SwatchEngine>();
  VXMSwatchesVM vm;
  vm.setJs(engine);
  vm.reload(true);
  drain();
  engine->calls.clear();
  // Taken as a copy, since applying it may change the list it came from.
  const VXMSwatch black = vm.swatches()[3];
  ASSERT_EQ(black.name, "Black");
  // Both calls are made before the queue runs. The second must not store the library again
  // although the first one's write may still be waiting.
  vm.apply(black, SVGPanelEnumColorType::fill, 100);
  vm.apply(black, SVGPanelEnumColorType::fill, 100);
  drain();
  // The order matters: the apply refers to the swatch by id, so the library that holds this id has
  // to reach the document before it.
  ASSERT_GE(engine->calls.size(), 2u);
  EXPECT_EQ(engine->calls[0].rfind("set_library undoable ", 0), 0u) << "the library first, as its own step";
  EXPECT_EQ(engine->calls[1], "apply fill " + black.id + " " + black.hex);
  EXPECT_EQ(engine->count("set_library"), 1) << "stored once";
  bool stored = false;
  for (const VXMSwatch& s : VXMSwatch::decodeLibrary(engine->library).value_or(std::vector<VXMSwatch>()))
    stored |= s.id == black.id;
  EXPECT_TRUE(stored);
}

TEST(SwatchesModelLoad, ASecondForcedReloadDropsTheFirstsAnswers) {
  auto engine = std::make_shared<SwatchEngine>();
  engine->library = kModelTestLegacy;  // every load that finishes writes its migration
  VXMSwatchesVM vm;
  vm.setJs(engine);
  engine->held = true;
  // With answers held, the load stops at its first request, the guard, until the test lets it go
  // on.
  vm.reload(true);
  drain();
  // Answers the guard and then the tombs. Each reply carries the load on at once, so the tombs
  // request is already queued when release comes round for its second answer.
  engine->release(2);  // the first load now waits for its library read
  ASSERT_EQ(engine->calls.back(), "get_library");
  // Starts a second load while the first still waits. The queue now holds the first load's library
  // answer, then the second load's guard.
  vm.reload(true);
  drain();
  engine->held = false;
  // The stale answer is delivered first. Had the first load gone on with it, it would have
  // migrated the legacy text too and there would be two writes.
  engine->release();  // the first load's library answer arrives late, then the second's run on
  drain();
  EXPECT_EQ(engine->writes().size(), 1u) << "only the second load wrote";
  // Not 42: the stored swatch "g" takes the place of the default green instead of standing beside
  // it.
  EXPECT_EQ(vm.swatches().size(), 41u) << "the migrated Green stands for the RGB default";
}

TEST(SwatchesModelLoad, AnEngineChangeMidLoadPublishesOnlyTheNewLibrary) {
  auto a = std::make_shared<SwatchEngine>();
  auto b = std::make_shared<SwatchEngine>();
  // An old name on purpose: if this load went on after the change of engine, it would write its
  // migration to engine a and the last check would see it.
  a->library = R"([{"id":"A1","name":"RGB Green","hex":"#00FF00"}])";
  b->library = modelTestLibrary({modelTestOf("B1", "From B", "#222222")});
  VXMSwatchesVM vm;
  vm.setJs(a);
  a->held = true;
  vm.reload(true);
  drain();
  // Past guard and tombs, so engine a's load is waiting for its library text when the engine
  // changes.
  a->release(2);
  vm.setJs(b);
  // The old engine's swatches go at once, before a queue turn and before the new engine has been
  // read.
  EXPECT_TRUE(vm.swatches().empty());
  EXPECT_FALSE(vm.loaded);
  vm.reload(true);
  drain();
  // Engine b has finished loading by now, so the late answer from a would overwrite a complete
  // list if it were accepted.
  a->held = false;
  a->release();
  drain();
  bool fromA = false, fromB = false;
  for (const VXMSwatch& s : vm.swatches()) fromA |= s.id == "A1", fromB |= s.id == "B1";
  EXPECT_FALSE(fromA);
  EXPECT_TRUE(fromB);
  EXPECT_EQ(a->count("set_library"), 0) << "the old engine's load stopped at its next check";
}

TEST(SwatchesModelLoad, PdfRoadReadsInksAndNeverTheTombs) {
  auto engine = std::make_shared<SwatchEngine>();
  // This flag alone puts the model on the PDF road: the engine then reports the tool that the
  // model asks about.
  engine->pdf = true;
  engine->colorMode = "cmyk";
  engine->inks =
      R"([{"name":"PANTONE 185 C","process":false,"minted":false,"deviceN":false,"space":"DeviceCMYK","hasTint":true,"rgb":[0.9,0.1,0.2]}])";
  VXMSwatchesVM vm;
  vm.setJs(engine);
  vm.reload(true);
  drain();
  EXPECT_EQ(engine->count("inks"), 0) << "no inks read while no view shows them";
  // An observer stands for a view that shows the swatches. After this even an unforced reload
  // reads the inks, which the first load left out.
  vm.observe([] {});
  vm.reload(false);
  drain();
  EXPECT_TRUE(vm.pdf_mode());
  EXPECT_EQ(vm.pdf_color_mode(), "cmyk");
  // Four process colours come first and the document's one spot ink follows, so it sits at index
  // 4.
  ASSERT_EQ(vm.swatches().size(), 5u);
  EXPECT_EQ(vm.swatches()[4].name, "PANTONE 185 C");
  EXPECT_EQ(engine->count("get_tombs"), 0);
  EXPECT_EQ(engine->count("get_library"), 0);
  // persistLibrary stops by itself in PDF mode, while pushLibrary and pushTombs below send without
  // that check. The counts 0 and then 1 keep the two apart.
  vm.persistLibrary(true);
  drain();
  EXPECT_EQ(engine->count("set_library"), 0) << "nothing is saved in PDF mode";
  vm.pushLibrary();
  vm.pushTombs();
  drain();
  EXPECT_EQ(engine->count("set_library undoable"), 1) << "the push still reaches the engine, which ignores it";
  EXPECT_EQ(engine->count("set_tombs"), 1);
}

// Held loads wait: a PDF's inks are not read until the hold is released,
// and then once, for the latest load; releasing with no load waiting (or
// twice) reads nothing.
TEST(SwatchesModelLoad, AHeldLoadWaitsAndTheLatestRunsOnRelease) {
  auto engine = std::make_shared<SwatchEngine>();
  engine->pdf = true;
  engine->colorMode = "cmyk";
  engine->inks = R"([{"name":"Spot A","process":false,"minted":false,"deviceN":false,"space":"DeviceCMYK","hasTint":true,"rgb":[0.9,0.1,0.2]}])";
  VXMSwatchesVM vm;
  vm.setJs(engine);
  vm.observe([] {});
  // The hold comes before the reloads, so neither may start. Both requests must then collapse into
  // one read.
  vm.holdLoads();
  vm.reload(true);
  vm.reload(true);
  drain();
  EXPECT_EQ(engine->count("inks"), 0) << "read while held";
  // A waiting load does not count as completed, so code that watches this flag keeps waiting as
  // well.
  EXPECT_FALSE(vm.load_completed);
  vm.releaseLoads();
  drain();
  EXPECT_EQ(engine->count("inks"), 1) << "the latest load, once";
  EXPECT_TRUE(vm.load_completed);
  ASSERT_EQ(vm.swatches().size(), 5u);
  // First a release without a hold, then a hold and release with no reload between them. Neither
  // may repeat the load that has already run.
  vm.releaseLoads();
  vm.holdLoads();
  vm.releaseLoads();
  drain();
  EXPECT_EQ(engine->count("inks"), 1) << "no load waited";
}

TEST(SwatchesModelLoad, AnUnreadLibraryShowsTheDefaultsAndWritesNothingBack) {
  // Two ways to have no usable library: the read fails, or the text arrives but its entry has no
  // hex and does not decode.
  for (bool failRead : {true, false}) {
    SCOPED_TRACE(failRead ? "read failed" : "text not a library");
    auto engine = std::make_shared<SwatchEngine>();
    engine->failLibraryRead = failRead;
    if (!failRead) engine->library = R"([{"id":"X","name":"No hex"}])";
    VXMSwatchesVM vm;
    vm.setJs(engine);
    vm.reload(true);
    drain();
    EXPECT_EQ(vm.swatches().size(), 41u) << "the defaults are shown";
    // The list on screen holds defaults alone here. Writing it back would replace the user's
    // swatches with them, so a load that could not read must not save.
    EXPECT_TRUE(engine->writes().empty()) << "the stored library is left as it was";
  }
}

TEST(SwatchesModelLoad, AnEditDuringALoadIsSavedWhenItEnds) {
  auto engine = std::make_shared<SwatchEngine>();
  engine->library = modelTestLibrary({});
  VXMSwatchesVM vm;
  vm.setJs(engine);
  vm.reload(true);
  // A complete first load, so that the edit below is made on a list that is already shown while a
  // second load is under way.
  drain();
  engine->held = true;
  vm.reload(true);
  drain();
  engine->release(2);  // guard, tombs: the load waits for its library read
  const VXMSwatch made = vm.newSwatch();
  drain();  // its save runs while the load is in flight
  // Saving now would race with the load that is still to read the library, so the save is put off
  // and not dropped.
  EXPECT_EQ(engine->count("set_library"), 0);
  engine->held = false;
  engine->release();
  drain();
  // Exactly one write, and undoable, because it stands for the user's edit and not for the load.
  ASSERT_EQ(engine->count("set_library undoable"), 1) << "saved when the load ended";
  bool stored = false;
  const std::vector<VXMSwatch> saved = VXMSwatch::decodeLibrary(engine->library).value_or(std::vector<VXMSwatch>());
  for (const VXMSwatch& s : saved) stored |= s.id == made.id;
  EXPECT_TRUE(stored);
}

TEST(SwatchesModelLoad, AReloadBeforeAnEditsSaveRanKeepsTheEdit) {
  Bound b({modelTestOf("Z", "Zed", "#123456")});
  // No drain between the two calls: the deletion is in the model's list but not in the engine's
  // text, which still holds Z. A load that trusted that text would bring Z back.
  b.vm.deleteSwatches({"Z"});  // its save waits for a later turn
  b.vm.reload(true);           // as the document's sync asks at once
  drain();
  EXPECT_FALSE(b.find("Z")) << "the load did not bring the deleted swatch back";
  bool stored = false;
  for (const VXMSwatch& s : b.stored()) stored |= s.id == "Z";
  EXPECT_FALSE(stored);
  EXPECT_EQ(b.engine->count("set_library undoable"), 1) << "the edit is one write, one undo step";
}

TEST(SwatchesModelWrites, EachWriteSendsTheListAsItStandsWhenItRuns) {
  Bound b({modelTestOf("Z", "Zed", "#123456")});
  // Three commands in a row without a drain. Each asks for a save, and the saves run after the
  // last command has changed the list.
  const VXMSwatch made = b.vm.newSwatch();
  b.vm.deleteSwatches({made.id, "Z"});
  b.vm.moveSwatch(b.vm.swatches().back().id, b.vm.swatches().front().id);
  drain();
  const std::vector<std::string> writes = b.engine->writes();
  ASSERT_FALSE(writes.empty());
  // The tomb push comes first, then the library saves; none of them carries
  // a list older than the one the last command left.
  EXPECT_EQ(writes.front().rfind("set_tombs ", 0), 0u);
  // The expected text is taken from the final list. A save that had captured its text when it was
  // asked for would differ from it.
  const std::string last = *VXMSwatch::encodeLibrary(b.vm.swatches());
  for (const std::string& w : writes)
    if (w.rfind("set_library", 0) == 0) {
      EXPECT_EQ(w, "set_library undoable " + last);
    }
  // One call for each deleted id, the short-lived new swatch included.
  EXPECT_EQ(b.engine->count("delete_refs"), 2);
  // A deletion leaves two marks, the colour and a key with the name in lower case, so "Zed" is
  // looked up as "zed".
  std::set<std::string> tombs = VXMSwatch::decodeTombs(b.engine->tombText);
  EXPECT_TRUE(tombs.count("#123456"));
  EXPECT_TRUE(tombs.count("n:r|b|zed"));
}

TEST(SwatchesModelCommands, NewAndAddedSwatches) {
  // 1 and 3 are taken. "new swatch 2" differs in letter case and does not count, so 2 is the first
  // free number.
  Bound b({modelTestOf("n1", "New Swatch 1", "#000000"), modelTestOf("n3", "New Swatch 3", "#000000"),
           modelTestOf("n2", "new swatch 2", "#000000")});
  EXPECT_EQ(b.vm.newSwatch().name, "New Swatch 2") << "letter case does not take a number";
  // A name of blanks counts as empty and is built from the colour: 33, 99 and CC in hex are 51,
  // 153 and 204. The hex is put in capitals.
  const VXMSwatch rgb = b.vm.addSwatch("  ", false, "#3399cc", std::nullopt);
  EXPECT_EQ(rgb.name, "R=51 G=153 B=204 #3399CC");
  EXPECT_FALSE(rgb.c);
  // The name is trimmed. The hex and the CMYK values are both given, and neither is recomputed
  // from the other.
  const VXMSwatch cmyk = b.vm.addSwatch(" Ink ", true, "#FF0000", VXMSwatchesVM::CMYK{0, 100, 100, 0});
  EXPECT_EQ(cmyk.name, "Ink");
  EXPECT_EQ(cmyk.hex, "#FF0000") << "the given hex is kept with CMYK values";
  EXPECT_EQ(cmyk.m, 100);
  const VXMSwatch derived = b.vm.addSwatch("", true, "#FFFFFF", std::nullopt);
  EXPECT_TRUE(derived.isProcess()) << "CMYK derived from the hex";
  // Unlike addSwatch, this leaves an empty name empty and takes the hex from the CMYK values, so
  // the given #123456 is replaced. The library name is kept, yet isSpot stays false.
  const VXMSwatch spot = b.vm.addSpotSwatch("", "#123456", VXMSwatchesVM::CMYK{0, 0, 0, 100}, "CSS");
  EXPECT_EQ(spot.name, "");
  EXPECT_NE(spot.hex, "#123456") << "the CMYK values give the colour";
  EXPECT_EQ(spot.spotLibrary, "CSS");
  EXPECT_FALSE(spot.isSpot);
  drain();
  EXPECT_EQ(b.stored().size(), b.vm.swatches().size());
  // Optional, so that an answer with an empty id can be told from no answer.
  std::optional<std::string> answer;
  // "None" has no colour to register. The callback gets an empty id before the call returns,
  // without a drain and without a query to the engine.
  b.vm.registerNewSwatch(modelTestOf("x", "x", "None"), [&](std::string id) { answer = id; });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(b.engine->count("query"), 0);
  b.vm.registerNewSwatch(cmyk, [&](std::string id) { answer = id; });
  drain();
  EXPECT_EQ(b.engine->count("query"), 1);
  // Equal counts mean that no save among these commands was a quiet one.
  EXPECT_EQ(b.engine->count("set_library undoable"), b.engine->count("set_library"));
}

TEST(SwatchesModelCommands, TintsFollowTheirBase) {
  VXMSwatch cyan = modelTestOf("C", "Deep Cyan", "#00AEEF");
  cyan.c = 100, cyan.m = 0, cyan.y = 0, cyan.k = 0;
  Bound b({cyan, modelTestOf("R", "Sky", "#3366FF")});
  // The name shows the percentage rounded, 37.6 to 38, while the ink value keeps the fraction: 100
  // * 0.376 is 37.6.
  const std::optional<VXMSwatch> tint = b.vm.createTint(*b.find("C"), 37.6);
  ASSERT_TRUE(tint);
  EXPECT_EQ(tint->name, "Deep Cyan 38%");
  EXPECT_NEAR(*tint->c, 37.6, 1e-9);
  // 150 is cut to 100, and a full tint has exactly its base's colour.
  const std::optional<VXMSwatch> full = b.vm.createTint(*b.find("R"), 150);
  EXPECT_EQ(full->tintPercent, 100);
  EXPECT_EQ(full->hex, "#3366FF");
  EXPECT_FALSE(b.vm.createTint(*tint, 50)) << "no tint of a tint";
  // A swatch without colour cannot have a tint. The hex is in capitals here, so the test does not
  // depend on one spelling of the word.
  EXPECT_FALSE(b.vm.createTint(modelTestOf("N", "", "NONE"), 50));
  const std::optional<VXMSwatch> orphan = b.vm.createTint(modelTestOf("gone", "Gone", "#000000"), 50);
  EXPECT_EQ(b.vm.swatches().back().id, orphan->id) << "a base not in the library: appended";
  drain();
  b.engine->calls.clear();

  // Changing the base must reach its tint as well. Magenta goes from 0 to 100, so the 37.6 percent
  // tint gets 37.6 magenta.
  b.vm.updateSwatch("C", "", "#FF0000", true, VXMSwatchesVM::CMYK{0, 100, 100, 0});
  drain();
  EXPECT_EQ(b.find("C")->name, "Deep Cyan") << "an empty name keeps the old one";
  const VXMSwatch* refreshed = b.find(tint->id);
  EXPECT_EQ(refreshed->m, 100 * 37.6 / 100);
  std::vector<std::string> updates;
  for (const std::string& c : b.engine->calls)
    if (c.rfind("update", 0) == 0) updates.push_back(c);
  // The base is sent first, then the tint with its recomputed hex, both undoable. The comparison
  // covers the order too.
  EXPECT_EQ(updates, (std::vector<std::string>{"update C #FF0000 undoable",
                                               "update " + tint->id + " " + refreshed->hex + " undoable"}));
  // The percentage is part of the tint's name, so a new value renames it.
  b.vm.setTintPercent(tint->id, 50);
  EXPECT_EQ(b.find(tint->id)->name, "Deep Cyan 50%");

  // Deleting only the base keeps its tints as plain swatches of their colour.
  const std::string shownHex = b.find(tint->id)->hex;
  // With its base gone the tint could no longer be computed, so it loses parentId and tintPercent
  // but keeps the name and colour it had.
  b.vm.deleteSwatches({"C"});
  const VXMSwatch* detached = b.find(tint->id);
  ASSERT_NE(detached, nullptr);
  EXPECT_FALSE(detached->parentId);
  EXPECT_FALSE(detached->tintPercent);
  EXPECT_EQ(detached->hex, shownHex);
  EXPECT_EQ(detached->name, "Deep Cyan 50%");
  // When base and tint are deleted together, the tint goes too and is not kept as a plain swatch.
  b.vm.deleteSwatches({"R", full->id});
  EXPECT_FALSE(b.find("R"));
  EXPECT_FALSE(b.find(full->id));
}

TEST(SwatchesModelCommands, MovesAndTheNoneTomb) {
  Bound b({modelTestOf("A", "A", "#111111"), modelTestOf("B", "B", "#222222")});
  const size_t n = b.vm.swatches().size();
  // A and B are the last two of n swatches. B lands before its target A, at index n - 2, and A
  // moves to the end.
  b.vm.moveSwatch("B", "A");
  EXPECT_EQ(b.vm.swatches()[n - 2].id, "B");
  b.vm.moveSwatch("B", "missing");
  EXPECT_EQ(b.vm.swatches().back().id, "B") << "no target: moved to the end";
  const std::vector<VXMSwatch> before = b.vm.swatches();
  // An unknown swatch, or a swatch moved onto itself, leaves the list as it was.
  b.vm.moveSwatch("missing", "A");
  b.vm.moveSwatch("A", "A");
  EXPECT_EQ(b.vm.swatches(), before);
  // The defaults come first and [None] leads them. Its deletion is recorded by colour word and by
  // name.
  b.vm.deleteSwatches({b.vm.swatches().front().id});  // [None]
  EXPECT_TRUE(b.vm.tombs.count("NONE"));
  EXPECT_TRUE(b.vm.tombs.count("n:none"));
  // Lets the tombs and the library reach the engine, since the second model knows nothing but what
  // is stored there.
  drain();
  // Reopened, the deleted default stays deleted.
  VXMSwatchesVM again;
  again.setJs(b.engine);
  again.reload(true);
  drain();
  for (const VXMSwatch& s : again.swatches()) EXPECT_FALSE(s.isNone());
}

TEST(SwatchesModelApply, DrawingTextAndPdf) {
  VXMSwatch base = modelTestOf("C", "Deep Cyan", "#00AEEF");
  base.c = 100, base.m = 0, base.y = 0, base.k = 0;
  VXMSwatch tint = modelTestOf("T", "Deep Cyan 50%", "#000000");  // stored colour is stale
  tint.parentId = "C", tint.tintPercent = 50;
  Bound b({base, tint, modelTestOf("R", "Sky", "#3366FF")});
  // Set after the fixture's load, so the value 1 can reach the model through the usage read that
  // follows an apply.
  b.engine->usageAnswer = {{"R", 1}};
  // Half strength mixes with white: 33 goes to 99, 66 to B3 (178.5 rounded up), and FF stays. The
  // id sent is still that of the full swatch.
  b.vm.apply(*b.find("R"), SVGPanelEnumColorType::stroke, 50);
  drain();
  EXPECT_EQ(b.engine->calls, (std::vector<std::string>{"apply stroke R #99B3FF", "usage"}));
  EXPECT_EQ(b.vm.usage().at("R"), 1);
  b.engine->calls.clear();
  // The expected colour comes from a copy refreshed from the base, so the stored black cannot pass
  // as the right answer.
  VXMSwatch refreshed = *b.find("T");
  refreshed.refreshTint(*b.find("C"));
  b.vm.apply(*b.find("T"), SVGPanelEnumColorType::fill, 100);
  drain();
  EXPECT_EQ(b.engine->calls.at(0), "apply fill T " + refreshed.hex) << "a tint is sent from its base";

  b.engine->calls.clear();
  b.engine->hasText = false;
  // The overload without a target paints text. The engine's text check is not recorded in calls,
  // so an empty list means that nothing was painted, not that nothing was asked.
  b.vm.apply(*b.find("R"), 100);
  drain();
  EXPECT_TRUE(b.engine->calls.empty()) << "no text: nothing painted";
  b.engine->hasText = true;
  b.vm.apply(*b.find("R"), 100);
  drain();
  // The family is switched to text before the fill is sent, so the fill lands on the text.
  EXPECT_EQ(b.engine->calls, (std::vector<std::string>{"family text", "apply fill R #3366FF", "usage"}));

  // The match is exact: with a capital T the family is shape.
  b.vm.setPaintFamily("Text");
  EXPECT_EQ(VXMTextEditState::shared().paint_family(), "shape");
  b.vm.setPaintFamily("text");
  EXPECT_EQ(VXMTextEditState::shared().paint_family(), "text");
  // The edit state is shared by the whole process, so it is put back for the tests that run after
  // this one.
  b.vm.setPaintFamily("shape");
}

TEST(SwatchesModelApply, PdfColourRequestsAndTheAlert) {
  auto engine = std::make_shared<SwatchEngine>();
  engine->pdf = true;
  engine->inks =
      R"([{"name":"Gold","process":false,"minted":false,"deviceN":false,"space":"DeviceCMYK","hasTint":true,"rgb":[1,0.8,0]}])";
  VXMSwatchesVM vm;
  // Observed before the first load, so that load already reads the inks and gold is in the list.
  vm.observe([] {});
  vm.setJs(engine);
  vm.reload(true);
  drain();
  std::vector<std::string> alerts;
  // The presenter is a process-wide hook, and this one refers to the local alerts list. It has to
  // be removed before the list goes out of scope.
  VXMSwatchesVM::alertPresenter() = [&](const std::string& title, const std::string& message) {
    alerts.push_back(title + ": " + message);
  };
  const VXMSwatch cyan = vm.swatches()[0], gold = vm.swatches()[4];
  // A process colour carries its strength in the components: cyan 1 at 50 percent gives 0.5.
  const nlohmann::json process = nlohmann::json::parse(*vm.pdfColorRequest(cyan, SVGPanelEnumColorType::stroke, 50));
  EXPECT_EQ(process["space"], "DeviceCMYK");
  EXPECT_EQ(process["label"], "Stroke Color");
  EXPECT_EQ(process["comps"], nlohmann::json::parse("[0.5,0,0,0]"));
  // A spot ink is named, and its one component is the strength, 40 percent as 0.4. The alternate
  // colour is RGB, as the ink list gives its preview in rgb.
  const nlohmann::json spot = nlohmann::json::parse(*vm.pdfColorRequest(gold, SVGPanelEnumColorType::fill, 40));
  EXPECT_EQ(spot["space"], "Separation");
  EXPECT_EQ(spot["ink"], "Gold");
  EXPECT_EQ(spot["comps"], nlohmann::json::parse("[0.4]"));
  EXPECT_EQ(spot["alt"]["space"], "DeviceRGB");
  EXPECT_FALSE(vm.pdfColorRequest(modelTestOf("n", "", "none"), SVGPanelEnumColorType::fill, 100));

  vm.apply(cyan, SVGPanelEnumColorType::fill, 100);
  drain();
  EXPECT_EQ(engine->count("pdf_color"), 1);
  EXPECT_TRUE(alerts.empty());
  // The engine now answers that it changed nothing. That is not an error, but the user has to be
  // told, hence the alert.
  engine->pdfRecolours = false;
  vm.apply(gold, 100);  // text on a PDF goes through the fill
  drain();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Colour not applied: Nothing was changed.", 0), 0u);
  EXPECT_NE(alerts[0].find("A shape with no fill has no fill colour"), std::string::npos);
  VXMSwatchesVM::alertPresenter() = nullptr;
}

TEST(SwatchesModelApply, UnusedScanAndAddUnused) {
  Bound b({modelTestOf("A", "A", "#111111"), modelTestOf("B", "B", "#222222")});
  // A is used twice and B is known but unused, so just B of the two may be reported.
  b.engine->usageAnswer = {{"A", 2}, {"B", 0}};
  b.vm.requestUnusedScan();
  b.vm.requestUnusedScan();
  drain();
  ASSERT_TRUE(b.vm.unused_request());
  // Each request takes the next token, so a view can tell the answer to its latest request from an
  // earlier one.
  EXPECT_EQ(b.vm.unused_request()->token, 2);
  EXPECT_TRUE(b.vm.unused_request()->readable);
  EXPECT_TRUE(b.vm.unused_request()->ids.count("B"));
  EXPECT_FALSE(b.vm.unused_request()->ids.count("A"));
  for (const VXMSwatch& s : b.vm.swatches())
    if (s.isNone()) {
      EXPECT_FALSE(b.vm.unused_request()->ids.count(s.id)) << "the none swatch is never unused";
    }
  VXMSwatchesVM unbound;
  // Without an engine the answer comes at once, with no drain. It is marked unreadable, so the
  // empty set cannot be taken for "nothing is unused", and it carries the caller's token.
  unbound.scanUnused(7);
  EXPECT_EQ(unbound.unused_request(), (VXMSwatchesVM::VXMUnusedResult{{}, false, 7}));

  // A leftover deletion mark would keep that colour out, so the command clears the marks both in
  // the model and in the document.
  b.vm.tombs = {"#333333"};
  b.vm.addUnusedColors();
  drain();
  EXPECT_TRUE(b.vm.tombs.empty());
  EXPECT_EQ(b.engine->tombText, "[]");
  EXPECT_EQ(b.engine->count("autocreate"), 1);
  EXPECT_EQ(b.engine->count("get_library"), 1) << "the reload after the engine's own pass";
}

}  // namespace
