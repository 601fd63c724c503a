// The object, text and path-effect dialogs in a document window, with the
// real widgets, the drawing engine and the saved file: Roughen, Trim Path
// and Hatch Fill; Tracking tried live and taken back; Create Gradient Mesh;
// Blend Options; Type on a Path Options; Create Outlines' message; Change
// Case by its chord. Each step is checked in the saved text and the Edit
// menu's Undo title, and undo then save gives the file's bytes back.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialogs.h"
#include "app/dialogs/path_effect_dialogs.h"
#include "app/dialogs/text_options_dialogs.h"
#include "app/dialogs/text_value_dialog.h"
#include "app/window/base_vc.h"

#include "document_window_util.h"

namespace docwin {
namespace {

const char* const kObjectTextDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#ff0000\"/>\n"
    "  <circle id=\"b\" cx=\"300\" cy=\"80\" r=\"40\" fill=\"#0000ff\"/>\n"
    "  <path id=\"p\" d=\"M 20 180 L 380 180\" stroke=\"#000000\" fill=\"none\"/>\n"
    "  <text id=\"t\" x=\"20\" y=\"260\" font-size=\"20\" letter-spacing=\"25px\">café</text>\n"
    "  <text id=\"tp\" font-size=\"12\"><textPath href=\"#p\" startOffset=\"30\">along the line</textPath></text>\n"
    "</svg>\n";

// A window on the drawing, with its engine, model and the alerts it shows.
struct ObjectTextWindow {
  OpenWindow w{"drawing.svg", kObjectTextDrawing};
  std::shared_ptr<VXMDocManager> ctl;
  VXMSkiaModel* model = nullptr;
  std::vector<std::string> alerts;
  std::function<void(const std::string&, QWidget*)> savedPresenter;

  ObjectTextWindow() {
    if (!w.doc) return;
    ctl = w.doc->doc_gui;
    model = ctl->current_skia_engine()->skia_model();
    savedPresenter = VXMBaseVC::errorPresenter();
    VXMBaseVC::errorPresenter() = [this](const std::string& text, QWidget*) { alerts.push_back(text); };
  }
  ~ObjectTextWindow() {
    ctltest::closeOpenDialogs();
    settle();
    VXMBaseVC::errorPresenter() = savedPresenter;
  }
  // Selects the elements of the ids, then lets the selection's capabilities come in.
  void select(std::initializer_list<const char*> ids) {
    // The drawing's elements in document order.
    static const std::vector<std::string> kOrder = {"a", "b", "p", "t", "tp"};
    const VXMStrings all = model->masterSelectAllNids(std::nullopt);
    ASSERT_EQ(all.size(), kOrder.size());
    VXMStrings nids;
    for (const char* id : ids)
      nids.push_back(all.at(size_t(std::find(kOrder.begin(), kOrder.end(), id) - kOrder.begin())));
    w.canvas()->applySelectionNids(nids);
    settle();
    ctltest::advance(0.2);
    settle();
  }
  template <class View>
  std::vector<View*> open() const {
    return ctltest::openDialogViews<View>();
  }
  std::string saved() {
    w.trigger("saveDocument:");
    return slurp(w.file);
  }
  // Edit ▸ Undo's title as the user sees it on opening the Edit menu (the
  // shared menu then gets its plain titles back for later tests).
  std::string undoTitle() {
    ctltest::advance(0.25);
    settle();
    if (QAction* edit = menuItem({"Edit"}); edit && edit->menu()) Q_EMIT edit->menu()->aboutToShow();
    QAction* undo = menu().item("undo:");
    const std::string title = undo ? vxmItemTitle(undo).toStdString() : std::string();
    ctl->applyUndoRedoMenuTitles("", "");
    return title;
  }
  // Undo through the menu, then save: the file's bytes again.
  void expectUndoGivesTheBytesBack(int steps = 1) {
    if (!engineUndoes()) return;
    for (int i = 0; i < steps; ++i) w.trigger("undo:");
    EXPECT_EQ(saved(), kObjectTextDrawing) << "undo and save give the file's bytes back";
  }
};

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
  const size_t start = text.rfind('<', at);
  const size_t d = text.find(" d=\"", start);
  if (d == std::string::npos || d > text.find('>', at)) return "";
  return text.substr(d + 4, text.find('"', d + 4) - d - 4);
}

TEST(ObjectTextWindow, RoughenInMillimetresIsOneStepAndTheSameSeedGivesTheSamePath) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  DisplayUnitScope mm(t.ctl->prefs(), "mm");
  t.select({"p"});
  t.ctl->x_roughen_path();
  t.ctl->x_roughen_path();
  std::vector<VXMRoughenDialogView*> views = t.open<VXMRoughenDialogView>();
  ASSERT_EQ(views.size(), 2u) << "two at once";
  std::vector<std::shared_ptr<VXMFloatingDialog>> dialogs(VXMFloatingDialog::openDialogs().begin(),
                                                          VXMFloatingDialog::openDialogs().end());
  auto roughen = [&](VXMRoughenDialogView* view) {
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
  EXPECT_GT(std::count(d.begin(), d.end(), 'L') + std::count(d.begin(), d.end(), 'C'), 20) << d;
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  t.expectUndoGivesTheBytesBack();
  t.select({"p"});
  roughen(t.open<VXMRoughenDialogView>().at(0));
  EXPECT_TRUE(t.open<VXMRoughenDialogView>().empty());
  EXPECT_EQ(object_text_path_d(t.saved(), "p"), d) << "the same seed, the same path";
  for (const auto& dialog : dialogs) EXPECT_TRUE(dialog->didClose);
}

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
  const size_t mark = ctltest::logMark();
  t.ctl->x_hatch_fill();
  object_text_type(t.open<VXMHatchFillDialogView>().at(0)->spacingField(), "0", Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMHatchFillDialogView>().empty()) << "the dialog closed";
  EXPECT_EQ(t.model->undoCursor(), before);
  EXPECT_EQ(ctltest::logLinesWith("x_hatch_fill: nothing hatchable in the selection", mark), 1);
  EXPECT_EQ(t.saved(), kObjectTextDrawing);
}

TEST(ObjectTextWindow, TrackingIsTriedLiveCancelTakesItBackAndOkLeavesOneStep) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  t.select({"t"});
  const int64_t start = t.model->undoCursor();
  t.ctl->x_text_tracking();
  VXMTextValueDialog* view = t.open<VXMTextValueDialog>().at(0);
  EXPECT_EQ(view->valueField()->text(), "25");
  object_text_type(view->valueField(), "50");
  QTest::qWait(VXMTextValuePreview::kDelayMs + 150);
  settle();
  EXPECT_NE(t.model->serializeMaster().value_or("").find("letter-spacing=\"50px\""), std::string::npos)
      << "the trial shows on the text";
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
  object_text_type(view->valueField(), "40", Qt::Key_Return);
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(saved.find("letter-spacing=\"40px\""), std::string::npos) << saved;
  EXPECT_EQ(t.undoTitle(), "Undo " + t.model->undoLabel());
  t.expectUndoGivesTheBytesBack();
}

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
  EXPECT_NE(saved.find("<stop path=\"L 70 80\" stop-color=\"#ffffff\"/>"), std::string::npos);
  EXPECT_NE(saved.find("fill=\"url(#"), std::string::npos);
  t.expectUndoGivesTheBytesBack();
}

TEST(ObjectTextWindow, BlendOptionsStoreTheStepsOrRebuildTheSelectedBlend) {
  ObjectTextWindow t;
  ASSERT_TRUE(t.ctl);
  platform::UserDefaults& defaults = t.ctl->userDefaults();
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
  ctltest::advance(0.2);
  settle();
  ASSERT_TRUE(t.ctl->caps.blend_release_available) << "the blend is selected";
  t.ctl->x_blend_options();
  view = t.open<VXMBlendOptionsDialog>().at(0);
  EXPECT_EQ(view->stepsField()->text(), "12");
  object_text_type(view->stepsField(), "3", Qt::Key_Return);
  settle();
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
  EXPECT_EQ(view->offsetNote()->text(), "px  (path length 360 px)");
  const int64_t start = t.model->undoCursor();
  object_text_type(view->offsetField(), "-20", Qt::Key_Return);
  settle();
  EXPECT_TRUE(t.open<VXMTypeOnPathOptionsDialog>().empty());
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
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
  t.w.canvas()->setFocus();
  QTest::keyClick(t.w.canvas(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  settle();
  EXPECT_EQ(t.model->undoCursor(), start + 1);
  const std::string saved = t.saved();
  EXPECT_NE(saved.find(">CAFÉ</text>"), std::string::npos) << saved;
  EXPECT_EQ(t.undoTitle(), "Undo Change Case");
  t.expectUndoGivesTheBytesBack();
  EXPECT_EQ(t.alerts.size(), 1u);
}

}  // namespace
}  // namespace docwin
