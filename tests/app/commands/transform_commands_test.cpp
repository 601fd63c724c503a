// The Move and Transform Each dialogs: seeding from the last move, what OK
// and Apply ask of the engine (anchors in path editing, copies), and one
// floating dialog at a time.
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "engines/native/skia_engine.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

class MoveEngine : public RecordingEngine {
 public:
  bool anchors = false;
  std::vector<std::string> calls;
  static std::string n(double v) { return std::to_string(v); }
  void js_clear_preview_transform_a(VXMDone done) override {
    calls.push_back("clear preview");
    vxm_complete(done);
  }
  void js_has_selected_points_a(VXMCompletion<bool> done) override { vxm_complete(done, anchors); }
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override {
    calls.push_back("anchors " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  void js_move_selection_a(double dx, double dy, VXMDone done) override {
    calls.push_back("move " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override {
    calls.push_back("duplicate " + n(dx) + " " + n(dy));
    vxm_complete(done);
  }
  void js_transform_each_a(double sh, double sv, double mh, double mv, double angle, bool random, bool copy,
                           VXMCompletion<bool> done) override {
    calls.push_back("each " + n(sh) + " " + n(sv) + " " + n(mh) + " " + n(mv) + " " + n(angle) +
                    (random ? " random" : "") + (copy ? " copy" : ""));
    vxm_complete(done, true);
  }
};

struct DialogDoc : Fixture {
  ~DialogDoc() {
    if (ctl->aux_dialog) ctl->aux_dialog->close();
  }
  template <class View>
  View* dialog() const {
    if (!ctl->aux_dialog || !ctl->aux_dialog->window) return nullptr;
    return ctl->aux_dialog->window->findChild<View*>();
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
    d.ctl->current_skia_engine()->last_transform = c.last;
    if (c.pdf) d.ctl->pdf_model = std::make_shared<FakePdfModel>();
    d.ctl->x_move();
    EXPECT_FALSE(d.ctl->aux_dialog) << "opened in a later turn";
    drain();
    auto* view = d.dialog<VXMMoveDialogView>();
    ASSERT_TRUE(view);
    EXPECT_EQ(d.ctl->aux_dialog->window->windowTitle(), "Move");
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
    std::vector<std::string> calls;
  } const cases[] = {
      {"selection", false, false, {"clear preview", "move 12.000000 -4.000000"}},
      {"anchors in path editing", true, false, {"clear preview", "anchors 12.000000 -4.000000"}},
      {"copy moves copies, anchors or not", true, true, {"clear preview", "duplicate 12.000000 -4.000000"}},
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
    view->field("horizontal")->setText("6*2");
    Q_EMIT view->field("horizontal")->editingFinished();
    view->field("vertical")->setText("-4");
    Q_EMIT view->field("vertical")->editingFinished();
    EXPECT_NEAR(view->model.distance, std::hypot(12, 4), 1e-9) << "the polar values follow";
    view->findChild<QPushButton*>(c.copy ? "copy" : "ok")->click();
    EXPECT_FALSE(d.ctl->aux_dialog) << "closed before the engine runs";
    EXPECT_TRUE(engine->calls.empty());
    drain();
    EXPECT_EQ(engine->calls, c.calls);
  }
}

TEST(MoveDialog, OneFloatingDialogAtATimeAndCancelRunsNothing) {
  DialogDoc d;
  auto engine = std::make_shared<MoveEngine>();
  d.ctl->current_pdf_engine = engine;
  d.ctl->x_transform_each();
  ASSERT_TRUE(d.dialog<VXMTransformEachDialogView>());
  QWidget* first = d.ctl->aux_dialog->window;
  d.ctl->x_move();
  drain();
  EXPECT_EQ(d.ctl->aux_dialog->window, first);
  EXPECT_FALSE(d.dialog<VXMMoveDialogView>()) << "the Move dialog is not shown";
  d.dialog<VXMTransformEachDialogView>()->findChild<QPushButton*>("cancel")->click();
  EXPECT_FALSE(d.ctl->aux_dialog);
  drain();
  EXPECT_TRUE(engine->calls.empty());
}

TEST(TransformEachDialog, ApplyHandsTheValuesAsTheyAreAndCopy) {
  DialogDoc d;
  auto engine = std::make_shared<MoveEngine>();
  d.ctl->current_pdf_engine = engine;
  d.ctl->x_transform_each();
  auto* view = d.dialog<VXMTransformEachDialogView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(d.ctl->aux_dialog->window->windowTitle(), "Transform Each");
  view->field("scaleH")->setText("50");
  Q_EMIT view->field("scaleH")->editingFinished();
  view->field("angle")->setText("not a number");
  Q_EMIT view->field("angle")->editingFinished();
  EXPECT_EQ(view->field("angle")->text(), "0") << "refused text shows the value again";
  view->findChild<QPushButton*>("copy")->click();
  drain();
  EXPECT_EQ(engine->calls, std::vector<std::string>{"each 50.000000 100.000000 0.000000 0.000000 0.000000 copy"});
}

}  // namespace
