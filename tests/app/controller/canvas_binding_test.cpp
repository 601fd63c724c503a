// The callbacks the controller installs on the canvas and the engine, and the
// handlers of this area: creation and stroke commands, commits, selection,
// PDF object picks, tool requests, the engine's reach into the canvas, and
// document undo and redo.
#include <QRectF>
#include <thread>

#include "app/controller/engine_calls.h"
#include "app/window/gpu_canvas_window.h"
#include "app/window/ruler_container.h"
#include "controller_test_util.h"
#include "engines/engine_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"

namespace ctltest {
namespace {

using enginetest::RecordingModel;

// A canvas whose editors answer from fields and record what they are asked.
class RecordingCanvas : public VXMUndoGatedCanvasView {
 public:
  // The engine's move closure checks this count before it asks the canvas to move anything, so at
  // the initial 0 a move is refused and nothing reaches calls.
  int64_t selectedPoints = 0;
  // Filled with only the keys a test cares about; the engine's closure reads a missing key as 0.
  std::map<std::string, double> anchorInfo;
  std::optional<std::string> editTarget;
  // Holds the point moves only; the other overrides answer or store their argument without leaving
  // an entry here.
  std::vector<std::string> calls;
  // Replaced whole by each call, so it shows the last request; still empty means no options have
  // arrived.
  VXMSkiaView::AreaTypeOptions areaOptions;

  int64_t pathEditSelectedCount() const override { return selectedPoints; }
  std::map<std::string, double> pathEditSelectedAnchorInfo() const override { return anchorInfo; }
  // The deltas are cut to whole numbers for the record, so 3.0 and 3.9 both read as 3 and tests
  // should pass integers. The answer is true in every case, so a false seen at the engine's
  // closure was decided before the canvas was asked.
  bool pathEditMoveSelectedPointsDx(double dx, double dy) override {
    calls.push_back("move " + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
    return true;
  }
  std::optional<std::string> textEditTargetNid() const override { return editTarget; }
  bool setAreaTypeOptions(const AreaTypeOptions& options) override {
    areaOptions = options;
    return true;
  }
};

// A controller over an engine whose model records.
struct RecordingFixture : Fixture {
  // A borrowed pointer to the model that the engine owns; it is valid only while the engine lives.
  RecordingModel* model = nullptr;
  std::shared_ptr<VXMSkiaEngine> engine;
  // Puts the recording engine in place before a test installs any callbacks, since installation
  // looks at the master and the engine to decide which closures to set.
  explicit RecordingFixture(vxm::VXMRenderMaster master = vxm::VXMRenderMaster::skia) : Fixture(master) {
    auto m = std::make_unique<RecordingModel>();
    // Taken before the move below, which leaves m empty.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    ctl->setCurrentSkiaEngine(engine);
  }
};

// ---- installation ---------------------------------------------------------------------------------

TEST(CanvasCallbacks, InstallationFollowsTheMasterAndTheCanvasKind) {
  // Master and canvas class vary independently, giving four combinations, each on a fresh fixture
  // so that no callback or stored size carries over.
  for (bool skia : {true, false}) {
    for (bool gated : {true, false}) {
      SCOPED_TRACE(std::string(skia ? "skia" : "webview") + (gated ? ", undo-gated canvas" : ", plain canvas"));
      RecordingFixture f(skia ? vxm::VXMRenderMaster::skia : vxm::VXMRenderMaster::webview);
      // Stored before the callbacks are installed, because installation is when the canvas
      // receives its brush widths. The eraser size is left unset on purpose, to show the fallback
      // beside a stored value.
      f.defaults.set_real("VXMSpraySize", 12.5);
      std::unique_ptr<VXMSkiaView> canvas = gated ? std::make_unique<VXMUndoGatedCanvasView>() : std::make_unique<VXMSkiaView>();
      f.ctl->installEngineCallbacks(canvas.get());
      f.ctl->installCanvasEditCallbacks(canvas.get());
      f.ctl->installCanvasChromeCallbacks(canvas.get());
      // Canvas reports are installed whatever the master.
      EXPECT_TRUE(canvas->onMasterCommit && canvas->onNativeSelectionChanged && canvas->onDocumentUndo &&
                  canvas->onDocumentRedo && canvas->onPdfObjectSelectionChanged && canvas->onSelectTool);
      EXPECT_TRUE(canvas->onNativeCreateShape && canvas->onNativeCreateLine && canvas->onNativeCreatePolygon &&
                  canvas->onNativeCreateStar && canvas->onNativeCreatePath && canvas->onNativePencilStroke &&
                  canvas->onNativeSprayStroke && canvas->onNativeEraseStroke && canvas->onNativeEyedropper &&
                  canvas->onNativeEyedropperBackground && canvas->onNativeGuideMove && canvas->onTextEditParaAlign &&
                  canvas->onTextEditResetTracking && canvas->onNativeTextPencilStroke);
      // The routing rows: keys, gestures, dialogs, readouts, camera and spread.
      EXPECT_TRUE(canvas->onNudge && canvas->onEditorAction && canvas->onDuplicateMove && canvas->onRotate &&
                  canvas->onCycleElement && canvas->onRecordGestureMove && canvas->onNativeGuideDialog &&
                  canvas->onNativeMeasure && canvas->onLiveMetrics && canvas->onCameraChanged &&
                  canvas->onTargetSpreadChanged);
      // Reports whose handlers other areas bring stay unset.
      EXPECT_FALSE(canvas->onDropFiles || canvas->onNativePdfTextBoxCommit);
      // The engine's closures only on a drawing engine.
      const bool hooks = f.engine->onTransformPreviewRepaint && f.engine->onXformPivotChanged &&
                         f.engine->onPreviewRepaintNow && f.engine->onBrushWidthChanged &&
                         f.engine->onApplySelectionNids && f.engine->onSetNativeRulers &&
                         f.engine->pathEditSelectedCount && f.engine->pathEditMovePoints &&
                         f.engine->pathEditAnchorInfo && f.engine->pathEditSetAnchorXY && f.engine->textEditCharStyle &&
                         f.engine->textEditTargetNid && f.engine->textEditCharReport && f.engine->textEditCharPreview &&
                         f.engine->textEditCharPreviewClear && f.engine->textEditSampleText &&
                         f.engine->textEditParaStyle && f.engine->textEditParaReport && f.engine->textEditChangeCase &&
                         f.engine->areaTextSetBoxSize;
      // The conjunction holds only when each listed closure is set, so a single one left out of
      // the installation fails the skia rows.
      EXPECT_EQ(hooks, skia);
      // Under a webview master the installation leaves the canvas's widths alone, so the stored
      // 12.5 is not seen and the width reads 0.
      EXPECT_EQ(canvas->sprayBrushWidth, skia ? 12.5 : 0);
      EXPECT_EQ(canvas->eraserBrushWidth, skia ? 10 : 0) << "a size never chosen is the toolbox's";
      // The two hooks tested here exist only on the undo-gated class. For a plain canvas the
      // dynamic_cast below confirms that the null result reflects the object's real class and not
      // just the meta-object lookup.
      auto* g = qobject_cast<VXMUndoGatedCanvasView*>(canvas.get());
      if (g) {
        EXPECT_TRUE(g->undoRedoAvailable && g->pdfObjectPickActive);
      } else {
        EXPECT_EQ(dynamic_cast<VXMUndoGatedCanvasView*>(canvas.get()), nullptr);
      }
    }
  }
}

// Spray and eraser follow the same rule: a negative or NaN size becomes 0, a usable one passes
// unchanged, and an absent one falls back to a default that differs per tool.
TEST(CanvasCallbacks, BrushWidthsComeFromTheStoredSizes) {
  const struct {
    std::optional<double> stored;
    // Not read in the row without a stored size, where the expected widths are 15 and 10; the -1
    // there only fills the column.
    double width;
  } cases[] = {{std::nullopt, -1}, {-3, 0}, {std::nan(""), 0}, {12.5, 12.5}, {0, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.stored ? std::to_string(*t.stored) : "absent");
    RecordingFixture f;
    if (t.stored) {
      f.defaults.set_real("VXMSpraySize", *t.stored);
      f.defaults.set_real("VXMEraserSize", *t.stored);
    }
    VXMSkiaView canvas;
    f.ctl->installEngineCallbacks(&canvas);
    EXPECT_EQ(canvas.sprayBrushWidth, t.stored ? t.width : 15);
    EXPECT_EQ(canvas.eraserBrushWidth, t.stored ? t.width : 10);
  }
}

// ---- handlers after the document closed ---------------------------------------------------------

TEST(CanvasCallbacks, EveryInstalledHandlerFiredAfterReleaseDoesNothing) {
  // The callbacks outlive the controller because the canvas and the engine hold them, so each must
  // notice that its controller is gone. The test fires them all directly, then drains, to cover
  // both work done at once and work queued for later.
  RecordingFixture f;
  RecordingCanvas canvas;
  // This and the point count are set to values that are not neutral, so a closure that still
  // reached the canvas would answer "7" or 2 and be caught below.
  canvas.editTarget = "7";
  canvas.selectedPoints = 2;
  f.ctl->bootNative(&canvas);
  // Lets the queued part of the boot finish first; otherwise its model calls could land after the
  // clear and be taken for a handler's.
  drain();
  f.model->calls.clear();
  std::shared_ptr<VXMSkiaEngine> engine = f.engine;
  // Watches the controller without keeping it alive, so expiry proves that no installed callback
  // holds a strong reference to it.
  std::weak_ptr<VXMDocManager> weak = f.ctl;
  f.ctl->releaseController();
  f.ctl.reset();
  // Fatal on failure, because with a living controller the handlers below would rightly act and
  // the remaining checks would mean nothing.
  ASSERT_TRUE(weak.expired());
  const int before = canvas.renderCount();

  canvas.onMasterCommit();
  canvas.onNativeSelectionChanged({"1"});
  canvas.onDocumentUndo();
  canvas.onDocumentRedo();
  EXPECT_FALSE(canvas.undoRedoAvailable(false));
  EXPECT_FALSE(canvas.pdfObjectPickActive());
  canvas.onPdfObjectSelectionChanged(QVariantMap{{"screenRect", QRectF(1, 2, 3, 4)}});
  canvas.onSelectTool("rect");
  canvas.onTextEditParaAlign("7", "center");
  canvas.onTextEditResetTracking("7");
  canvas.onNativeCreateShape("rect", 1, 2, 3, 4);
  canvas.onNativeCreateLine(0, 0, 5, 5);
  canvas.onNativeCreatePolygon(5, 5, 3, 0);
  canvas.onNativeCreateStar(5, 5, 3, 0);
  canvas.onNativeEyedropperBackground();
  canvas.onNativePencilStroke({{0, 0}, {1, 1}}, {0, 1}, 1);
  canvas.onNativeCreatePath("M0 0L1 1", true);
  canvas.onNativeSprayStroke({{0, 0}});
  canvas.onNativeEraseStroke({{0, 0}});
  canvas.onNativeTextPencilStroke("M0 0L50 0", "ab", {"ab"}, {1}, {""}, "Helvetica", "", 12, 0);
  canvas.onNativeEyedropper("3");
  canvas.onNativeGuideMove("g1", 10);
  // Runs whatever the handlers queued, since a task that checks for the controller only when it
  // runs must find it gone too.
  drain();
  // The engine's closures answer their neutral values.
  engine->onTransformPreviewRepaint();
  engine->onXformPivotChanged(3, 4);
  engine->onPreviewRepaintNow();
  // With a living controller, true and 40 would set the spray width to 40; the check for 15 at the
  // end relies on this call.
  engine->onBrushWidthChanged(true, 40);
  engine->onApplySelectionNids({"1"});
  engine->onSetNativeRulers(false);
  EXPECT_EQ(engine->pathEditSelectedCount(), 0);
  EXPECT_FALSE(engine->pathEditMovePoints(1, 1));
  EXPECT_EQ(engine->pathEditAnchorInfo().count, 0);
  EXPECT_FALSE(engine->pathEditSetAnchorXY(1, 1));
  EXPECT_FALSE(engine->textEditCharStyle({{"font-weight", "bold"}}));
  EXPECT_FALSE(engine->textEditTargetNid());
  EXPECT_TRUE(engine->textEditCharReport().empty());
  EXPECT_FALSE(engine->textEditCharPreview({}));
  engine->textEditCharPreviewClear();
  EXPECT_FALSE(engine->textEditSampleText());
  EXPECT_FALSE(engine->textEditParaStyle({}));
  EXPECT_TRUE(engine->textEditParaReport().empty());
  EXPECT_FALSE(engine->textEditChangeCase("upper"));
  EXPECT_FALSE(engine->areaTextSetBoxSize(10, 20));
  EXPECT_FALSE(engine->lastKnownDocumentSVG());
  EXPECT_FALSE(engine->pdfPlainTextForNids({"pdf:1/2"}));
  // Needed a second time for closures without an answer, which may post their work instead of
  // doing it in the call.
  drain();
  EXPECT_TRUE(f.model->commands().empty()) << testing::PrintToString(f.model->commands());
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_EQ(canvas.sprayBrushWidth, 15) << "the width stays as installed";
  EXPECT_EQ(canvas.renderCount(), before);
}

// ---- creation handlers ---------------------------------------------------------------------------

// A booted drawing on the real model, with a canvas.
struct DrawingFixture : Fixture {
  // As a member of the derived struct the canvas is destroyed before the Fixture base, so the
  // controller's side is torn down last.
  VXMUndoGatedCanvasView canvas;
  DrawingFixture() {
    // Set before the boot, which works from the document's text; the drawing starts with one empty
    // layer, so anything a test finds in it was created by that test.
    doc->text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><g class=\"layer\"/></svg>";
    canvas.setSceneMode(true);
    canvas.resize(300, 200);
    ctl->bootNative(&canvas);
    drain();
  }
  // Looked up through the controller on each call and dereferenced unchecked, so it may be used
  // only once the constructor has booted an engine.
  VXMSkiaModel& model() { return *ctl->current_skia_engine()->skia_model(); }
};

TEST(CanvasCommands, PolygonsAndStarsAreOneStepEachOrNothing) {
  const struct {
    const char* what;
    bool star;
    double r;
    // Serves both as the expected undo label and as the switch between the accepted and the
    // refused branch.
    const char* label;  // nullptr: refused
  } cases[] = {
      {"polygon", false, 20, "Create polygon"},
      {"star", true, 20, "Create star"},
      {"polygon of radius 0", false, 0, nullptr},
      {"star of negative radius", true, -3, nullptr},
      {"polygon of no finite radius", false, std::nan(""), nullptr},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    DrawingFixture f;
    advance(2.5);  // the boot window is over: a step marks the document edited
    // Counted after the boot, so updates made during loading are not charged to the command: an
    // accepted shape adds exactly one, a refused one adds none.
    const size_t updates = f.doc->updates.size();
    (t.star ? f.canvas.onNativeCreateStar : f.canvas.onNativeCreatePolygon)(50, 50, t.r, 0.25);
    EXPECT_EQ(f.model().undoCursor(), 0) << "the command runs in a later turn";
    drain();
    if (t.label) {
      EXPECT_EQ(f.model().undoCursor(), 1);
      EXPECT_EQ(f.model().undoLabel(), t.label);
      // The panel's undo count equals the model's cursor, which shows that the step was carried on
      // to the controller and did not stop at the model.
      EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 1) << "the sync step ran";
      EXPECT_EQ(f.doc->updates.size(), updates + 1);
      EXPECT_EQ(f.doc->updates.back(), "done");
    } else {
      EXPECT_EQ(f.model().undoCursor(), 0);
      EXPECT_EQ(f.doc->updates.size(), updates) << "no edited mark";
    }
  }
}

TEST(CanvasCommands, ATextPencilStrokeIsOneTextAlongItsPathOrALoggedNothing) {
  const struct {
    const char* what;
    const char* d;
    const char* fill;
    bool made;
  } cases[] = {
      {"a stroke with the tool's fill", "M10 50 C40 20 80 20 120 50", "#ff0000", true},
      {"a stroke without a fill token", "M10 50 L150 50", "", true},
      {"no path data", "", "", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    DrawingFixture f;
    // Taken before the stroke, so only lines logged by this case are counted.
    const size_t mark = logMark();
    // The run texts join to the full string, "Hello " and "world" making "Hello world", and the
    // two lists after them have one entry per run, so all three must keep the same length. An
    // empty fill entry is allowed, as in the first run.
    f.canvas.onNativeTextPencilStroke(t.d, "Hello world", {"Hello ", "world"}, {1.0, 1.5}, {"", "#0000ff"},
                                      "Helvetica", t.fill, 14, 0.5);
    EXPECT_EQ(f.model().undoCursor(), 0) << "the command runs in a later turn";
    drain();
    // Falls back to an empty string when nothing can be serialized, so the searches below fail as
    // plain expectations without touching an empty optional.
    const std::string svg = f.model().serializeMaster().value_or("");
    if (t.made) {
      EXPECT_EQ(f.model().undoCursor(), 1);
      EXPECT_EQ(f.model().undoLabel(), "Text Pencil");
      EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 1) << "the sync step ran";
      // The two runs are searched for separately, since runs with different styling need not be
      // adjacent text in the markup.
      EXPECT_NE(svg.find("Hello"), std::string::npos);
      EXPECT_NE(svg.find("world"), std::string::npos);
      EXPECT_NE(svg.find("textPath"), std::string::npos);
      // Skipped for an empty fill: searching for an empty string succeeds in any text, so the
      // check would prove nothing.
      if (*t.fill) { EXPECT_NE(svg.find(t.fill), std::string::npos); }
      EXPECT_EQ(logLinesWith("gpuTextPencilStroke", mark), 0);
    } else {
      EXPECT_EQ(f.model().undoCursor(), 0);
      EXPECT_EQ(svg.find("Hello"), std::string::npos);
      // The message quotes the empty path data and the whole text, so the log tells which stroke
      // was dropped; exactly one line is expected.
      EXPECT_EQ(logLinesWith("text pencil: nothing committed (d=, run=Hello world)", mark), 1);
    }
  }
}

TEST(CanvasCommands, AStarOnALostDrawingIsDrawnOnTheRebuiltOne) {
  DrawingFixture f;
  // Drops the drawing while the canvas and the engine stay connected, so the handler has to
  // rebuild it before the star can be made.
  f.model().discardMaster();
  f.canvas.onNativeCreateStar(50, 50, 10, 0);
  drain();
  ASSERT_TRUE(f.model().hasMaster());
  EXPECT_EQ(f.model().undoLabel(), "Create star");
  // Compares pointers, not content: the canvas must hold the very scene object of the current
  // drawing, not one left from before the loss.
  EXPECT_EQ(f.canvas.scene(), f.model().masterScene().get()) << "the canvas follows the rebuilt drawing";
}

TEST(CanvasCommands, TwoShapesInQuickSuccessionAreTwoTasks) {
  RecordingFixture f;
  VXMSkiaView canvas;
  f.ctl->installCanvasEditCallbacks(&canvas);
  canvas.onNativeCreatePolygon(1, 2, 3, 4);
  canvas.onNativeCreateStar(5, 6, 8, 0);
  EXPECT_TRUE(f.model->commands().empty()) << "the canvas does not wait for the commands";
  drain();
  // The order of the calls is kept. The leading null, the polygon's 6 and the star's 4.0 and 5 are
  // not arguments of the canvas calls; they are added on the way to the model, while the other
  // values pass through unchanged.
  EXPECT_EQ(f.model->commands(), (std::vector<std::string>{"masterCreatePolygon [null,1.0,2.0,3.0,6,4.0]",
                                                           "masterCreateStar [null,5.0,6.0,8.0,4.0,5,0.0]"}));
}

TEST(CanvasCommands, ObjectSteppingReadsTheCurrentLayersObjectsInALaterTurn) {
  RecordingFixture f;
  // The model's canned answer to the second query; the layer's name has to be asked first because
  // it is that query's argument.
  f.model->answers["masterSelectAllNids"] = {"3", "4"};
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  f.ctl->installCanvasEditCallbacks(&canvas);
  f.ctl->installCanvasChromeCallbacks(&canvas);
  ASSERT_TRUE(canvas.onCycleElement);
  canvas.onCycleElement(1);
  EXPECT_TRUE(f.model->commands().empty()) << "the canvas does not wait for the step";
  drain();
  EXPECT_EQ(f.model->commands(),
            (std::vector<std::string>{"masterCurrentLayerName []", R"(masterSelectAllNids ["Layer 1"])"}));
}

TEST(CanvasCommands, StrokeAndPenHandlersReachTheirEngineMembers) {
  // Each gesture is one model command through the engine, in a later turn;
  // the engine's own tests cover what each command carries.
  RecordingFixture f;
  f.model->selection = {"7"};
  VXMSkiaView canvas;
  f.ctl->installCanvasEditCallbacks(&canvas);
  canvas.onNativeSprayStroke({{1, 1}, {2, 2}});
  canvas.onNativeEraseStroke({{1, 1}, {2, 2}});
  canvas.onNativeEyedropper("3");
  canvas.onNativeEyedropperBackground();
  canvas.onNativeGuideMove("g", 1);
  EXPECT_TRUE(f.model->commands().empty()) << "the canvas never waits for the command";
  drain();
  std::vector<std::string> names;
  // Keeps the part before the first space, so "masterMoveGuideId [...]" becomes
  // "masterMoveGuideId" and changes to the arguments do not disturb this test.
  for (const std::string& c : f.model->commands()) names.push_back(c.substr(0, c.find(' ')));
  // The list is compared in order, so it also shows that the queued gestures run in the order in
  // which they were made.
  EXPECT_EQ(names, (std::vector<std::string>{"masterSprayStroke", "masterEraseStroke", "masterEyedropperApply",
                                             "masterEyedropperApplyBackgroundFill", "masterMoveGuideId"}));
  // Every member reaches the engine.
  EXPECT_TRUE(vxm_engine_calls::waitingEngineMembers().empty());
  // A webview master never reaches the native engine.
  RecordingFixture web(vxm::VXMRenderMaster::webview);
  VXMSkiaView other;
  web.ctl->installCanvasEditCallbacks(&other);
  other.onNativeCreatePolygon(1, 2, 3, 4);
  drain();
  EXPECT_TRUE(web.model->commands().empty());
}

// ---- commit, selection, picks and tools -------------------------------------------------------------

TEST(CanvasReports, ACommitRunsTheSyncStepOnlyForADrawingEngine) {
  RecordingFixture f;
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  // Assigned by hand because this test never boots the drawing; it links the engine back to the
  // controller whose panel state is read below.
  f.engine->gui_delegatex_store = f.ctl;
  // Differs from the panel's initial 0, so finding 4 there proves that the cursor was copied. The
  // webview half sets the same 4 and expects 0, which shows that the step was skipped.
  f.model->undo_cursor = 4;
  canvas.onMasterCommit();
  drain();
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 4);
  RecordingFixture web(vxm::VXMRenderMaster::webview);
  VXMSkiaView other;
  web.ctl->installEngineCallbacks(&other);
  web.engine->gui_delegatex_store = web.ctl;
  web.model->undo_cursor = 4;
  other.onMasterCommit();
  drain();
  EXPECT_EQ(web.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 0) << "no sync step";
}

TEST(CanvasReports, SelectionGoesToTheEngineOnADrawingAndToTheProxyOnAPdf) {
  RecordingFixture f;
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  f.engine->gui_delegatex_store = f.ctl;
  // The description names the element "r1", unlike the identifiers 5 and 3 passed in, so the
  // panel's selected ids can only have come from the model's answer.
  f.model->panel_json = R"({"has_selection":true,"tagName":"rect","svg_element":{"attributes":{"id":"r1"}}})";
  canvas.onNativeSelectionChanged({"5", "3"});
  drain();
  // The order of the canvas's list is kept; it is not sorted into 3, 5.
  EXPECT_EQ(f.engine->lastLoggedSelectionNids, (VXMStrings{"5", "3"}));
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.selected_ids(), (std::set<std::string>{"r1"}));
  canvas.onNativeSelectionChanged({});
  drain();
  EXPECT_TRUE(f.engine->lastLoggedSelectionNids.empty()) << "an empty list reaches the engine too";
  // A PDF document reads the canvas's proxy description instead.
  f.ctl->pdf_model = std::make_shared<FakePdfModel>();
  // Forgets the queries made in the drawing half, so that the count of 0 below speaks for the PDF
  // route alone.
  f.model->calls.clear();
  f.ctl->main_skia_view = &canvas;
  canvas.onNativeSelectionChanged({"9"});
  drain();
  EXPECT_EQ(f.model->count("selectedPanelJSONForNids"), 0);
  EXPECT_FALSE(f.ctl->panelState().svg_info_panel_sui_vm.svg_panel()) << "a canvas without a scene describes nothing";
}

TEST(CanvasReports, PdfObjectPicksShowTheEditPaletteOncePerSequence) {
  // Declared before the fixture and so destroyed after it, which keeps the recording palettes in
  // place while the controller goes away.
  PalettesScope scope;
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  const QVariantMap pick{{"screenRect", QRectF(10, 20, 30, 40)}};
  EXPECT_FALSE(canvas.pdfObjectPickActive()) << "a drawing before any pick";
  canvas.onPdfObjectSelectionChanged(pick);
  EXPECT_FALSE(canvas.pdfObjectPickActive()) << "a drawing after a pick: no PDF model";
  EXPECT_TRUE(VXMEditSelectionState::shared().pageObjectSelected());
  f.ctl->pdf_model = std::make_shared<FakePdfModel>();
  canvas.onPdfObjectSelectionChanged(pick);
  EXPECT_TRUE(canvas.pdfObjectPickActive());
  EXPECT_EQ(scope.palettes->calls, (std::vector<std::string>{"show Edit 10,20,30,40"})) << "two picks: shown once";
  // An empty map is a release: it clears the shared selection state and ends the sequence, so the
  // next pick may show the palette again.
  canvas.onPdfObjectSelectionChanged(QVariantMap{});
  EXPECT_FALSE(canvas.pdfObjectPickActive());
  EXPECT_FALSE(VXMEditSelectionState::shared().pageObjectSelected());
  // A string that is no rectangle converts to an empty QRectF, which gives 0,0,0,0; the palette is
  // still shown, since the map itself is not empty.
  canvas.onPdfObjectSelectionChanged(QVariantMap{{"screenRect", QString("not a rectangle")}});
  EXPECT_EQ(scope.palettes->calls.back(), "show Edit 0,0,0,0") << "pick, release, pick: shown again";
  canvas.onPdfObjectSelectionChanged(QVariantMap{});
  // Works for one pick only: the next pick consumes the flag and shows nothing, and the one after
  // the following release is shown as usual.
  f.ctl->pdfToolState().pdf_suppress_object_palette_once = true;
  canvas.onPdfObjectSelectionChanged(pick);
  EXPECT_EQ(scope.palettes->calls.size(), 2u) << "the suppressed pick shows nothing";
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_suppress_object_palette_once);
  // Ends the suppressed pick's sequence; without this release the next pick would count as its
  // continuation and show nothing.
  canvas.onPdfObjectSelectionChanged(QVariantMap{});
  canvas.onPdfObjectSelectionChanged(QVariantMap{{"page", 1}});
  EXPECT_EQ(scope.palettes->calls.size(), 3u);
  EXPECT_EQ(scope.palettes->calls.back(), "show Edit 0,0,0,0") << "no screenRect";
  EXPECT_EQ(scope.palettes->active_doc(), f.ctl);
}

TEST(CanvasReports, ToolRequestsGoThroughTheAvailabilityGuard) {
  Fixture f;
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  const size_t mark = logMark();
  canvas.onSelectTool("no-such-tool");
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);
  EXPECT_EQ(logLinesWith("not available in this document type", mark), 0) << "an unknown identifier logs nothing";
  // The identifier is taken from the enum itself, so this is a known tool refused for the document
  // type, unlike the unknown name above, which is dropped before the availability check can log
  // it.
  canvas.onSelectTool(std::string(vxm_tool_raw_value(vxm_tool::tool_pdf_highlight)));
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);
  EXPECT_EQ(logLinesWith("Tool " + std::string(vxm_tool_raw_value(vxm_tool::tool_pdf_highlight)) +
                             ": not available in this document type — ignored",
                         mark),
            1);
  canvas.onSelectTool(std::string(vxm_tool_raw_value(vxm_tool::tool_direct_select)));
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_direct_select);
  EXPECT_TRUE(f.ctl->is_direct_select);
}

// ---- the engine's reach into the canvas --------------------------------------------------------------

TEST(EngineCallbacks, AnswerFromTheCanvasOrNeutrallyWithoutOne) {
  RecordingFixture f;
  RecordingCanvas canvas;
  // Only installs the callbacks; the controller has no main canvas yet. The closures look that
  // canvas up when called, which is why the same ones answer neutrally now and from the canvas
  // after the assignment below.
  f.ctl->installEngineCallbacks(&canvas);
  // No canvas attached yet: neutral answers.
  EXPECT_EQ(f.engine->pathEditSelectedCount(), 0);
  EXPECT_EQ(f.engine->pathEditAnchorInfo().count, 0);
  EXPECT_FALSE(f.engine->textEditTargetNid());
  EXPECT_TRUE(f.engine->textEditCharReport().empty() && f.engine->textEditParaReport().empty());
  f.ctl->main_skia_view = &canvas;
  // Moving points needs selected points.
  EXPECT_FALSE(f.engine->pathEditMovePoints(3, 4));
  EXPECT_TRUE(canvas.calls.empty());
  canvas.selectedPoints = 2;
  EXPECT_TRUE(f.engine->pathEditMovePoints(3, 4));
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"move 3,4"}));
  // Anchor info: missing keys are 0.
  canvas.anchorInfo = {{"count", 2}, {"y", 7.5}};
  const VXMSkiaEngine::AnchorInfo info = f.engine->pathEditAnchorInfo();
  EXPECT_EQ(info.count, 2);
  EXPECT_EQ(info.x, 0);
  EXPECT_EQ(info.y, 7.5);
  // Area text: nothing asked without a size; a height alone is the one key.
  EXPECT_FALSE(f.engine->areaTextSetBoxSize(std::nullopt, std::nullopt));
  EXPECT_TRUE(canvas.areaOptions.empty());
  // The missing width is left out of the options and not sent as 0, so the canvas is asked to
  // change the height alone.
  EXPECT_TRUE(f.engine->areaTextSetBoxSize(std::nullopt, 40.0));
  EXPECT_EQ(canvas.areaOptions, (VXMSkiaView::AreaTypeOptions{{"height", 40.0}}));
  // Brush widths: the flag chooses which.
  canvas.sprayBrushWidth = 1;
  // False selects the eraser and true the spray; the spray width was set to 1 beforehand so that a
  // write to the wrong field would show.
  f.engine->onBrushWidthChanged(false, 33);
  EXPECT_EQ(canvas.eraserBrushWidth, 33);
  EXPECT_EQ(canvas.sprayBrushWidth, 1);
  f.engine->onXformPivotChanged(5, 6);
  EXPECT_TRUE(canvas.xformPivotPlaced);
  EXPECT_EQ(canvas.xformPivotWorld.x, 5);
  canvas.editTarget = "12";
  EXPECT_EQ(f.engine->textEditTargetNid(), "12");
}

TEST(EngineCallbacks, RulersFollowTheEngineInBothContainers) {
  RecordingFixture f;
  auto* mainCanvas = new VXMSkiaView;
  VXMGPURulerContainerView mainRulers(mainCanvas);
  f.vc->container = &mainRulers;
  auto gpu = std::make_shared<VXMGPUWindowController>();  // the real canvas window, hidden
  f.ctl->gpu_window = gpu;
  f.ctl->installEngineCallbacks(mainCanvas);
  // Hides and then shows, so whichever state the rulers started in, at least one of the two calls
  // has to change both containers.
  f.engine->onSetNativeRulers(false);
  EXPECT_FALSE(mainRulers.rulersVisible());
  EXPECT_FALSE(gpu->rulerContainer()->rulersVisible());
  f.engine->onSetNativeRulers(true);
  EXPECT_TRUE(mainRulers.rulersVisible() && gpu->rulerContainer()->rulersVisible());
}

TEST(EngineCallbacks, OffTheMainThreadTheyLogAndAnswerNeutrally) {
  RecordingFixture f;
  RecordingCanvas canvas;
  canvas.selectedPoints = 5;
  canvas.editTarget = "4";
  f.ctl->installEngineCallbacks(&canvas);
  f.ctl->main_skia_view = &canvas;
  const size_t mark = logMark();
  // This and the "x" below match neither the neutral answers nor the canvas's 5 and "4", so they
  // reveal whether the closures answered at all.
  int64_t count = -1;
  std::optional<std::string> target = "x";
  // The join blocks the main thread until the calls are done, so a closure that waited for the
  // main thread would hang here; it must answer at once. The join also makes it valid to read
  // count and target afterwards.
  std::thread([&] {
    count = f.engine->pathEditSelectedCount();
    target = f.engine->textEditTargetNid();
    f.engine->onXformPivotChanged(8, 9);  // no answer: posted to the main thread
  }).join();
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(target);
  EXPECT_EQ(logLinesWith("was called off the main thread", mark), 3);
  // Still unplaced, because the posted call runs only when the main thread's event loop turns,
  // which the drain below brings about.
  EXPECT_FALSE(canvas.xformPivotPlaced);
  drain();
  EXPECT_TRUE(canvas.xformPivotPlaced) << "the pivot is placed on the main thread";
}

// ---- document undo and redo --------------------------------------------------------------------------

TEST(DocumentUndo, TheActiveEngineUndoesAndAPdfDocumentIsResynced) {
  Fixture f;
  auto pdfEngine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = pdfEngine;
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  // Two undos against one redo, so that swapped handlers would give different counts. Nothing is
  // drained before the checks, so the engine has to be reached within the call itself.
  canvas.onDocumentUndo();
  canvas.onDocumentUndo();
  canvas.onDocumentRedo();
  EXPECT_EQ(pdfEngine->undos, 2);
  EXPECT_EQ(pdfEngine->redos, 1);
}

}  // namespace
}  // namespace ctltest
