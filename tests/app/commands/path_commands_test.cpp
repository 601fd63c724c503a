// The path commands: Outline Stroke's one message, the Offset Path dialog
// (display unit, one dialog at a time, OK closing before the engine runs) and
// Smooth Path's anchors before paths.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/offset_path_dialog.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Writes each path command down as text and answers at once from canned values. Any delay the
// tests see between a command and its call therefore comes from the command, not from the engine.
class PathEngine : public RecordingEngine {
 public:
  // Left as constructed it stands for a run that outlined nothing. A test sets done above zero to
  // stand for success.
  VXMOutlineStrokeResult outlined;
  std::vector<std::string> calls;
  void js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) override {
    calls.push_back("outline");
    vxm_complete(done, outlined);
  }
  void js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) override {
    // std::to_string prints six decimals, so the tests build their expected text the same way: 2
    // mm is recorded as 5.669291.
    calls.push_back("offset " + std::to_string(distance) + " " + join);
    vxm_complete(done, true);
  }
  void js_smooth_path_a(VXMCompletion<bool> done) override {
    calls.push_back("smooth");
    vxm_complete(done, true);
  }
};

struct PathDoc : Fixture {
  std::shared_ptr<PathEngine> engine = std::make_shared<PathEngine>();
  PathDoc() { ctl->current_pdf_engine = engine; }
  // Closes a dialog that a test left open, for instance after a failed check, before the
  // controller behind it goes.
  ~PathDoc() {
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
  }
  // Null when no dialog is open or its window is gone, so a test asserts on it before the first
  // use.
  VXMOffsetPathDialogView* dialog() const {
    if (!ctl->canvasState().aux_dialog || !ctl->canvasState().aux_dialog->window) return nullptr;
    return ctl->canvasState().aux_dialog->window->findChild<VXMOffsetPathDialogView*>();
  }
};

const char* kOutlineMessage =
    "Outline Stroke: only straight-segment strokes (lines, polylines, polygons, un-rounded rectangles) are supported "
    "in this version.";

// The first document's engine outlines nothing and the user is told exactly once; the second
// reports 2 outlined strokes and stays silent.
TEST(PathCommands, OutlineStrokeSaysSoOnceWhenNothingWasOutlined) {
  PathDoc nothing;
  nothing.ctl->x_outline_stroke();
  EXPECT_TRUE(nothing.engine->calls.empty()) << "in a later turn";
  // The command only queues its work. drain() runs the queued turns, and until then neither the
  // call nor the message exists.
  drain();
  EXPECT_EQ(nothing.vc->errors, std::vector<std::string>{kOutlineMessage});

  PathDoc some;
  some.engine->outlined.done = 2;
  some.ctl->x_outline_stroke();
  drain();
  EXPECT_EQ(some.engine->calls, std::vector<std::string>{"outline"});
  EXPECT_TRUE(some.vc->errors.empty());
}

TEST(PathCommands, OffsetPathDialogInTheDisplayUnitOneAtATime) {
  PathDoc d;
  vxm::KDSettings s = d.prefs.settings();
  // The unit must be in the settings before the command runs, as the dialog opens with its field
  // in that unit.
  s.units = "mm";
  d.prefs.setSettings(s);
  d.ctl->x_offset_path();
  ASSERT_TRUE(d.dialog());
  EXPECT_EQ(d.ctl->canvasState().aux_dialog->window->windowTitle(), "Offset Path");
  EXPECT_EQ(d.dialog()->field()->text(), "10") << "10 in the display unit";
  // Kept only to compare addresses: the second command must return to this very window.
  QWidget* first = d.ctl->canvasState().aux_dialog->window;
  d.ctl->x_offset_path();
  EXPECT_EQ(d.ctl->canvasState().aux_dialog->window, first) << "the open one comes forward";

  d.dialog()->field()->setText("2mm");
  // The join is chosen by its data and not by its label, and that data is the word the engine
  // receives.
  d.dialog()->joinMenu()->setCurrentIndex(d.dialog()->joinMenu()->findData("round"));
  d.dialog()->findChild<QPushButton*>("ok")->click();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog) << "OK closes the dialog at once";
  EXPECT_TRUE(d.engine->calls.empty()) << "before the engine has run";
  drain();
  // The field's 2 mm becomes 2 * 72 / 25.4, about 5.669 points.
  EXPECT_EQ(d.engine->calls, std::vector<std::string>{"offset " + std::to_string(2 * 72 / 25.4) + " round"});

  d.ctl->x_offset_path();
  // Text that is not a number must not hold up Cancel.
  d.dialog()->field()->setText("abc");
  d.dialog()->findChild<QPushButton*>("cancel")->click();
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
  drain();
  EXPECT_EQ(d.engine->calls.size(), 1u) << "Cancel runs nothing";

  // Return in the field presses OK; unedited, 10 mm leaves in points.
  d.ctl->x_offset_path();
  QTest::keyClick(d.dialog()->field(), Qt::Key_Return);
  EXPECT_FALSE(d.ctl->canvasState().aux_dialog);
  drain();
  ASSERT_EQ(d.engine->calls.size(), 2u);
  // The reopened dialog sends 10 mm with a miter join, so the 2 mm and the round join accepted
  // earlier were not carried over.
  EXPECT_EQ(d.engine->calls.back(), "offset " + std::to_string(28.34645669291339) + " miter");
}

// Runs the dialog's model without its window. An empty text stands for a field left unedited.
TEST(PathCommands, OffsetIsTypedInTheDisplayUnitAndLeavesInPoints) {
  struct Case {
    VXMSetupUnits units;
    const char* text;  // "" leaves the field as it opened
    // The offset is the value before editing, in the row's unit; points is what must come out.
    double offset, points;
  } const cases[] = {
      {VXMSetupUnits::millimeters, "", 10, 28.34645669291339},
      {VXMSetupUnits::picas, "", 2, 24},
      {VXMSetupUnits::inches, "", -0.5, -36},
      {VXMSetupUnits::points, "", 0, 0},
      {VXMSetupUnits::inches, "1", 10, 72},
      {VXMSetupUnits::inches, "(1+1)/4", 10, 36},
      {VXMSetupUnits::inches, "36pt", 10, 36},
      {VXMSetupUnits::inches, "+1in", 10, 792},
      {VXMSetupUnits::inches, "nonsense", 10, 720},
      {VXMSetupUnits::inches, "1e999", 10, 720},
      {VXMSetupUnits::inches, "inf", 10, 720},
      {VXMSetupUnits::inches, "2,5", 10, 180},
      {vxmSetupUnitsFromShort("px"), "2.5", 10, 2.5},
  };
  // From 10 inches, "+1in" adds to the current value and gives 11 * 72 = 792, while "36pt" brings
  // its own unit and stays 36. Text that gives no finite number, such as "1e999", keeps the 10
  // inches, which is 720.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.offset));
    VXMOffsetPathDialogModel m;
    m.units = c.units;
    m.offset = c.offset;
    // The shown text is built from the unit and the offset, so both are set first.
    m.text = *c.text ? c.text : m.shownText();
    double got = 0;
    std::string join;
    m.onOK = [&](double points, const std::string& j) { got = points, join = j; };
    m.ok();
    EXPECT_EQ(got, c.points);
    // Also proves that onOK ran: in the row whose result is 0, got would be 0 without any call,
    // but join would still be empty.
    EXPECT_EQ(join, "miter");
  }
}

TEST(PathCommands, OffsetFieldFollowsACommaLocale) {
  // A default QLocale copies the current default, which is put back at the end so later tests do
  // not read commas.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  VXMOffsetPathDialogModel m;
  m.offset = 2.125;
  EXPECT_EQ(m.shownText(), "2,125");
  m.offset = 1.23456;
  EXPECT_EQ(m.shownText(), "1,235") << "at most three fraction digits";
  m.text = "2,5";
  m.commit();
  EXPECT_EQ(m.offset, 2.5);
  EXPECT_EQ(m.text, "2,5");
  QLocale::setDefault(saved);
}

// A canvas whose anchor editing smooths when anchors are selected.
class SmoothingCanvas : public VXMUndoGatedCanvasView {
 public:
  bool anchors = false;
  int smoothed = 0;
  // True means the anchors were handled and the command stops there; false passes it on to the
  // engine.
  bool smoothSelectedAnchors() override {
    if (!anchors) return false;
    ++smoothed;
    return true;
  }
};

// The same canvas is used with and without selected anchors, so the engine's single call must come
// from the second run.
TEST(PathCommands, SmoothPathTakesSelectedAnchorsWithoutTheEngine) {
  PathDoc d;
  SmoothingCanvas canvas;
  d.ctl->main_skia_view = &canvas;
  canvas.anchors = true;
  d.ctl->x_smooth_path();
  drain();
  EXPECT_EQ(canvas.smoothed, 1);
  EXPECT_TRUE(d.engine->calls.empty());
  canvas.anchors = false;
  d.ctl->x_smooth_path();
  drain();
  EXPECT_EQ(d.engine->calls, std::vector<std::string>{"smooth"});
}

}  // namespace
