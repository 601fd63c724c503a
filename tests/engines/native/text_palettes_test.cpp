// The character and paragraph palettes, the text report and the text
// previews on a real drawing, with fake canvas editor hooks and a model that
// records what the text commands received: what the editor takes never
// reaches the model, a preview never leaves a step, a commit is one step
// after the call returned, and undo gives the file's bytes back.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/core/reporting.h"
#include "engines/native/command_fakes.h"

using namespace enginetest;
using nlohmann::json;

namespace {

// The drawing model, recording the text commands and queries it is sent.
class TextPalettesSpyModel : public VXMSkiaModel {
 public:
  // One entry per call, a short word followed by the arguments as JSON. Tests read it through
  // takeCalls, which empties it.
  std::vector<std::string> calls;
  bool recordPanel = false;  // the sync step asks for the panel too
  // The call is recorded before it is forwarded to the real model, so the list shows what arrived
  // even when the model then declines or changes nothing.
  bool masterSetTextChar(const VXMStrings& nids, const json& opts) override {
    calls.push_back("char " + json::array({nids, opts}).dump());
    return VXMSkiaModel::masterSetTextChar(nids, opts);
  }
  bool masterSetTextPara(const VXMStrings& nids, const json& opts) override {
    calls.push_back("para " + json::array({nids, opts}).dump());
    return VXMSkiaModel::masterSetTextPara(nids, opts);
  }
  json masterTextCharReport(const VXMStrings& nids) override {
    calls.push_back("charReport " + json(nids).dump());
    return VXMSkiaModel::masterTextCharReport(nids);
  }
  VXMOptString selectedPanelJSONForNids(const VXMStrings& nids, bool pathEdit) override {
    // Off by default, because a sync step would otherwise add panel entries to lists that are
    // compared exactly. The fill test switches it on to see whether the model was asked.
    if (recordPanel) calls.push_back("panel " + json(nids).dump());
    return VXMSkiaModel::selectedPanelJSONForNids(nids, pathEdit);
  }
  bool masterSetTextAttrPreview(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                                bool textOnly) override {
    // A missing attribute or value is written as "(null)", so it can be told from an empty string.
    calls.push_back("preview " + json::array({nids, attr.value_or("(null)"), value.value_or("(null)")}).dump());
    return VXMSkiaModel::masterSetTextAttrPreview(nids, attr, value, textOnly);
  }
};

// text_palettes.svg in an engine over the spy model, with the canvas editor's
// hooks: it edits `editing` (none when empty), reports `chars` and `paras`,
// and takes a style only when `takes`.
struct TextPalettes {
  // Not owned: the engine holds the model. The pointer dangles once the engine is reset, and
  // model(), nid() and takeCalls() must not be used after that.
  TextPalettesSpyModel* spy = nullptr;
  std::shared_ptr<VXMSkiaEngine> engine;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::string original = native_fixture("text_palettes.svg");
  // An element id from the file, not a nid. The hook translates it on each call, so a test can
  // change it at any time.
  std::string editing;
  bool takes = false;
  VXMSkiaEngine::StringMap chars, paras;
  std::optional<std::string> sample;
  // These lists hold what was offered, whether or not it was taken, because the hooks store a
  // style before they return `takes`.
  std::vector<VXMSkiaEngine::StringMap> charStyles, paraStyles, charPreviews;
  int previewClears = 0, repaints = 0;

  // The hooks capture `this`, so the fixture has to stay where it was built and must not be copied
  // or moved while the engine is in use.
  TextPalettes() {
    auto model = std::make_unique<TextPalettesSpyModel>();
    // The pointer has to be fetched before the model is moved into the engine, since the
    // unique_ptr is empty afterwards.
    spy = model.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(model), nullptr);
    engine->gui_delegatex_store = controller;
    engine->bootMaster(original);
    engine->textEditTargetNid = [this]() -> std::optional<std::string> {
      // An empty `editing` means no text edit at all, so the hook returns no value instead of an
      // empty nid.
      if (editing.empty()) return std::nullopt;
      return nid(editing);
    };
    engine->textEditCharReport = [this] { return chars; };
    engine->textEditParaReport = [this] { return paras; };
    engine->textEditSampleText = [this] { return sample; };
    engine->textEditCharStyle = [this](const VXMSkiaEngine::StringMap& s) {
      charStyles.push_back(s);
      return takes;
    };
    engine->textEditParaStyle = [this](const VXMSkiaEngine::StringMap& s) {
      paraStyles.push_back(s);
      return takes;
    };
    engine->textEditCharPreview = [this](const VXMSkiaEngine::StringMap& s) {
      charPreviews.push_back(s);
      return takes;
    };
    engine->textEditCharPreviewClear = [this] { ++previewClears; };
    engine->onPreviewRepaintNow = [this] { ++repaints; };
  }
  VXMSkiaModel& model() { return *spy; }
  // at(0) throws when the model returns no nid for the id, so a misspelt id ends the test instead
  // of passing an empty target on.
  std::string nid(const std::string& id) { return model().masterNidsForElementIds({id}).at(0); }
  // Sets the selection directly on the scene, replacing the previous one, so no command runs and
  // no step is made. An empty list clears it.
  void select(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    model().masterScene()->set_selection(model().masterNodeIdsForNids(nids));
  }
  std::string attr(const std::string& id, const std::string& name) {
    const svgscene::Node* n = find_element(model().masterScene()->root(), id);
    return n ? n->attr(name) : "<no element>";
  }
  // The model's text commands and queries since the last call.
  std::vector<std::string> takeCalls() { return std::exchange(spy->calls, {}); }
  // The callback writes to a local variable, so this relies on the text being delivered before
  // js_get_svg_string_now returns. "(no text)" marks a failed save and cannot equal a saved file.
  std::string saved() {
    std::optional<std::string> text;
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = std::move(t); });
    return text.value_or("(no text)");
  }
  void undoAll() {
    while (model().canUndo()) engine->js_menu_undo_now();
    // Undo may leave work on the main queue. It is run here so that a comparison of the saved text
    // sees the settled state.
    drain_main_queue();
  }
  json report() {
    std::optional<json> out;
    engine->textAttributeReport([&](const json& r) { out = r; });
    return out.value_or(json("(no report)"));
  }
};

// JSON objects are dumped with their keys sorted, so the expected strings must list the keys
// alphabetically, as in "fv" before "tt".
std::string keys_of(const VXMSkiaEngine::StringMap& m) { return json(m).dump(); }

}  // namespace

// ---- character options ----

TEST(TextPalettesChar, WhatTheEditorTakesNeverReachesTheModel) {
  // Each option is compared with the editor's report and offered only if it changes something.
  // Tracking 50 over a report of 50 gives no offer, and super off over "sub" gives "bs":"0".
  // Underline added to line-through keeps both words. Small caps over uppercase also sends
  // "tt":"none" to clear the capitals.
  struct Case {
    const char* name;
    json options;
    VXMSkiaEngine::StringMap report;
    std::vector<std::string> editorGets;  // the styles offered, as JSON
    // "E" stands for the nid of t1, which is not known until the drawing is loaded. The loop below
    // puts it in.
    std::vector<std::string> model;       // the model's text commands
    int steps = 0;
  } cases[] = {
      {"family taken", {{"family", "Georgia"}}, {{"ff", "Sans"}}, {R"({"ff":"Georgia"})"}, {}},
      {"tracking 0 where none is set", {{"tracking", 0}}, {{"ff", "Sans"}}, {}, {}},
      {"tracking already 50", {{"tracking", 50}}, {{"ts", "50"}}, {}, {}},
      {"tracking as text", {{"tracking", "12.5"}}, {{"ts", "0"}}, {R"({"ts":"12.5"})"}, {}},
      {"baseline that is no number goes to the model",
       {{"baseline", "abc"}},
       {{"bs", "0"}},
       {},
       {R"(char [["E"],{"baseline":"abc"}])"},
       0},  // which the model cannot read either: no step
      {"underline beside line-through", {{"underline", true}}, {{"td", "line-through"}},
       {R"({"td":"line-through underline"})"}, {}},
      {"strike off over mixed decorations", {{"strike", false}}, {{"td", " mixed"}}, {}, {}},
      {"super off while sub", {{"super", false}}, {{"bs", "sub"}}, {R"({"bs":"0"})"}, {}},
      {"small caps over all caps", {{"caps", "small"}}, {{"tt", "uppercase"}}, {R"({"fv":"small-caps","tt":"none"})"},
       {}},
      {"all caps as a text flag", {{"caps", "all"}, {"underline", "0"}}, {{"td", "underline"}, {"tt", "none"}},
       {R"({"td":"none","tt":"uppercase"})"}, {}},
      {"the rest goes on", {{"family", "Georgia"}, {"leading", 20}}, {{"ff", "Sans"}}, {R"({"ff":"Georgia"})"},
       {R"(char [["E"],{"leading":20}])"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPalettes t;
    t.editing = "t1";
    t.takes = true;
    // The report decides what counts as a change, so it has to be set before the command runs.
    t.chars = c.report;
    EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_char_a(c.options, d); }));
    std::vector<std::string> offered;
    for (const auto& s : t.charStyles) offered.push_back(keys_of(s));
    EXPECT_EQ(offered, c.editorGets);
    std::vector<std::string> expected;
    // Searches for E with its quotes and replaces those 3 characters, so an E elsewhere in the
    // entry is not hit. The loop variable is a copy because replace alters it, and each listed
    // entry must contain the marker.
    for (std::string m : c.model) expected.push_back(m.replace(m.find("\"E\""), 3, "\"" + t.nid("t1") + "\""));
    EXPECT_EQ(t.takeCalls(), expected);
    // A step appears only in the last row, where leading, which the editor did not take, reaches
    // the model. What the editor takes leaves the undo history alone.
    EXPECT_EQ(t.model().undoCursor(), c.steps);
    t.undoAll();
    EXPECT_EQ(t.saved(), t.original);
  }
}

// With no text edit in progress the options go to the model whole, family included, in one call
// for both elements. That keeps the change to a single undo step instead of one per key or per
// element.
TEST(TextPalettesChar, WithoutTextEditedInPlaceTheSelectionTakesEveryKeyInOneStep) {
  TextPalettes t;
  t.select({"t1", "t2"});
  EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_char_a({{"family", "Georgia"}, {"leading", 1.4}}, d); }));
  EXPECT_TRUE(t.charStyles.size() <= 1);  // the family is offered; nobody edits, nobody takes
  EXPECT_EQ(t.takeCalls(),
            std::vector<std::string>{"char " + json::array({VXMStrings{t.nid("t1"), t.nid("t2")},
                                                            {{"family", "Georgia"}, {"leading", 1.4}}})
                                                   .dump()});
  EXPECT_EQ(t.model().undoLabel(), "Text character");
  EXPECT_EQ(t.model().undoCursor(), 1);
  EXPECT_EQ(t.controller->sync_steps(), 1);
  // Checks the second element, to show that the command did not stop at the first.
  EXPECT_EQ(t.attr("t2", "font-family"), "Georgia");
  t.undoAll();
  EXPECT_EQ(t.saved(), t.original);
}

// One number that is not finite discards the complete set of options. The valid family next to it
// is neither offered to the editor nor sent to the model.
TEST(TextPalettesChar, NumbersThatAreNotFiniteChangeNothing) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    TextPalettes t;
    t.select({"t1"});
    t.chars = {{"ts", "0"}};
    // Text is both selected and edited here, so each possible taker is present and the silence
    // comes from the value alone.
    t.editing = "t1";
    EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_char_a({{"tracking", bad}, {"family", "X"}}, d); }));
    EXPECT_TRUE(t.charStyles.empty());
    EXPECT_TRUE(t.takeCalls().empty());
    EXPECT_EQ(t.model().undoCursor(), 0);
  }
}

TEST(TextPalettesChar, NothingToTakeItReportsTheDeadPath) {
  TextPalettes t;  // nothing selected, nothing edited
  // The element "r" is not text, so the character command finds nothing it could apply to.
  t.select({"r"});
  EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_char_a({{"leading", 18}}, d); }));
  EXPECT_EQ(t.model().undoCursor(), 0);
  EXPECT_EQ(t.controller->sync_steps(), 0);
  // The command completes normally for its caller. That it had no effect shows only in this
  // report, which is found by its exact key.
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_text_set_char_a(_:)"));
}

// ---- paragraph options ----

TEST(TextPalettesPara, OneEditorStyleOrTheWholeOptionsToTheModel) {
  // Paragraph options are not split. If the editor takes its part, the model gets nothing, and if
  // it declines, or there is nothing to offer, the model gets the options exactly as they came in.
  struct Case {
    const char* name;
    json options;
    bool takes;
    // Numbers become short text, 12.0 turning into "12", and a flag becomes "1". "wide" is no
    // number and "yes" is no flag, so the last row leaves nothing to offer and the editor is not
    // called.
    std::string editorGets;  // "" for no offer
    bool model;              // the whole options reach the model on the selection
  } cases[] = {
      {"align and indent taken", {{"align", "center"}, {"indentLeft", 12.0}}, true, R"({"align":"center","il":"12"})",
       false},
      {"a half indent", {{"indentLeft", 0.5}}, true, R"({"il":"0.5"})", false},
      {"hyphenation as a flag, other keys stay with the editor", {{"hyphenate", true}, {"leading", 3}}, true,
       R"({"hy":"1"})", false},
      {"declined", {{"align", "r"}, {"spaceBefore", 4}}, false, R"({"align":"r","sb":"4"})", true},
      {"nothing the editor carries", {{"indentLeft", "wide"}, {"hyphenate", "yes"}}, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPalettes t;
    t.select({"t1"});
    // The same element is selected and edited, so the model has a target in the rows where the
    // editor passes.
    t.editing = "t1";
    t.takes = c.takes;
    EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_para_a(c.options, d); }));
    EXPECT_EQ(t.paraStyles.empty() ? std::string() : keys_of(t.paraStyles.at(0)), c.editorGets);
    const std::vector<std::string> calls = t.takeCalls();
    if (c.model) {
      EXPECT_EQ(calls, std::vector<std::string>{"para " + json::array({VXMStrings{t.nid("t1")}, c.options}).dump()});
      // Options the model cannot read, such as an indent of "wide", may leave no step. The label
      // is checked only when there is one, while the sync step is expected either way.
      if (t.model().canUndo()) {
        EXPECT_EQ(t.model().undoLabel(), "Text paragraph");
      }
      EXPECT_EQ(t.controller->sync_steps(), 1);
    } else {
      // In the hyphenation row this also shows that leading, which the editor style does not
      // carry, is not sent on to the model separately.
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(t.model().undoCursor(), 0);
    }
    t.undoAll();
    EXPECT_EQ(t.saved(), t.original);
  }
}

TEST(TextPalettesPara, WithoutADrawingOneRemoteReport) {
  // An engine without a drawing and without a hook to rebuild one.
  auto engine = std::make_shared<VXMSkiaEngine>();
  std::vector<VXMErrorReport> reports;
  vxm_set_error_report_sender([&](const VXMErrorReport& r) { reports.push_back(r); });
  EXPECT_TRUE(completed([&](VXMDone d) { engine->js_text_set_para_a({{"align", "c"}}, d); }));
  // The sender is global and its lambda refers to the local list, so it has to be removed before
  // the test ends.
  vxm_set_error_report_sender(nullptr);
  // Exactly one report is expected, and the command still completes for its caller.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "js_text_set_para: no master model");
  EXPECT_EQ(reports[0].location, "VXMSkiaEngine.js_text_set_para_a");
  EXPECT_EQ(reports[0].source, "native-text");
}

// ---- the text attribute report ----

TEST(TextPalettesReport, EditedTextAloneTakesOnlyTheParagraphReport) {
  TextPalettes t;
  t.editing = "t1";
  // " mixed", with its leading space, is the editor's mark for differing values. The report turns
  // it into an empty value and a flag of 1.
  t.paras = {{"align", " mixed"}, {"il", "12"}, {"hy", "1"}};
  const json r = t.report();
  EXPECT_EQ(t.takeCalls(), std::vector<std::string>{});  // the model's character report stands in only when nothing is edited
  EXPECT_EQ(r.value("family", ""), "Sans");
  EXPECT_EQ(r.value("size", 0.0), 12);
  // The expected object is built from the model's own attributes with four keys replaced, so the
  // comparison also fails if the overlay touches any other key. It runs after takeCalls, which
  // keeps this extra query out of the recorded list.
  EXPECT_EQ(r, [&] {  // the model's attributes with the paragraph report over them
    json m = t.model().masterTextAttrs({t.nid("t1")});
    m["align"] = "";
    m["alignMixed"] = 1;
    m["indentLeft"] = 12.0;
    m["hyphenate"] = 1;
    return m;
  }());
  EXPECT_EQ(r["align"], "");
  EXPECT_EQ(r["alignMixed"], 1);
  EXPECT_EQ(r["indentLeft"], 12.0);
  EXPECT_EQ(r["hyphenate"], 1);
}

TEST(TextPalettesReport, TwoSelectedTextsTakeTheModelsCharacterReport) {
  TextPalettes t;
  t.select({"t1", "t2"});
  const json r = t.report();
  // Both nids go out in one query, in the order they were selected. The mixed flags can only come
  // from looking at the elements together.
  EXPECT_EQ(t.takeCalls(), std::vector<std::string>{"charReport " + json(VXMStrings{t.nid("t1"), t.nid("t2")}).dump()});
  EXPECT_EQ(r["familyMixed"], 1);
  EXPECT_EQ(r["boldMixed"], 1);
  EXPECT_EQ(r["family"], "Sans");  // the model's, not the overlay's
  EXPECT_EQ(r["caps"], "none");
}

// The editor's character report is laid over the model's attributes key by key. A mixed value sets
// its flag and leaves the model's value in place, and an unreadable or zero size leaves the
// model's 12 standing.
TEST(TextPalettesReport, CharacterOverlay) {
  struct Case {
    const char* name;
    VXMSkiaEngine::StringMap chars;
    json expected;  // keys whose values must match
    // Used where only a flag should change: for mixed decorations underlineMixed becomes 1 while
    // underline keeps whatever the model said.
    std::vector<const char*> kept;  // keys the overlay leaves as the model gave them
  } cases[] = {
      {"size 0 is not written", {{"fs", "0"}}, {{"size", 12.0}, {"sizeMixed", 0}}, {}},
      {"a size that is not finite is unreadable", {{"fs", "inf"}}, {{"size", 12.0}}, {}},
      {"both decorations", {{"td", "underline  line-through"}}, {{"underline", 1}, {"strike", 1}}, {}},
      {"mixed decorations", {{"td", " mixed"}}, {{"underlineMixed", 1}, {"strikeMixed", 1}}, {"underline"}},
      {"negative baseline", {{"bs", "-2.5"}}, {{"superscript", 0}, {"subscript", 0}, {"baseline", -2.5}}, {}},
      {"superscript", {{"bs", "super"}}, {{"superscript", 1}, {"subscript", 0}}, {}},
      {"mixed script", {{"bs", " mixed"}}, {{"scriptMixed", 1}, {"baselineMixed", 1}}, {}},
      {"tracking below 0", {{"ts", "-20"}}, {{"tracking", -20.0}, {"trackingMixed", 0}}, {}},
      {"mixed caps", {{"tt", "none"}, {"fv", " mixed"}}, {{"capsMixed", 1}}, {"caps"}},
      {"no caps keys", {{"fw", "bold"}}, {{"caps", "none"}, {"bold", 1}, {"boldMixed", 0}}, {}},
      {"small caps", {{"fv", "small-caps"}}, {{"caps", "small"}}, {}},
      {"family, italic and variations", {{"ff", "Mono"}, {"fi", "italic"}, {"vf", "'wght' 700"}},
       {{"family", "Mono"}, {"italic", 1}, {"variations", "'wght' 700"}, {"familyMixed", 0}}, {}},
      {"mixed family keeps the model's", {{"ff", " mixed"}}, {{"family", "Sans"}, {"familyMixed", 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPalettes t;
    t.editing = "t1";
    t.chars = c.chars;
    const json r = t.report();
    // Asked from the model directly, without the overlay, as the reference for the keys that must
    // be kept.
    const json base = t.model().masterTextAttrs({t.nid("t1")});
    // A key missing from the report reads as null and so fails against the expected value instead
    // of throwing.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(r.value(key, json()), value) << key;
    for (const char* key : c.kept) EXPECT_EQ(r.value(key, json()), base.value(key, json())) << key;
  }
}

// The caller gets its report after the call has returned, exactly once. Code behind this call must
// therefore not expect the report to be there on the next line.
TEST(TextPalettesReport, DeliveredOnceInALaterTurnWithTheSample) {
  TextPalettes t;
  t.editing = "t2";
  t.sample = "Two";
  std::vector<json> got;
  t.engine->js_text_get_attrs_now([&](const json& r) { got.push_back(r); });
  EXPECT_TRUE(got.empty());
  drain_main_queue();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["sampleText"], "Two");
  EXPECT_EQ(got[0]["bold"], 1);
  EXPECT_EQ(t.model().undoCursor(), 0);
  EXPECT_EQ(t.controller->sync_steps(), 0);

  // The engine gone before the turn: an empty object, still once.
  std::vector<json> late;
  // The request is still waiting when the engine goes away. The callback must run all the same,
  // because a caller waiting for the report would otherwise never hear back.
  t.engine->js_text_get_attrs_now([&](const json& r) { late.push_back(r); });
  // From here on the fixture's model pointer is invalid, so the test only looks at its own list.
  t.engine.reset();
  drain_main_queue();
  EXPECT_EQ(late, std::vector<json>{json::object()});
}

// Plain colours from the editor are tidied and used directly: " 3366cc " loses its spaces and
// gains a "#", and "NONE" becomes "none". A colour name, a paint reference or a missing fill is
// looked up in the model instead, which shows t1's #ff0000.
TEST(TextPalettesReport, EditedTextFill) {
  struct Case {
    const char* name;
    const char* editing;
    std::optional<std::string> fill;  // the editor's "fill"
    std::optional<std::string> shown;
    bool modelAsked;
  } cases[] = {
      {"hex without #", "t1", std::string(" 3366cc "), std::string("#3366cc"), false},
      {"none in capitals", "t1", std::string("NONE"), std::string("none"), false},
      {"short hex", "t1", std::string("#abc"), std::string("#abc"), false},
      {"mixed", "t1", std::string(" mixed"), std::string("mixed"), false},
      {"a name goes to the model", "t1", std::string("red"), std::string("#ff0000"), true},
      {"a paint reference goes to the model", "t1", std::string("url(#g)"), std::string("#ff0000"), true},
      {"no fill reported", "t1", std::nullopt, std::string("#ff0000"), true},
      {"no fill anywhere", "t2", std::nullopt, std::nullopt, true},
      {"nothing edited", "", std::string("#123456"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPalettes t;
    // Both texts are selected in each row, yet the last row expects no fill: without a text edit
    // the selection is not considered, and the editor's "#123456" is ignored.
    t.select({"t1", "t2"});
    t.editing = c.editing;
    if (c.fill) t.chars = {{"fill", *c.fill}};
    // Without this the lookup in the model would leave no trace, and modelAsked could not be
    // checked.
    t.spy->recordPanel = true;
    const std::optional<VXMSkiaEngine::EditedTextFill> fill = t.engine->editedTextFill();
    EXPECT_EQ(fill ? std::optional<std::string>(fill->fill) : std::nullopt, c.shown);
    if (fill) {
      EXPECT_FALSE(fill->paint);
    }
    const std::vector<std::string> calls = t.takeCalls();
    EXPECT_EQ(!calls.empty(), c.modelAsked);
  }
}

// ---- text questions ----

TEST(TextPalettesQuestions, AreaTextAndText) {
  // The area question is stricter than the text question. Area text together with t1 is still
  // text, but no longer area text, and an edited t1 counts as text even with an empty selection.
  struct Case {
    std::vector<std::string> selected;
    const char* editing;
    bool area, text;
  } cases[] = {
      {{"area"}, "", true, true},  {{"t1"}, "", false, true},    {{"r"}, "", false, false},
      {{}, "", false, false},      {{}, "t1", false, true},      {{"area", "t1"}, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.selected).dump() + " editing " + c.editing);
    TextPalettes t;
    t.select(c.selected);
    t.editing = c.editing;
    EXPECT_EQ(answer_of<bool>([&](VXMCompletion<bool> d) { t.engine->js_is_area_text_a(d); }), c.area);
    EXPECT_EQ(answer_of<bool>([&](VXMCompletion<bool> d) { t.engine->js_text_attrs_a(d); }), c.text);
  }
  // An engine without a drawing answers both questions with false, and the completions still run.
  auto bare = std::make_shared<VXMSkiaEngine>();
  EXPECT_FALSE(answer_of<bool>([&](VXMCompletion<bool> d) { bare->js_is_area_text_a(d); }));
  EXPECT_FALSE(answer_of<bool>([&](VXMCompletion<bool> d) { bare->js_text_attrs_a(d); }));
}

// ---- the font and variation previews ----

TEST(TextPalettesPreview, HoverLeavesNoStepAndEndingWithoutAChoiceRestores) {
  TextPalettes t;
  t.select({"t1"});
  // Saved before the first preview, so the final comparison shows that the whole round left no
  // byte behind.
  const std::string before = t.saved();
  t.engine->js_font_preview_begin_now();
  // Each hover replaces the one before, so only Georgia is left in the attribute, and each causes
  // its own repaint. None of them may create an undo or a sync step.
  for (const char* family : {"Serif", "Mono", "Georgia"}) t.engine->js_font_preview_apply_now(family);
  EXPECT_EQ(t.attr("t1", "font-family"), "Georgia");
  EXPECT_EQ(t.repaints, 3);
  EXPECT_FALSE(t.model().canUndo());
  EXPECT_EQ(t.controller->sync_steps(), 0);
  // No value means the list was closed without a choice, so the attribute has to return to "Sans"
  // from before the first hover and not to the previous hover.
  t.engine->js_font_preview_end_now(std::nullopt);
  drain_main_queue();
  EXPECT_EQ(t.previewClears, 1);
  EXPECT_EQ(t.attr("t1", "font-family"), "Sans");
  EXPECT_FALSE(t.model().canUndo());
  EXPECT_EQ(t.saved(), before);
}

TEST(TextPalettesPreview, EndingWithAFamilyCommitsOneStepAfterTheCallReturned) {
  TextPalettes t;
  t.select({"t1", "t2"});
  // Applies without a begin call before it, so a preview must not depend on one.
  t.engine->js_font_preview_apply_now("Mono");
  t.engine->js_font_preview_end_now(std::string("Mono"));
  EXPECT_EQ(t.attr("t2", "font-family"), "Mono");  // still the preview
  EXPECT_FALSE(t.model().canUndo());
  // The commit waits in the main queue. Until it runs, the drawing shows the preview and there is
  // nothing to undo.
  drain_main_queue();
  EXPECT_EQ(t.model().undoCursor(), 1);
  EXPECT_EQ(t.model().undoLabel(), "Font");
  EXPECT_EQ(t.controller->sync_steps(), 1);
  EXPECT_EQ(t.attr("t1", "font-family"), "Mono");
  EXPECT_EQ(t.attr("t2", "font-family"), "Mono");
  // The step must remember the family from before the preview. Had it stored the previewed "Mono"
  // as the old value, undo would not give the original bytes back.
  t.undoAll();
  EXPECT_EQ(t.saved(), t.original);
}

// When the canvas editor takes the preview, the model is not asked and the element keeps "Sans"
// throughout, even after the commit has run.
TEST(TextPalettesPreview, TheCanvasEditorPreviewsFirst) {
  TextPalettes t;
  t.editing = "t1";
  t.takes = true;
  t.engine->js_font_preview_apply_now("Mono");
  EXPECT_EQ(t.charPreviews.size(), 1u);
  EXPECT_EQ(t.takeCalls(), std::vector<std::string>{});
  EXPECT_EQ(t.attr("t1", "font-family"), "Sans");
  t.engine->js_font_preview_end_now(std::string("Mono"));
  drain_main_queue();
  // The editor takes the commit too: the model is never changed.
  EXPECT_EQ(t.charStyles.size(), 1u);
  EXPECT_FALSE(t.model().canUndo());
}

TEST(TextPalettesPreview, NothingToPreviewIsLoggedEachTime) {
  TextPalettes t;
  // Counts matching lines in the shared debug log. Other tests may have written the same line, so
  // only the growth from `before` can be checked.
  auto count = [] {
    int n = 0;
    for (const VXMDebugLogLine& l : vxm_debug_log_lines())
      if (l.tag == "FONTPREVIEW" && l.message == "no target: empty selection and no live text edit") ++n;
    return n;
  };
  std::vector<std::string> written;
  vxm_set_log_file_writer([&](std::string_view tag, std::string_view m) {
    written.push_back(std::string(tag) + " " + std::string(m));
  });
  const int before = count();
  t.engine->js_font_preview_apply_now("Mono");
  t.engine->js_font_preview_apply_now("Serif");
  // The writer is global and refers to the local list, so it is removed as soon as the two calls
  // are done.
  vxm_set_log_file_writer(nullptr);
  EXPECT_GE(count(), before + 1);  // equal repeats within a second fold into one debug line
  // The log file gets both lines, unlike the debug log, where equal repeats may be folded
  // together.
  EXPECT_EQ(written, std::vector<std::string>(2, "FONTPREVIEW no target: empty selection and no live text edit"));
  EXPECT_EQ(t.saved(), t.original);
  EXPECT_FALSE(t.model().canUndo());
}

TEST(TextPalettesPreview, VariationPreviewAndCommit) {
  TextPalettes t;
  t.select({"t1"});
  t.engine->js_text_preview_apply_now("'wght' 300");
  EXPECT_EQ(t.attr("t1", "font-variation-settings"), "'wght' 300");
  // Ending without a choice restores at once, with no need to drain the queue. Only a commit is
  // put off to a later turn.
  t.engine->js_text_preview_end_now(std::nullopt);
  EXPECT_EQ(t.attr("t1", "font-variation-settings"), "");
  EXPECT_FALSE(t.model().canUndo());
  t.engine->js_text_preview_apply_now("'wght' 300");
  // The value given at the end counts, not the last preview: 300 was shown but 650 is committed,
  // and undo removes the attribute again.
  t.engine->js_text_preview_end_now(std::string("'wght' 650"));
  EXPECT_FALSE(t.model().canUndo());
  drain_main_queue();
  EXPECT_EQ(t.attr("t1", "font-variation-settings"), "'wght' 650");
  EXPECT_EQ(t.model().undoCursor(), 1);
  EXPECT_EQ(t.model().undoLabel(), "Font Variation");
  t.undoAll();
  EXPECT_EQ(t.saved(), t.original);
}

// Each call has to return quietly without a drawing and leave a report under its own key. They
// must not bring a drawing into being either.
TEST(TextPalettesPreview, WithoutADrawingTheFontPreviewsReportTheirDeadPaths) {
  auto engine = std::make_shared<VXMSkiaEngine>();
  engine->js_font_preview_begin_now();
  engine->js_font_preview_apply_now("Mono");
  engine->js_font_preview_end_now(std::string("Mono"));
  engine->js_text_preview_apply_now("'wght' 1");
  engine->js_text_preview_end_now(std::string("'wght' 1"));
  drain_main_queue();
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_font_preview_begin_now()"));
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_font_preview_apply_now(_:)"));
  EXPECT_TRUE(vxm_dead_path_reported("skia:js_font_preview_end_now(_:)"));
  EXPECT_FALSE(engine->native_model().hasMaster());
}

// An infinite or undefined step counts as handled but writes nothing. The second half shows that
// nudges build on each other through the model.
TEST(TextPalettesPreview, NumbersThatAreNotFiniteInAMetricNudgeSendNothing) {
  for (double bad : {NAN, INFINITY}) {
    TextPalettes t;
    t.select({"t1"});
    const VXMTextEditResult r = answer_of<VXMTextEditResult>(
        [&](VXMCompletion<VXMTextEditResult> d) { t.engine->js_nudge_text_metric_a("tracking", false, bad, d); });
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(t.takeCalls().empty());
  }
  TextPalettes t;
  t.select({"t1"});
  // Absolute 40 is written first. The next nudge reads that 40 back and adds 5, giving 45.0.
  // Leading less 100 does not stay above 0, so the third nudge adds no entry.
  answer_of<VXMTextEditResult>(
      [&](VXMCompletion<VXMTextEditResult> d) { t.engine->js_nudge_text_metric_a("tracking", true, 40, d); });
  answer_of<VXMTextEditResult>(
      [&](VXMCompletion<VXMTextEditResult> d) { t.engine->js_nudge_text_metric_a("tracking", false, 5, d); });
  answer_of<VXMTextEditResult>(
      [&](VXMCompletion<VXMTextEditResult> d) { t.engine->js_nudge_text_metric_a("leading", false, -100, d); });
  const std::string n = t.nid("t1");
  EXPECT_EQ(t.takeCalls(), (std::vector<std::string>{"char [[\"" + n + "\"],{\"tracking\":40.0}]",
                                                      "char [[\"" + n + "\"],{\"tracking\":45.0}]"}));
}

TEST(TextPalettesLostDrawing, CommandsRebuildItAndTheReportDoesNot) {
  TextPalettes t;
  int reloads = 0;
  // Gives the engine a document to rebuild from. Until a command needs it, discarding the drawing
  // leaves the model empty.
  t.engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(t.original); };
  t.engine->onMasterReloaded = [&] { ++reloads; };
  t.editing = "";
  t.model().discardMaster();
  // The report is a query: nothing rebuilt, only the editor's reports (none here).
  const json r = t.report();
  // The report must not reload anything, so a palette refreshing itself cannot bring back a
  // drawing. It answers isText as 0 instead.
  EXPECT_EQ(reloads, 0);
  EXPECT_FALSE(t.model().hasMaster());
  EXPECT_EQ(r.value("isText", 0), 0);
  // A character command rebuilds the drawing first, then applies to the (empty) selection
  // of the rebuilt one: nothing is selected there, so nothing changes.
  EXPECT_TRUE(completed([&](VXMDone d) { t.engine->js_text_set_char_a({{"leading", 18}}, d); }));
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(t.model().hasMaster());
  t.model().discardMaster();
  // Unlike the report, this question rebuilds the drawing, which makes the second reload. The
  // answer is false because nothing is selected in the new drawing.
  EXPECT_FALSE(answer_of<bool>([&](VXMCompletion<bool> d) { t.engine->js_is_area_text_a(d); }));
  EXPECT_EQ(reloads, 2);
}
