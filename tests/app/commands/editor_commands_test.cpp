// Editor command dispatch: the command strings on a real drawing (the native
// engine with a selected element), the menu actions they send, the PDF
// document where the native-only commands do nothing, and the report of
// commands without a road.
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// The single rect gives rects() a starting count of 1, so a clone reads as 2 and a delete as 0.
// The id r1 is what the constructor below selects; renaming it here without changing it there
// would leave the commands nothing to act on.
const char* kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g class="layer"><title>Layer 1</title>)"
    R"(<rect id="r1" x="10" y="10" width="50" height="50" fill="red"/></g></svg>)";

// A controller over a booted drawing with r1 selected.
struct DrawingDoc : Fixture {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  // The drawing has to be booted before the selection is made, because the ids are looked up in
  // the booted model. With pdf set, the native engine and its selection stay in place and just
  // pdf_model is added, so a command that then does nothing was stopped by the PDF model.
  explicit DrawingDoc(bool pdf = false) {
    engine->bootMaster(kDrawing);
    ctl->setCurrentSkiaEngine(engine);
    if (pdf) ctl->pdf_model = std::make_shared<FakePdfModel>();
    VXMSkiaModel& model = *engine->skia_model();
    // Two lookups are needed: the element id gives a nid, and the nid gives the node id that the
    // scene's selection takes.
    const VXMStrings nids = model.masterNidsForElementIds({"r1"});
    model.masterScene()->set_selection(model.masterNodeIdsForNids(nids));
  }
  int rects() {
    std::optional<std::string> text;
    // The callback writes to a local and the count starts right after the call, so this relies on
    // the text being delivered before the call returns. With no text the loop is skipped and the
    // count is 0.
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t; });
    int n = 0;
    for (size_t p = text ? text->find("<rect") : std::string::npos; p != std::string::npos; p = text->find("<rect", p + 1))
      ++n;
    return n;
  }
  std::string svg() {
    std::optional<std::string> text;
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t; });
    return text.value_or("");
  }
};

TEST(EditorCommands, NativeCommandsRunInALaterTurnOnlyWhenTheNativeEngineDrives) {
  struct Case {
    const char* command;
    int rectsInDrawing;
  } const cases[] = {{"clone", 2}, {"tool_clone", 2}, {"delete", 0}, {"tool_cut", 0}, {"cut", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    DrawingDoc drawing;
    // The return value says that the command is known, not that it has run. The edit waits in the
    // queue until drain(), which is why the rect count is read both before and after it.
    EXPECT_TRUE(drawing.ctl->handleEditorCommand(c.command));
    EXPECT_EQ(drawing.rects(), 1) << "nothing before the main queue turns";
    drain();
    EXPECT_EQ(drawing.rects(), c.rectsInDrawing);

    DrawingDoc pdf(true);
    EXPECT_TRUE(pdf.ctl->handleEditorCommand(c.command)) << "known, though nothing happens";
    drain();
    EXPECT_EQ(pdf.rects(), 1);
  }
}

TEST(EditorCommands, OpacityTakesAWholeNumberAndNothingElse) {
  DrawingDoc d;
  EXPECT_TRUE(d.ctl->handleEditorCommand("opacity_40"));
  drain();
  // The number is a percentage: 40 is written to the element as 0.4.
  EXPECT_NE(d.svg().find("opacity=\"0.4\""), std::string::npos) << d.svg();
  // No digits at all, a letter, digits with a letter after them, and a sign without digits: each
  // must be refused as a whole, so "4x" is not read as 4.
  for (const char* refused : {"opacity_", "opacity_x", "opacity_4x", "opacity_-"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(d.ctl->handleEditorCommand(refused));
  }
}

TEST(EditorCommands, MenuCommandsAndUndo) {
  DrawingDoc d;
  VXMUndoGatedCanvasView canvas;
  d.ctl->main_skia_view = &canvas;
  // Both spellings flip the same state, so the first call turns the outline view on and the second
  // turns it off. The canvas is checked as well because the controller has to pass its state on.
  EXPECT_TRUE(d.ctl->handleEditorCommand("wireframe"));
  EXPECT_TRUE(d.ctl->canvasState().is_wireframe);
  EXPECT_TRUE(canvas.wireframe());
  EXPECT_TRUE(d.ctl->handleEditorCommand("tool_wireframe"));
  EXPECT_FALSE(d.ctl->canvasState().is_wireframe);
  // The setting is compared with its own earlier value, so the test does not depend on the
  // default.
  const bool rulers = d.prefs.settings().view_rulers;
  EXPECT_TRUE(d.ctl->handleEditorCommand("rulers"));
  EXPECT_EQ(d.prefs.settings().view_rulers, !rulers);

  EXPECT_TRUE(d.ctl->handleEditorCommand("delete"));
  drain();
  ASSERT_EQ(d.rects(), 0);
  EXPECT_TRUE(d.ctl->handleEditorCommand("undo"));
  EXPECT_EQ(d.rects(), 1) << "undo runs at once";
  EXPECT_TRUE(d.ctl->handleEditorCommand("redo"));
  EXPECT_EQ(d.rects(), 0);

  // These are checked for being known, not for their effect. The drain at the end runs what they
  // queued while the document and the canvas still exist.
  for (const char* known : {"paste", "copy", "paste_in_place", "move_front", "move_top", "move_up", "move_down",
                            "move_back", "move_bottom", "group", "ungroup", "topath"})
    EXPECT_TRUE(d.ctl->handleEditorCommand(known)) << known;
  drain();
}

TEST(EditorCommands, UnknownCommandsAreReportedEveryTime) {
  Fixture f;
  for (const char* command : {"tool_", "frobnicate", "frobnicate"}) {
    SCOPED_TRACE(command);
    // The mark is taken anew in each round, so just the lines logged since then count. The second
    // "frobnicate" must again give exactly 1, which would fail if a repeated command were reported
    // once and then kept quiet.
    const size_t mark = logMark();
    f.ctl->execEditorCommand(command);
    EXPECT_EQ(logLinesWith("exec_command('" + std::string(command) +
                               "'): no native backend webview-free — the invoking control must be greyed (GAP-SEL-01)",
                           mark),
              1);
  }
  EXPECT_TRUE(vxm_dead_path_reported("skia:exec_command"));
  const size_t mark = logMark();
  f.ctl->execEditorCommand("tool_cut");
  EXPECT_EQ(logLinesWith("exec_command(", mark), 0) << "a known command is not reported";
}

}  // namespace
