// The object, text and path-effect dialogs in a document window, with the
// real widgets, the drawing engine and the saved file: Roughen, Trim Path
// and Hatch Fill; Tracking tried live and taken back; Create Gradient Mesh;
// Blend Options; Type on a Path Options; Create Outlines' message; Change
// Case by its chord; Round Corners on the anchors selected in path editing;
// Area Type Options from an Option-double-click on the frame and the
// compact Text Frame Options from the canvas's request. Each step is checked in the saved text and the Edit
// menu's Undo title, and undo then save gives the file's bytes back.
#include <QAction>
#include <QComboBox>
#include <QMouseEvent>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialogs.h"
#include "app/dialogs/path_effect_dialogs.h"
#include "app/dialogs/text_options_dialogs.h"
#include "app/dialogs/text_value_dialog.h"
#include "app/window/base_vc.h"
#include "engines/core/tool.h"

#include "document_window_util.h"

namespace docwin {
namespace {

// The tests below rest on these numbers. Path p runs straight from x 20 to x 380, so it is 360
// long; t starts with a letter spacing of 25, and its é shows whether a case change handles more
// than ASCII. The elements stand in the same order as the default ids of ObjectTextWindow, and a
// new element here needs its id there too.
const char* const kObjectTextDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#ff0000\"/>\n"
    "  <circle id=\"b\" cx=\"300\" cy=\"80\" r=\"40\" fill=\"#0000ff\"/>\n"
    "  <path id=\"p\" d=\"M 20 180 L 380 180\" stroke=\"#000000\" fill=\"none\"/>\n"
    "  <text id=\"t\" x=\"20\" y=\"260\" font-size=\"20\" letter-spacing=\"25px\">café</text>\n"
    "  <text id=\"tp\" font-size=\"12\"><textPath href=\"#p\" startOffset=\"30\">along the line</textPath></text>\n"
    "</svg>\n";

// A window on a drawing (the ids of its elements in document order), with
// its engine, model and the alerts it shows.
struct ObjectTextWindow {
  // Declared before w on purpose: members are initialised in this order, and w is built from
  // drawing once bytes has been moved out. It also stays unchanged as the text that undo and save
  // are compared with.
  const std::string drawing;
  // Place in this list is the only link between an id and its element in the model, so it must
  // name every element once, in document order.
  const std::vector<std::string> order;
  OpenWindow w;
  std::shared_ptr<VXMDocManager> ctl;
  // Not owned: it points into the engine reached through ctl. Both stay null when the window has
  // no document.
  VXMSkiaModel* model = nullptr;
  std::vector<std::string> alerts;
  std::function<void(const std::string&, QWidget*)> savedPresenter;

  explicit ObjectTextWindow(std::string bytes = kObjectTextDrawing,
                            std::vector<std::string> ids = {"a", "b", "p", "t", "tp"})
      : drawing(std::move(bytes)), order(std::move(ids)), w("drawing.svg", drawing) {
    // An ASSERT can't be used in a constructor, so a failed opening only leaves ctl null. That is
    // why each test begins with ASSERT_TRUE(t.ctl) before it touches the model.
    if (!w.doc) return;
    ctl = w.doc->doc_gui;
    model = ctl->current_skia_engine()->skia_model();
    savedPresenter = VXMBaseVC::errorPresenter();
    // The presenter is shared by all windows and this one captures this, so it must be put back
    // before alerts is destroyed. Messages are collected here as text, and no alert waits for a
    // click.
    VXMBaseVC::errorPresenter() = [this](const std::string& text, QWidget*) { alerts.push_back(text); };
  }
  ~ObjectTextWindow() {
    // This runs in the destructor's body, while w, ctl and model are still alive, so a dialog that
    // reaches for its document as it closes still finds it. The old presenter returns last, so
    // messages raised while closing still land in alerts.
    ctltest::closeOpenDialogs();
    settle();
    VXMBaseVC::errorPresenter() = savedPresenter;
  }
  // Selects the elements of the ids, then lets the selection's capabilities come in.
  void select(std::initializer_list<const char*> ids) {
    // The nids come back in document order, and an id is turned into a nid by its index: with the
    // default drawing "t" is at index 3 and takes all[3]. The size check guards that pairing. An
    // id missing from order gives the index order.size(), and at() then throws rather than
    // selecting a wrong element.
    const VXMStrings all = model->masterSelectAllNids(std::nullopt);
    ASSERT_EQ(all.size(), order.size());
    VXMStrings nids;
    for (const char* id : ids) nids.push_back(all.at(size_t(std::find(order.begin(), order.end(), id) - order.begin())));
    w.canvas()->applySelectionNids(nids);
    settle();
    ctltest::advance(0.2);
    settle();
  }
  // The result is empty when no dialog of that type is open. Tests that expect one take it with
  // at(0), which throws on an empty list, so a dialog that failed to open ends the test there.
  template <class View>
  std::vector<View*> open() const {
    return ctltest::openDialogViews<View>();
  }
  // Goes through the menu's save command and reads the file from disk, so what is checked is the
  // written text and not the model's state. Every call writes the file.
  std::string saved() {
    w.trigger("saveDocument:");
    return slurp(w.file);
  }
  // Edit ▸ Undo's title as the user sees it on opening the Edit menu (the
  // shared menu then gets its plain titles back for later tests).
  std::string undoTitle() {
    ctltest::advance(0.25);
    settle();
    // The signal stands in for opening the menu, which has the Undo title brought up to date
    // without a menu on screen.
    if (QAction* edit = menuItem({"Edit"}); edit && edit->menu()) Q_EMIT edit->menu()->aboutToShow();
    QAction* undo = menu().item("undo:");
    const std::string title = undo ? vxmItemTitle(undo).toStdString() : std::string();
    ctl->applyUndoRedoMenuTitles("", "");
    return title;
  }
  // Undo through the menu, then save: the file's bytes again.
  void expectUndoGivesTheBytesBack(int steps = 1) {
    // Does nothing with an engine that can't undo. Otherwise steps must be the number of undo
    // steps made since the drawing was opened, as the comparison is with the opening bytes: one
    // too few leaves a change in the file.
    if (!engineUndoes()) return;
    for (int i = 0; i < steps; ++i) w.trigger("undo:");
    EXPECT_EQ(saved(), drawing) << "undo and save give the file's bytes back";
  }
};

// Selects the old text first, so the typed text replaces it rather than being added to it. With no
// key the field keeps the focus and the dialog stays open, which is what the live trials need; Tab
// leaves the field and Return also accepts the dialog.
void object_text_type(QLineEdit* field, const QString& text, std::optional<Qt::Key> key = std::nullopt) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  if (key) QTest::keyClick(field, *key);
}

// The d attribute of the path with the id in a saved text.
std::string object_text_path_d(const std::string& text, const char* id) {
  const size_t at = text.find(std::string("id=\"") + id + "\"");
  if (at == std::string::npos) return "";
  // The search goes back to the start of the tag because d may stand before or after id. The space
  // in the pattern keeps the end of id=" from matching as d=", and a d found past the tag's
  // closing bracket belongs to a later element, so the result is then empty.
  const size_t start = text.rfind('<', at);
  const size_t d = text.find(" d=\"", start);
  if (d == std::string::npos || d > text.find('>', at)) return "";
  return text.substr(d + 4, text.find('"', d + 4) - d - 4);
}

// The canvas's widget point that shows a world point.
QPointF object_text_at(VXMSkiaView* canvas, double x, double y) {
  // The camera matrix gives device pixels while mouse events use widget points, hence the
  // division. With a backing scale of 2, the device point (200, 160) becomes (100, 80).
  const gfx::Point d = canvas->cameraMatrix().mapPoint({x, y});
  const double bs = canvas->backingScale();
  return {d.x / bs, d.y / bs};
}

// A press and release, or a double click as the window system delivers it
// (press, release, double-click, release), each later than the last.
void object_text_mouse(VXMSkiaView* canvas, QPointF p, Qt::KeyboardModifiers mods, bool twice) {
  // Event timestamps are in milliseconds. Each call starts ten seconds after the one before, far
  // more than a double-click interval, so clicks of separate calls don't look like one double
  // click. The clock is static so that it keeps rising from test to test.
  static quint64 clock = 1'000'000'000;
  clock += 10'000;
  auto send = [&](QEvent::Type type, quint64 at) {
    const bool release = type == QEvent::MouseButtonRelease;
    // Qt reports in buttons() what is still held after the event, so a release carries no button
    // there while button() still names the left one.
    QMouseEvent e(type, p, canvas->mapToGlobal(p), Qt::LeftButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), mods);
    e.setTimestamp(at);
    QCoreApplication::sendEvent(canvas, &e);
  };
  send(QEvent::MouseButtonPress, clock);
  send(QEvent::MouseButtonRelease, clock + 20);
  if (twice) {
    // In Qt the second press of a double click arrives as a MouseButtonDblClick in place of a
    // press. Events sent straight to the widget are not combined by Qt, so it has to be sent
    // explicitly.
    send(QEvent::MouseButtonDblClick, clock + 80);
    send(QEvent::MouseButtonRelease, clock + 100);
  }
  settle();
}

// Both dialogs open before either is used. The first makes its step and the step is undone; the
// second then gets the same three values on the restored path, so equal paths show that the seed
// alone decides the randomness.
TEST(ObjectTextWindow, RoughenInMillimetresIsOneStepAndTheSameSeedGivesTheSamePath) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  DisplayUnitScope mm(t.ctl->prefs(), "mm");
  t.select({"p"});
  t.ctl->x_roughen_path();
  t.ctl->x_roughen_path();
  std::vector<VXMRoughenDialogView*> views = t.open<VXMRoughenDialogView>();
  ASSERT_EQ(views.size(), 2u) << "two at once";
  // Copies of the shared pointers keep the dialogs alive after they leave the open list, so
  // didClose can still be read at the end of the test.
  std::vector<std::shared_ptr<VXMFloatingDialog>> dialogs(VXMFloatingDialog::openDialogs().begin(),
                                                          VXMFloatingDialog::openDialogs().end());
  auto roughen = [&](VXMRoughenDialogView* view) {
    // Tab after the first two fields keeps the dialog open; Return in the last one accepts it.
    // Return any earlier would apply the effect with the remaining fields at their opening values.
    object_text_type(view->detailField(), "2", Qt::Key_Tab);
    object_text_type(view->sizeField(), "1", Qt::Key_Tab);
    object_text_type(view->seedField(), "7", Qt::Key_Return);
    settle();
  };
  const int64_t start = t.model->undoCursor();
  roughen(views[0]);
  EXPECT_EQ(t.open<VXMRoughenDialogView>().size(), 1u);
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string first = t.saved();
  const std::string d = object_text_path_d(first, "p");
  EXPECT_NE(d, "M 20 180 L 380 180") << first;
  // The drawing's path has a single L, so more than 20 segments show that the line was divided and
  // not just moved.
  EXPECT_GT(std::count(d.begin(), d.end(), 'L') + std::count(d.begin(), d.end(), 'C'), 20) << d;
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  t.expectUndoGivesTheBytesBack();
  t.select({"p"});
  roughen(t.open<VXMRoughenDialogView>().at(0));
  EXPECT_TRUE(t.open<VXMRoughenDialogView>().empty());
  EXPECT_EQ(object_text_path_d(t.saved(), "p"), d) << "the same seed, the same path";
  for (const auto& dialog : dialogs) EXPECT_TRUE(dialog->didClose);
}

// The trim must change the path in one step. The hatch is the opposite case: spacing 0 is accepted
// by the dialog, which closes, but the command then finds nothing to do, so the undo cursor and
// the file stay as they were.
TEST(ObjectTextWindow, TrimPathIsOneStepAndHatchFillWithSpacingZeroOnlyWarns) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"p"});
  const int64_t start = t.model->undoCursor();
  t.ctl->x_trim_path();
  VXMTrimPathDialogView* trim = t.open<VXMTrimPathDialogView>().at(0);
  object_text_type(trim->startField(), "20", Qt::Key_Tab);
  object_text_type(trim->endField(), "80", Qt::Key_Return);
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(object_text_path_d(saved, "p"), "M 20 180 L 380 180") << saved;
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  t.expectUndoGivesTheBytesBack();

  t.select({"a"});
  const int64_t before = t.model->undoCursor();
  // Taken before the command runs, so the count below leaves out anything logged earlier. Exactly
  // one line is expected: the warning must neither be missing nor repeat.
  const size_t mark = ctltest::logMark();
  t.ctl->x_hatch_fill();
  object_text_type(t.open<VXMHatchFillDialogView>().at(0)->spacingField(), "0", Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMHatchFillDialogView>().empty()) << "the dialog closed";
  EXPECT_EQ(t.model->undoCursor(), before);
  EXPECT_EQ(ctltest::logLinesWith("x_hatch_fill: nothing hatchable in the selection", mark), 1);
  EXPECT_EQ(t.saved(), kObjectTextDrawing);
}

// A live trial is a real change to the model. Cancel must therefore return the cursor to where it
// began, however many values were tried, and OK must leave one step and not one for each trial.
TEST(ObjectTextWindow, TrackingIsTriedLiveCancelTakesItBackAndOkLeavesOneStep) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"t"});
  const int64_t start = t.model->undoCursor();
  t.ctl->x_text_tracking();
  VXMTextValueDialog* view = t.open<VXMTextValueDialog>().at(0);
  EXPECT_EQ(view->valueField()->text(), "25");
  object_text_type(view->valueField(), "50");
  // The preview starts after a real delay, so the test has to wait in real time with the event
  // loop running. The extra 150 ms leave room for the timer to fire and the change to be made.
  QTest::qWait(VXMTextValuePreview::kDelayMs + 150);
  settle();
  // Read from the model and not through saved(), so that the trial is seen without writing the
  // file while the dialog is still open.
  EXPECT_NE(t.model->serializeMaster().value_or("").find("letter-spacing=\"50px\""), std::string::npos)
      << "the trial shows on the text";
  // A second value is tried before Escape, so going back by just the last change would leave 50 on
  // the text and fail the checks.
  object_text_type(view->valueField(), "60");
  QTest::qWait(VXMTextValuePreview::kDelayMs + 150);
  settle();
  QTest::keyClick(view->valueField(), Qt::Key_Escape);
  settle();
  EXPECT_TRUE(t.open<VXMTextValueDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start);
  EXPECT_EQ(t.saved(), kObjectTextDrawing);

  t.select({"t"});
  t.ctl->x_text_tracking();
  view = t.open<VXMTextValueDialog>().at(0);
  // Return follows the typing with no wait for the preview, so OK has to apply the 40 itself.
  object_text_type(view->valueField(), "40", Qt::Key_Return);
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(saved.find("letter-spacing=\"40px\""), std::string::npos) << saved;
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  t.expectUndoGivesTheBytesBack();
}

// Cancel may undo only its own trial, and only while that is the latest step. An undo made without
// checking would take back the earlier nudge in the first half, and the nudge of b in the second.
TEST(ObjectTextWindow, TrackingCancelKeepsEveryStepItDidNotMake) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  // With no text selected the trial changes nothing: Cancel keeps the earlier step.
  t.select({"a"});
  t.ctl->handleNudge(false, 1, 0);
  settle();
  const int64_t afterNudge = t.model->undoCursor();
  t.ctl->x_text_tracking();
  VXMTextValueDialog* view = t.open<VXMTextValueDialog>().at(0);
  object_text_type(view->valueField(), "50");
  QTest::qWait(VXMTextValuePreview::kDelayMs + 150);
  settle();
  view->pressCancel();
  settle();
  EXPECT_EQ(t.model->undoCursor(), afterNudge) << "the nudge stays";

  // A nudge of another shape while the dialog is open: Cancel undoes nothing.
  t.select({"t"});
  t.ctl->x_text_tracking();
  view = t.open<VXMTextValueDialog>().at(0);
  object_text_type(view->valueField(), "50");
  QTest::qWait(VXMTextValuePreview::kDelayMs + 150);
  settle();
  // The trial counts as one step here and the nudge of b as the next. Since the nudge now lies on
  // top, Cancel can't remove the trial without removing the nudge too, so it leaves both and the
  // 50 reaches the file.
  ASSERT_EQ(t.model->undoCursor(), afterNudge + 1);
  t.select({"b"});
  t.ctl->handleNudge(false, 0, 1);
  settle();
  ASSERT_EQ(t.model->undoCursor(), afterNudge + 2);
  view->pressCancel();
  settle();
  EXPECT_EQ(t.model->undoCursor(), afterNudge + 2) << "both the trial and the nudge stay";
  const std::string saved = t.saved();
  EXPECT_NE(saved.find("letter-spacing=\"50px\""), std::string::npos) << saved;
}

TEST(ObjectTextWindow, CreateGradientMeshSeedsFromTheFillAndMakesOneStep) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"t"});
  t.ctl->x_create_gradient_mesh();
  EXPECT_TRUE(t.open<VXMCreateGradientMeshDialog>().empty()) << "nothing meshable: no window";
  t.select({"a"});
  t.ctl->x_create_gradient_mesh();
  ASSERT_EQ(t.open<VXMCreateGradientMeshDialog>().size(), 1u);
  VXMCreateGradientMeshDialog* view = t.open<VXMCreateGradientMeshDialog>().at(0);
  // The seed colour comes from the fill #ff0000 of the rectangle, written in capitals.
  EXPECT_EQ(view->seed, "#FF0000");
  EXPECT_EQ(view->rowsField()->text(), "4");
  EXPECT_EQ(view->colsField()->text(), "4");
  const int64_t start = t.model->undoCursor();
  view->okButton()->click();
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(saved, kObjectTextDrawing);
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  // 4 rows of 4 patches: 5 × 5 mesh points, white at the centre (100, 80).
  auto count = [&saved](const std::string& part) {
    size_t n = 0;
    for (size_t at = saved.find(part); at != std::string::npos; at = saved.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<meshrow>"), 4u) << saved;
  EXPECT_EQ(count("<meshpatch>"), 16u);
  // The rectangle is 120 × 80, so a patch is 30 wide and 20 high, with mesh points at x 40, 70,
  // 100, 130, 160 and y 40, 60, 80, 100, 120. This stop is an edge that runs left from (100, 80)
  // to (70, 80), and a stop's colour belongs to the point where its edge begins, hence white at
  // the centre.
  EXPECT_NE(saved.find("<stop path=\"L 70 80\" stop-color=\"#ffffff\"/>"), std::string::npos);
  EXPECT_NE(saved.find("fill=\"url(#"), std::string::npos);
  t.expectUndoGivesTheBytesBack();
}

TEST(ObjectTextWindow, BlendOptionsStoreTheStepsOrRebuildTheSelectedBlend) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  platform::UserDefaults& defaults = t.ctl->userDefaults();
  // The step count outlives a dialog in the user defaults. Removing it makes the dialog open at 8
  // whatever ran before, and it is removed again at the end so that the 12 or 3 doesn't reach
  // other tests.
  defaults.remove("vxm_blend_steps");
  const int64_t start = t.model->undoCursor();
  t.ctl->x_blend_options();
  VXMBlendOptionsDialog* view = t.open<VXMBlendOptionsDialog>().at(0);
  EXPECT_EQ(view->stepsField()->text(), "8");
  object_text_type(view->stepsField(), "12", Qt::Key_Return);
  settle();
  EXPECT_EQ(defaults.integer("vxm_blend_steps"), 12);
  EXPECT_EQ(t.model->undoCursor(), start) << "no blend: no step";

  t.select({"a", "b"});
  t.ctl->x_blend_make();
  settle();
  ASSERT_EQ(t.model->undoCursor(), start + 1) << "a blend of 12 steps";
  const std::string blended = t.saved();
  // The menu state learns about the new selection a little later, so time has to pass before
  // blend_release_available is read.
  ctltest::advance(0.2);
  settle();
  ASSERT_TRUE(t.ctl->menuState().caps.blend_release_available) << "the blend is selected";
  t.ctl->x_blend_options();
  view = t.open<VXMBlendOptionsDialog>().at(0);
  EXPECT_EQ(view->stepsField()->text(), "12");
  object_text_type(view->stepsField(), "3", Qt::Key_Return);
  settle();
  // With a blend selected, the same dialog rebuilds it, which is a step of its own: one for making
  // the blend and one for the new count. Hence two undos at the end.
  EXPECT_EQ(t.model->undoCursor(), start + 2);
  EXPECT_NE(t.saved(), blended);
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  defaults.remove("vxm_blend_steps");
  t.expectUndoGivesTheBytesBack(2);
}

TEST(ObjectTextWindow, TypeOnAPathOffsetBelowZeroSendsZeroInOneStep) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"tp"});
  t.ctl->x_type_on_path_options();
  settle();
  ASSERT_EQ(t.open<VXMTypeOnPathOptionsDialog>().size(), 1u);
  VXMTypeOnPathOptionsDialog* view = t.open<VXMTypeOnPathOptionsDialog>().at(0);
  EXPECT_EQ(view->offsetField()->text(), "30");
  // The length is that of path p, 380 − 20 = 360.
  EXPECT_EQ(view->offsetNote()->text(), "px  (path length 360 px)");
  const int64_t start = t.model->undoCursor();
  object_text_type(view->offsetField(), "-20", Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMTypeOnPathOptionsDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  // The −20 is raised to 0, and an offset of 0 is written by leaving the attribute out, which
  // means the same in SVG. Only tp had a startOffset, so searching the whole file is enough.
  EXPECT_EQ(saved.find("startOffset"), std::string::npos) << "offset 0: " << saved;
  EXPECT_EQ(t.undoTitle(), "Undo Type on a Path Options");
  t.expectUndoGivesTheBytesBack();
}

TEST(ObjectTextWindow, CreateOutlinesOnAShapeSaysSoOnceAndChangeCaseByItsChord) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"a"});
  t.ctl->x_create_outlines();
  settle();
  EXPECT_EQ(t.alerts, std::vector<std::string>{"Create Outlines: nothing to convert — select a text object."});

  t.select({"t"});
  const int64_t start = t.model->undoCursor();
  // The chord is a key press sent to the canvas, so the canvas takes the focus first.
  t.w.canvas()->setFocus();
  QTest::keyClick(t.w.canvas(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(saved.find(">CAFÉ</text>"), std::string::npos) << saved;
  EXPECT_EQ(t.undoTitle(), "Undo Change Case");
  t.expectUndoGivesTheBytesBack();
  // Still only the message from Create Outlines: Change Case raised none.
  EXPECT_EQ(t.alerts.size(), 1u);
}

// A rectangle path, and an area text 160 × 80 without insets.
const char* const kPathAreaDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <path id=\"r\" d=\"M 40 40 L 160 40 L 160 120 L 40 120 Z\" fill=\"#ff0000\"/>\n"
    "  <text id=\"at\" x=\"200\" y=\"150\" font-family=\"sans-serif\" font-size=\"12\" data-vxm-area=\"160,80\" "
    "data-vxm-text=\"one two three four five\"/>\n"
    "</svg>\n";

// The value of an attribute of the element with the id in a saved text; "-" when it has none.
std::string object_text_attr(const std::string& text, const char* id, const char* attr) {
  // An empty result means that there is no such element, which keeps a lost element apart from a
  // lost attribute.
  const size_t at = text.find(std::string("id=\"") + id + "\"");
  if (at == std::string::npos) return "";
  const size_t start = text.rfind('<', at), end = text.find('>', at);
  const size_t a = text.find(std::string(" ") + attr + "=\"", start);
  if (a == std::string::npos || a > end) return "-";
  // Skips the space, the name, the equals sign and the quote: for data-vxm-area, 13 letters long,
  // the value starts 16 characters after a.
  const size_t v = a + std::strlen(attr) + 3;
  return text.substr(v, text.find('"', v) - v);
}

TEST(ObjectTextWindow, RoundCornersOnTheAnchorsSelectedInPathEditingIsOneStep) {
  ObjectTextWindow t(kPathAreaDrawing, {"r", "at"});
  ASSERT_TRUE(t.ctl);
  vxm::KDPrefUIObj& prefs = t.ctl->prefs();
  // The test changes the stored radius, so the settings are kept here and put back before it ends.
  const vxm::KDSettings before = prefs.settings();
  // The command as a menu item sends it; it is offered only in path editing.
  QAction roundCorners("Round Corners…");
  // validate() is given only the item, so the command's name has to be on it.
  roundCorners.setObjectName("x_round_selected_corners");
  QObject::connect(&roundCorners, &QAction::triggered,
                   [&roundCorners] { VXMResponderChain::sendAction("x_round_selected_corners", &roundCorners); });
  EXPECT_FALSE(VXMResponderChain::validate(&roundCorners));
  // The direct-selection tool: a click inside the path enters path editing with its anchors selected.
  t.ctl->ensureToolAvailable(vxm_tool::tool_direct_select);
  settle();
  VXMSkiaView* canvas = t.w.canvas();
  ASSERT_EQ(canvas->activeTool, "directselect");
  // (100, 80) is the middle of the rectangle, inside the fill and well away from its four anchors,
  // so the click doesn't pick a single one.
  object_text_mouse(canvas, object_text_at(canvas, 100, 80), Qt::NoModifier, false);
  ASSERT_TRUE(canvas->pathEditActive());
  ASSERT_EQ(canvas->pathEditSelectedAnchorInfo().at("count"), 4) << "the four anchors";
  const int64_t start = t.model->undoCursor();
  ASSERT_EQ(t.saved(), t.drawing) << "entering path editing changed nothing";

  ASSERT_TRUE(VXMResponderChain::validate(&roundCorners)) << "offered in path editing";
  roundCorners.trigger();
  settle();
  VXMRoundCornersDialog* view = t.open<VXMRoundCornersDialog>().at(0);
  object_text_type(view->radiusField(), "8", Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMRoundCornersDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  EXPECT_EQ(t.undoTitle(), "Undo Round corners");
  const std::string saved = t.saved();
  // At the corner (160, 40) the top edge now ends at 152,40, and a curve with the old corner as
  // its control point leads to 160,48.
  const std::string d = object_text_path_d(saved, "r");
  // Each corner cut 8 along both of its sides and joined by a curve.
  EXPECT_EQ(d, "M48,40L152,40Q160,40 160,48L160,112Q160,120 152,120L48,120Q40,120 40,112L40,48Q40,40 48,40z");
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-area"), "160,80") << "the area text is untouched";

  // The radius is remembered: a new settings holder reads 8.
  vxm::KDPrefUIObj reread(t.ctl->userDefaults());
  reread.load_pref();
  EXPECT_EQ(reread.settings().round_corners_radius, 8);
  // A stored radius out of range opens at 10.
  vxm::KDSettings wide = prefs.settings();
  // Only the radius differs from the current settings. The value is not brought to the nearest
  // limit: the field falls back to 10.
  wide.round_corners_radius = 100.5;
  prefs.setSettings(wide);
  t.ctl->x_round_selected_corners();
  view = t.open<VXMRoundCornersDialog>().at(0);
  EXPECT_EQ(view->radiusField()->text(), "10");
  view->pressCancel();
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1) << "Cancel changes nothing";
  prefs.setSettings(before);
  t.expectUndoGivesTheBytesBack();
}

TEST(ObjectTextWindow, AreaTypeOptionsFromTheFrameAndTextFrameOptionsFromTheCanvasAreOneStepEach) {
  ObjectTextWindow t(kPathAreaDrawing, {"r", "at"});
  ASSERT_TRUE(t.ctl);
  VXMSkiaView* canvas = t.w.canvas();
  const int64_t start = t.model->undoCursor();
  // Type ▸ Area Type Options is offered for an area text only.
  QAction areaTypeItem("Area Type Options…");
  areaTypeItem.setObjectName("x_area_type_options");
  t.select({"r"});
  EXPECT_FALSE(VXMResponderChain::validate(&areaTypeItem));
  t.select({"at"});
  EXPECT_TRUE(VXMResponderChain::validate(&areaTypeItem));
  // Nothing is selected before the double click, so the dialog must find its text from the frame
  // under the pointer.
  t.select({});

  // Alt+double-click on the frame: the full form, insets linked.
  object_text_mouse(canvas, object_text_at(canvas, 280, 210), Qt::AltModifier, true);
  ASSERT_EQ(t.open<VXMAreaTypeOptionsDialog>().size(), 1u);
  EXPECT_EQ((*VXMFloatingDialog::openDialogs().begin())->window->windowTitle(), "Area Type Options");
  VXMAreaTypeOptionsDialog* full = t.open<VXMAreaTypeOptionsDialog>().at(0);
  EXPECT_FALSE(full->compact);
  EXPECT_FALSE(canvas->textEdit) << "no text session";
  EXPECT_TRUE(full->insetChained);
  EXPECT_EQ(full->field("width")->text(), "160");
  EXPECT_EQ(full->field("height")->text(), "80");
  object_text_type(full->field("width"), "150", Qt::Key_Tab);
  object_text_type(full->field("insetTop"), "6", Qt::Key_Tab);
  EXPECT_EQ(full->field("insetLeft")->text(), "6") << "linked";
  QTest::keyClick(full->field("height"), Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMAreaTypeOptionsDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  EXPECT_EQ(t.undoTitle(), "Undo Text");
  std::string saved = t.saved();
  // Width, height, the four insets and the alignment; the first baseline is left as it was.
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-area"), "150,80") << saved;
  // Four equal insets are stored as one number. An attribute that stays at its default is not
  // written, which gives the "-" of the next two checks.
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-inset"), "6");
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-valign"), "-");
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-firstbaseline"), "-");

  // The canvas's "areatext" request: the compact form. Unlinked, one inset
  // and the alignment change; the size stays.
  ASSERT_EQ(canvas->selection().size(), 1u);
  t.ctl->openGuideDialog("areatext", 0, 0);
  ASSERT_EQ(t.open<VXMAreaTypeOptionsDialog>().size(), 1u);
  EXPECT_EQ((*VXMFloatingDialog::openDialogs().begin())->window->windowTitle(), "Text Frame Options");
  VXMAreaTypeOptionsDialog* compact = t.open<VXMAreaTypeOptionsDialog>().at(0);
  EXPECT_TRUE(compact->compact);
  // The compact form has no size fields and field() returns null for them, so a caller must know
  // the form before using the result.
  EXPECT_EQ(compact->field("width"), nullptr);
  EXPECT_TRUE(compact->insetChained);
  EXPECT_EQ(compact->field("insetTop")->text(), "6");
  QTest::mouseClick(compact->linkButton(), Qt::LeftButton);
  EXPECT_FALSE(compact->insetChained);
  object_text_type(compact->field("insetLeft"), "12", Qt::Key_Tab);
  EXPECT_EQ(compact->field("insetTop")->text(), "6") << "unlinked";
  QComboBox* align = compact->alignPicker();
  align->setCurrentIndex(align->findData(QString("bottom")));
  // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by the
  // user, so the test emits it itself.
  Q_EMIT align->activated(align->currentIndex());
  QTest::keyClick(compact->field("insetTop"), Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMAreaTypeOptionsDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start + 2);
  EXPECT_EQ(t.undoTitle(), "Undo Text");
  saved = t.saved();
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-area"), "150,80") << saved;
  // The insets now differ, so all four are written, with the left one last: the 12 typed there,
  // and 6 for the other three.
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-inset"), "6,6,6,12");
  EXPECT_EQ(object_text_attr(saved, "at", "data-vxm-valign"), "bottom");
  t.expectUndoGivesTheBytesBack(2);
}

}  // namespace
}  // namespace docwin
