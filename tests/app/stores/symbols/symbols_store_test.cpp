// The symbols store over a recording engine: the list read after every
// command, its selection and thumbnails kept or dropped, duplicate names,
// the rename trimmed, the Delete question's texts, Break Link's alert, New
// Symbol's menu state, and nothing done without a document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/stores/symbols/symbols_store.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/stores/asset_engine_fake.h"

namespace {

using assettest::FakeDocument;
using assettest::turns;

// A store wired to a fake document. The host callbacks capture this, so the fixture must stay
// where it was built. store is declared last and so destroyed first, while the doc and flags those
// callbacks read still exist.
struct SymbolsFixture {
  platform::UserDefaults defaults{""};
  FakeDocument doc;
  bool answer_delete = false;
  std::vector<std::string> questions;
  bool summary_selection = false;
  VXMSymbolsStore store{defaults, ""};

  SymbolsFixture() {
    VXMSymbolsHost h;
    // A closed document yields a null engine, which is how the store learns that there is nothing
    // to work on.
    h.engine = [this]() -> std::shared_ptr<VXMEditorEngine> { return doc.open ? doc.engine : nullptr; };
    h.hasSelection = [this] { return doc.open && doc.selected; };
    // Kept apart from doc.selected: this one drives New Symbol's menu state, that one Break
    // Link's.
    h.newSymbolEnabled = [this] { return doc.open && summary_selection; };
    h.alert = [this](const std::string& m, const std::string&) { doc.alerts.push_back(m); };
    h.confirmDelete = [this](const std::string& m, const std::string& i) {
      questions.push_back(m + " | " + i);
      return answer_delete;
    };
    h.showPanel = [this] { ++doc.shows, doc.visible = true; };
    h.hidePanel = [this] { ++doc.hides, doc.visible = false; };
    h.panelVisible = [this] { return doc.visible; };
    store.setHost(h);
  }
  // Replaces the engine's list and lets the store read it. That records a list call too, hence the
  // calls().clear() in tests that compare calls afterwards.
  void list(std::vector<VXMSymbolDef> symbols) {
    doc.engine->symbols = std::move(symbols);
    store.reload();
    turns();
  }
  std::vector<std::string>& calls() { return doc.engine->calls; }
};

const char* const kSymbolPreview =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#0000ff"/></svg>)";

TEST(SymbolsStore, DuplicateNames) {
  auto named = [](std::vector<std::string> names) {
    std::vector<VXMSymbolDef> out;
    for (const std::string& n : names) out.push_back({"id-" + n, n, "", 0});
    return out;
  };
  // A name ending in copy, or in copy and a number, keeps its text up to copy and takes the first
  // free number from 2: Star copy 2 with 2 and 3 taken gives 4, while A  copy 3 alone gives 2.
  // Other names first try a plain copy at the end. That includes copy 3, which has nothing before
  // copy, and endings spoilt by an x or a trailing space.
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string copy;
  } const cases[] = {
      {"Star", {"Star"}, "Star copy"},
      {"Star", {"Star", "Star copy"}, "Star copy 2"},
      {"Star copy 2", {"Star copy 2", "Star copy 3"}, "Star copy 4"},
      {"Star copy", {"Star copy"}, "Star copy 2"},
      {"", {}, "Symbol copy"},
      {"", {"Symbol copy"}, "Symbol copy 2"},
      {"Tile 7", {"Tile 7"}, "Tile 7 copy"},
      {"Tile 7", {"Tile 7", "Tile 7 copy"}, "Tile 7 copy 2"},
      {"copy 3", {"copy 3"}, "copy 3 copy"},
      {"A  copy 3", {"A  copy 3"}, "A  copy 2"},
      {"Star copy 12x", {"Star copy 12x"}, "Star copy 12x copy"},
      {"Star copy ", {"Star copy "}, "Star copy  copy"},
  };
  for (const Case& c : cases) EXPECT_EQ(VXMSymbolsStore::copyName(c.name, named(c.taken)), c.copy) << c.name;
  // A megabyte of digits or spaces (names come from the drawing) is read once.
  const std::string digits = "Star copy " + std::string(1 << 20, '7');
  EXPECT_EQ(VXMSymbolsStore::copyName(digits, named({digits})), "Star copy 2");
  const std::string spaces = "Star" + std::string(1 << 20, ' ') + "1";
  EXPECT_EQ(VXMSymbolsStore::copyName(spaces, {}), spaces + " copy");
}

TEST(SymbolsStore, CommandsReadTheListAgainAndKeepItsSelection) {
  SymbolsFixture f;
  f.list({{"a", "Star", kSymbolPreview, 0}, {"b", "Star copy", "", 2}});
  ASSERT_EQ(f.store.symbols().size(), 2u);

  // A thumbnail stays while its id exists, even when the preview changes.
  VXMThumbRef thumb = f.store.documentThumbnail(f.store.symbols()[0]);
  ASSERT_TRUE(thumb);
  // Index 32 * 64 + 32 = 2080 is column 32 of row 32 with 64 pixels to a row.
  EXPECT_EQ((thumb->pixels[32 * 64 + 32] & 0xFF), 0xFFu) << "its own colours";
  EXPECT_FALSE(f.store.documentThumbnail(f.store.symbols()[1])) << "no preview";
  f.list({{"a", "Star", "<svg/>", 0}, {"b", "Star copy", "", 2}});
  EXPECT_EQ(f.store.documentThumbnail(f.store.symbols()[0]), thumb);

  // Duplicate: the engine's new symbol becomes the selection.
  f.doc.engine->duplicate_id = "c";
  // The fake gets the new symbol beforehand, so that the list read after the command holds c. The
  // store has not read it yet, so Star copy 2 still counts as free when the name is chosen.
  f.doc.engine->symbols.push_back({"c", "Star copy 2", "", 0});
  f.calls().clear();
  f.store.duplicateSymbol("a");
  turns();
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"duplicate a as Star copy 2", "list"}));
  EXPECT_EQ(f.store.selected_id(), std::optional<std::string>("c"));
  EXPECT_EQ(f.store.selectedSymbol()->name, "Star copy 2");

  // Deleting another symbol keeps the selection; deleting it clears it.
  f.calls().clear();
  f.store.deleteSymbol("a");
  turns();
  EXPECT_EQ(f.store.selected_id(), std::optional<std::string>("c"));
  // The test takes c out of the engine's list itself, so the read after the delete no longer finds
  // the selected id.
  f.doc.engine->symbols.pop_back();
  f.store.deleteSymbol("c");
  turns();
  EXPECT_FALSE(f.store.selected_id());
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"delete a", "list", "delete c", "list"}));

  // A list that fails empties the tab.
  f.store.setSelectedId("a");
  f.doc.engine->fail = true;
  f.store.reload();
  turns();
  EXPECT_TRUE(f.store.symbols().empty());
  EXPECT_FALSE(f.store.selected_id());
}

TEST(SymbolsStore, RenamesAreTrimmedAndBlankNamesRefused) {
  SymbolsFixture f;
  // A name of nothing but white space sends no command and reads no list. The second name loses
  // its outer white space, line breaks included, and keeps the two spaces inside. The id need not
  // be in the store's list, which was never filled here.
  f.store.renameSymbol("a", " \n\t ");
  f.store.renameSymbol("a", "\n  New  name \r\n");
  turns();
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"rename a to [New  name]", "list"}));
}

TEST(SymbolsStore, DeleteAsksOnlyWhenTheSymbolIsUsed) {
  SymbolsFixture f;
  f.list({{"none", "Free", "", 0}, {"one", "Once", "", 1}, {"many", "Star", "", 12}});
  f.calls().clear();
  // An unused symbol is deleted at once. One and 12 instances ask, with singular and plural texts.
  // An id that is not in the list neither asks nor deletes.
  f.store.confirmDelete("none");
  f.store.confirmDelete("one");
  f.store.confirmDelete("many");
  f.store.confirmDelete("missing");
  turns();
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"delete none", "list"})) << "both questions answered Cancel";
  ASSERT_EQ(f.questions.size(), 2u);
  EXPECT_EQ(f.questions[0],
            "Delete the symbol \u201COnce\u201D? | One instance of this symbol is used in the document and will be "
            "deleted with it. You can undo this with Edit \u25B8 Undo.");
  EXPECT_EQ(f.questions[1],
            "Delete the symbol \u201CStar\u201D? | 12 instances of this symbol are used in the document and will be "
            "deleted with it. You can undo this with Edit \u25B8 Undo.");
  // The same symbol, now with the question answered yes. Earlier calls are still recorded, so only
  // the last two are looked at.
  f.answer_delete = true;
  f.store.confirmDelete("many");
  turns();
  EXPECT_EQ(f.calls().back(), "list");
  EXPECT_EQ(f.calls()[f.calls().size() - 2], "delete many");
}

TEST(SymbolsStore, BreakLinkAlertsWhenNothingWasUnlinked) {
  SymbolsFixture f;
  f.store.breakLink();
  turns();
  EXPECT_EQ(f.doc.alerts, std::vector<std::string>{"No symbol instance is selected"});
  EXPECT_EQ(f.calls(), std::vector<std::string>{"break"}) << "no list read after a refusal";
  // Two instances are unlinked this time, so the list is read and no second alert is added.
  f.doc.engine->unlinked = 2;
  f.store.breakLink();
  turns();
  EXPECT_EQ(f.doc.alerts.size(), 1u);
  EXPECT_EQ(f.calls().back(), "list");
}

TEST(SymbolsStore, PlacingAndNewSymbol) {
  SymbolsFixture f;
  f.store.placeLibraryShape({"arrow/up", "up", "Up", "M0 0 L1 1"});
  f.store.placeSymbol("s'1");
  f.store.newSymbolFromSelection();
  EXPECT_EQ(f.doc.shows, 1) << "the panel comes up before the symbol is listed";
  turns();
  // The three commands go out in order before the first list read, and the apostrophe in the id
  // passes through unchanged.
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"shape arrow/up Up 150 M0 0 L1 1", "place s'1", "create", "list",
                                                 "list", "list", "list"}));

  // The menu: New Symbol needs a selection; the toggle is always there.
  EXPECT_FALSE(f.store.validateAction("x_new_symbol"));
  f.summary_selection = true;
  EXPECT_TRUE(f.store.validateAction("x_new_symbol"));
  EXPECT_TRUE(f.store.validateAction("x_toggle_symbols_palette"));
  EXPECT_TRUE(f.store.performAction("x_toggle_symbols_palette"));
  EXPECT_FALSE(f.doc.visible) << "it was visible: the toggle hides it";
  EXPECT_TRUE(f.store.performAction("x_toggle_symbols_palette"));
  EXPECT_TRUE(f.doc.visible);

  // Without a document nothing runs and the list is empty.
  turns();
  // The turns() above lets list reads still pending from the panel finish, so that none is
  // recorded after the clear below.
  f.doc.open = false;
  f.calls().clear();
  // Gives the reload a selection to clear; without it the check on selected_id() would prove
  // nothing.
  f.store.setSelectedId("x");
  f.store.reload();
  f.store.newSymbolFromSelection();
  f.store.duplicateSymbol("a");
  f.store.breakLink();
  f.store.placeSymbol("a");
  turns();
  EXPECT_TRUE(f.calls().empty());
  EXPECT_TRUE(f.store.symbols().empty());
  EXPECT_FALSE(f.store.selected_id());
  EXPECT_FALSE(f.store.validateAction("x_new_symbol"));
  // Without a document Break Link stays quiet, instead of alerting that no instance is selected.
  EXPECT_TRUE(f.doc.alerts.empty());
}

TEST(SymbolsStore, ShowingThePanelReadsTheListAndTheBreakLinkState) {
  SymbolsFixture f;
  int changes = 0;
  const int token = f.store.observe([&] { ++changes; });
  // Feeds hasSelection, from which showing the panel sets can_break_link.
  f.doc.selected = true;
  f.doc.engine->symbols = {{"a", "A", "", 0}};
  f.store.showPanel();
  turns();
  EXPECT_TRUE(f.store.can_break_link());
  EXPECT_EQ(f.store.symbols().size(), 1u);
  const int seen = changes;
  f.store.setCanBreakLink(true);
  EXPECT_EQ(changes, seen) << "an equal value is not assigned";
  // changes is declared after the fixture and so ends first; removing the observer keeps the store
  // from calling into it afterwards.
  f.store.unobserve(token);
}

}  // namespace
