// Paint colour commands: the table on the recording model, the order of the
// four targets (canvas text edit, selection, text being edited, web), the
// live preview, the default paint each colour becomes, and the landed
// model's colour commands on a real drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/native/paint_text_fakes.h"
#include "platform/tolvendi/text.h"

using namespace enginetest;

namespace {

const VXMColor kRed{1, 0, 0, 1};

// The expected script carries its JSON as base64, so the comparison is byte for byte: key order
// and spacing in the text given here have to match what the engine writes.
std::string colour_call(const std::string& json) { return "main.js_set_colorx('" + tolvendi::to_base64(json) + "')"; }

}  // namespace

// In each case sent[0] is the command for the selection, sent[1] the default paint where there is
// one, and twin the script for the web engine.
TEST(ColourFamily, EachCommandOnEachBranch) {
  // Without a canvas text edit or a text being edited, the selection and the web twin remain.
  const std::vector<SelectionCase> cases = {
      {"js_set_color_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_color_a("stroke", kRed, d); },
       {R"(masterSetColor [["3","4"],"stroke","FF0000"])", R"(setCurrentShapePaintFill [null,"#FF0000"])"},
       "masterSetColor", colour_call(R"({"newColor":"FF0000","type":"stroke"})")},
      {"setPaint", [](VXMSkiaEngine& e, VXMDone d) { e.setPaint("fill", "#00ff00", d); },
       {R"(masterSetColor [["3","4"],"fill","00ff00"])", R"(setCurrentShapePaintFill ["#00ff00",null])"},
       "masterSetColor", "main.js_set_paint('fill', '#00ff00')"},
      {"switchPaint", [](VXMSkiaEngine& e, VXMDone d) { e.switchPaint(d); }, {R"(masterSwitchPaint [["3","4"]])"}, "",
       "main.js_switch_paint()"},
  };
  for (const SelectionCase& c : cases) {
    // The default paint is recorded on every branch but switchPaint's.
    SelectionCase onSelection = c;
    if (c.name != "switchPaint") {
      for (Branch branch : {Branch::NoDrawing, Branch::EmptySelection}) {
        SCOPED_TRACE(c.name + ": " + branch_name(branch));
        PaintRoad road;
        road.model->master = branch != Branch::NoDrawing;
        EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));
        // With no drawing or nothing selected, the colour command is left out but the default
        // paint is still recorded, so the next new shape gets the colour.
        EXPECT_EQ(road.model->commands(), std::vector<std::string>{c.sent.at(1)});
        ASSERT_EQ(road.controller->paint_summaries.size(), 1u) << "not applied: the panels hear of the default";
      }
      onSelection.sent = {c.sent.at(0), c.sent.at(1)};
    }
    for (Branch branch : {Branch::Yes, Branch::No}) {
      for (bool withWeb : {false, true}) {
        SCOPED_TRACE(c.name + ": " + branch_name(branch) + (withWeb ? ", web engine" : ""));
        PaintRoad road(withWeb);
        road.model->selection = {"3", "4"};
        // The answer is stored under the operation name, the text before the first space:
        // "masterSetColor" from the first command of js_set_color_a.
        if (branch == Branch::No) road.model->answers[c.sent.at(0).substr(0, c.sent.at(0).find(' '))] = false;
        EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));
        // The same list is expected on YES and NO: a refusal by the model does not keep the colour
        // from becoming the default.
        EXPECT_EQ(road.model->commands(), onSelection.sent);
        EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
        if (c.name != "switchPaint") {
          // After an applied edit the sync step has told the panels; no second summary.
          EXPECT_EQ(road.controller->paint_summaries.size(), 1u);
        }
        // The web twin is a fallback. It runs only when the model declined and a web engine
        // exists; running it after a YES would apply the edit twice.
        EXPECT_EQ(road.scripts(),
                  withWeb && branch == Branch::No ? std::vector<std::string>{c.twin} : std::vector<std::string>{});
      }
    }
  }
}

// Two different nids are in play: "30" is what the model paints, "3" is what the user selected.
// The web engine must be given "3" after the quiet load, or its selection would jump to the inner
// target.
TEST(ColourFamily, TheSelectionIsMappedToItsPaintTargetsAndTheSyncGetsTheSelection) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  road.model->answers["masterPaintTargetNids"] = VXMStrings{"30"};
  road.engine->gpu_paint_family = "text";
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("fill", kRed, d); }));
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(masterSetColor [["30"],"fill","FF0000"])",
                                                              R"(setCurrentTextPaintFill ["#FF0000",null])"}));
  EXPECT_EQ(road.web->own, (std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["3"])"}));
}

// Three and eight hex digits pass here, with or without '#'; five digits, a colour name and a
// non-hex digit do not. The model gets the text without '#', the default paint gets it with '#',
// and "none" is lowered and never takes a '#'.
TEST(ColourFamily, ColourTextIsValidatedBeforeAnyTarget) {
  struct Row {
    const char* value;
    std::optional<std::string> model;  // none: the web fallback
    const char* recorded;
  };
  const Row rows[] = {
      {"#abc", "abc", "#abc"},          {"abc", "abc", "#abc"},
      {"NONE", "none", "none"},         {"#11223344", "11223344", "#11223344"},
      {"#abcde", std::nullopt, ""},     {"red", std::nullopt, ""},
      {"", std::nullopt, ""},           {"#12345g", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    PaintRoad road(true);
    road.model->selection = {"3"};
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setPaint("fill", row.value, d); }));
    if (row.model) {
      ASSERT_EQ(road.model->commands().size(), 2u);
      // The expected text is built with dump() so that it has the same compact form as the
      // recorded command.
      EXPECT_EQ(road.model->commands()[0], "masterSetColor " + nlohmann::json::array({VXMStrings{"3"}, "fill", *row.model}).dump());
      EXPECT_EQ(road.model->commands()[1], "setCurrentShapePaintFill " + nlohmann::json::array({row.recorded, nullptr}).dump());
      EXPECT_TRUE(road.scripts().empty());
    } else {
      EXPECT_TRUE(road.model->commands().empty()) << "nothing is applied nor recorded";
      // Text the engine cannot read is handed on exactly as typed, so "red" arrives in the script
      // as 'red'.
      EXPECT_EQ(road.scripts(), std::vector<std::string>{"main.js_set_paint('fill', '" + std::string(row.value) + "')"});
    }
  }
}

// The web twin is the web editor's own colour call: its paint box and the
// six hex digits, the form its page reads; a colour it cannot write (none,
// or not finite) reaches no target and evaluates nothing.
TEST(ColourFamily, TheWebTwinSendsThePaintBoxAndSixHexDigits) {
  // Each channel is scaled to 255 and rounded: 0.2, 0.4 and 0.6 give 51, 102 and 153, hex 336699,
  // and 0.5 gives 127.5, which becomes 128, hex 80. The alpha of 0.5 in the first row leaves no
  // trace in the six digits.
  const struct {
    std::optional<VXMColor> colour;
    const char* target;
    std::vector<std::string> scripts;
  } rows[] = {
      {VXMColor{0.2, 0.4, 0.6, 0.5}, "fill", {colour_call(R"({"newColor":"336699","type":"fill"})")}},
      {VXMColor{1, 0, 0.5, 1}, "stroke", {colour_call(R"({"newColor":"FF0080","type":"stroke"})")}},
      {std::nullopt, "fill", {}},
      {VXMColor{NAN, 0, 0, 1}, "fill", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scripts.empty() ? "no colour the call can write" : row.scripts[0]);
    PaintRoad road(true);
    road.model->selection = {"3"};
    road.model->answers["masterSetColor"] = false;  // declined by the model: on to the web
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a(row.target, row.colour, d); }));
    // For these two colours not even the default paint is recorded. The null test comes first
    // because the second operand reads through the optional.
    if (!row.colour || std::isnan(row.colour->red)) { EXPECT_TRUE(road.model->commands().empty()); }
    EXPECT_EQ(road.scripts(), row.scripts);
  }
}

TEST(ColourFamily, TheCanvasTextEditTakesAFillButNeverAStroke) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  road.canvasEditing(true);
  // Answering false matters: were the edited text an area text with a frame, the fill in the shape
  // family would go to the selection instead.
  road.model->answers["masterIsAreaTextWithFrame"] = false;
  road.engine->textEditTargetNid = [] { return std::optional<std::string>("9"); };
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("fill", kRed, d); }));
  EXPECT_EQ(road.canvas_styles, (std::vector<VXMSkiaEngine::StringMap>{{{"fill", "#FF0000"}, {"fsw", ""}}}));
  // The frame question is itself recorded, and comes before the default paint. No masterSetColor
  // appears although "3" is selected: once the canvas has taken the fill, later targets are not
  // tried.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(masterIsAreaTextWithFrame ["9"])",
                                                              R"(setCurrentShapePaintFill ["#FF0000",null])"}));
  EXPECT_TRUE(road.controller->paint_summaries.empty()) << "taken by the canvas: no panel update";
  EXPECT_EQ(road.controller->sync_steps(), 0);

  // Cleared so that the count of masterSetColor below belongs to the stroke alone. canvas_styles
  // is kept, so its size must stay at the 1 left by the fill.
  road.model->calls.clear();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setPaint("stroke", "#00f", d); }));
  EXPECT_EQ(road.canvas_styles.size(), 1u) << "a stroke is never offered to the canvas text edit";
  // The stroke passes over the canvas text edit and lands on the next target, the selection.
  EXPECT_EQ(road.model->count("masterSetColor"), 1);
}

// The paint family decides between the two possible targets: with "shape" the fill means the frame
// and goes to the model, with "text" it means the letters and goes to the canvas text edit.
TEST(ColourFamily, TheFrameOfAreaTextBeingEditedTakesTheFillInTheShapeFamily) {
  PaintRoad road;
  road.model->selection = {"3"};
  road.canvasEditing(true);
  road.editTarget("9");  // masterIsAreaTextWithFrame answers YES
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("fill", kRed, d); }));
  EXPECT_TRUE(road.canvas_styles.empty());
  EXPECT_EQ(road.model->count("masterSetColor"), 1);
  // In the text family the canvas takes it.
  road.engine->gpu_paint_family = "text";
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("fill", kRed, d); }));
  EXPECT_EQ(road.canvas_styles.size(), 1u);
  // Still 1 from the first call: the second fill went to the canvas and sent no further colour
  // command.
  EXPECT_EQ(road.model->count("masterSetColor"), 1);
}

TEST(ColourFamily, WithNothingSelectedTheTextBeingEditedTakesTheColour) {
  PaintRoad road(true);
  road.editTarget("9");
  road.model->answers["masterIsAreaTextWithFrame"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setPaint("stroke", "#123456", d); }));
  // The order shows the path. With no selection to take the colour, the default is recorded first
  // and the edited text "9" is tried after it; with a selection, masterSetColor comes before the
  // default.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(setCurrentShapePaintFill [null,"#123456"])",
                                                              R"(masterSetColor [["9"],"stroke","123456"])"}));
  EXPECT_EQ(road.controller->sync_steps(), 1);
  // The edited text needs a repaint of its own in addition to the sync step. Both depend on the
  // model's YES, as the declined case below shows.
  EXPECT_EQ(road.repaints, 1);
  EXPECT_TRUE(road.scripts().empty());

  // Declined there too: the web twin, no sync step, no repaint.
  PaintRoad declined(true);
  declined.editTarget("9");
  declined.model->answers["masterSetColor"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { declined.engine->setPaint("fill", "#123456", d); }));
  EXPECT_EQ(declined.controller->sync_steps(), 0);
  EXPECT_EQ(declined.repaints, 0);
  EXPECT_EQ(declined.scripts(), std::vector<std::string>{"main.js_set_paint('fill', '#123456')"});
}

// A preview replaces the usual chain of targets: one preview command and one repaint, with no
// default paint, sync step or web call, so dragging in the picker leaves nothing behind but the
// picture.
TEST(ColourFamily, WhileThePickerPreviewsAColourIsOnlyPreviewed) {
  for (bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selection" : "nothing selected");
    PaintRoad road(true);
    road.model->selection = selected ? VXMStrings{"3"} : VXMStrings();
    road.engine->paintPreviewActive = true;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("stroke", kRed, d); }));
    // The preview is sent even with nothing selected, then with an empty nid list, so the expected
    // command is built from the road's own selection.
    EXPECT_EQ(road.model->commands(),
              std::vector<std::string>{"masterSetColorPreview " +
                                       nlohmann::json::array({road.model->selection, "stroke", "FF0000"}).dump()});
    EXPECT_EQ(road.repaints, 1);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    EXPECT_TRUE(road.controller->paint_summaries.empty()) << "nothing recorded";
    EXPECT_TRUE(road.scripts().empty());
    EXPECT_TRUE(road.web->own.empty());
  }
  // Other targets ignore the preview.
  PaintRoad road;
  road.model->selection = {"3"};
  road.engine->paintPreviewActive = true;
  // "other" is neither fill nor stroke, so the flag has no effect and the colour takes the normal
  // route to masterSetColor.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_color_a("other", kRed, d); }));
  EXPECT_EQ(road.model->count("masterSetColorPreview"), 0);
  EXPECT_EQ(road.model->count("masterSetColor"), 1);
}

// Publishing here means one panel record and one paint summary, sent directly and not through a
// sync step. The model is never asked hasMaster, so callers get the panels updated whatever the
// answer would be.
TEST(ColourFamily, SyncSelectionColourPublishesWithoutADrawingTest) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_sync_selection_color_a(d); }));
  EXPECT_EQ(road.controller->panels.size(), 1u);
  EXPECT_EQ(road.controller->paint_summaries.size(), 1u);
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_EQ(road.model->count("hasMaster"), 0);
  EXPECT_TRUE(road.scripts().empty());
}

// ---- on a real drawing ---------------------------------------------------------------------------------------

TEST(ColourOnADrawing, TypedColoursApplyAndBecomeTheDefaultForNewShapes) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r2"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setPaint("fill", "#abc", done); }));
  // The attribute has its '#' although the model command carries "abc" without one; the short form
  // is kept and not widened to six digits.
  EXPECT_EQ(d.attr("r2", "fill"), "#abc");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setPaint("stroke", "NONE", done); }));
  EXPECT_EQ(d.attr("r2", "stroke"), "none");
  // One undo step for each colour. Recording the default paint adds none, or the count would be 4.
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_EQ(d.controller->sync_steps(), 2);
  ASSERT_TRUE(d.model.masterCreateShape("rect", std::nullopt, 0, 0, 5, 5));
  const std::string text = d.model.serializeMaster().value_or("");
  // The first and last match differ only if the colour occurs at least twice, on r2 and on the new
  // rect. With a single match, or none at all, both searches give the same position and the check
  // fails.
  EXPECT_NE(text.find("fill=\"#abc\""), text.rfind("fill=\"#abc\"")) << "the new rect takes the colour too";
}

TEST(ColourOnADrawing, AColourObjectAndTheSwapOfFillAndStroke) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_set_color_a("fill", VXMColor{0, 0.5, 1, 1}, done); }));
  // 0.5 becomes 80 and the digits are upper case, because a colour object is written by the
  // engine, whereas typed text such as "#abc" keeps its own case.
  EXPECT_EQ(d.attr("r1", "fill"), "#0080FF");
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->switchPaint(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Switch fill and stroke");
  // The stroke now holds the fill set above, which shows that the swap worked on the current
  // paint.
  EXPECT_EQ(d.attr("r1", "stroke"), "#0080FF");
  EXPECT_EQ(d.controller->sync_steps(), 2);
  // Nothing selected: nothing (no web engine).
  d.model.masterScene()->set_selection({});
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->switchPaint(done); }));
  // The count stays at the two earlier edits: a swap with no selection completes without adding an
  // undo step.
  EXPECT_EQ(d.model.undoCursor(), 2);
}

TEST(ColourOnADrawing, ASelectionSentAgainUnchangedSharesItsRecordAndAnyChangeMakesANewOne) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  // A failed ASSERT returns only from this lambda and not from the test, so the size check after
  // the first two calls is what stops the test if nothing was published.
  auto sync = [&d] {
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_sync_selection_color_a(done); }));
  };
  sync();
  sync();
  ASSERT_EQ(d.controller->panels.size(), 2u);
  // Needed before the comparison: two null records would be equal as well, and the record is read
  // through just below.
  ASSERT_TRUE(d.controller->panels[0]);
  // Compares the pointers and not the contents, so an equal copy would fail.
  EXPECT_EQ(d.controller->panels[0], d.controller->panels[1]) << "the same description is decoded once";
  EXPECT_EQ(d.controller->panels[1]->fillDisplay(), "#ff0000");

  // An edit of the selected element, another selection, an undo: each a new record.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setPaint("fill", "#123456", done); }));
  // No sync() was called after the edit: the sync step of setPaint publishes the third record.
  // back() is used below because the check allows for more than one new record.
  ASSERT_GE(d.controller->panels.size(), 3u);
  EXPECT_NE(d.controller->panels.back(), d.controller->panels[1]);
  EXPECT_EQ(d.controller->panels.back()->fillDisplay(), "#123456");
  d.select({"r2"});
  sync();
  EXPECT_EQ(d.controller->panels.back()->fillDisplay(), "#00ff00");
  d.select({"r1"});
  // The selection is set to r1 first, so that the record published next describes the element
  // whose edit is undone; its fill goes from #123456 back to #ff0000.
  d.engine->js_menu_undo_now();
  sync();
  EXPECT_EQ(d.controller->panels.back()->fillDisplay(), "#ff0000");
}
