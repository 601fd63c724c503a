// Editor actions and keyboard gestures on a drawing (the native engine over a
// recording model) and on a PDF document (a recording PDF model): which
// command each one becomes, what is swallowed, and the record Transform
// Again repeats.
#include <cmath>
#include <map>

#include "app/controller/engine_calls.h"
#include "app/controller/palette_manager.h"
#include "controller_test_util.h"
#include "engines/engine_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace ctltest {
namespace {

using enginetest::RecordingModel;

// A controller over a native engine whose model records, with "3" selected.
struct RoutingDrawingFixture : Fixture {
  // Not owned: the engine holds the model, so this pointer is good only as long as the engine
  // lives.
  RecordingModel* model = nullptr;
  std::shared_ptr<VXMSkiaEngine> engine;
  RoutingDrawingFixture() {
    auto m = std::make_unique<RecordingModel>();
    // Taken before the move below, after which m is null.
    model = m.get();
    model->selection = {"3"};
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    ctl->setCurrentSkiaEngine(engine);
  }
  // The model commands the action caused, by name.
  std::vector<std::string> namesAfter(const std::function<void()>& act) {
    // Drops the calls made while the fixture was set up, so only those of act remain.
    model->calls.clear();
    act();
    // Many actions run as tasks in a later turn. Without the drain the list would be read before
    // they have called the model.
    drain();
    std::vector<std::string> names;
    // A command is recorded as its name, a space and its arguments. When there is no space, find
    // gives npos and substr keeps the whole string.
    for (const std::string& c : model->commands()) names.push_back(c.substr(0, c.find(' ')));
    return names;
  }
};

// The PDF model's page-object calls, recorded with their arguments.
class PagePdfModel : public FakePdfModel {
 public:
  bool text_selection = false;
  // What the model answers to these three calls. A call is recorded either way, so a test can see
  // an attempt that failed.
  bool copies = true, deletes = true, pastes = true;
  bool deleteSelection() override { return record("deleteSelection", deletes); }
  bool duplicateSelectionByDx(double dx, double dy) override { return record(move("duplicate", dx, dy), true); }
  bool nudgeSelectionByDx(double dx, double dy) override { return record(move("nudge", dx, dy), true); }
  bool copySelectionToPasteboard() override { return record("copy", copies); }
  bool pasteObjectsFromPasteboardWithDx(double dx, double dy) override { return record(move("paste", dx, dy), pastes); }
  bool hasTextSelection() const override { return text_selection; }

 private:
  static std::string move(const char* what, double dx, double dy) {
    return std::string(what) + " " + std::to_string(int(dx)) + "," + std::to_string(int(dy));
  }
  bool record(const std::string& call, bool answer) {
    calls.push_back(call);
    return answer;
  }
};

// The PDF engine's place: it copies text when asked.
class TextCopyingEngine : public RecordingEngine {
 public:
  int text_copies = 0;
  // Counts and completes at once with success, so no caller is left waiting for a completion.
  void js_copy_selected_text_a(VXMCompletion<bool> done) override {
    ++text_copies;
    vxm_complete(done, true);
  }
};

// Installs a model that records object calls and an engine that counts text copies. A test can
// therefore tell which of the two took a copy.
struct PdfFixture : Fixture {
  std::shared_ptr<PagePdfModel> pdf = std::make_shared<PagePdfModel>();
  std::shared_ptr<TextCopyingEngine> engine = std::make_shared<TextCopyingEngine>();
  PdfFixture() {
    ctl->pdf_model = pdf;
    ctl->current_pdf_engine = engine;
  }
};

TEST(EditorActions, OnADrawingEachActionIsOneEngineCommand) {
  struct Case {
    std::string action;
    std::vector<std::string> commands;
  } cases[] = {
      {"delete", {"masterDeleteSelection"}},
      {"duplicate", {"masterDuplicateSelection"}},
      {"paint:switch", {"masterSwitchPaint"}},
      {"reset_transform", {"masterResetTransform"}},
      {"cut", {"masterCutSelectionSVG"}},
      // Not routes: the capitalised text, an unknown one, an empty one.
      {"Delete", {}},
      {"frobnicate", {}},
      {"", {}},
  };
  // The whole list of commands is compared, so an action that also sends a second command fails. A
  // new fixture for each row keeps a deletion or cut from changing the selection of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    RoutingDrawingFixture f;
    EXPECT_EQ(f.namesAfter([&] { f.ctl->handleEditorAction(c.action); }), c.commands);
  }
}

TEST(EditorActions, ADeleteWithNothingSelectedChangesNothingAndRecordsNoStep) {
  RoutingDrawingFixture f;
  f.model->selection.clear();
  // Taken before the action, so the check covers the undo stack as well as the commands: an action
  // without effect must not leave an empty step behind.
  const int64_t before = f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack();
  EXPECT_TRUE(f.namesAfter([&] { f.ctl->handleEditorAction("delete"); }).empty());
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), before);
}

TEST(EditorActions, TaskActionsRunInALaterTurnAndNotAfterTheControllerIsGone) {
  RoutingDrawingFixture f;
  f.model->calls.clear();
  f.ctl->handleEditorAction("delete");
  EXPECT_EQ(f.model->count("masterDeleteSelection"), 0) << "not inside the canvas's event";
  std::weak_ptr<VXMDocManager> weak = f.ctl;
  RecordingModel* model = f.model;
  // The raw model pointer is read after the controller is gone. Holding the engine keeps the model
  // alive for that.
  std::shared_ptr<VXMSkiaEngine> keep = f.engine;
  f.ctl.reset();
  // Shows that the queued task holds no owning reference to the controller. If it did, the
  // controller would survive the reset and the deletion would still run.
  ASSERT_TRUE(weak.expired());
  // The turn in which the queued deletion would have run. It has to find the controller gone and
  // do nothing.
  drain();
  EXPECT_EQ(model->count("masterDeleteSelection"), 0);
}

TEST(EditorActions, OnAPdfDocumentTheModelActsAndTheRestIsSwallowed) {
  struct Case {
    std::string action;
    // The two inputs: whether text is selected and whether the model manages to copy objects. In
    // the row with neither, copy first tries the objects and then falls back to the engine's text
    // copy. Cut has no such fallback, and after a failed object copy it does not delete.
    bool textSelection = false, copies = true;
    std::vector<std::string> calls;
    int textCopies = 0;
  } cases[] = {
      {"delete", false, true, {"deleteSelection"}},
      {"duplicate", false, true, {"duplicate 20,20"}},
      {"paste", false, true, {"paste 20,20"}},
      // Objects are copied when no text is selected; text wins when it is.
      {"copy", false, true, {"copy"}, 0},
      {"copy", true, true, {}, 1},
      {"copy", false, false, {"copy"}, 1},
      // Cut deletes only what it copied: text alone cuts nothing.
      {"cut", false, true, {"copy", "deleteSelection"}},
      {"cut", true, false, {"copy"}},
      {"reset_transform", false, true, {}},
      {"paint:switch", false, true, {}},
      {"paint:default", false, true, {}},
      {"paint:none", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + (c.textSelection ? " with text selected" : ""));
    PdfFixture f;
    f.pdf->text_selection = c.textSelection;
    f.pdf->copies = c.copies;
    const size_t mark = logMark();
    f.ctl->handleEditorAction(c.action);
    drain();
    EXPECT_EQ(f.pdf->calls, c.calls);
    EXPECT_EQ(f.engine->text_copies, c.textCopies);
    // An action counts as swallowed when neither the model nor the engine was called. Exactly then
    // one log line with its name is expected, so an action cannot vanish without a trace.
    const bool swallowed = c.calls.empty() && c.textCopies == 0;
    EXPECT_EQ(logLinesWith("PDF P4: editor action '" + c.action + "' has no PDF route yet — swallowed", mark),
              swallowed ? 1 : 0);
  }
  PdfFixture f;
  // The paste reaches the model but is refused. That is reported by a log line of its own, not by
  // the one for swallowed actions.
  f.pdf->pastes = false;
  const size_t mark = logMark();
  f.ctl->handleEditorAction("paste");
  drain();
  EXPECT_EQ(logLinesWith("PDF paste: the pasteboard carries no objects of this document — nothing pasted", mark), 1);
}

TEST(EditorActions, DirectActionsActAtOnce) {
  PalettesScope scope;
  RoutingDrawingFixture f;
  // No drain follows in this test: these actions must have taken effect when handleEditorAction
  // returns, unlike the task actions above.
  f.ctl->handleEditorAction("toggle:outline");
  EXPECT_TRUE(f.ctl->canvasState().is_wireframe);
  // The expected value is the opposite of the current one, so the test does not depend on the
  // default setting.
  const bool rulers = f.prefs.settings().view_rulers;
  f.ctl->handleEditorAction("toggle:rulers");
  EXPECT_EQ(f.prefs.settings().view_rulers, !rulers);
  f.ctl->handleEditorAction("open:gradient");
  EXPECT_EQ(scope.palettes->calls, std::vector<std::string>{"show Gradient 0,0,0,0"});
  // Opening a palette also makes this controller the active document of the shared palette
  // manager.
  EXPECT_EQ(VXMPaletteManager::shared().active_doc(), f.ctl);
  const size_t mark = logMark();
  f.ctl->handleEditorAction("areatypeoptions");
  EXPECT_EQ(logLinesWith("Area Type Options: no area-text snapshot at click time", mark), 1);
  // An empty link reference opens nothing and says nothing.
  f.ctl->handleEditorAction("editoriginal:");
  EXPECT_TRUE(f.vc->errors.empty());
}

// ---- keyboard and gesture commands ----------------------------------------------------------

TEST(Gestures, PdfNudgesDuplicateMovesAndMetricNudgesMoveTheObjects) {
  // The big flag multiplies a nudge by 10. A duplicate-move also multiplies by 10 (1 gives 10, 10
  // gives 100) and reaches the model as a nudge. For tracking and leading only the sign counts:
  // -20 gives -10 along x, 2 gives 10 along y, and 0 is treated as positive.
  struct Case {
    const char* what;
    std::function<void(VXMDocManager&)> act;
    std::string call;
  } cases[] = {
      {"big nudge right", [](VXMDocManager& c) { c.handleNudge(true, 1, 0); }, "nudge 10,0"},
      {"nudge up", [](VXMDocManager& c) { c.handleNudge(false, 0, -1); }, "nudge 0,-1"},
      {"duplicate-move", [](VXMDocManager& c) { c.handleDuplicateMove(1, 0); }, "nudge 10,0"},
      {"big duplicate-move", [](VXMDocManager& c) { c.handleDuplicateMove(10, 0); }, "nudge 100,0"},
      {"tracking down", [](VXMDocManager& c) { c.handleTextMetricNudge("tracking", -20); }, "nudge -10,0"},
      {"leading up", [](VXMDocManager& c) { c.handleTextMetricNudge("leading", 2); }, "nudge 0,10"},
      {"tracking zero", [](VXMDocManager& c) { c.handleTextMetricNudge("tracking", 0); }, "nudge 10,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfFixture f;
    c.act(*f.ctl);
    drain();
    EXPECT_EQ(f.pdf->calls, std::vector<std::string>{c.call});
  }
}

TEST(Gestures, DrawingNudgesAndDuplicateMovesReachTheModel) {
  // On a drawing a duplicate-move passes its offset on unchanged, so -10 stays -10, whereas on a
  // PDF the same call multiplies it by 10. The nudge scales alike on both.
  struct Case {
    const char* what;
    std::function<void(VXMDocManager&)> act;
    std::string command;
  } cases[] = {
      {"nudge", [](VXMDocManager& c) { c.handleNudge(false, 1, 0); }, R"(masterNudgeSelection [["3"],1.0,0.0])"},
      {"big nudge", [](VXMDocManager& c) { c.handleNudge(true, 0, -1); }, R"(masterNudgeSelection [["3"],0.0,-10.0])"},
      {"duplicate-move", [](VXMDocManager& c) { c.handleDuplicateMove(-10, 0); },
       R"(masterDuplicateSelectionOffset [["3"],-10.0,0.0])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoutingDrawingFixture f;
    f.model->calls.clear();
    c.act(*f.ctl);
    drain();
    // An ASSERT, since front() on an empty list is undefined. Only the first command is compared,
    // so follow-up commands are allowed.
    ASSERT_FALSE(f.model->commands().empty());
    EXPECT_EQ(f.model->commands().front(), c.command);
  }
}

TEST(Gestures, MovesAndRotationsRecordTheLastTransform) {
  RoutingDrawingFixture f;
  f.ctl->recordGestureMove(true, 12, -4);
  drain();
  // Recording happens in a later turn, so the record exists only after the drain, and it must be
  // checked before it is dereferenced.
  ASSERT_TRUE(f.engine->last_transform);
  EXPECT_EQ(f.engine->last_transform->kind, "duplicate_move");
  EXPECT_FALSE(f.engine->last_transform->copy) << "the copy is carried by the kind only";
  f.ctl->recordGestureMove(false, 12, -4);
  drain();
  // A reference to the engine's current record, not a copy, so these checks have to come before
  // the next gesture changes it.
  const VXMSkiaEngine::VXMLastTransform& move = *f.engine->last_transform;
  EXPECT_EQ(move.kind, "move");
  // A move stores 100 for sx and sy, while the rotation below stores 1.0. The numbers can
  // therefore only be read together with kind.
  EXPECT_EQ(move.sx, 100.0);
  EXPECT_EQ(move.sy, 100.0);
  EXPECT_EQ(move.pfx, 0.5);
  EXPECT_EQ(move.pfy, 0.5);
  EXPECT_EQ(move.dx, 12);

  // The model's answer decides whether the rotation is recorded. A list with an element counts as
  // done; the next test shows that an empty list does not.
  f.model->answers["masterTransformCommit"] = nlohmann::json::array({"3"});
  f.ctl->handleRotate(5);
  drain();
  const VXMSkiaEngine::VXMLastTransform& rotate = *f.engine->last_transform;
  EXPECT_EQ(rotate.kind, "rotate");
  EXPECT_EQ(rotate.sx, 1.0);
  EXPECT_EQ(rotate.sy, 1.0);
  EXPECT_EQ(rotate.angle, 5);
  EXPECT_EQ(rotate.axis, "");
  // Counted over the whole test: the two moves recorded before did not commit anything, as
  // recording only remembers a gesture.
  EXPECT_EQ(f.model->count("masterTransformCommit"), 1);

  // A transform gesture records its pivot and the selection it belongs to.
  f.ctl->recordGestureTransform("scale", "horizontal", true, 150, 50, 0, 10, 20, 0.25, 0.75);
  drain();
  EXPECT_TRUE(f.engine->last_transform->hasPivot);
  EXPECT_TRUE(f.engine->last_transform->copy);
  // The elements are taken from the selection when the gesture is recorded; the call itself does
  // not pass them.
  EXPECT_EQ(f.engine->last_transform->pivotNids, VXMStrings{"3"});
}

TEST(Gestures, RotationWithNothingSelectedRecordsNothing) {
  RoutingDrawingFixture f;
  f.model->selection.clear();
  f.ctl->handleRotate(-1);
  drain();
  // With no selection the model is not even asked, so this is a different path from the refusal
  // tested below.
  EXPECT_EQ(f.model->count("masterTransformCommit"), 0);
  EXPECT_FALSE(f.engine->last_transform);
  // A rotation the model refuses leaves the record alone too.
  f.model->selection = {"3"};
  f.model->answers["masterTransformCommit"] = nlohmann::json::array();
  f.ctl->handleRotate(-1);
  drain();
  EXPECT_FALSE(f.engine->last_transform);
}

TEST(Gestures, NothingRunsOnAControllerWhoseMasterIsTheWebEditor) {
  Fixture f(vxm::VXMRenderMaster::webview);
  f.ctl->handleNudge(false, 1, 0);
  f.ctl->handleRotate(5);
  f.ctl->handleEditorAction("delete");
  drain();
  // Stronger than checking for commands: with the web editor as master, these calls must not even
  // create a drawing engine as a side effect.
  EXPECT_FALSE(f.ctl->skiaEngineMade());
}

TEST(Gestures, CyclingGoesThroughTheCurrentLayerOfTheRealEngineAndWraps) {
  Fixture f;
  auto engine = std::make_shared<VXMSkiaEngine>();
  ASSERT_TRUE(engine->bootMaster(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><g><title>Layer 1</title>"
      "<rect id=\"a\" width=\"5\" height=\"5\"/><rect id=\"b\" x=\"10\" width=\"5\" height=\"5\"/>"
      "<rect id=\"c\" x=\"20\" width=\"5\" height=\"5\"/></g></svg>"));
  f.ctl->setCurrentSkiaEngine(engine);
  VXMSkiaModel& model = *engine->skia_model();
  std::map<std::string, std::string> idOf;
  // Maps the engine's own node ids back to the ids in the SVG, so that the expected steps can be
  // written as a, b and c.
  for (const char* id : {"a", "b", "c"}) idOf[model.masterNidsForElementIds({id}).at(0)] = id;
  std::vector<std::string> chosen;
  // Takes the place of the canvas. It must also set the selection in the scene, because each step
  // starts from the element the previous one selected; with recording alone the cycle would not
  // advance.
  engine->onApplySelectionNids = [&](const VXMStrings& nids) {
    ASSERT_EQ(nids.size(), 1u);
    chosen.push_back(idOf[nids[0]]);
    model.masterScene()->set_selection(model.masterNodeIdsForNids(nids));
  };
  // With nothing selected, going forward starts at the first element. Past c it wraps to a, and
  // going back from a it wraps to c.
  const struct {
    bool forward;
    const char* selects;
  } steps[] = {{true, "a"}, {true, "b"}, {true, "c"}, {true, "a"}, {false, "c"}, {false, "b"}};
  for (const auto& step : steps) {
    f.ctl->handleCycleElement(step.forward);
    // The pointer difference is the index of the step, which equals the number of choices made so
    // far. It works only because the loop takes step by reference.
    EXPECT_EQ(chosen.size(), size_t(&step - steps)) << "a task: nothing before the next turn";
    drain();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.back(), step.selects);
  }
  // No engine call may be left waiting for an answer after the last step.
  EXPECT_TRUE(vxm_engine_calls::waitingEngineMembers().empty());
}

// The canvas's in-place text keys (bold, italic, size, tracking) go through the
// controller to the drawing engine in a later turn; with no canvas editor to
// take them, the edited element itself changes, one undo step each.
TEST(Gestures, InPlaceTextStepsReachTheEditedElementOfTheRealEngine) {
  Fixture f;
  auto engine = std::make_shared<VXMSkiaEngine>();
  ASSERT_TRUE(engine->bootMaster(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><g><title>Layer 1</title>"
      "<text id=\"t\" x=\"10\" y=\"50\" font-size=\"20\">Words</text></g></svg>"));
  f.ctl->setCurrentSkiaEngine(engine);
  VXMSkiaModel& model = *engine->skia_model();
  const std::string nid = model.masterNidsForElementIds({"t"}).at(0);
  // Asks the model anew at each use, so each check sees the state after the latest drain and not
  // an old copy.
  const auto attrs = [&]() { return model.masterTextAttrs({nid}); };
  const int steps = model.undoCursor();

  f.ctl->handleTextEditStyle(nid, "bold");
  // The second argument of value is the fallback, so an attribute missing from the answer is read
  // as off.
  EXPECT_EQ(attrs().value("bold", 0.0), 0.0) << "a task: nothing before the next turn";
  drain();
  EXPECT_NE(attrs().value("bold", 0.0), 0.0) << attrs().dump();
  f.ctl->handleTextEditStyle(nid, "italic");
  drain();
  EXPECT_NE(attrs().value("italic", 0.0), 0.0) << attrs().dump();
  f.ctl->handleTextEditStyle(nid, "bold");
  drain();
  EXPECT_EQ(attrs().value("bold", 0.0), 0.0) << "a second press turns it off: " << attrs().dump();
  // The number is a step added to the present size: the text starts at 20, and 20 + 2 gives 22.
  f.ctl->handleTextEditMetric(nid, "size", 2);
  drain();
  EXPECT_EQ(attrs().value("size", 0.0), 22.0) << attrs().dump();
  f.ctl->handleTextEditMetric(nid, "tracking", 5);
  drain();
  EXPECT_EQ(attrs().value("tracking", 0.0), 5.0) << attrs().dump();
  // Five changes were made: bold on, italic on, bold off, size and tracking. Turning bold off is a
  // step of its own and does not take back the first one.
  EXPECT_EQ(model.undoCursor(), steps + 5);

  // Nothing for an unknown style, a value that is not a number or no element.
  f.ctl->handleTextEditStyle(nid, "underline");
  f.ctl->handleTextEditMetric(nid, "size", NAN);
  f.ctl->handleTextEditStyle("", "bold");
  drain();
  // The cursor has not moved, so a rejected call leaves no empty undo step. Reading it after the
  // drain matters, since a change would only arrive in that later turn.
  EXPECT_EQ(model.undoCursor(), steps + 5);
  EXPECT_TRUE(vxm_engine_calls::waitingEngineMembers().empty());
}

}  // namespace
}  // namespace ctltest
