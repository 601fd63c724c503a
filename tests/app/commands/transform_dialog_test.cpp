// The Transform dialog: its parameter dictionary, opening (scale strokes to
// the engine, the anchor taken once), the live preview on a real drawing and
// its clearing by Cancel and the close box, and commits (labels, the last
// transform, an empty selection, and the zero or non-finite values that
// commit nothing).
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "app/dialogs/transform_dialog.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Runs the Transform dialog over a real engine and drawing model that hold one red rectangle, r1.
// The fixture boots this drawing, makes its engine current and, unless told otherwise, selects the
// rectangle. Tests then open the dialog through the controller and work its fields and buttons, or
// hand parameters straight to the controller. Results are read from the serialized SVG, from the
// commits the model recorded and from the engine's last transform. Effects on the drawing are
// checked after drain(), which runs the queued work.
const char* kTransformDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g class="layer"><title>Layer 1</title>)"
    R"(<rect id="r1" x="10" y="10" width="50" height="50" fill="red"/></g></svg>)";

// The drawing model, recording what each commit was given.
struct RecordingModel : VXMSkiaModel {
  // One entry per call that reaches masterTransformCommit. The node ids and the axis are not kept,
  // so a test that needs them has to read the SVG.
  struct Commit {
    std::string kind, label;
    double sx, sy, angle;
    // Index of the reference point, or -1 when none is placed.
    int64_t anchor;
    bool copy;
  };
  std::vector<Commit> commits;
  using VXMSkiaModel::masterTransformCommit;
  // Records the call before the base model runs it, so a commit that changes nothing is still
  // counted. An absent kind or label is stored as an empty string.
  VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                   double angle, const VXMOptString& axis, int64_t anchor, bool copy,
                                   const VXMOptString& label) override {
    commits.push_back({kind.value_or(""), label.value_or(""), sx, sy, angle, anchor, copy});
    // The base model still does the work, so the SVG and the undo label come from a real commit.
    const VXMStrings result = VXMSkiaModel::masterTransformCommit(nids, kind, sx, sy, angle, axis, anchor, copy, label);
    // An unknown kind changes nothing, yet the label it was given is what counts here.
    return result.empty() ? nids : result;
  }
};

struct TransformDrawingDoc : Fixture {
  // Declared before engine because the engine's initializer wraps this pointer in a unique_ptr.
  // The engine owns the model from then on; this is only a way to look at it.
  RecordingModel* model = new RecordingModel;
  std::shared_ptr<VXMSkiaEngine> engine =
      std::make_shared<VXMSkiaEngine>(std::unique_ptr<VXMSkiaModelCommands>(model), nullptr);
  int repaints = 0;
  // The drawing is booted before the selection is made, since r1 can only be looked up in a loaded
  // document. Passing false leaves the selection empty.
  explicit TransformDrawingDoc(bool select = true) {
    engine->bootMaster(kTransformDrawing);
    engine->onTransformPreviewRepaint = [this] { ++repaints; };
    ctl->setCurrentSkiaEngine(engine);
    if (select) {
      // Takes two lookups: the element id gives the model's nids, and those give the node ids the
      // scene's selection is made of.
      const VXMStrings nids = model->masterNidsForElementIds({"r1"});
      model->masterScene()->set_selection(model->masterNodeIdsForNids(nids));
    }
  }
  // Closes a dialog left open and runs the queued work here in the body, while the members still
  // exist. The repaint callback writes to repaints through this, so a late preview must not arrive
  // after they are destroyed.
  ~TransformDrawingDoc() {
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
    drain();
  }
  std::string svg() const { return model->serializeMaster().value_or(""); }
  // Null when no dialog is open, and also when the open window holds some other view, such as the
  // Move dialog.
  VXMTransformPreviewDialog* dialog() const {
    if (!ctl->canvasState().aux_dialog || !ctl->canvasState().aux_dialog->window) return nullptr;
    return ctl->canvasState().aux_dialog->window->findChild<VXMTransformPreviewDialog*>();
  }
};

class ScaleStrokesEngine : public RecordingEngine {
 public:
  std::vector<bool> sent;
  // Completes at once, so whatever waits for the engine's answer goes on in the same drain.
  void js_set_scale_strokes_a(bool on, VXMDone done) override {
    sent.push_back(on);
    vxm_complete(done);
  }
};

// Spells a parameter dictionary inline, so a case can leave out a key or give it the wrong type.
QVariantMap dict(std::initializer_list<std::pair<const QString, QVariant>> items) { return QVariantMap(items); }

// A missing sy follows sx instead of falling back to 100: sx 50 alone gives 50 and 50, while sx 10
// with sy 20.5 keeps both. Values of the wrong type are not converted, so the text "50" leaves the
// scale at 100 and the number 3 leaves the kind at "scale".
TEST(TransformParams, MissingOrMistypedKeysTakeTheirDefaults) {
  struct Case {
    const char* what;
    QVariantMap in;
    std::string kind;
    double sx, sy, angle;
    std::string axis;
  } const cases[] = {
      {"empty", {}, "scale", 100, 100, 0, "vertical"},
      {"sx alone is both scales", dict({{"sx", 50}}), "scale", 50, 50, 0, "vertical"},
      {"all given", dict({{"kind", "shear"}, {"sx", 10}, {"sy", 20.5}, {"angle", -30}, {"axis", "horizontal"}}),
       "shear", 10, 20.5, -30, "horizontal"},
      {"text where numbers go", dict({{"sx", "50"}, {"angle", "30"}}), "scale", 100, 100, 0, "vertical"},
      {"numbers where text goes", dict({{"kind", 3}, {"axis", 1}}), "scale", 100, 100, 0, "vertical"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VXMTransformParams p = VXMTransformParams::fromDictionary(c.in);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.sx, c.sx);
    EXPECT_EQ(p.sy, c.sy);
    EXPECT_EQ(p.angle, c.angle);
    EXPECT_EQ(p.axis, c.axis);
  }
}

// Only a stored boolean false turns scale strokes off; an absent key or a text such as "no" counts
// as on. An empty sent list means the engine was not called, as for a rotation.
TEST(TransformDialog, ScaleSendsTheStoredScaleStrokesToTheEngine) {
  struct Case {
    const char* what;
    std::function<void(platform::UserDefaults&)> store;
    const char* kind;
    std::vector<bool> sent;
  } const cases[] = {
      {"absent", [](platform::UserDefaults&) {}, "scale", {true}},
      {"text", [](platform::UserDefaults& d) { d.set_string("vxm_scale_strokes", "no"); }, "scale", {true}},
      {"off", [](platform::UserDefaults& d) { d.set_boolean("vxm_scale_strokes", false); }, "scale", {false}},
      {"not for a rotation", [](platform::UserDefaults&) {}, "rotate", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransformDrawingDoc d;
    auto engine = std::make_shared<ScaleStrokesEngine>();
    // Only the controller's current_pdf_engine is replaced; the drawing's own engine was set
    // separately by the fixture.
    d.ctl->current_pdf_engine = engine;
    c.store(d.defaults);
    d.ctl->openTransformDialog(c.kind);
    ASSERT_TRUE(d.dialog());
    EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), "Transform");
    drain();
    EXPECT_EQ(engine->sent, c.sent);
  }
  // The box writes the key at once and tells the engine.
  TransformDrawingDoc d;
  auto engine = std::make_shared<ScaleStrokesEngine>();
  d.ctl->current_pdf_engine = engine;
  d.ctl->openTransformDialog("scale");
  drain();
  // Nothing is stored in this document, so the box starts on and one click turns it off. Of the
  // two values sent, the first comes from opening and the second from this click.
  d.dialog()->box("scaleStrokes")->click();
  drain();
  EXPECT_EQ(d.defaults.boolean("vxm_scale_strokes"), false);
  EXPECT_EQ(engine->sent, (std::vector<bool>{true, false}));
}

TEST(TransformDialog, PreviewShowsOnTheCanvasAndCancelOrTheCloseBoxClearsIt) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    TransformDrawingDoc d;
    const std::string before = d.svg();
    d.ctl->openTransformDialog("scale");
    VXMTransformPreviewDialog* view = d.dialog();
    ASSERT_TRUE(view);
    // Unlinks the two scales. Otherwise typing 50 for sx would change sy too, and the matrix below
    // would not keep 1 in its fourth place.
    d.dialog()->box("uniform")->click();
    d.dialog()->box("preview")->click();
    QLineEdit* sx = view->field("sx");
    sx->selectAll();
    QTest::keyClicks(sx, "50");
    // The preview follows the typed value once it is asked again.
    d.dialog()->box("preview")->click();
    // The third click on this box in all, which leaves the preview on and computed from the typed
    // 50.
    d.dialog()->box("preview")->click();
    EXPECT_TRUE(d.ctl->canvasState().aux_dialog);
    drain();
    // sx 50 becomes 0.5 and the untouched sy 100 becomes 1. The search stops before the
    // translation, which depends on the pivot.
    EXPECT_NE(d.svg().find("matrix(0.5,0,0,1,"), std::string::npos) << d.svg();
    EXPECT_GT(d.repaints, 0);
    if (closeBox)
      d.ctl->canvasState().aux_dialog->window->close();
    else
      view->findChild<QPushButton*>("cancel")->click();
    EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
    drain();
    // The whole text is compared, so the preview may not leave even an identity transform behind.
    EXPECT_EQ(d.svg(), before);
    EXPECT_TRUE(d.model->commits.empty());
    EXPECT_FALSE(d.engine->last_transform);
  }
}

TEST(TransformDialog, PreviewDictionaryWithSxAloneScalesBothWays) {
  TransformDrawingDoc d;
  d.ctl->openTransformDialog("scale");
  // Calls the preview handler directly, past the fields, so that sy is really missing: both scales
  // become 0.5.
  d.dialog()->onPreview(dict({{"kind", "scale"}, {"sx", 50}}));
  drain();
  EXPECT_NE(d.svg().find("matrix(0.5,0,0,0.5,"), std::string::npos) << d.svg();
  d.dialog()->onPreview(std::nullopt);
  drain();
  EXPECT_EQ(d.svg().find("matrix("), std::string::npos) << "preview off clears it";
}

// The label follows the kind, and a kind without a label of its own, here "skew", is called
// "Transform".
TEST(TransformDialog, CommitIsOneLabelledStepRecordedForTransformAgain) {
  struct Case {
    const char* kind;
    double angle;
    const char* label;
  } const cases[] = {{"rotate", 30, "Rotate"}, {"shear", 20, "Shear"}, {"skew", 20, "Transform"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TransformDrawingDoc d;
    d.ctl->openTransformDialog(c.kind);
    VXMTransformPreviewDialog* view = d.dialog();
    ASSERT_TRUE(view);
    view->field("angle")->setText(QString::number(c.angle));
    // Keeps the angle field the one being edited. click() on a button does not move the focus as a
    // mouse press can, so OK itself has to take the value in.
    view->field("angle")->setFocus();
    view->findChild<QPushButton*>("ok")->click();
    EXPECT_FALSE(d.ctl->canvasState().aux_dialog) << "closed at once";
    drain();
    ASSERT_EQ(d.model->commits.size(), 1u);
    EXPECT_EQ(d.model->commits[0].label, c.label);
    EXPECT_EQ(d.model->commits[0].angle, c.angle) << "the field being edited commits before OK";
    EXPECT_EQ(d.model->commits[0].anchor, -1) << "no reference point placed";
    EXPECT_FALSE(d.model->commits[0].copy);
    ASSERT_TRUE(d.engine->last_transform);
    // Only kind and angle are set, so the comparison also requires the remaining fields to have
    // their default values.
    VXMSkiaEngine::VXMLastTransform expected;
    expected.kind = c.kind;
    expected.angle = c.angle;
    EXPECT_EQ(*d.engine->last_transform, expected) << "dx, dy 0; pivot fractions 0.5";
  }
  // The rotation is in the drawing and in its history.
  TransformDrawingDoc d;
  // Goes to the controller without a dialog. The matrix of a 30 degree rotation starts with cos
  // 30, about 0.866, and the search leaves out the further digits.
  d.ctl->commitTransform(VXMTransformParams::fromDictionary(dict({{"kind", "rotate"}, {"angle", 30}})), -1, false);
  drain();
  EXPECT_NE(d.svg().find("matrix(0.866"), std::string::npos) << d.svg();
  EXPECT_EQ(d.model->undoLabel(), "Rotate");
}

TEST(TransformDialog, TheAnchorIsTheReferencePointPlacedAtOpening) {
  TransformDrawingDoc d;
  d.ctl->panelState().svg_info_panel_sui_vm.set_reference_anchor_index(2);
  // The index counts only with this flag set; without a placed point the commit gets -1.
  d.ctl->panelState().svg_info_panel_sui_vm.set_reference_anchor_placed(true);
  d.ctl->openTransformDialog("scale");
  // Moves the reference point while the dialog is open. The commit must still carry 2, not 6.
  d.ctl->panelState().svg_info_panel_sui_vm.set_reference_anchor_index(6);
  d.dialog()->findChild<QPushButton*>("copy")->click();
  drain();
  ASSERT_EQ(d.model->commits.size(), 1u);
  EXPECT_EQ(d.model->commits[0].anchor, 2);
  EXPECT_TRUE(d.model->commits[0].copy);
}

TEST(TransformDialog, NothingCommitsWithoutASelectionOrWithAFlatteningValue) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* what;
    bool select;
    VXMTransformParams params;
  } const cases[] = {
      {"empty selection", false, {"rotate", 100, 100, 30, "vertical"}},
      {"sx 0", true, {"scale", 0, 100, 0, "vertical"}},
      {"sy 0", true, {"scale", 100, 0, 0, "vertical"}},
      {"sx infinite", true, {"scale", inf, 100, 0, "vertical"}},
      {"sy not a number", true, {"scale", 100, nan, 0, "vertical"}},
      {"angle infinite", true, {"rotate", 100, 100, inf, "vertical"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransformDrawingDoc d(c.select);
    const std::string before = d.svg();
    // An earlier move gives last_transform a value to lose, so a refused commit that overwrote or
    // cleared it would show.
    const auto last = VXMSkiaEngine::VXMLastTransform::move(3, 4, false);
    d.engine->last_transform = last;
    d.ctl->commitTransform(c.params, -1, false);
    drain();
    EXPECT_TRUE(d.model->commits.empty());
    EXPECT_EQ(d.engine->last_transform, last);
    EXPECT_EQ(d.svg(), before);
  }
  // A preview may show a flat scale, never a non-finite one.
  TransformDrawingDoc d;
  // Zero is refused by a commit but drawn by a preview: sx 0 gives a matrix starting 0,0,0,1.
  d.ctl->previewTransform(VXMTransformParams{"scale", 0, 100, 0, "vertical"}, -1);
  drain();
  EXPECT_NE(d.svg().find("matrix(0,0,0,1,"), std::string::npos) << d.svg();
  // The flat preview is still showing here, so the infinite scale has to remove it and not merely
  // be ignored.
  d.ctl->previewTransform(VXMTransformParams{"scale", inf, 100, 0, "vertical"}, -1);
  drain();
  EXPECT_EQ(d.svg().find("matrix("), std::string::npos) << d.svg();
}

// The action's data chooses the dialog: "reflect" opens the Transform dialog with that kind, while
// "move" opens the Move dialog in the same auxiliary slot. Each one is closed before the next is
// asked for.
TEST(TransformDialog, TheMenuOpensTheDialogItsKindNames) {
  TransformDrawingDoc d;
  QAction item;
  item.setData(QStringLiteral("reflect"));
  EXPECT_TRUE(d.ctl->performMenuAction("x_transform_dialog:", &item));
  ASSERT_TRUE(d.dialog());
  EXPECT_EQ(d.dialog()->kind, "reflect");
  d.ctl->canvasState().aux_dialog->close();
  drain();
  item.setData(QStringLiteral("move"));
  d.ctl->performMenuAction("x_transform_dialog:", &item);
  drain();
  ASSERT_TRUE(d.ctl->canvasState().aux_dialog);
  EXPECT_TRUE(d.ctl->canvasState().aux_dialog->window->findChild<VXMMoveDialogView*>());
  d.ctl->canvasState().aux_dialog->close();
  drain();
  // A represented object that is no text opens nothing.
  item.setData(3);
  d.ctl->performMenuAction("x_transform_dialog:", &item);
  drain();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
}

TEST(TransformDialog, OnAPdfDocumentItOpensAndClosesWithoutTouchingTheDrawing) {
  TransformDrawingDoc d;
  // With a PDF model set, preview and OK leave the drawing alone although its engine and selection
  // are still there.
  d.ctl->pdf_model = std::make_shared<FakePdfModel>();
  auto engine = std::make_shared<ScaleStrokesEngine>();
  d.ctl->current_pdf_engine = engine;
  const std::string before = d.svg();
  d.ctl->openTransformDialog("scale");
  ASSERT_TRUE(d.dialog());
  d.dialog()->onPreview(dict({{"sx", 50}}));
  d.dialog()->findChild<QPushButton*>("ok")->click();
  drain();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
  EXPECT_EQ(d.svg(), before);
  EXPECT_TRUE(d.model->commits.empty());
  // Opening sends the scale strokes value here as well; OK adds no second one.
  EXPECT_EQ(engine->sent, std::vector<bool>{true});
}

}  // namespace
