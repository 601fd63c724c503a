// The swatches palette's library operations: the library and tombs texts
// passed through, the colour change with and without a step, and a swatch
// applied to the canvas text editor, the selection or the edited text (what
// reaches the model, the sync steps, the remembered paint and the panels),
// then the same on a real drawing with undo to the bytes.
#include <gtest/gtest.h>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// Adds the library and tombs commands to the recording model. Each override records its name and
// arguments and gives the last argument of cmd as the answer, unless a test has put another one in
// answers. The colour change and the applying of a swatch are recorded by the base class.
class SwatchLibraryModel : public RecordingModel {
 public:
  std::string masterSwatchGetLibrary() override {
    return cmd<std::string>("masterSwatchGetLibrary", json::array(), R"([{"id":"sw1"}])");
  }
  bool masterSwatchSetLibrary(const VXMOptString& text, bool undoable) override {
    return cmd<bool>("masterSwatchSetLibrary", json::array({opt(text), undoable}), true);
  }
  std::string masterSwatchGetTombs() override {
    return cmd<std::string>("masterSwatchGetTombs", json::array(), R"(["gone"])");
  }
  bool masterSwatchSetTombs(const VXMOptString& text) override {
    return cmd<bool>("masterSwatchSetTombs", json::array({opt(text)}), true);
  }
};

// "done" when the operation completed.
std::string swatch_library_done(const std::function<void(VXMDone)>& call) {
  // Gives an operation without an answer a text, so that it fits the same table column as the ones
  // that return the library or the tombs.
  return completed(call) ? "done" : "not completed";
}

// An engine on the recording model with no web engine, plus counters for what the user would
// notice: sync steps and repaints.
struct SwatchLibraryRoad {
  // Points into the model that the engine owns, so it is valid only as long as the engine lives.
  SwatchLibraryModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  int repaints = 0;
  SwatchLibraryRoad() {
    auto m = std::make_unique<SwatchLibraryModel>();
    // Taken before the move, after which m is empty.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    engine->gui_delegatex_store = controller;
    // The callback holds the address of this road, so a road must stay where it was built: a copy
    // would go on counting in the original.
    engine->onTransformPreviewRepaint = [this] { ++repaints; };
  }
};

}  // namespace

// Each row scripts one model answer and checks the four things that may follow from it: the
// result, the command, the sync steps and the repaints.
TEST(SwatchLibrary, TextsPassThroughAndChangesSync) {
  struct Case {
    const char* what;
    std::function<std::string(VXMSkiaEngine&)> call;  // the answer ("done" for none)
    const char* command;
    // The model's scripted answer, in JSON so that one column can hold a text, a yes or no, or a
    // count of changed links.
    nlohmann::json answer;
    std::string result;
    std::vector<std::string> sent;
    // A change with a step syncs and a preview only repaints. An undoable colour change of 2 links
    // gives one sync and no repaint, 0 links gives neither, and a preview of 3 links gives one
    // repaint and no sync. The tombs have no such flag and sync on every YES.
    int syncs, repaints;
  } cases[] = {
      {"the library", [](auto& e) { return answer_of<std::string>([&](auto d) { e.js_swatch_get_library_a(d); }); },
       "masterSwatchGetLibrary", "[{\"id\":\"a b\"}]", "[{\"id\":\"a b\"}]", {"masterSwatchGetLibrary []"}, 0, 0},
      {"the tombs", [](auto& e) { return answer_of<std::string>([&](auto d) { e.js_swatch_get_tombs_a(d); }); },
       "masterSwatchGetTombs", "not json", "not json", {"masterSwatchGetTombs []"}, 0, 0},
      {"library set with a step",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_set_library_a("[1]", true, d); }); },
       "masterSwatchSetLibrary", true, "done", {R"(masterSwatchSetLibrary ["[1]",true])"}, 1, 0},
      {"library set declined",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_set_library_a("[1]", true, d); }); },
       "masterSwatchSetLibrary", false, "done", {R"(masterSwatchSetLibrary ["[1]",true])"}, 0, 0},
      {"library set without a step syncs nothing",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_set_library_a("[]", false, d); }); },
       "masterSwatchSetLibrary", true, "done", {R"(masterSwatchSetLibrary ["[]",false])"}, 0, 0},
      {"tombs set",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_set_tombs_a("[\"x\"]", d); }); },
       "masterSwatchSetTombs", true, "done", {R"(masterSwatchSetTombs ["[\"x\"]"])"}, 1, 0},
      {"tombs declined",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_set_tombs_a("[]", d); }); },
       "masterSwatchSetTombs", false, "done", {R"(masterSwatchSetTombs ["[]"])"}, 0, 0},
      {"a colour change of two links",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_update_a("sw1", "#00ff00", true, d); }); },
       "masterSwatchUpdate", 2, "done", {R"(masterSwatchUpdate ["sw1","#00ff00",true])"}, 1, 0},
      {"a colour change of no link",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_update_a("sw1", "#00ff00", true, d); }); },
       "masterSwatchUpdate", 0, "done", {R"(masterSwatchUpdate ["sw1","#00ff00",true])"}, 0, 0},
      {"a colour previewed",
       [](auto& e) { return swatch_library_done([&](VXMDone d) { e.js_swatch_update_a("sw1", "00f", false, d); }); },
       "masterSwatchUpdate", 3, "done", {R"(masterSwatchUpdate ["sw1","00f",false])"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwatchLibraryRoad road;
    road.model->answers[c.command] = c.answer;
    // The texts come back as the model gave them: "not json" is passed on without being parsed.
    EXPECT_EQ(c.call(*road.engine), c.result);
    EXPECT_EQ(road.model->commands(), c.sent);
    EXPECT_EQ(road.controller->sync_steps(), c.syncs);
    EXPECT_EQ(road.repaints, c.repaints);
  }

  // Without a drawing: empty texts, nothing sent, nothing rebuilt.
  SwatchLibraryRoad lost;
  lost.model->master = false;
  // Offers the engine a document text it could build a drawing from, so that the empty command
  // list below is not just due to having no source.
  lost.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  // The recording model would have answered with a library text, so an empty string shows that it
  // was not asked.
  EXPECT_EQ(answer_of<std::string>([&](auto d) { lost.engine->js_swatch_get_library_a(d); }), "");
  EXPECT_EQ(answer_of<std::string>([&](auto d) { lost.engine->js_swatch_get_tombs_a(d); }), "");
  EXPECT_TRUE(completed([&](VXMDone d) { lost.engine->js_swatch_set_library_a("[]", true, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { lost.engine->js_swatch_set_tombs_a("[]", d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { lost.engine->js_swatch_update_a("sw1", "#000", false, d); }));
  EXPECT_TRUE(lost.model->commands().empty());
  // The update above is a preview, the kind that repaints when there is a drawing, so 0 means
  // something here.
  EXPECT_EQ(lost.repaints, 0);
}

// Follows one swatch through its possible takers, in order: the canvas text editor, then the
// selection, then the node whose text is edited. When none takes it, the colour is only remembered
// for the next shape.
TEST(SwatchLibrary, ApplyGoesToTheEditorTheSelectionOrTheEditedText) {
  using Style = std::map<std::string, std::string>;
  // The sync step's summary of the selected paint (empty on the fake); the
  // remembered colour itself reaches the panels only when nothing took it.
  const std::pair<VXMOptString, VXMOptString> synced{"", ""};
  // The colour is normalized for the editor and the remembered paint but sent to masterSwatchApply
  // as given: "00ff00" is remembered as "#00ff00" and "NONE" as "none", while the model still gets
  // the original text.
  struct Case {
    const char* what;
    std::string target, hex;
    VXMStrings selection;
    bool editorTakes;                   // the canvas text editor's answer (none offered when unset)
    std::optional<std::string> edited;  // the node whose text is edited
    // Turns a fill away from the editor even when it would take it: with a frame, the fill goes to
    // the selected node and nothing is offered.
    bool areaFrame;                     // that node is area text with a frame
    std::vector<Style> offered;
    // Order matters. For a selection the swatch is applied first and the paint remembered after;
    // for the edited text it is the other way round. In setCurrentShapePaintFill the first place
    // is the fill and the second the stroke, with null for the one not concerned.
    std::vector<std::string> sent;
    int syncs;
    // For a selection the panels hear the sync step's empty pair. In the edited text row they hear
    // the remembered stroke instead, although that row has a sync step too.
    std::vector<std::pair<VXMOptString, VXMOptString>> summaries;  // what the panels were told
  } cases[] = {
      {"the editor takes the fill", "fill", "ff0000", {"3"}, true, "9", false,
       {{{"fill", "#ff0000"}, {"fsw", "sw1"}}}, {R"(setCurrentShapePaintFill ["#ff0000",null])"}, 0, {}},
      {"the frame of area text is not the editor's", "fill", "#ff0000", {"3"}, true, "9", true, {},
       {R"(masterSwatchApply [["3"],"fill","sw1","#ff0000"])", R"(setCurrentShapePaintFill ["#ff0000",null])"}, 1,
       {synced}},
      {"a stroke is never offered to the editor", "stroke", "NONE", {"3", "4"}, true, std::nullopt, false, {},
       {R"(masterSwatchApply [["3","4"],"stroke","sw1","NONE"])", R"(setCurrentShapePaintFill [null,"none"])"}, 1,
       {synced}},
      {"the editor declines: the selection", "fill", "00ff00", {"3"}, false, "9", false,
       {{{"fill", "#00ff00"}, {"fsw", "sw1"}}},
       {R"(masterSwatchApply [["3"],"fill","sw1","00ff00"])", R"(setCurrentShapePaintFill ["#00ff00",null])"}, 1,
       {synced}},
      {"nothing selected: the edited text", "stroke", "00ff00", {}, false, "9", false, {},
       {R"(setCurrentShapePaintFill [null,"#00ff00"])", R"(masterSwatchApply [["9"],"stroke","sw1","00ff00"])"}, 1,
       {{std::nullopt, "#00ff00"}}},
      {"nothing at all: only remembered, the panels told", "fill", "00ff00", {}, false, std::nullopt, false,
       {{{"fill", "#00ff00"}, {"fsw", "sw1"}}}, {R"(setCurrentShapePaintFill ["#00ff00",null])"}, 0,
       {{"#00ff00", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwatchLibraryRoad road;
    road.model->selection = c.selection;
    road.model->answers["masterIsAreaTextWithFrame"] = c.areaFrame;
    std::vector<Style> offered;
    // The return value decides the route: true ends the operation at the editor, with no swatch
    // command and no sync step, and false lets it go on to the selection.
    road.engine->textEditCharStyle = [&](const Style& style) {
      offered.push_back(style);
      return c.editorTakes;
    };
    road.engine->textEditTargetNid = [&] { return c.edited; };
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_swatch_apply_a(c.target, "sw1", c.hex, d); }));
    EXPECT_EQ(offered, c.offered);
    // The question about the area frame is recorded like a command but changes nothing, so it is
    // dropped. The rest keeps its order.
    std::vector<std::string> sent;
    for (const std::string& s : road.model->commands())
      if (s.rfind("masterIsAreaTextWithFrame", 0) != 0) sent.push_back(s);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(road.controller->sync_steps(), c.syncs);
    EXPECT_EQ(road.controller->paint_summaries, c.summaries);
  }
}

// One drawing is carried through the whole test, so each count includes the steps before it.
TEST(SwatchLibraryOnADrawing, ApplyUpdateAndLibrarySteps) {
  RealDrawing d(native_fixture("drawing.svg"));
  const std::string library = R"([{"id":"sw1","name":"Green","color":"#00ff00"}])";

  // Without a step: the library changes, the history and edited mark do not.
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_swatch_set_library_a(library, false, f); }));
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_EQ(d.controller->sync_steps(), 0);
  EXPECT_EQ(d.controller->edited_marks, 0);
  // Taken after the library was set without a step. Undo cannot take that change back, so an
  // earlier snapshot would not match at the end.
  const std::string start = d.saved();
  // Compared with the model's own text and not with the constant above, so that the test does not
  // depend on how the library is written back.
  EXPECT_EQ(answer_of<std::string>([&](auto f) { d.engine->js_swatch_get_library_a(f); }),
            d.model.masterSwatchGetLibrary());
  // Two empty libraries would also be equal, so this makes sure that the set really took effect.
  EXPECT_NE(d.model.masterSwatchGetLibrary(), "[]");

  d.select({"r1"});
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_swatch_apply_a("fill", "sw1", "#00ff00", f); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  // The element keeps the swatch's id as a link, and it is this link that gives the colour changes
  // below something to change.
  EXPECT_EQ(d.attr("r1", "fill-swatch"), "sw1");
  EXPECT_EQ(d.controller->sync_steps(), 1);

  // A previewed colour leaves no step; the undoable change is one.
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_swatch_update_a("sw1", "#0000ff", false, f); }));
  EXPECT_EQ(d.model.undoCursor(), 1);
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_swatch_update_a("sw1", "#0000ff", true, f); }));
  EXPECT_EQ(d.model.undoCursor(), 2);
  // One for applying the swatch and one for the undoable change; the preview between them adds
  // none.
  EXPECT_EQ(d.controller->sync_steps(), 2);
  // A swatch no element links to: no step.
  ASSERT_TRUE(completed([&](VXMDone f) { d.engine->js_swatch_update_a("nobody", "#123456", true, f); }));
  EXPECT_EQ(d.model.undoCursor(), 2);

  while (d.model.canUndo()) d.engine->js_menu_undo_now();
  // Lets work waiting on the main queue finish before the drawing is saved and compared.
  drain_main_queue();
  // Equal to the byte, so undoing the colour change must go back to #00ff00, the colour before the
  // preview, although the preview had already put #0000ff in the drawing when the step was made.
  EXPECT_EQ(d.saved(), start);
}
