// Text commands: the commands on the text being edited, the text attribute
// commands (canvas text edit, selection, text being edited, web twin) and
// the size and metric nudges with the font-size bounds, on the recording
// model; the landed model has no text commands yet, so on a real drawing
// they change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engines/native/paint_text_fakes.h"

using namespace enginetest;
using nlohmann::json;

namespace {

// ---- commands on the text being edited ----

struct TargetCase {
  // The name only labels the trace, so a failing combination can be told apart from its
  // neighbours.
  const char* name;
  std::function<void(VXMSkiaEngine&, VXMCompletion<bool>)> call;
  // The complete transcript in order, each entry being the method name, one space and the JSON
  // array of its arguments. The last entry must be the command whose answer decides the result,
  // because the test cuts its name out of back().
  std::vector<std::string> sent;  // on [nid "9"]
};

// Commands that pass a number on show it as a double, so 14 is expected as 14.0. Commands that
// pass an attribute as text show the formatted value with its unit, so 0.5 becomes "0.5px" and 2
// becomes "2px" without a decimal point. The strings are compared exactly, so a change of either
// format breaks these rows.
std::vector<TargetCase> target_cases() {
  return {
      {"font size", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetFontSize(14, d); },
       {R"(masterSetTextAttrNum [["9"],"font-size",14.0,false])"}},
      {"bold", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetBold(true, d); },
       {R"(masterSetTextAttr [["9"],"font-weight","bold",true])"}},
      {"italic off", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetItalic(false, d); },
       {R"(masterSetTextAttr [["9"],"font-style","normal",true])"}},
      {"letter spacing", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetLetterSpacing(0.5, d); },
       {R"(masterSetTextAttr [["9"],"letter-spacing","0.5px",true])"}},
      {"leading", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetLeading(18, d); },
       {R"(masterSetTextAttrNum [["9"],"data-vxm-leading",18.0,true])"}},
      {"word spacing", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetWordSpacing(2, d); },
       {R"(masterSetTextAttr [["9"],"word-spacing","2px",true])"}},
      {"character options", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetCharOptions(json{{"tracking", 20}}, d); },
       {R"(masterSetTextChar [["9"],{"tracking":20}])"}},
      {"paragraph options", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetParaOptions(json{{"indent", 4}}, d); },
       {R"(masterSetTextPara [["9"],{"indent":4}])"}},
      {"colour", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetColor("stroke", "ff0000", d); },
       {R"(masterSetColor [["9"],"stroke","ff0000"])"}},
      {"font family", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetFontFamily("Serif", d); },
       {"masterClearTextPreview []", R"(masterSetTextAttr [["9"],"font-family","Serif",false])"}},
      {"paragraph alignment", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetParaAlign("jc", d); },
       {R"(masterSetTextParaAlign [["9"],"jc"])"}},
      {"swatch", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetSwatch("fill", "sw1", "#123456", d); },
       {R"(masterSwatchApply [["9"],"fill","sw1","#123456"])"}},
      {"font variation removed", [](VXMSkiaEngine& e, VXMCompletion<bool> d) { e.editTargetFontVariation(std::nullopt, d); },
       {R"(masterSetTextAttr [["9"],"font-variation-settings",null,false])"}},
  };
}

}  // namespace

// Runs the whole table through five situations. Only State::Yes may leave traces beyond the model
// call itself: one sync step, one repaint and the web engine brought up to date.
TEST(TextEditTarget, EachCommandOnEachBranch) {
  // EmptyNid stands for a hook that is installed but returns an empty string, which must count as
  // not editing. No differs from the first three in that the model is asked and answers false.
  enum class State { NotEditing, EmptyNid, NoDrawing, Yes, No };
  for (const TargetCase& c : target_cases()) {
    for (State state : {State::NotEditing, State::EmptyNid, State::NoDrawing, State::Yes, State::No}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(state)));
      // A new road for each combination, since the recorded calls, sync steps and repaints add up
      // over its lifetime and the checks below expect totals of 0 or 1.
      PaintRoad road(true);
      if (state == State::EmptyNid)
        road.engine->textEditTargetNid = [] { return std::optional<std::string>(""); };
      else if (state != State::NotEditing)
        road.editTarget("9");
      // Without a drawing and with no lastKnownDocumentSVG set by this test, the command has
      // nothing to work on and must answer false before any text command is sent. The test after
      // this one covers the case where the drawing can be rebuilt.
      road.model->master = state != State::NoDrawing;
      // Cuts the entry at its first space. For the font family, back() starts with
      // "masterSetTextAttr [[", so the key is masterSetTextAttr and not masterClearTextPreview.
      const std::string last = c.sent.back().substr(0, c.sent.back().find(' '));
      // Only the deciding command is made to decline. The font family row therefore still expects
      // masterClearTextPreview before it, in the No state as well as in Yes.
      if (state == State::No) road.model->answers[last] = false;
      const bool answer = answer_of<bool>([&](VXMCompletion<bool> d) { c.call(*road.engine, d); });
      EXPECT_EQ(answer, state == State::Yes);
      const bool reaches = state == State::Yes || state == State::No;
      // A declined command is still recorded, so No expects the same transcript as Yes. The other
      // three states must not reach the model with a text command at all.
      EXPECT_EQ(road.model->commands(), reaches ? c.sent : std::vector<std::string>{});
      EXPECT_EQ(road.controller->sync_steps(), state == State::Yes ? 1 : 0);
      EXPECT_EQ(road.repaints, state == State::Yes ? 1 : 0);
      // After a change the web engine reloads the document quietly and is then given the selection
      // again, in that order. After a refusal it must hear nothing.
      EXPECT_EQ(road.web->own, state == State::Yes
                                   ? std::vector<std::string>({"loadSVGQuietly", R"(selectNids ["9"])"})
                                   : std::vector<std::string>{});
      EXPECT_TRUE(road.scripts().empty()) << "no web twin of its own";
    }
  }
}

// With no drawing loaded but a last known document at hand, the command loads that document once
// and then carries on, so the caller still gets true.
TEST(TextEditTarget, ALostDrawingIsRebuiltFirst) {
  PaintRoad road;
  road.editTarget("9");
  road.model->master = false;
  // This hook is the only difference from the NoDrawing state above, where the same command
  // answers false.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_TRUE(answer_of<bool>([&](VXMCompletion<bool> d) { road.engine->editTargetBold(true, d); }));
  EXPECT_EQ(road.model->count("loadMasterSVG"), 1);
}

// The step reads the size from the canvas report, moves it and sends back only a changed value.
// The answer says whether the step was understood, not whether something was sent: at a bound it
// is true with nothing sent.
TEST(TextEditTarget, FontSizeStepStaysWithinItsBounds) {
  struct Row {
    // A null pointer leaves the key out of the report, which is a different case from an
    // unreadable text such as " mixed".
    const char* report;  // "fs" of the character report; nullptr: none
    double step;
    bool answer;
    const char* sent;  // what reaches textEditCharStyle; nullptr: nothing
  };
  // Bounds are 6 and 288: 287.5 + 1 gives 288.5 and is cut to 288, 6.5 - 1 gives 5.5 and is raised
  // to 6. A size already outside, such as 300 going up or 4 going down, stays put. 12 + 0.333 is
  // rounded to 12.33, and a size of 0 counts as 16, hence 17. "12pt" is refused whole rather than
  // read as 12, and a step of 0 or NAN answers false.
  const Row rows[] = {
      {"287.5", 1, true, "288"},   {"300", 1, true, nullptr},  {"6.5", -1, true, "6"},
      {"4", -1, true, nullptr},    {"12", 0, false, nullptr},  {"12", 0.333, true, "12.33"},
      {"0", 1, true, "17"},        {" mixed", 1, false, nullptr}, {nullptr, 1, false, nullptr},
      {"12pt", 1, false, nullptr}, {"12", NAN, false, nullptr}, {"10", 0.5, true, "10.5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.report ? row.report : "(none)") + " by " + std::to_string(row.step));
    PaintRoad road;
    road.canvasEditing(true);
    road.engine->textEditCharReport = [&] {
      // The tracking key is present in each row, so the row without a size tests a missing "fs"
      // and not an empty report.
      VXMSkiaEngine::StringMap m{{"ts", "0"}};
      if (row.report) m["fs"] = row.report;
      return m;
    };
    EXPECT_EQ(road.engine->editTargetFontSizeStep(row.step), row.answer);
    // The value is written as short text, "288" and "10.5" rather than "288.0" or a padded number.
    EXPECT_EQ(road.canvas_styles, (row.sent ? std::vector<VXMSkiaEngine::StringMap>{{{"fs", row.sent}}}
                                            : std::vector<VXMSkiaEngine::StringMap>{}));
    EXPECT_TRUE(road.model->calls.empty()) << "no model command";
  }
  // Without the canvas hooks: false.
  PaintRoad bare;
  // Both canvas hooks are needed. The first check has neither, the second has a readable size but
  // nowhere to send the new one.
  EXPECT_FALSE(bare.engine->editTargetFontSizeStep(1));
  bare.engine->textEditCharReport = [] { return VXMSkiaEngine::StringMap{{"fs", "12"}}; };
  EXPECT_FALSE(bare.engine->editTargetFontSizeStep(1)) << "no style hook";
}

// Works like the size step but without bounds, so tracking may fall to 0. The sum only has to be
// finite and differ from the report when written as text.
TEST(TextEditTarget, TrackingStep) {
  struct Row {
    const char* report;
    double step;
    bool answer;
    const char* sent;  // what reaches textEditCharStyle; nullptr: nothing
  };
  // 1e308 + 1e308 overflows to infinity and is refused. 7 + 1e-16 is still 7 in a double, because
  // the step is far below the spacing of doubles at that size. It answers true with nothing sent,
  // while a plain step of 0 answers false.
  const Row rows[] = {
      {"10", 5, true, "15"},          {"1.5", 1, true, "2.5"},        {"2", -2, true, "0"},
      {"0", 0, false, nullptr},       {" mixed", 5, false, nullptr},  {"x", 5, false, nullptr},
      {"1e308", 1e308, false, nullptr},
      // The sum written as text equals the report: nothing to change.
      {"7", 1e-16, true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.report) + " by " + std::to_string(row.step));
    PaintRoad road;
    road.canvasEditing(true);
    road.engine->textEditCharReport = [&] { return VXMSkiaEngine::StringMap{{"ts", row.report}}; };
    EXPECT_EQ(road.engine->editTargetTrackingStep(row.step), row.answer);
    EXPECT_EQ(road.canvas_styles, (row.sent ? std::vector<VXMSkiaEngine::StringMap>{{{"ts", row.sent}}}
                                            : std::vector<VXMSkiaEngine::StringMap>{}));
  }
  PaintRoad same;
  same.canvasEditing(true);
  same.engine->textEditCharReport = [] { return VXMSkiaEngine::StringMap{{"ts", "0"}}; };
  // The report stays readable while the style hook is taken away, so a false answer can only come
  // from the missing hook: 0 + 1 gives a new value that has to be sent.
  same.engine->textEditCharStyle = nullptr;
  EXPECT_FALSE(same.engine->editTargetTrackingStep(1)) << "no style hook";
  // A sum of exactly 0 is a real value to send and must not be mistaken for nothing to do, which
  // is why -3 + 3 is tried separately.
  same.engine->textEditCharReport = [] { return VXMSkiaEngine::StringMap{{"ts", "-3"}}; };
  EXPECT_FALSE(same.engine->editTargetTrackingStep(3)) << "sum 0 differs from the report: the missing hook answers";
}

// ---- text attribute commands ----

TEST(TextFamily, EachCommandOnEachBranch) {
  // No canvas text edit and no text being edited: the selection, then the web twin.
  const std::vector<SelectionCase> cases = {
      {"setFontFamily", [](VXMSkiaEngine& e, VXMDone d) { e.setFontFamily("Serif", d); },
       {"masterClearTextPreview []", R"(masterSetTextAttr [["3","4"],"font-family","Serif",false])"},
       "masterSetTextAttr", "main.js_set_font_family('Serif')"},
      {"setFontSize", [](VXMSkiaEngine& e, VXMDone d) { e.setFontSize(10.5, d); },
       {R"(masterSetTextAttrNum [["3","4"],"font-size",10.5,false])"}, "", "main.js_set_font_size(10.5)"},
      {"setTextAnchor", [](VXMSkiaEngine& e, VXMDone d) { e.setTextAnchor("middle", d); },
       {R"(masterSetTextAttr [["3","4"],"text-anchor","middle",true])"}, "", "main.js_set_text_anchor('middle')"},
      {"js_set_text_tracking_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_text_tracking_a(0.5, d); },
       {R"(masterSetTextAttr [["3","4"],"letter-spacing","0.5px",true])"}, "", "main.js_set_text_tracking(0.5)"},
      {"js_set_text_align_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_text_align_a("r", d); },
       {R"(masterSetTextParaAlign [["3","4"],"r"])"}, "", R"(main.js_text_set_para({"align":"r"}))"},
      {"js_set_text_leading_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_text_leading_a(18, d); },
       {R"(masterSetTextAttrNum [["3","4"],"data-vxm-leading",18.0,true])"}, "", "main.js_set_text_leading(18)"},
      {"js_set_text_word_spacing_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_text_word_spacing_a(2, d); },
       {R"(masterSetTextAttr [["3","4"],"word-spacing","2px",true])"}, "", "main.js_set_text_word_spacing(2)"},
      {"js_set_text_case_a", [](VXMSkiaEngine& e, VXMDone d) { e.js_set_text_case_a("title", d); },
       {R"(masterSetTextCase [["3","4"],"title"])"}, "", "main.js_set_text_case('title')"},
  };
  // Taken by value because the loop replaces the call of each case, and the table itself is const.
  for (SelectionCase c : cases) {
    // Leave the defaults for new text (recorded on every branch, checked below) out of the comparison.
    auto call = c.call;
    // The wrapper runs the real command and tidies the recording in the completion, before it
    // passes the result to d. The order matters: run_selection_case compares what it finds after
    // the completion.
    c.call = [call](VXMSkiaEngine& e, VXMDone d) {
      call(e, [&e, d](VXMResult<void> r) {
        // The cast relies on the engine being built over a PaintTextModel, so this wrapper must
        // not be used with an engine over another model.
        std::vector<std::string>& calls = static_cast<PaintTextModel&>(e.native_model()).calls;
        // rfind with position 0 tests for a prefix. It removes entries such as
        // setCurrentTextFontSize and keeps those that begin with masterSetText, which the cases
        // list.
        std::erase_if(calls, [](const std::string& s) { return s.rfind("setCurrentText", 0) == 0; });
        d(r);
      });
    };
    run_selection_case(c);
  }
}

// While text is edited on the canvas, the canvas hook takes the style and neither the selection
// nor the web engine is asked. The font family and size are still remembered for new text, which
// is why the model is not entirely silent.
TEST(TextFamily, TheCanvasTextEditComesFirstAndTheDefaultsAreRecordedAnyway) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  road.canvasEditing(true);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontFamily("Serif", d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontSize(12, d); }));
  // Setting a size has no upper bound, unlike the nudges, which stop at 288. The value goes out as
  // 1e+20 both to the canvas and to the model.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontSize(1e20, d); }));
  // 0 is passed on to the canvas but must not become the default for new text.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontSize(0, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontBoldItalic(true, false, d); }));
  // Bold and italic travel in one style with both keys. An empty "fi" switches italic off, so the
  // key is sent even when its flag is false.
  EXPECT_EQ(road.canvas_styles, (std::vector<VXMSkiaEngine::StringMap>{{{"ff", "Serif"}},
                                                                        {{"fs", "12"}},
                                                                        {{"fs", "1e+20"}},
                                                                        {{"fs", "0"}},
                                                                        {{"fw", "bold"}, {"fi", ""}}}));
  // Only the family and the sizes above 0 become defaults; the selection is untouched.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(setCurrentTextFontFamily ["Serif"])",
                                                              "setCurrentTextFontSize [12.0]",
                                                              "setCurrentTextFontSize [1e+20]"}));
  // Recording a default does not change the drawing, so it must not cause a sync step.
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_TRUE(road.scripts().empty());

  // The paragraph and case hooks.
  std::vector<VXMSkiaEngine::StringMap> para;
  // Returning true tells the engine that the canvas took the style, which ends the command there.
  // Returning false would send it on to the selection.
  road.engine->textEditParaStyle = [&](const VXMSkiaEngine::StringMap& s) {
    para.push_back(s);
    return true;
  };
  std::vector<std::string> cases;
  road.engine->textEditChangeCase = [&](const std::string& m) {
    cases.push_back(m);
    return true;
  };
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_align_a("jc", d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_leading_a(14.5, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_case_a("upper", d); }));
  EXPECT_EQ(para, (std::vector<VXMSkiaEngine::StringMap>{{{"align", "jc"}}, {{"lead", "14.5"}}}));
  EXPECT_EQ(cases, std::vector<std::string>{"upper"});
  // The recording was not emptied, so 3 is the count from the family and size calls above:
  // alignment, leading and case added nothing.
  EXPECT_EQ(road.model->commands().size(), 3u);
  // Tracking, word spacing and the anchor have no canvas step.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_tracking_a(2, d); }));
  // The canvas is still in its editing state here, and yet the selected element gets the tracking.
  EXPECT_EQ(road.model->commands().back(), R"(masterSetTextAttr [["3"],"letter-spacing","2px",true])");
}

// Names are matched exactly, with case. An unknown one ends the command without a model call or a
// script, but the completion still runs, so a caller never waits for it.
TEST(TextFamily, InvalidAnchorsAndCaseModesAreIgnored) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  road.engine->textEditChangeCase = [](const std::string&) { return true; };
  // "center" is a paragraph word and not an SVG text-anchor value, which are start, middle and
  // end. The empty string is ignored too and does not remove the attribute.
  for (const char* anchor : {"Middle", "center", ""})
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setTextAnchor(anchor, d); }));
  // "upper" and "title" are accepted elsewhere in these tests, so only the capitals make the first
  // two invalid.
  for (const char* mode : {"UPPER", "Title", "camel"})
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_case_a(mode, d); }));
  EXPECT_TRUE(road.model->calls.empty());
  EXPECT_TRUE(road.scripts().empty());
}

// With nothing selected the selection step declines and the element being edited gets the same
// command, here with "9" as its target. As that one takes it, the web twin must not run as well.
TEST(TextFamily, TheTextBeingEditedTakesWhatTheSelectionDeclines) {
  PaintRoad road(true);
  road.model->selection = {};
  road.editTarget("9");
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_text_word_spacing_a(1.5, d); }));
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterSetTextAttr [["9"],"word-spacing","1.5px",true])"});
  EXPECT_EQ(road.controller->sync_steps(), 1);
  EXPECT_TRUE(road.scripts().empty());
  // The anchor has no text-edit-target step: straight to the web twin.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setTextAnchor("end", d); }));
  // The anchor call finds no selection and skips the edited element, so its script is the first
  // and only one on this road.
  EXPECT_EQ(road.scripts(), std::vector<std::string>{"main.js_set_text_anchor('end')"});
}

// Both flags go out in a single masterSetTextChar, which gives one sync step. An unset flag is
// written as "normal" rather than left out, so existing italics are cleared.
TEST(TextFamily, BoldAndItalicAreOneStepOnTheSelection) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontBoldItalic(true, false, d); }));
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{R"(masterSetTextChar [["3"],{"style":"normal","weight":"bold"}])"});
  EXPECT_EQ(road.controller->sync_steps(), 1);
  EXPECT_TRUE(road.scripts().empty());
}

TEST(TextFamily, BoldAndItalicDeclinedGoToTheTextBeingEditedThenTheWeb) {
  // A model that declines on the selection but takes on the edited element.
  PaintRoad road(true);
  // An empty selection is what makes the first step decline here. The second road below reaches
  // the same point through a model that answers false.
  road.model->selection = {};
  road.editTarget("9");
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->setFontBoldItalic(false, true, d); }));
  // On the edited element the pair is sent as two separate attributes, weight first. The second
  // one must go out even though the first was already taken.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(masterSetTextAttr [["9"],"font-weight","normal",true])",
                                                              R"(masterSetTextAttr [["9"],"font-style","italic",true])"}))
      << "both text-edit-target commands run";
  EXPECT_TRUE(road.scripts().empty());

  // No text is being edited on this road, so after the one refusal the only taker left is the web
  // engine.
  PaintRoad nothing(true);
  nothing.model->selection = {"3"};
  nothing.model->answers["masterSetTextChar"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { nothing.engine->setFontBoldItalic(true, true, d); }));
  EXPECT_EQ(nothing.model->count("masterSetTextChar"), 1);
  EXPECT_EQ(nothing.scripts(), std::vector<std::string>{"main.js_set_font_bold_italic(true, true)"});
}

// ---- nudges ----

TEST(TextNudge, SteppedFontSize) {
  struct Row {
    double current, delta, next;
  };
  // The arithmetic without any engine around it. A size beyond a bound is not pulled back: 300
  // going up stays 300 and 4 going down stays 4. Sizes of 0 or less start from 16. A delta of 0
  // returns the size untouched, so 12.345 is not rounded to two decimals.
  const Row rows[] = {{287, 2, 288}, {300, 2, 300}, {7, -2, 6}, {4, -1, 4}, {0, 1, 17}, {-3, 1, 17},
                      {12, 0.333, 12.33}, {12, 0, 12}, {6, -1, 6}, {288, 1, 288}, {12.345, 0, 12.345}};
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(VXMSkiaEngine::steppedFontSize(row.current, row.delta), row.next)
        << row.current << " by " << row.delta;
}

// The nudge asks the model for the first text size of the selection, steps it and writes it back.
// At a bound the call still counts as handled, so the web engine does not nudge a second time.
TEST(TextNudge, FontSizeOnTheSelectionWithinItsBounds) {
  struct Row {
    double first, delta;
    std::optional<double> written;  // none: no model change
  };
  const Row rows[] = {{287, 2, 288}, {300, 2, std::nullopt}, {7, -2, 6}, {4, -1, std::nullopt}, {0, 1, 17},
                      {12, 0.333, 12.33}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.first) + " by " + std::to_string(row.delta));
    PaintRoad road(true);
    road.model->selection = {"3"};
    // Sets the size the model will report, which makes the row independent of any drawing.
    road.model->answers["masterFirstTextFontSize"] = row.first;
    const VXMTextEditResult r = answer_of<VXMTextEditResult>(
        [&](VXMCompletion<VXMTextEditResult> d) { road.engine->js_nudge_font_size_a(row.delta, d); });
    EXPECT_EQ(r, (VXMTextEditResult{true, "", false, 0}));
    std::vector<std::string> sent{R"(masterFirstTextFontSize [["3"]])"};
    // A written size is recorded as the default for new text too, after the attribute was set. For
    // 287 by 2 that gives 288.0 in both entries, the numbers being dumped from doubles.
    if (row.written) {
      sent.push_back("masterSetTextAttrNum " + json::array({VXMStrings{"3"}, "font-size", *row.written, false}).dump());
      sent.push_back("setCurrentTextFontSize " + json::array({*row.written}).dump());
    }
    EXPECT_EQ(road.model->commands(), sent);
    EXPECT_EQ(road.controller->sync_steps(), row.written ? 1 : 0);
    EXPECT_TRUE(road.scripts().empty());
  }
}

// Follows the order of takers: canvas, then selection, then web engine. If none of them takes the
// nudge, the result is the default one, which is not handled.
TEST(TextNudge, FontSizeGoesToTheCanvasFirstAndToTheWebLast) {
  PaintRoad road(true);
  road.model->selection = {"3"};
  road.canvasEditing(true);
  road.engine->textEditCharReport = [] { return VXMSkiaEngine::StringMap{{"fs", "12"}}; };
  EXPECT_TRUE(answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> d) {
                road.engine->js_nudge_font_size_a(1, d);
              }).handled);
  EXPECT_EQ(road.canvas_styles, (std::vector<VXMSkiaEngine::StringMap>{{{"fs", "13"}}}));
  EXPECT_TRUE(road.model->commands().empty());

  // Three ways for the selection step to fail. Each is run with and without a web engine, because
  // the result depends on whether that last taker exists.
  for (Branch branch : {Branch::NoDrawing, Branch::EmptySelection, Branch::No}) {
    for (bool withWeb : {false, true}) {
      SCOPED_TRACE(std::string(branch_name(branch)) + (withWeb ? ", web" : ""));
      PaintRoad r(withWeb);
      r.model->master = branch != Branch::NoDrawing;
      r.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3"};
      r.model->answers["masterSetTextAttrNum"] = false;
      // The web engine answers with JSON text. has_selection comes as the number 1 and must be
      // read as true, and length as 3.
      if (withWeb) r.web->value = json{{"editing", true}, {"text", "abc"}, {"has_selection", 1}, {"length", 3}}.dump();
      const VXMTextEditResult got = answer_of<VXMTextEditResult>(
          [&](VXMCompletion<VXMTextEditResult> d) { r.engine->js_nudge_font_size_a(-1, d); });
      EXPECT_EQ(got, (withWeb ? VXMTextEditResult{true, "abc", true, 3} : VXMTextEditResult{}));
      // The delta is a double but has to appear in the script as -1, without decimals.
      EXPECT_EQ(r.scripts(), withWeb ? std::vector<std::string>{"main.js_nudge_font_size(-1)"} : std::vector<std::string>{});
      EXPECT_EQ(r.controller->sync_steps(), 0);
    }
  }
}

// Metric nudges differ from size nudges in that the result is handled in each case here, whether
// or not something changed, and no script is ever sent.
TEST(TextNudge, MetricsAreAlwaysHandled) {
  struct Row {
    const char* name;
    std::string metric;
    bool absolute;
    double value;
    json attrs;
    std::optional<json> options;  // none: no model change
  };
  const json text = {{"isText", 1}, {"tracking", 10}, {"leadingComputed", 1}};
  // Tracking 10 by 5 gives 15, or 50 when the value is absolute. Leading ignores the absolute flag
  // and adds: 1 + 2.005 is written as 3.01. A leading that would reach 0, an unknown metric, a
  // non-text, a missing description and an infinite value all leave the drawing alone.
  const Row rows[] = {
      {"tracking step", "tracking", false, 5, text, json{{"tracking", 15.0}}},
      {"tracking absolute", "tracking", true, 50, text, json{{"tracking", 50.0}}},
      {"leading steps even when absolute", "leading", true, 2.005, text, json{{"leading", 3.01}}},
      {"leading to 0 changes nothing", "leading", false, -1, text, std::nullopt},
      {"another metric", "kerning", false, 1, text, std::nullopt},
      {"no text", "tracking", false, 1, json{{"isText", 0}}, std::nullopt},
      {"no description", "tracking", false, 1, json(), std::nullopt},
      {"tracking missing counts as 0", "tracking", false, 3, json{{"isText", 1.0}}, json{{"tracking", 3.0}}},
      {"not finite", "tracking", false, INFINITY, text, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PaintRoad road(true);
    road.model->selection = {"3"};
    road.model->answers["masterTextAttrs"] = row.attrs;
    const VXMTextEditResult r = answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> d) {
      road.engine->js_nudge_text_metric_a(row.metric, row.absolute, row.value, d);
    });
    EXPECT_EQ(r, (VXMTextEditResult{true, "", false, 0}));
    // The description is asked for first in each row, even for a metric that then leads nowhere,
    // so this entry is expected without a condition.
    std::vector<std::string> sent{R"(masterTextAttrs [["3"]])"};
    if (row.options) sent.push_back("masterSetTextChar " + json::array({VXMStrings{"3"}, *row.options}).dump());
    EXPECT_EQ(road.model->commands(), sent);
    EXPECT_EQ(road.controller->sync_steps(), row.options ? 1 : 0);
    EXPECT_TRUE(road.scripts().empty()) << "no web twin";
  }
  // No drawing, no selection and a refusing model are still reported as handled, where the size
  // nudge would have gone on to the web engine.
  for (Branch branch : {Branch::NoDrawing, Branch::EmptySelection, Branch::No}) {
    SCOPED_TRACE(branch_name(branch));
    PaintRoad road(true);
    road.model->master = branch != Branch::NoDrawing;
    road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3"};
    road.model->answers["masterSetTextChar"] = false;
    EXPECT_TRUE(answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> d) {
                  road.engine->js_nudge_text_metric_a("tracking", false, 1, d);
                }).handled);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    EXPECT_TRUE(road.scripts().empty());
  }
}

// ---- on a real drawing -----------------------------------------------------------------------------------------

TEST(TextOnADrawing, WhileTheModelDeclinesTextCommandsNothingChanges) {
  // Asks the model which commands it still refuses. Once masterSetTextAttr leaves that list the
  // test skips itself, since its expectations hold only for a model that declines.
  const VXMStrings refused = vxm_model_commands_answering_refusal();
  if (std::find(refused.begin(), refused.end(), "masterSetTextAttr") == refused.end())
    GTEST_SKIP() << "the model has its text commands";
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"r1"});
  // The setters complete normally even though nobody took them. Only the nudge below has a result
  // that can tell the caller so.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->setFontFamily("Serif", done); }));
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_set_text_tracking_a(2, done); }));
  EXPECT_FALSE(answer_of<VXMTextEditResult>([&](VXMCompletion<VXMTextEditResult> done) {
                 d.engine->js_nudge_font_size_a(1, done);
               }).handled)
      << "nothing took it and no web engine";
  // A refused command must leave neither an undo step nor a sync step behind.
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
}
