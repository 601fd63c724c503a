// Panel commands (align, distribute, angle, blur, attribute, colour mode):
// the table of (engine call) × (no drawing, empty selection, model YES,
// model NO) → (model command, sync step, web engine's own panel method) on
// the recording model; then the real drawing: align, a panel drag as one
// undo step, and the colour mode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// Drives the engine's panel calls and compares the text that the fakes recorded with the text a
// table row expects. A row pairs one call with the model command and the web call it should cause;
// the first test crosses the rows with the branches, with and without a web engine. Later tests on
// the fakes set the model's state by hand to show what stops a call before the model. The last
// tests use a real drawing, where undo cursor, attributes and saved text take the place of
// recorded calls.
struct PanelFamilyCase {
  const char* operation;
  // Key under which the No branch stores the model's answer. It has to equal the word that starts
  // sent, or the model would keep its default answer and the No case would run as a Yes.
  const char* command;
  std::string sent;  // for the selection {"3","4"}
  // Expected when the model was not asked or declined; after a change the web engine is reloaded
  // instead.
  std::string web;   // the web engine's own panel call
  bool answersList;  // the model answers nids rather than a flag
  std::function<void(VXMSkiaEngine&, VXMDone)> call;
};

// Numbers in sent are JSON doubles, so an angle of 45 is expected as 45.0, while the web text of
// changeAngle has plain 45. Opacity has a model command of its own; rx and X share
// masterChangeAttribute, which also takes the attribute's name.
std::vector<PanelFamilyCase> panel_family_cases() {
  return {
      {"alignElement", "masterAlign", R"(masterAlign [["3","4"],"l","selected"])", "alignElement l", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.alignElement("l", d); }},
      // Codes pass unchanged: the model refuses what it does not know.
      {"alignElement x", "masterAlign", R"(masterAlign [["3","4"],"x","selected"])", "alignElement x", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.alignElement("x", d); }},
      {"distribute", "masterDistribute", R"(masterDistribute [["3","4"],"hg"])", "distribute hg", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.distribute("hg", d); }},
      {"changeAngle", "masterSetRotationAngle", R"(masterSetRotationAngle [["3","4"],45.0])", "changeAngle 45", true,
       [](VXMSkiaEngine& e, VXMDone d) { e.changeAngle(45, d); }},
      {"changeBlur", "masterSetBlur", R"(masterSetBlur [["3","4"],2.5])", "changeBlur 2.5", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.changeBlur(2.5, d); }},
      {"changeAttribute opacity", "masterSetOpacity", R"(masterSetOpacity [["3","4"],40.0])",
       R"(changeAttribute ["opacity",40.0,true])", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.changeAttribute("opacity", 40, true, d); }},
      {"changeAttribute rx", "masterChangeAttribute", R"(masterChangeAttribute [["3","4"],"rx",6.0])",
       R"(changeAttribute ["rx",6.0,true])", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.changeAttribute("rx", 6, true, d); }},
      // "X" is not a position field: it goes to the model as any attribute.
      {"changeAttribute X", "masterChangeAttribute", R"(masterChangeAttribute [["3","4"],"X",7.0])",
       R"(changeAttribute ["X",7.0,true])", false,
       [](VXMSkiaEngine& e, VXMDone d) { e.changeAttribute("X", 7, true, d); }},
  };
}

}  // namespace

TEST(PanelFamily, EachCommandOnEachBranch) {
  for (bool withWeb : {false, true}) {
    for (const PanelFamilyCase& c : panel_family_cases()) {
      for (Branch branch : kBranches) {
        SCOPED_TRACE(std::string(c.operation) + ", " + branch_name(branch) + (withWeb ? ", web engine" : ""));
        // A new road for each combination, so recorded commands and sync steps start from nothing
        // and the counts below are absolute.
        FullRoad road(withWeb);
        // The no drawing branch keeps the selection {"3","4"}, so it is the lost drawing alone
        // that stops the call.
        road.model->master = branch != Branch::NoDrawing;
        road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
        // Yes sets no answer and relies on the recording model's default. For changeAngle,
        // "nothing done" is an empty list; for the other rows it is false.
        if (branch == Branch::No)
          road.model->answers[c.command] = c.answersList ? nlohmann::json::array() : nlohmann::json(false);
        // The completion has to arrive without an error on all branches: a refusal is not a
        // failure.
        EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));

        const bool reaches = branch == Branch::Yes || branch == Branch::No;
        EXPECT_EQ(road.model->commands(), reaches ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        // A command that was sent but declined must not sync, so No expects 0 although the model
        // was called.
        EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
        std::vector<std::string> web;
        if (withWeb) {
          // After a change the web engine gets the new drawing and then the selection, in that
          // order, since loading comes before ids can be selected. On the other branches it runs
          // its own method and is not reloaded.
          web = branch == Branch::Yes ? std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["3","4"])"}
                                      : std::vector<std::string>{c.web};
        }
        EXPECT_EQ(road.web_calls(), web);
      }
    }
  }
}

TEST(PanelFamily, ValuesThatAreNotFiniteNeverReachTheDrawing) {
  FullRoad road(true);
  // Something is selected, so only the value itself can keep the command from the model.
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeBlur(NAN, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute("opacity", INFINITY, true, d); }));
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_EQ(road.web->own.size(), 2u) << "a refusal, so the web engine's own panel method";
}

// With apply false the name, the value and the flag go to the web engine as they are, for instance
// changeAttribute ["width",2.0,false]. Without a web engine the call still completes.
TEST(PanelFamily, AttributeNotAppliedOnlyReachesAWebEngine) {
  for (const char* name : {"opacity", "stroke-width", "width"}) {
    SCOPED_TRACE(name);
    FullRoad bare;
    bare.model->selection = {"3"};
    EXPECT_TRUE(completed([&](VXMDone d) { bare.engine->changeAttribute(name, 2, false, d); }));
    EXPECT_TRUE(bare.model->commands().empty()) << "apply false changes nothing on a drawing, even the defaults";
    FullRoad road(true);
    road.model->selection = {"3"};
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->changeAttribute(name, 2, false, d); }));
    EXPECT_EQ(road.web->own, std::vector<std::string>{"changeAttribute " + nlohmann::json::array({name, 2.0, false}).dump()});
  }
}

TEST(PanelFamily, ColourModeIsWrittenWithoutUndoOrSync) {
  FullRoad road(true);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setColorMode("cmyk", d); }));
  // No ids are in the command: the mode belongs to the whole drawing, and the call works with
  // nothing selected.
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterSetColorMode ["cmyk"])"});
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_TRUE(road.web_calls().empty());

  // A drawing that cannot be rebuilt: nothing, no error.
  road.model->master = false;
  // There is text to rebuild from, but the load is answered with false, so the engine is left
  // without a drawing.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg"); };
  road.model->answers["loadMasterSVG"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setColorMode("cmyk", d); }));
  // Still 1, from the first call: the second one completed without sending the mode.
  EXPECT_EQ(road.model->count("masterSetColorMode"), 1);
}

// ---- on a real drawing -----------------------------------------------------------------------------------------

TEST(PanelOnADrawing, AlignLeftMovesToTheLeftmostEdgeInOneStep) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1", "r2"});
  // Read before the command, because aligning moves the boxes. With left edges at 10 and 60, both
  // would have to end at 10.
  const double left = std::min(d.page_box({"r1"})["x"].get<double>(), d.page_box({"r2"})["x"].get<double>());
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->alignElement("l", done); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_DOUBLE_EQ(d.page_box({"r1"})["x"].get<double>(), left);
  EXPECT_DOUBLE_EQ(d.page_box({"r2"})["x"].get<double>(), left);
  EXPECT_EQ(d.controller->sync_steps(), 1);
  // An unknown code changes nothing (no web engine: silent).
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->alignElement("q", done); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);
}

TEST(PanelOnADrawing, ADragOfTheAngleFieldIsOneUndoStep) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r2"});
  d.engine->svg_begin_undo("angle");
  // Thirty changes inside one open undo group: the cursor stays at 0 until svg_end_undo closes it.
  for (int a = 1; a <= 30; ++a) d.engine->svg_change_angle(a);
  EXPECT_EQ(d.model.undoCursor(), 0);
  d.engine->svg_end_undo();
  // Runs the work waiting on the main queue before the cursor and the sync count are read.
  platform::MainQueue::shared().drain();
  EXPECT_EQ(d.model.undoCursor(), 1);
  // The step is named by the change made, not by the "angle" given to svg_begin_undo.
  EXPECT_EQ(d.model.undoLabel(), "transform");
  const std::string transform = d.attr("r2", "transform");
  // rfind with position 0 tests only the start of the text. It is an ASSERT because the next check
  // skips seven characters, the length of "rotate(", and strtod then reads up to the first
  // character that is not part of a number.
  ASSERT_EQ(transform.rfind("rotate(", 0), 0u) << transform;
  EXPECT_EQ(std::strtod(transform.c_str() + 7, nullptr), 30) << "the last angle of the drag: " << transform;
  EXPECT_EQ(d.controller->sync_steps(), 1);
}

TEST(PanelOnADrawing, StrokeWidthWithNothingSelectedSetsTheDefaultOnly) {
  RealDrawing d(native_fixture("drawing.svg"));
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->changeAttribute("stroke-width", 2, true, done); }));
  EXPECT_EQ(d.model.undoCursor(), 0);
  // Made through the model directly, after the cursor check, since the shape itself is not part of
  // the command under test.
  const std::optional<std::string> nid = d.model.masterCreateShape("rect", std::nullopt, 0, 0, 10, 10);
  ASSERT_TRUE(nid);
  const std::string text = d.model.serializeMaster().value_or("");
  EXPECT_NE(text.find("stroke-width=\"2\""), std::string::npos) << "new shapes take the recorded width";
}

TEST(PanelOnADrawing, ColourModeIsWrittenIntoTheRootWithoutAStep) {
  RealDrawing d(native_fixture("drawing.svg"));
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setColorMode("cmyk", done); }));
  // The mode is in the saved text although the undo cursor has not moved.
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_NE(d.model.serializeMaster().value_or("").find("cmyk"), std::string::npos);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}
