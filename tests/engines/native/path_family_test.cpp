// Object and path commands: one table of (engine call) × (no drawing, empty
// selection, model YES, model NO) → (model command, answer, sync step, web
// twin, canvas selection) on the recording model, with and without a web
// engine; the capability queries and the web page's answers; Reset
// Transformation and Group on a real drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/core/reporting.h"
#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// An answer as text, to put every command in one table.
template <class T>
std::string text_of(const T& v) {
  // The types are compared exactly: an int, for example, would fall through to "?", which no row
  // expects, so a new answer type needs a branch here. An outline result of one done and none
  // skipped reads "(1,0)".
  if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
  else if constexpr (std::is_same_v<T, int64_t>) return std::to_string(v);
  else if constexpr (std::is_same_v<T, VXMOutlineStrokeResult>)
    return "(" + std::to_string(v.done) + "," + std::to_string(v.skipped) + ")";
  else return "?";
}

// Wraps a method that takes only a completion. T is deduced from the method's own signature, so a
// row names just the method; calls with further arguments need a lambda in the table.
template <class T>
std::function<std::string(VXMSkiaEngine&)> asks(void (VXMSkiaEngine::*op)(VXMCompletion<T>)) {
  return [op](VXMSkiaEngine& e) { return text_of(answer_of<T>([&](auto d) { (e.*op)(d); })); };
}
// The same for methods that complete without a value: a clean completion reads "done", whether or
// not the model changed anything.
std::function<std::string(VXMSkiaEngine&)> runs(void (VXMSkiaEngine::*op)(VXMDone)) {
  return [op](VXMSkiaEngine& e) { return completed([&](VXMDone d) { (e.*op)(d); }) ? "done" : "error"; };
}

// One row holds everything the branch test expects of a command, with answers as text so that
// flags, counts and pairs fit the same columns.
struct PathFamilyCase {
  const char* operation;
  // Key for the answer set on the No branch; it has to match the first word of sent.
  const char* command;
  std::string sent;                    // for the selection {"3","4"}
  std::string changed;                 // the answer after a change
  // Also expected with a web engine, because the test lets the page answer null, which reads as
  // the same false, 0 or (0,0).
  std::string unchanged;               // the answer without a change and without a web engine
  // The exact script text, quotes and spaces included.
  const char* twin;                    // the web twin ("" none)
  // Join has true here, so an empty selection still runs main.js_path_join(); expand has false, so
  // its script runs only when there is no drawing.
  bool twinWhenNothingSelected;        // the twin also runs for an empty selection (else only without a drawing)
  bool twinWhenNothingDone;            // the twin runs when the model did nothing
  // Separate from synced: join leaves this empty, so the canvas hook is not called, while the web
  // editor still reselects "50". Group names "60" in both.
  VXMStrings selects;                  // what the canvas is asked to select after a change (none: not asked)
  VXMStrings synced;                   // what the web editor reselects after a change
  // Chooses between false and an empty list as the model's way of saying that nothing was done.
  bool boolModel;                      // the model answers a flag
  std::function<std::string(VXMSkiaEngine&)> call;
};

// The pathfinder row uses an operation with a quote and a backslash on purpose. JSON escapes only
// the backslash, but the script puts the text between single quotes, so both characters need a
// backslash there or the script would end its string too early.
std::vector<PathFamilyCase> path_family_cases() {
  // Rows that use sel for synced expect the ids from before the command to be selected again; the
  // others name the ids that exist after it.
  const VXMStrings sel{"3", "4"};
  return {
      {"js_reset_bounding_box_a", "masterResetBoundingBox", R"(masterResetBoundingBox [["3","4"]])", "done", "done",
       "main.js_reset_bounding_box()", true, true, sel, sel, false, runs(&VXMSkiaEngine::js_reset_bounding_box_a)},
      {"js_path_join_a", "masterJoinPaths", R"(masterJoinPaths [["3","4"]])", "done", "done", "main.js_path_join()",
       true, true, {}, {"50"}, false, runs(&VXMSkiaEngine::js_path_join_a)},
      {"js_compound_make_a", "masterCompoundMake", R"(masterCompoundMake [["3","4"]])", "done", "done",
       "main.js_compound_make()", true, true, {}, {"50"}, false, runs(&VXMSkiaEngine::js_compound_make_a)},
      {"js_compound_release_a", "masterCompoundRelease", R"(masterCompoundRelease [["3","4"]])", "done", "done",
       "main.js_compound_release()", true, true, {}, sel, false, runs(&VXMSkiaEngine::js_compound_release_a)},
      {"js_clip_make_a", "masterClipMake", R"(masterClipMake [["3","4"]])", "done", "done", "main.js_clip_make()",
       true, true, {}, {"50"}, false, runs(&VXMSkiaEngine::js_clip_make_a)},
      {"js_clip_release_a", "masterClipRelease", R"(masterClipRelease [["3","4"]])", "done", "done",
       "main.js_clip_release()", true, true, {}, sel, false, runs(&VXMSkiaEngine::js_clip_release_a)},
      {"js_pathfinder_a", "masterPathfinder", R"(masterPathfinder [["3","4"],"it's\\"])", "done", "done",
       R"(main.js_pathfinder('it\'s\\'))", true, true, {}, {"50"}, false,
       [](VXMSkiaEngine& e) { return completed([&](VXMDone d) { e.js_pathfinder_a("it's\\", d); }) ? "done" : "error"; }},
      {"js_outline_stroke_a", "masterOutlineStroke", R"(masterOutlineStroke [["3","4"]])", "(1,0)", "(0,0)",
       "main.js_outline_stroke()", true, true, {}, sel, false, asks(&VXMSkiaEngine::js_outline_stroke_a)},
      {"js_offset_path_a", "masterOffsetPath", R"(masterOffsetPath [["3","4"],-2.5,"round"])", "true", "false",
       "main.js_offset_path(-2.5, 'round')", true, true, {}, {"50"}, false,
       [](VXMSkiaEngine& e) { return text_of(answer_of<bool>([&](auto d) { e.js_offset_path_a(-2.5, "round", d); })); }},
      {"js_smooth_path_a", "masterSmoothPaths", R"(masterSmoothPaths [["3","4"]])", "true", "false",
       "main.js_smooth_path()", true, true, {}, sel, true, asks(&VXMSkiaEngine::js_smooth_path_a)},
      {"js_expand_selection_a", "masterExpandSelection", R"(masterExpandSelection [["3","4"],true])", "3", "0",
       "main.js_expand_selection()", false, false, {}, {"7", "8", "9"}, false,
       [](VXMSkiaEngine& e) { return text_of(answer_of<int64_t>([&](auto d) { e.js_expand_selection_a(true, d); })); }},
      {"js_create_outlines_a", "masterCreateOutlines", R"(masterCreateOutlines [["3","4"]])", "2", "0", "", false,
       false, {}, {"7", "8"}, false, asks(&VXMSkiaEngine::js_create_outlines_a)},
      {"js_convert_to_path_a", "masterConvertToPath", R"(masterConvertToPath [["3","4"]])", "true", "false", "",
       false, false, {}, sel, false, asks(&VXMSkiaEngine::js_convert_to_path_a)},
      {"js_group_a", "masterGroup", R"(masterGroup [["3","4"],null])", "true", "false", "", false, false, {"60"},
       {"60"}, false, asks(&VXMSkiaEngine::js_group_a)},
      {"js_ungroup_a", "masterUngroup", R"(masterUngroup [["3","4"]])", "true", "false", "", false, false,
       {"61", "62"}, {"61", "62"}, false, asks(&VXMSkiaEngine::js_ungroup_a)},
      {"resetTransform", "masterResetTransform", R"(masterResetTransform [["3","4"]])", "true", "false", "", false,
       false, {}, sel, false, asks(&VXMSkiaEngine::resetTransform)},
  };
}

}  // namespace

TEST(PathFamily, EachCommandOnEachBranch) {
  for (bool withWeb : {false, true}) {
    for (const PathFamilyCase& c : path_family_cases()) {
      for (Branch branch : kBranches) {
        SCOPED_TRACE(std::string(c.operation) + ", " + branch_name(branch) + (withWeb ? ", web engine" : ""));
        FullRoad road(withWeb);
        road.model->master = branch != Branch::NoDrawing;
        road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
        // Set only for No; on Yes the model's default answer stands for a change.
        if (branch == Branch::No)
          road.model->answers[c.command] = c.boolModel ? nlohmann::json(false) : nlohmann::json::array();
        std::vector<VXMStrings> selected;
        // Set before the call and on a road of its own, so the list holds only what this command
        // asked for.
        road.engine->onApplySelectionNids = [&](const VXMStrings& nids) { selected.push_back(nids); };
        if (withWeb) road.web->value = nullptr;  // the page answers nothing: each twin's empty reading

        const std::string answer = c.call(*road.engine);
        const bool reaches = branch == Branch::Yes || branch == Branch::No;
        // *c.twin looks at the first character, so "" means no twin. A lost drawing always
        // qualifies; an empty selection or a declined command only if the row says so. Yes is not
        // among the cases, so a change is never made twice.
        const bool twin = *c.twin && withWeb &&
                          (branch == Branch::NoDrawing || (branch == Branch::EmptySelection && c.twinWhenNothingSelected) ||
                           (branch == Branch::No && c.twinWhenNothingDone));
        EXPECT_EQ(answer, branch == Branch::Yes ? c.changed : c.unchanged);
        EXPECT_EQ(road.model->commands(), reaches ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
        // An empty selects means that the hook must not run at all, which differs from a call with
        // an empty list.
        EXPECT_EQ(selected, branch == Branch::Yes && !c.selects.empty() ? std::vector<VXMStrings>{c.selects}
                                                                         : std::vector<VXMStrings>{});
        std::vector<std::string> web;
        if (withWeb && branch == Branch::Yes)
          web = {"loadSVGQuietly", "selectNids " + nlohmann::json(c.synced).dump()};
        // Replaces the list rather than adding to it. The reload above is for Yes, where twin is
        // false, so the two never meet.
        if (twin) web = {c.twin};
        EXPECT_EQ(road.web_calls(), web);
      }
    }
  }
}

TEST(PathFamily, ExpandReportsADeadPathOnlyWithoutADrawing) {
  // Reports are once per run: the first half is checked when this test runs
  // in a process of its own (as CTest runs it).
  const bool reportedBefore = vxm_dead_path_reported("skia:js_expand_selection_a(outlineStroke:)");
  FullRoad road;
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_expand_selection_a(false, d); }), 0);
  // Without this guard a report left by an earlier test would be blamed on the call with nothing
  // selected.
  if (!reportedBefore) {
    EXPECT_FALSE(vxm_dead_path_reported("skia:js_expand_selection_a(outlineStroke:)")) << "nothing selected: no report";
  }
  // The second call differs only in the lost drawing. The answer is 0 both times, so the report is
  // the only thing that tells the two cases apart.
  road.model->master = false;
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_expand_selection_a(false, d); }), 0);
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_expand_selection_a(outlineStroke:)"));
}

TEST(PathFamily, TheWebPagesAnswersAreReadLeniently) {
  struct Row {
    const char* what;
    // What the page returns: an object, a JSON text holding one, or a plain value. The first two
    // are read alike.
    nlohmann::json page;
    std::string expected;
    std::function<std::string(VXMSkiaEngine&)> call;
  };
  // Written as "make", "-" or either with "+release", so an unreadable page gives "-".
  auto caps = [](VXMSkiaEngine& e) {
    const VXMMakeReleaseCaps c = answer_of<VXMMakeReleaseCaps>([&](auto d) { e.js_clip_caps_a(d); });
    return std::string(c.make ? "make" : "-") + (c.release ? "+release" : "");
  };
  // Total, boolable and expanded in one text: an object with 4, 3 and 1 reads "4,3,true", which
  // also shows that the number 1 counts as true.
  auto operands = [](VXMSkiaEngine& e) {
    const VXMPathfinderOperands o = answer_of<VXMPathfinderOperands>([&](auto d) { e.js_pathfinder_operands_a(d); });
    return std::to_string(o.total) + "," + std::to_string(o.boolable) + "," + (o.expanded ? "true" : "false");
  };
  auto outline = asks(&VXMSkiaEngine::js_outline_stroke_a);
  auto expand = [](VXMSkiaEngine& e) {
    return text_of(answer_of<int64_t>([&](auto d) { e.js_expand_selection_a(false, d); }));
  };
  // Leniency has limits. The text "yes" is not taken as true, and a fraction in one field of the
  // outline answer discards the whole pair: 2 done and 0.5 skipped gives (0,0), not (2,0).
  const std::vector<Row> rows = {
      {"caps object, true reads as 1", {{"make", true}, {"release", 0}}, "make", caps},
      {"caps JSON text", R"({"make":0,"release":1})", "-+release", caps},
      {"caps unreadable", "{make", "-", caps},
      {"operands", {{"total", 4}, {"boolable", 3}, {"expanded", 1}}, "4,3,true", operands},
      {"operands without expanded", R"({"total":2,"boolable":2})", "2,2,false", operands},
      {"operands unreadable", 17, "0,0,false", operands},
      {"outline", {{"done", 2}, {"skipped", 1}}, "(2,1)", outline},
      {"outline with a fraction", {{"done", 2}, {"skipped", 0.5}}, "(0,0)", outline},
      {"can reset, flag", true, "true", asks(&VXMSkiaEngine::js_can_reset_bounding_box_a)},
      {"can reset, number", 1, "true", asks(&VXMSkiaEngine::js_can_reset_bounding_box_a)},
      {"can reset, text", "yes", "false", asks(&VXMSkiaEngine::js_can_reset_bounding_box_a)},
      {"can outline", false, "false", asks(&VXMSkiaEngine::js_can_outline_stroke_a)},
      {"expand count", 5, "5", expand},
      {"expand missing", nullptr, "0", expand},
      {"smooth", true, "true", asks(&VXMSkiaEngine::js_smooth_path_a)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FullRoad road(true);
    // Without a drawing the engine has to ask the page; with one the model would answer and the
    // page's value would go unread.
    road.model->master = false;
    road.web->value = row.page;
    EXPECT_EQ(row.call(*road.engine), row.expected);
    // One script per question, also for an unreadable answer: the engine does not ask again.
    EXPECT_EQ(road.web->scripts.size(), 1u);
  }
}

// Unlike the commands, the queries do not stop at an empty selection. They send [] and leave the
// answer to the model.
TEST(PathFamily, QueriesAskTheModelEvenWithNothingSelected) {
  FullRoad road(true);
  EXPECT_TRUE(answer_of<bool>([&](auto d) { road.engine->js_can_reset_bounding_box_a(d); }));
  EXPECT_TRUE(answer_of<bool>([&](auto d) { road.engine->js_can_outline_stroke_a(d); }));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(answer_of<VXMMakeReleaseCaps>([&](auto d) { road.engine->js_clip_caps_a(d); }), (VXMMakeReleaseCaps{true, false}));
  EXPECT_EQ(answer_of<VXMPathfinderOperands>([&](auto d) { road.engine->js_pathfinder_operands_a(d); }),
            (VXMPathfinderOperands{3, 2, true}));
  // From the model a fraction is cut off, so 1.9 boolable reads as 1; the page's outline answer
  // above is stricter.
  road.model->answers["masterPathfinderOperands"] = nlohmann::json{{"total", 5}, {"boolable", 1.9}};
  EXPECT_EQ(answer_of<VXMPathfinderOperands>([&](auto d) { road.engine->js_pathfinder_operands_a(d); }),
            (VXMPathfinderOperands{5, 1, false}))
      << "a missing key reads as 0";
  // A null answer gives the default operands rather than an error.
  road.model->answers["masterPathfinderOperands"] = nullptr;
  EXPECT_EQ(answer_of<VXMPathfinderOperands>([&](auto d) { road.engine->js_pathfinder_operands_a(d); }),
            VXMPathfinderOperands{});
  road.model->answers["masterCanResetBoundingBox"] = false;
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_can_reset_bounding_box_a(d); }));
  // All seven queries in call order, so a cached or skipped question would show up here.
  EXPECT_EQ(road.model->commands(),
            (std::vector<std::string>{R"(masterCanResetBoundingBox [[]])", R"(masterCanOutlineStroke [[]])",
                                      R"(masterClipCaps [[],false,false])", "masterPathfinderOperands []",
                                      "masterPathfinderOperands []", "masterPathfinderOperands []",
                                      R"(masterCanResetBoundingBox [[]])"}));
  // A web engine is attached, but while there is a drawing it is not consulted.
  EXPECT_TRUE(road.web->scripts.empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(PathFamily, OffsetByADistanceThatIsNotFiniteIsARefusal) {
  FullRoad road;
  // An element is selected, so the distance alone is the reason for the refusal.
  road.model->selection = {"3"};
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_offset_path_a(NAN, "miter", d); }));
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(PathFamily, AWebEnginesErrorReachesTheCaller) {
  FullRoad road(true);
  // Sends the calls to the web engine, whose error is set below.
  road.model->master = false;
  road.web->error = "page gone";
  // Checked for a plain completion, a flag and a result pair: the error has to come through and
  // must not be turned into "done", false or (0,0).
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { road.engine->js_clip_make_a(d); })), "page gone");
  EXPECT_EQ(error_text(result_of<bool>([&](auto d) { road.engine->js_can_outline_stroke_a(d); })), "page gone");
  EXPECT_EQ(error_text(result_of<VXMOutlineStrokeResult>([&](auto d) { road.engine->js_outline_stroke_a(d); })),
            "page gone");
}

// ---- on a real drawing -----------------------------------------------------------------------------------------

TEST(PathsOnADrawing, ResetTransformationIsOneStepAndNothingToResetIsFalse) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r2"});
  // The first undo step, there to give the next call a transform to remove; the reset is the
  // second.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAngle(30, done); }));
  ASSERT_FALSE(d.attr("r2", "transform").empty());
  EXPECT_TRUE(answer_of<bool>([&](auto done) { d.engine->resetTransform(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Reset Transformation");
  EXPECT_EQ(d.attr("r2", "transform"), "");
  EXPECT_EQ(d.model.undoCursor(), 2);
  // The same call again finds no transform: it answers false, and neither the cursor nor the sync
  // count moves past 2.
  EXPECT_FALSE(answer_of<bool>([&](auto done) { d.engine->resetTransform(done); }));
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_EQ(d.controller->sync_steps(), 2);
}

TEST(PathsOnADrawing, GroupIsOneStepOfTheModel) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1", "r2"});
  EXPECT_TRUE(answer_of<bool>([&](auto done) { d.api().js_group_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Group Elements");
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);
  // The layer holds the ellipse and a new group of the two rectangles.
  std::vector<std::string> layer, group;
  for (const svgscene::Node& c : d.element("layer1")->children) {
    // Skips text between the elements and the layer's title, so the list compares only drawn
    // elements.
    if (!c.is_element() || c.name == "title") continue;
    layer.push_back(c.name);
    if (c.name == "g")
      for (const svgscene::Node& g : c.children)
        if (g.is_element()) group.push_back(g.attr("id"));
  }
  // The order counts too: the group stands after the ellipse, and inside it r1 stays before r2.
  EXPECT_EQ(layer, (std::vector<std::string>{"ellipse", "g"}));
  EXPECT_EQ(group, (std::vector<std::string>{"r1", "r2"}));
}

TEST(PathsOnADrawing, CommandsTheModelLacksChangeNothing) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1", "r2"});
  // Answers 0 without an error, just as when there is nothing to convert.
  EXPECT_EQ(answer_of<int64_t>([&](auto done) { d.api().js_create_outlines_a(done); }), 0);
  EXPECT_TRUE(completed([&](VXMDone done) { d.api().js_path_join_a(done); }));
  // Neither call may leave an empty undo step behind or reload the editor for a change that did
  // not happen.
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}
