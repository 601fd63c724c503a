// The Move and Transform Each dialogs: seeding from the last move, what OK
// and Apply ask of the engine (anchors in path editing, copies), and one
// floating dialog at a time.
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "engines/native/skia_engine.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Types into a field as the user does (its text replaced) and presses Return.
// Types into the field and leaves it, which commits it (Return would also
// press the dialog's OK).
void transform_commands_type(QLineEdit* field, const QString& text) {
  // With the old text selected, the first key replaces it instead of adding to it.
  field->selectAll();
  QTest::keyClicks(field, text);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // QLineEdit emits editingFinished when it loses focus. sendEvent delivers the event before
  // returning, so the model is up to date when this helper ends.
  QApplication::sendEvent(field, &out);
}

// Logs the engine calls of both dialogs as text in order of arrival. The order matters because a
// preview must be cleared before the real move.
class MoveEngine : public RecordingEngine {
 public:
  // What the engine answers when asked whether points are selected; it decides between moving
  // anchors and moving the selection.
  bool anchors = false;
  std::vector<std::string> calls;
  // std::to_string writes six decimals, so 12 becomes "12.000000", and expected strings must have
  // that form.
  static std::string n(double v) { return std::to_string(v); }
  void js_clear_preview_transform_a(VXMDone done) override {
    calls.push_back("clear preview");
    vxm_complete(done);
  }
  // A question, not an edit, so it leaves nothing in the list.
  void js_has_selected_points_a(VXMCompletion<bool> done) override { vxm_complete(done, anchors); }
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override {
    calls.push_back("anchors " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  void js_move_selection_a(double dx, double dy, VXMDone done) override {
    calls.push_back("move " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  void js_move_preview_a(double dx, double dy, VXMDone done) override {
    calls.push_back("preview " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  // The calls other than clearing the preview.
  std::vector<std::string> edits() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c != "clear preview") out.push_back(c);
    return out;
  }
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override {
    calls.push_back("duplicate " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  // The flags are added as words only when set, so an entry without "copy" or "random" means that
  // the flag was false.
  void js_transform_each_a(double sh, double sv, double mh, double mv, double angle, bool random, bool copy,
                           VXMCompletion<bool> done) override {
    calls.push_back("each " + n(sh) + " " + n(sv) + " " + n(mh) + " " + n(mv) + " " + n(angle) +
                    (random ? " random" : "") + (copy ? " copy" : ""));
    vxm_complete(done, true);
  }
};

// Closes whatever dialog a test left open, while the controller still exists.
struct DialogDoc : Fixture {
  ~DialogDoc() {
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
  }
  // Null when no dialog is open or when the open one shows another view. Asking for both types
  // therefore tells which dialog is up.
  template <class View>
  View* dialog() const {
    if (!ctl->canvasState().aux_dialog || !ctl->canvasState().aux_dialog->window) return nullptr;
    return ctl->canvasState().aux_dialog->window->findChild<View*>();
  }
};

TEST(MoveDialog, SeededFromTheLastMoveOnly) {
  struct Case {
    const char* what;
    std::optional<VXMSkiaEngine::VXMLastTransform> last;
    bool pdf;
    double h, v, distance, angle;
  };
  VXMSkiaEngine::VXMLastTransform scale;
  // It has a distance of its own, dx = 4, so the expected zeros show that the kind is checked and
  // not merely whether there are numbers.
  scale.kind = "scale";
  scale.dx = 4;
  const Case cases[] = {
      {"a move right and up", VXMSkiaEngine::VXMLastTransform::move(10, -5, false), false, 10, -5, 11.180339887, 26.565051177},
      {"a duplicate-move", VXMSkiaEngine::VXMLastTransform::move(0, 3, true), false, 0, 3, 3, -90},
      {"after a scale", scale, false, 0, 0, 0, 0},
      {"nothing yet", std::nullopt, false, 0, 0, 0, 0},
      {"a PDF document", VXMSkiaEngine::VXMLastTransform::move(10, -5, false), true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogDoc d;
    // Set before the dialog is asked for, because the start values come from it. Vertical grows
    // downwards while angles count upwards: 10, -5 gives hypot = 11.18 at +26.57 degrees, and 0, 3
    // gives -90.
    d.ctl->current_skia_engine()->last_transform = c.last;
    // With a PDF model the native engine's last move is ignored, though it is still set.
    if (c.pdf) d.ctl->pdf_model = std::make_shared<FakePdfModel>();
    d.ctl->x_move();
    EXPECT_FALSE(d.ctl->canvasState().aux_dialog) << "opened in a later turn";
    drain();
    auto* view = d.dialog<VXMMoveDialogView>();
    ASSERT_TRUE(view);
    EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), "Move");
    EXPECT_NEAR(view->model.horizontal, c.h, 1e-9);
    EXPECT_NEAR(view->model.vertical, c.v, 1e-9);
    EXPECT_NEAR(view->model.distance, c.distance, 1e-8);
    EXPECT_NEAR(view->model.angle, c.angle, 1e-8);
  }
}

TEST(MoveDialog, OkMovesAnchorsOrTheSelectionAndCopyDuplicates) {
  struct Case {
    const char* what;
    bool anchors, copy;
    // The anchors' answer matters only without copy; the third row has points selected and still
    // duplicates the selection.
    std::vector<std::string> calls;
  } const cases[] = {
      {"selection", false, false, {"move 12.000000 -4.000000"}},
      {"anchors in path editing", true, false, {"anchors 12.000000 -4.000000"}},
      {"copy moves copies, anchors or not", true, true, {"duplicate 12.000000 -4.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogDoc d;
    auto engine = std::make_shared<MoveEngine>();
    engine->anchors = c.anchors;
    d.ctl->current_pdf_engine = engine;
    d.ctl->x_move();
    drain();
    auto* view = d.dialog<VXMMoveDialogView>();
    ASSERT_TRUE(view);
    // Length fields accept arithmetic: 6*2 is committed as 12.
    transform_commands_type(view->field("horizontal"), QStringLiteral("6*2"));
    transform_commands_type(view->field("vertical"), QStringLiteral("-4"));
    EXPECT_NEAR(view->model.distance, std::hypot(12, 4), 1e-9) << "the polar values follow";
    view->findChild<QPushButton*>(c.copy ? "copy" : "ok")->click();
    EXPECT_FALSE(d.ctl->canvasState().aux_dialog) << "closed before the engine runs";
    // Closing and moving are separate turns; the engine has heard nothing until the queue is run.
    EXPECT_TRUE(engine->calls.empty());
    drain();
    EXPECT_EQ(engine->edits(), c.calls);
    ASSERT_FALSE(engine->calls.empty());
    EXPECT_EQ(engine->calls.front(), "clear preview") << "the preview goes before the real move";
  }
}

// Two documents have an engine each, and the active document changes while the dialog is open.
// Requests must follow the document that opened it, not the active one.
TEST(MoveDialog, PreviewFollowsCommittedFieldsOnTheOpenersEngineOnly) {
  PalettesScope palettes;
  DialogDoc d;
  auto engine = std::make_shared<MoveEngine>();
  d.ctl->current_pdf_engine = engine;
  DialogDoc other;
  auto otherEngine = std::make_shared<MoveEngine>();
  other.ctl->current_pdf_engine = otherEngine;
  palettes.palettes->setActiveDoc(d.ctl);
  d.ctl->x_move();
  drain();
  auto* view = d.dialog<VXMMoveDialogView>();
  ASSERT_TRUE(view);
  // Preview off: a committed field clears.
  transform_commands_type(view->field("horizontal"), QStringLiteral("5"));
  drain();
  EXPECT_EQ(engine->calls, std::vector<std::string>{"clear preview"});
  // Emptied so that the next comparison holds only what the preview sends.
  engine->calls.clear();
  // Another document becomes active: the preview still goes to the opener.
  palettes.palettes->setActiveDoc(other.ctl);
  view->findChild<QCheckBox*>("preview")->click();
  transform_commands_type(view->field("vertical"), QStringLiteral("-7"));
  drain();
  // Ticking the box sends the current values at once, 5 and 0; the committed vertical then sends 5
  // and -7.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"preview 5.000000 0.000000", "preview 5.000000 -7.000000"}));
  // The close box clears it; nothing moves; the other document heard nothing.
  engine->calls.clear();
  d.ctl->canvasState().aux_dialog->window->close();
  drain();
  EXPECT_EQ(engine->calls, std::vector<std::string>{"clear preview"});
  EXPECT_TRUE(otherEngine->calls.empty());
}

// Committing a Cartesian field recomputes distance and angle, and committing a polar field
// recomputes the two lengths. From 30, 0 the entry -40 gives distance 50 at 53.13 degrees; angle
// 90 then keeps 50 and turns it into 0, -50.
TEST(MoveDialog, TheTwoPairsFollowEachOtherOnlyWhenAFieldCommits) {
  struct Case {
    const char* field;
    const char* typed;
    double h, v, distance, angle;
  } const cases[] = {
      {"horizontal", "30", 30, 0, 30, 0},
      {"vertical", "-40", 30, -40, 50, 53.13010235415598},
      {"angle", "90", 50 * std::cos(M_PI / 2), -50, 50, 90},
      {"horizontal", "-10", -10, -50, std::hypot(10, 50), 101.30993247402021},
      {"vertical", "0", -10, 0, 10, -180},
      {"distance", "-10", 10, 0, -10, -180},
      {"angle", "0", -10, 0, -10, 0},
      {"angle", "45\u00b0", -10, 0, -10, 0},
      {"angle", "45", -10 * std::cos(M_PI / 4), 10 * std::sin(M_PI / 4), -10, 45},
  };
  const QLocale saved;
  // Number texts depend on the default locale, so it is fixed before the view is built and put
  // back at the end.
  QLocale::setDefault(QLocale(QLocale::English));
  // One view runs through all rows, and each row starts from the values the previous one left.
  // Reordering or removing a row changes the expected numbers after it.
  VXMMoveDialogView view{VXMMoveModel{}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    transform_commands_type(view.field(c.field), QString::fromUtf8(c.typed));
    // A typed negative distance is kept and points the other way: -10 at angle 45 gives -7.07
    // across and +7.07 down. Text with a degree sign is refused and changes nothing.
    EXPECT_NEAR(view.model.horizontal, c.h, 1e-12);
    EXPECT_NEAR(view.model.vertical, c.v, 1e-12);
    EXPECT_NEAR(view.model.distance, c.distance, 1e-12);
    EXPECT_NEAR(view.model.angle, c.angle, 1e-12);
  }
  // -180, not 180: the negated zero picks that end.
  VXMMoveModel left{-10, 0, 0, 0};
  // Vertical 0 is negated to -0.0, and atan2(-0.0, -10) is -π.
  left.derivePolar();
  EXPECT_EQ(left.angle, -180);
  VXMMoveModel up{0, 0, 10, 90};
  up.deriveCartesian();
  // The cosine of π/2 is about 6.1e-17 in doubles, and times 10 that leaves this residue; it is
  // not rounded to 0.
  EXPECT_NEAR(up.horizontal, 6.1e-16, 1e-17) << "kept as it is";
  EXPECT_EQ(up.vertical, -10);
  // The field shows three decimals, while the model keeps the full -7.0710678….
  EXPECT_EQ(view.field("horizontal")->text(), "-7.071");
  QLocale::setDefault(saved);
}

TEST(MoveDialog, LengthsShowTheDisplayUnitAndLeaveInPoints) {
  DialogDoc d;
  vxm::KDSettings s = d.prefs.settings();
  s.units = "mm";
  d.prefs.setSettings(s);
  auto engine = std::make_shared<MoveEngine>();
  // 72 pt are one inch, which seeds the model with 25.4 mm.
  d.ctl->current_skia_engine()->last_transform = VXMSkiaEngine::VXMLastTransform::move(72, 0, false);
  d.ctl->x_move();
  drain();
  auto* view = d.dialog<VXMMoveDialogView>();
  ASSERT_TRUE(view);
  EXPECT_NEAR(view->model.horizontal, 25.4, 1e-12) << "the last move seeds in millimetres";
  // The text is shorter than the value behind it. Reading an untouched field back from its text
  // would turn 25.4 into 25.
  EXPECT_EQ(view->field("horizontal")->text(), "25");
  // Attached only after the dialog is open, so the dialog must look up the engine when it sends
  // and not keep the one from its opening.
  d.ctl->current_pdf_engine = engine;
  view->findChild<QCheckBox*>("preview")->click();
  transform_commands_type(view->field("horizontal"), "10");
  transform_commands_type(view->field("vertical"), "1in");
  drain();
  // Horizontal is 10 mm = 10 × 72 / 25.4 = 28.346457 pt. The typed inch overrides millimetres and
  // gives 72. Only the last entry is compared, since earlier previews are in the list too.
  EXPECT_EQ(engine->edits().back(), "preview 28.346457 72.000000");
  view->findChild<QPushButton*>("ok")->click();
  drain();
  EXPECT_EQ(engine->edits().back(), "move 28.346457 72.000000");
}

TEST(MoveDialog, WithoutTheOpenersEngineNothingPreviewsAndCopyFallsBackToOk) {
  // The check below counts entries in a shared queue, so leftovers from earlier tests have to be
  // run first.
  drain();
  VXMMoveDialogView view{VXMMoveModel{}};
  std::vector<std::string> oks;
  // Copy arrives here as an OK with the flag set, because this view has been given no other
  // handler.
  view.onOK = [&](double dx, double dy, bool copy) {
    oks.push_back(std::to_string(dx) + " " + std::to_string(dy) + (copy ? " copy" : ""));
  };
  // The view asks this function for its engine, and null is a permitted answer: it then queues no
  // preview.
  view.engine = [] { return std::shared_ptr<VXMEditorEngine>(); };
  view.findChild<QCheckBox*>("preview")->click();
  EXPECT_EQ(platform::MainQueue::shared().pending(), 0u) << "no engine: no request";
  transform_commands_type(view.field("horizontal"), QStringLiteral("3"));
  view.findChild<QPushButton*>("copy")->click();
  EXPECT_EQ(oks, std::vector<std::string>{"3.000000 0.000000 copy"});
}

TEST(MoveDialog, OneFloatingDialogAtATimeAndCancelRunsNothing) {
  DialogDoc d;
  auto engine = std::make_shared<MoveEngine>();
  d.ctl->current_pdf_engine = engine;
  d.ctl->x_transform_each();
  // Transform Each is up as soon as it is asked for, whereas Move waits for the queue. That lets
  // the second request meet a dialog already open.
  ASSERT_TRUE(d.dialog<VXMTransformEachDialogView>());
  QWidget* first = d.ctl->canvasState().aux_dialog->window;
  d.ctl->x_move();
  drain();
  // The same window as before: the later request is dropped and does not replace the first dialog.
  EXPECT_EQ(d.ctl->canvasState().aux_dialog->window, first);
  EXPECT_FALSE(d.dialog<VXMMoveDialogView>()) << "the Move dialog is not shown";
  d.dialog<VXMTransformEachDialogView>()->findChild<QPushButton*>("cancel")->click();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
  drain();
  // Checks the full list, so not even a clearing of the preview may have been sent.
  EXPECT_TRUE(engine->calls.empty());
}

TEST(TransformEachDialog, ApplyHandsTheValuesAsTheyAreAndCopy) {
  DialogDoc d;
  auto engine = std::make_shared<MoveEngine>();
  d.ctl->current_pdf_engine = engine;
  d.ctl->x_transform_each();
  auto* view = d.dialog<VXMTransformEachDialogView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), "Transform Each");
  // Handed on as 50, not as the factor 0.5; the untouched second scale goes out as 100.
  transform_commands_type(view->field("scaleH"), QStringLiteral("50"));
  transform_commands_type(view->field("angle"), QStringLiteral("not a number"));
  EXPECT_EQ(view->field("angle")->text(), "0") << "refused text shows the value again";
  view->findChild<QPushButton*>("copy")->click();
  drain();
  // The refused angle goes out as the 0 it had before, and this dialog sends no preview clearing
  // ahead of the edit.
  EXPECT_EQ(engine->calls, std::vector<std::string>{"each 50.000000 100.000000 0.000000 0.000000 0.000000 copy"});
}

}  // namespace
