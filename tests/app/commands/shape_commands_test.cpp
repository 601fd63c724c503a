// Shape by numbers: the dialog's model (first-use values, the parameter
// dictionary in points, the run's memories and OK's test), and the
// controller's openers (titles, the page-centred and clicked forms, the
// operation each kind takes).
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/shape_dialog.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;
using Params = std::map<std::string, double>;

// Stands in for the active engine and logs both creation entry points into one list, so a case can
// check which entry was used as well as with what numbers. Completion is reported inside the call,
// so nothing stays open after the queue has been run.
class ShapeEngine : public RecordingEngine {
 public:
  struct Call {
    std::string op, kind;
    double x, y, w, h;
    Params params;
    // The generated comparison covers every field and compares doubles exactly, so an expected
    // position must come out without rounding, as (612 - 100) / 2 = 256 does.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  void js_create_shape_a(const std::string& kind, double x, double y, double w, double h, VXMDone done) override {
    // The plain entry has no dictionary, so params stays empty. Expected rows for it end in {}.
    calls.push_back({"shape", kind, x, y, w, h, {}});
    vxm_complete(done);
  }
  void js_create_shape_ex_a(const std::string& kind, const Params& params, double x, double y,
                            VXMDone done) override {
    // This entry receives its sizes only through params. The 0, 0 stored for w and h are fillers,
    // and expected rows must repeat them.
    calls.push_back({"ex", kind, x, y, 0, 0, params});
    vxm_complete(done);
  }
};

// A controller with the recording engine as its active engine and both dialog memories emptied.
// Build a new one per case, because the engine's list and the open dialog belong to the
// controller.
struct ShapeDoc : Fixture {
  std::shared_ptr<ShapeEngine> engine = std::make_shared<ShapeEngine>();
  ShapeDoc() {
    ctl->current_pdf_engine = engine;  // the active engine
    // The memories are reached through static functions and outlive any one dialog. Without
    // clearing them, an earlier accepted size would replace the first-use values a test counts on.
    VXMShapeDialogModel::sizeMemory().clear();
    VXMShapeDialogModel::paramMemory().clear();
  }
  ~ShapeDoc() {
    // Closing comes before draining so that work queued by the close still runs here, while the
    // engine and the base fixture's controller exist.
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
    drain();
  }
  VXMShapeDialogView* dialog() const {
    // Null covers both no dialog and a dialog without a window. findChild also gives null when the
    // window holds another kind of view, so callers assert on the result.
    if (!ctl->canvasState().aux_dialog || !ctl->canvasState().aux_dialog->window) return nullptr;
    return ctl->canvasState().aux_dialog->window->findChild<VXMShapeDialogView*>();
  }
};

// For tests that build models or views directly, without ShapeDoc and its constructor.
void clearMemories() {
  VXMShapeDialogModel::sizeMemory().clear();
  VXMShapeDialogModel::paramMemory().clear();
}

// First-use lengths are fixed in points and converted to the display unit: 100 pt is 100 × 25.4 /
// 72 = 35.2777… mm, and the corner of 10 pt becomes 3.5277… mm. Only the plain rect starts with
// corner 0; the other kinds listed start with 10 pt.
TEST(ShapeDialogModel, FirstUseValuesInTheDisplayUnit) {
  clearMemories();
  struct Case {
    const char* kind;
    VXMSetupUnits units;
    double width, height, corner, radius, radius2;
  } const cases[] = {
      {"rect", VXMSetupUnits::points, 100, 100, 0, 50, 25},
      {"roundedrect", VXMSetupUnits::points, 100, 100, 10, 50, 25},
      {"ellipse", VXMSetupUnits::points, 100, 100, 10, 50, 25},
      {"star", VXMSetupUnits::millimeters, 35.27777777777778, 35.27777777777778, 3.5277777777777777,
       17.638888888888886, 8.819444444444443},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const VXMShapeDialogModel m(c.kind, c.units);
    EXPECT_NEAR(m.width, c.width, 1e-12);
    EXPECT_NEAR(m.height, c.height, 1e-12);
    EXPECT_NEAR(m.corner, c.corner, 1e-12);
    EXPECT_NEAR(m.radius, c.radius, 1e-12);
    EXPECT_NEAR(m.radius2, c.radius2, 1e-12);
    // Counts have no unit, so the millimetre row expects the same 6 and 5 as the point rows.
    EXPECT_EQ(m.sides, 6);
    EXPECT_EQ(m.points, 5);
  }
}

// Some values are corrected and others refuse the whole dialog. A negative corner becomes 0 and 2
// sides become 3, but a width or outer radius of 0 or a negative height gives no dictionary. An
// inner radius of 0 is accepted as it stands.
TEST(ShapeDialogModel, DictionariesByKindInPoints) {
  clearMemories();
  struct Case {
    const char* what;
    const char* kind;
    std::function<void(VXMShapeDialogModel&)> edit;
    // nullopt stands for a refusal, which is not the same as an empty dictionary.
    std::optional<Params> params;
  } const cases[] = {
      {"rect without corner", "rect", [](VXMShapeDialogModel&) {}, Params{{"w", 100}, {"h", 100}}},
      {"rect with corner", "rect", [](VXMShapeDialogModel& m) { m.corner = 4; },
       Params{{"w", 100}, {"h", 100}, {"rx", 4}}},
      {"rounded, negative corner", "roundedrect", [](VXMShapeDialogModel& m) { m.corner = -3; },
       Params{{"w", 100}, {"h", 100}, {"rx", 0}}},
      {"polygon of 2 sides", "polygon", [](VXMShapeDialogModel& m) { m.sides = 2; }, Params{{"r", 50}, {"sides", 3}}},
      {"star with inner radius 0", "star", [](VXMShapeDialogModel& m) { m.radius2 = 0; },
       Params{{"r", 50}, {"r2", 0}, {"points", 5}}},
      {"ellipse", "ellipse", [](VXMShapeDialogModel& m) { m.height = 20; }, Params{{"w", 100}, {"h", 20}}},
      {"width 0", "rect", [](VXMShapeDialogModel& m) { m.width = 0; }, std::nullopt},
      {"negative height", "ellipse", [](VXMShapeDialogModel& m) { m.height = -1; }, std::nullopt},
      {"star radius 0", "star", [](VXMShapeDialogModel& m) { m.radius = 0; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMShapeDialogModel m(c.kind, VXMSetupUnits::points);
    c.edit(m);
    // The maps are compared whole, so a superfluous key fails too: a rect with corner 0 must carry
    // no rx, while roundedrect keeps rx even at 0.
    EXPECT_EQ(m.accepted(), c.params);
  }
}

TEST(ShapeDialogView, OkRemembersAcceptedValuesAndARefusalRemembersNothing) {
  clearMemories();
  // 30 × 20 mm, reopened in points.
  VXMShapeDialogView rect("rect", VXMSetupUnits::millimeters);
  // Shared by the callbacks of three views, so it holds the last dictionary handed over until it
  // is reset.
  std::optional<Params> handed;
  int cancels = 0;
  rect.onOK = [&](const Params& p) { handed = p; };
  rect.onCancel = [&] { ++cancels; };
  rect.field("width")->setText("30");
  // QLineEdit does not emit editingFinished on setText, so the commit has to be signalled by hand.
  Q_EMIT rect.field("width")->editingFinished();
  // A typed unit wins over the display unit: 2 cm in a millimetre field is 20 mm, which leaves as
  // 20 × 72 / 25.4 = 56.69… pt.
  rect.field("height")->setText("2cm");
  Q_EMIT rect.field("height")->editingFinished();
  rect.ok();
  ASSERT_TRUE(handed);
  EXPECT_NEAR(handed->at("w"), 85.03937007874016, 1e-9);
  EXPECT_NEAR(handed->at("h"), 56.69291338582677, 1e-9);
  // Compared exactly: reopening in the unit of entry must give back 30 without conversion residue.
  EXPECT_EQ(VXMShapeDialogModel(rect.kind, VXMSetupUnits::millimeters).width, 30);
  EXPECT_NEAR(VXMShapeDialogModel(rect.kind, VXMSetupUnits::points).height, 56.69291338582677, 1e-9);

  // A polygon of 2 sides hands 3 and reopens with 2.
  VXMShapeDialogView polygon("polygon", VXMSetupUnits::points);
  polygon.onOK = [&](const Params& p) { handed = p; };
  polygon.field("sides")->setText("2");
  Q_EMIT polygon.field("sides")->editingFinished();
  polygon.ok();
  EXPECT_EQ(handed->at("sides"), 3);
  EXPECT_EQ(VXMShapeDialogModel("polygon", VXMSetupUnits::points).sides, 2);
  // The stepper keeps to 3...100 and steps the typed count; typing is not held to that range.
  auto* stepper = polygon.findChild<QSpinBox*>("sides");
  ASSERT_TRUE(stepper);
  // The model holds 2, below the stepper's minimum, so the stepper rests at 3. One step up
  // therefore gives 4, not 3, and the model and the field take that over.
  EXPECT_EQ(stepper->value(), 3);
  stepper->stepUp();
  EXPECT_EQ(polygon.model.sides, 4);
  EXPECT_EQ(polygon.field("sides")->text(), "4");
  polygon.field("sides")->setText("250");
  Q_EMIT polygon.field("sides")->editingFinished();
  // The stepper is pinned at 100 while the model keeps 250, so bringing the stepper in line must
  // not write its limited value back into the model.
  EXPECT_EQ(polygon.model.sides, 250);
  EXPECT_EQ(stepper->value(), 100);

  // Width 0: Cancel's road, both memories untouched.
  const auto sizes = VXMShapeDialogModel::sizeMemory();
  // Both snapshots are copies, so a later write to either memory shows up as a difference.
  const auto params = VXMShapeDialogModel::paramMemory();
  VXMShapeDialogView refused("rect", VXMSetupUnits::points);
  // Still filled from the polygon; without the reset the check for a refusal could not pass.
  handed.reset();
  refused.onOK = [&](const Params& p) { handed = p; };
  refused.onCancel = [&] { ++cancels; };
  refused.field("width")->setText("0");
  Q_EMIT refused.field("width")->editingFinished();
  // The corner of 9 would be acceptable alone. It must still not be remembered, because the width
  // of 0 refuses the dialog as a whole.
  refused.field("corner")->setText("9");
  Q_EMIT refused.field("corner")->editingFinished();
  refused.ok();
  EXPECT_FALSE(handed);
  // The first rect view counts into the same variable, so 1 also shows that its accepted OK did
  // not call onCancel.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(VXMShapeDialogModel::sizeMemory(), sizes);
  EXPECT_EQ(VXMShapeDialogModel::paramMemory(), params);

  // Text that reads as no number leaves the value.
  VXMShapeDialogView star("star", VXMSetupUnits::points);
  star.field("radius")->setText("abc");
  Q_EMIT star.field("radius")->editingFinished();
  EXPECT_EQ(star.model.radius, 50);
  EXPECT_EQ(star.field("radius")->text(), "50");
}

// A kind without a title of its own, here triangle, still opens a dialog and is called Shape. The
// dialog is there without draining the queue.
TEST(ShapeCommands, TitlesByKind) {
  const std::pair<const char*, const char*> cases[] = {{"ellipse", "Ellipse"},     {"rect", "Rectangle"},
                                                       {"roundedrect", "Rounded Rectangle"}, {"polygon", "Polygon"},
                                                       {"star", "Star"},           {"triangle", "Shape"}};
  for (const auto& [kind, title] : cases) {
    ShapeDoc d;
    d.ctl->openShapeDialog(kind);
    ASSERT_TRUE(d.dialog());
    EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), title);
  }
}

// Shapes sized by w and h are placed by their corner, so centring takes off half the size: (792 -
// 50) / 2 = 371. The star is placed by its centre and gets 306, 396 directly. A click is used
// unchanged in both forms. A rect with rx above 0 goes out as roundedrect.
TEST(ShapeCommands, CentredOnThePageOrAtTheClick) {
  using Call = ShapeEngine::Call;
  const Params rect{{"w", 100}, {"h", 50}};
  const Params rounded{{"w", 100}, {"h", 50}, {"rx", 8}};
  const Params flat{{"w", 100}, {"h", 50}, {"rx", 0}};
  const Params star{{"r", 50}, {"r2", 25}, {"points", 5}};
  struct Case {
    const char* what;
    const char* kind;
    Params params;
    double pageW, pageH;
    // An empty click selects the page form; with a click, pageW and pageH are not used.
    std::optional<std::pair<double, double>> click;
    Call call;
  } const cases[] = {
      {"rect on a letter page", "rect", rect, 612, 792, {}, {"shape", "rect", 256, 371, 100, 50, {}}},
      {"page size 0 × 0 is letter", "rect", rect, 0, 0, {}, {"shape", "rect", 256, 371, 100, 50, {}}},
      {"rx 8 is rounded", "rect", rounded, 612, 792, {}, {"ex", "roundedrect", 256, 371, 0, 0, rounded}},
      {"rx 0 is plain", "rect", flat, 612, 792, {}, {"shape", "rect", 256, 371, 100, 50, {}}},
      {"ellipse", "ellipse", rect, 200, 100, {}, {"shape", "ellipse", 50, 25, 100, 50, {}}},
      {"rounded by its corner", "roundedrect", rounded, 612, 792, {}, {"ex", "roundedrect", 256, 371, 0, 0, rounded}},
      {"star on the page centre", "star", star, 612, 792, {}, {"ex", "star", 306, 396, 0, 0, star}},
      {"star at the click", "star", star, 612, 792, std::pair{40.0, 70.0}, {"ex", "star", 40, 70, 0, 0, star}},
      {"rect at the click", "rect", rect, 612, 792, std::pair{40.0, 70.0}, {"shape", "rect", 40, 70, 100, 50, {}}},
      {"rx 8 at the click", "rect", rounded, 612, 792, std::pair{40.0, 70.0},
       {"ex", "roundedrect", 40, 70, 0, 0, rounded}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeDoc d;
    if (c.click)
      d.ctl->createShapeAt(c.kind, c.params, c.click->first, c.click->second);
    else
      d.ctl->createShapeOnPage(c.kind, c.params, c.pageW, c.pageH);
    EXPECT_TRUE(d.engine->calls.empty()) << "in a later turn";
    drain();
    // Comparing with a one-element list also catches a shape created twice.
    EXPECT_EQ(d.engine->calls, std::vector<Call>{c.call});
  }
}

TEST(ShapeCommands, AClickOfAShapeToolOpensTheDialogAndOkCreatesAtTheClick) {
  ShapeDoc d;
  d.ctl->openGuideDialog("rect", 40, 70);
  VXMShapeDialogView* view = d.dialog();
  ASSERT_TRUE(view);
  EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), "Rectangle");
  QLineEdit* width = view->field("width");
  // The field opens already filled, so its text must be selected or the typed digits would be
  // added to it.
  width->selectAll();
  QTest::keyClicks(width, "100");
  QTest::keyClick(width, Qt::Key_Tab);
  Q_EMIT width->editingFinished();
  QLineEdit* height = view->field("height");
  height->selectAll();
  QTest::keyClicks(height, "50");
  // The height gets no editingFinished by hand, and click() does not move the focus. The expected
  // 50 depends on OK taking up text that is still being edited.
  height->setFocus();
  view->findChild<QPushButton*>("ok")->click();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog) << "closed before the shape is made";
  drain();
  EXPECT_EQ(d.engine->calls, (std::vector<ShapeEngine::Call>{{"shape", "rect", 40, 70, 100, 50, {}}}));

  // The page form reads the status row's size when it opens.
  ShapeDoc page;
  // Set before opening, because the dialog takes the page size at that moment. The first-use
  // ellipse of 100 × 100 then lands at (200 - 100) / 2 = 50 and (100 - 100) / 2 = 0.
  page.ctl->panelState().svg_bottom_panel_sui_vm.set_svg_canvas_size({200, 100});
  page.ctl->openShapeDialog("ellipse");
  page.dialog()->ok();
  drain();
  EXPECT_EQ(page.engine->calls, (std::vector<ShapeEngine::Call>{{"shape", "ellipse", 50, 0, 100, 100, {}}}));
}

}  // namespace
