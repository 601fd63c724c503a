// Selection, guides, visibility, lock and paste commands on the recording
// model: (engine call) × (no drawing, empty selection, model YES, model NO) →
// (model command, sync step, web fallback), with and without a web engine.
#include <gtest/gtest.h>

#include "engines/core/reporting.h"
#include "engines/engine_test_util.h"

using namespace enginetest;

namespace {

// Yes and No both have a drawing and the selection 3, 4, and differ only in the answer scripted
// for the model. The other two states each take away one precondition, so a failure names the
// branch that broke.
enum class SelectionFamilyState { NoDrawing, EmptySelection, Yes, No };

const char* selection_family_state_name(SelectionFamilyState s) {
  switch (s) {
    case SelectionFamilyState::NoDrawing: return "no drawing";
    case SelectionFamilyState::EmptySelection: return "empty selection";
    case SelectionFamilyState::Yes: return "model YES";
    case SelectionFamilyState::No: return "model NO";
  }
  // Reached only by a value outside the enumerators; it keeps every path of the function returning
  // a string.
  return "?";
}

// One row of the table: an engine call and what it is expected to cause. The flags are the
// expectations; the test works out the command, the sync step and the script from them and the
// state.
struct SelectionFamilyCase {
  const char* operation;
  const char* command;    // the model command it sends
  const char* twin;       // the web twin it evaluates, or "" for none
  // Decides two things: whether an empty selection stops the command before the model, and whether
  // the ids are sent as its argument.
  bool usesSelection;
  // The branches that end in the web fallback.
  bool webWithoutDrawing, webOnEmpty, webOnNo;
  // Takes the completion as well, so that a row can be run through completed() whatever the engine
  // method is called.
  std::function<void(VXMSkiaEngine&, VXMDone)> call;
};

// The two selection commands go to the web twin on every branch that changed nothing. The three
// that work on the whole drawing go there only when there is no drawing: an empty selection does
// not stop them, and a NO from the model is final.
std::vector<SelectionFamilyCase> selection_family_cases() {
  return {
      {"js_hide_selection_a", "masterHideSelection", "main.js_hide_selection()", true, true, true, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_hide_selection_a(d); }},
      {"js_lock_selection_a", "masterLockSelection", "main.js_lock_selection()", true, true, true, true,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_lock_selection_a(d); }},
      {"js_show_all_a", "masterShowAll", "main.js_show_all()", false, true, false, false,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_show_all_a(d); }},
      {"js_unlock_all_a", "masterUnlockAll", "main.js_unlock_all()", false, true, false, false,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_unlock_all_a(d); }},
      {"js_clear_guides_a", "masterClearGuides", "main.js_clear_guides()", false, true, false, false,
       [](VXMSkiaEngine& e, VXMDone d) { e.js_clear_guides_a(d); }},
  };
}

}  // namespace

// Runs every row in all four states, with and without a web engine: 5 × 4 × 2 = 40 combinations,
// each of which must complete whatever the outcome.
TEST(SelectionFamily, EachCommandOnEachBranch) {
  for (bool withWeb : {false, true}) {
    for (const SelectionFamilyCase& c : selection_family_cases()) {
      for (SelectionFamilyState state : {SelectionFamilyState::NoDrawing, SelectionFamilyState::EmptySelection, SelectionFamilyState::Yes, SelectionFamilyState::No}) {
        SCOPED_TRACE(std::string(c.operation) + ", " + selection_family_state_name(state) + (withWeb ? ", web engine" : ""));
        // A fresh road for each combination, because commands, sync steps and scripts pile up in
        // the recorders and are compared as whole lists.
        FakeRoad road(withWeb);
        road.model->master = state != SelectionFamilyState::NoDrawing;
        // Set for NoDrawing too, so that only the missing drawing can be what stops the command
        // there.
        road.model->selection = state == SelectionFamilyState::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
        road.model->answers[c.command] = state != SelectionFamilyState::No;
        EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));

        // An empty selection still reaches the model when the command does not use it:
        // masterShowAll is sent then, masterHideSelection is not.
        const bool reachesModel =
            state == SelectionFamilyState::Yes || state == SelectionFamilyState::No || (state == SelectionFamilyState::EmptySelection && !c.usesSelection);
        // The recorded text is the command name and a JSON array of its arguments. The id list is
        // a single argument, hence the double brackets in [["3","4"]]; a command without arguments
        // records [].
        const std::string expectedCommand =
            std::string(c.command) + (c.usesSelection ? R"( [["3","4"]])" : " []");
        EXPECT_EQ(road.model->commands(),
                  reachesModel ? std::vector<std::string>{expectedCommand} : std::vector<std::string>{});
        // Only a YES counts as a change. A NO is recorded as a command but must not sync.
        const bool changed = reachesModel && state != SelectionFamilyState::No;
        EXPECT_EQ(road.controller->sync_steps(), changed ? 1 : 0);
        const bool web = (state == SelectionFamilyState::NoDrawing && c.webWithoutDrawing) ||
                         (state == SelectionFamilyState::EmptySelection && c.webOnEmpty) || (state == SelectionFamilyState::No && c.webOnNo);
        // The recorder is read only when the road was built with a web engine.
        if (withWeb) {
          EXPECT_EQ(road.web->scripts, web ? std::vector<std::string>{c.twin} : std::vector<std::string>{});
        }
      }
    }
  }
}

// Unlike the commands in the table, this one answers a number, so each branch is checked by its
// count as well as by its side effects.
TEST(SelectionFamily, MakeGuidesAnswersTheCount) {
  for (bool withWeb : {false, true}) {
    SCOPED_TRACE(withWeb ? "web engine" : "no web engine");
    FakeRoad road(withWeb);
    road.model->master = false;
    // With no drawing the count is whatever the web engine answers, 7 on this recorder, and 0 when
    // there is no web engine to ask.
    EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_make_guides_a(d); }), withWeb ? 7 : 0);
    if (withWeb) {
      EXPECT_EQ(road.web->own, std::vector<std::string>{"js_make_guides_a"});
    }

    road.model->master = true;
    // A drawing is there now but nothing is selected: the answer is 0 from the engine itself, and
    // the web engine's 7 must not come through.
    EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_make_guides_a(d); }), 0);
    EXPECT_TRUE(road.model->commands().empty()) << "no model call for an empty selection";

    road.model->selection = {"3"};
    // A count of 0 means that no guide was made, so there is no sync step. The next call answers
    // 4, which is passed on unchanged and gives exactly one step, not four.
    road.model->answers["masterMakeGuidesFromSelection"] = 0;
    EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_make_guides_a(d); }), 0);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    road.model->answers["masterMakeGuidesFromSelection"] = 4;
    EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_make_guides_a(d); }), 4);
    EXPECT_EQ(road.controller->sync_steps(), 1);
    if (withWeb) {
      // Reads the last entry because the list still holds the js_make_guides_a call from the
      // branch without a drawing.
      EXPECT_EQ(road.web->own.back(), "selectNids []") << "the web editor reselects nothing";
    }
  }
}

// Checks what the engine works out for itself when it pastes: the anchor is the last selected id
// ("4" out of 3, 4, and null for none), and the label depends on the place.
TEST(SelectionFamily, PasteInFrontAndBackAnchorAndLabel) {
  struct Row {
    std::string place;
    VXMStrings selection;
    // The place is compared exactly for the label but passed on as given: "Front" reaches the
    // model as "Front", yet is labelled "Paste in Back" because it is not "front".
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"front", {"3", "4"}, R"(masterPasteSVG ["<svg><rect/></svg>",null,"front","4",null,"Paste in Front"])"},
      {"back", {}, R"(masterPasteSVG ["<svg><rect/></svg>",null,"back",null,null,"Paste in Back"])"},
      {"Front", {"3"}, R"(masterPasteSVG ["<svg><rect/></svg>",null,"Front","3",null,"Paste in Back"])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.place);
    FakeRoad road;
    // A pasteboard in memory replaces the engine's own, so the test neither reads nor overwrites
    // what the user has copied.
    auto board = std::make_shared<VXMMemoryPasteboard>();
    writeSVGToPasteboard(*board, "<svg><rect/></svg>", std::nullopt);
    road.engine->pasteboard = board;
    road.model->selection = row.selection;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_paste_in_a(row.place, d); }));
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.expected});
    EXPECT_EQ(road.controller->sync_steps(), 1);
  }
}

// Three pastes in one road, each stopped at a later or different point: no SVG on the pasteboard,
// a model that inserts nothing, then no drawing.
TEST(SelectionFamily, PasteChangesNothingWithoutDrawingTextOrInsertion) {
  FakeRoad road(true);
  auto board = std::make_shared<VXMMemoryPasteboard>();
  road.engine->pasteboard = board;
  // Plain words are not SVG, so the paste ends before the model is asked.
  board->clearAndWrite({{std::string(kVXMPlainStringPasteboardType), "just words"}});
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_paste_in_a("front", d); }));
  writeSVGToPasteboard(*board, "<svg/>", std::nullopt);
  // An empty list of inserted ids means that nothing was inserted: the model has been asked, but
  // no sync step follows.
  road.model->answers["masterPasteSVG"] = VXMStrings();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_paste_in_a("front", d); }));
  // The pasteboard still holds the SVG text here, so the missing drawing alone is what stops this
  // third paste.
  road.model->master = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_paste_in_a("front", d); }));
  // Only the second paste got as far as the model; a count of 2 or 3 would mean that one of the
  // other two was let through.
  EXPECT_EQ(road.model->count("masterPasteSVG"), 1);
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_TRUE(road.web->scripts.empty()) << "paste has no web fallback";
}

TEST(SelectionFamily, DeselectAllAsksTheCanvasOnly) {
  FakeRoad road(true);
  std::vector<VXMStrings> applied;
  // No selection handler is installed yet, and the operation must still complete.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_deselect_all_a(d); }));
  road.engine->onApplySelectionNids = [&](const VXMStrings& nids) { applied.push_back(nids); };
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_deselect_all_a(d); }));
  // Exactly one entry, an empty id list: deselecting means applying an empty selection. The call
  // made before the handler was installed is not delivered later.
  EXPECT_EQ(applied, std::vector<VXMStrings>{VXMStrings()});
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_TRUE(road.web->scripts.empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(SelectionFamily, WebOnlyCommandsReportOnceAndHandOver) {
  // A road without a web engine comes first: the answer is then an empty string and the command
  // still completes, so a caller is never left waiting.
  FakeRoad bare;
  EXPECT_EQ(answer_of<std::string>([&](auto d) { bare.engine->js_paste_target_a(d); }), "");
  EXPECT_TRUE(completed([&](VXMDone d) { bare.engine->js_select_all_a(d); }));
  // The report is looked up by the engine prefix and the operation's name alone, so the texts must
  // match the reported ones to the character.
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_select_all_a()"));
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_paste_target_a()"));

  FakeRoad road(true);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_select_all_a(d); }));
  EXPECT_EQ(road.web->scripts, std::vector<std::string>{"svgCanvas.selectAllInCurrentLayer()"});
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_paste_target_a(d); }), "web-target");
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_paste_smart_a("t", "<svg/>", true, d); }));
  // The arguments arrive in order and with their types kept: the flag is the JSON value true, not
  // a string.
  EXPECT_EQ(road.web->own.back(), R"(js_paste_smart_a ["t","<svg/>",true])");
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_paste_smart_a(_:system_svg:prefer_system:)"));
}
