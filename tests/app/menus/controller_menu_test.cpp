// The controller's page display, Select commands and edit-action routing,
// and the Layout menu's dialogs.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/controller/layout_dialogs.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_targets.h"
#include "platform/core/perf_trace.h"
#include "menu_test_util.h"

using namespace menutest;
using ctltest::FakePdfModel;
using ctltest::Fixture;

namespace {

// Drives page display, Select, edit routing and the Layout dialogs against recording fakes, so
// each test asserts on what reached the model, the canvas, the log or the stored defaults. Shared
// hooks (the criterion runner, the dialog runner, the menu document source) are replaced by
// lambdas that capture a test's locals, so a test has to restore or clear them before it returns.
// Tests with several windows build one Fixture per window and join them to one store with
// setStores, which is how a command on one controller is seen to reach the others.
class LayoutRecordingPdfModel : public FakePdfModel {
 public:
  // One entry per call, in call order, so back() is the layout applied last and the size shows how
  // often the model was asked.
  std::vector<std::string> layouts;
  bool changes = true;
  bool applyFacingPageLayout(bool facing, bool cover) override {
    // Both flags are recorded independently: cover is noted even when facing is false, which gives
    // "single+cover".
    layouts.push_back(std::string(facing ? "facing" : "single") + (cover ? "+cover" : ""));
    return changes;
  }
};

// An engine with page navigation (feature 38), as a PDF document's.
class PageNavigationEngine : public ctltest::RecordingEngine {
 public:
  // Replaces the base engine's answer for every tool: ordinal 38 is supported and all others are
  // refused.
  bool supportsTool(vxm_tool tool) const override { return vxm_tool_ordinal(tool) == 38; }
};

// The buffer has the size of the whole ring, so one copy can hold everything still in it. Names
// are copied into strings and so outlive the buffer.
std::vector<std::string> perfEventsSince(uint32_t since) {
  std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
  const size_t n = vxm_perf_copy_since(events.data(), events.size(), since);
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.emplace_back(events[i].name);
  return names;
}

// Takes the last copied event as the newest and returns 0 for an empty ring. Call it before the
// action under test and hand the result to perfEventsSince.
uint32_t lastPerfSeq() {
  std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
  const size_t n = vxm_perf_copy_since(events.data(), events.size(), 0);
  return n ? events[n - 1].seq : 0;
}

}  // namespace

// The stored mode is matched exactly, case included: "Facing" and the unknown "spread" both fall
// back to "continuous", as a missing key does.
TEST(PageDisplay, ReadingRules) {
  struct Case {
    std::optional<std::string> stored;
    const char* mode;
  } cases[] = {{std::nullopt, "continuous"}, {"single", "single"}, {"facing", "facing"},
               {"Facing", "continuous"},     {"spread", "continuous"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    platform::UserDefaults d("");
    // The first case writes nothing, so it tests a missing key and not an empty string.
    if (c.stored) d.set_string("VXMPdfPageDisplay", *c.stored);
    EXPECT_EQ(VXMDocManager::storedPageDisplay(d), c.mode);
  }
  Fixture f;
  EXPECT_TRUE(VXMDocManager::storedFacingCoverPage(f.defaults)) << "absent reads as true";
  f.ctl->x_toggle_facing_cover();
  // The optional tells a stored false from a missing key, which a plain bool could not.
  EXPECT_EQ(f.defaults.boolean("VXMPdfFacingCoverPage"), std::optional<bool>(false))
      << "toggling on a fresh install stores false";
  // A QVariant holding 42 converts to the text "42" on request, so being convertible must not be
  // enough for a value to be stored.
  f.ctl->x_set_page_display(QVariant(42));
  EXPECT_FALSE(f.defaults.contains("VXMPdfPageDisplay")) << "data that is not a string changes nothing";
}

TEST(PageDisplay, SinglePageOnADrawingAndFacingInEveryPdfDocument) {
  vxm_perf_set_enabled(true);
  Fixture drawing, pdfA;
  VXMUndoGatedCanvasView a, b;
  drawing.ctl->main_skia_view = &a;
  pdfA.ctl->main_skia_view = &b;
  auto model = std::make_shared<LayoutRecordingPdfModel>();
  // The commands below go to the drawing's controller, while the recording model sits on the other
  // one. Whatever it records has therefore crossed from one document to the other.
  pdfA.ctl->pdf_model = model;
  // Both controllers read the same store, as windows read the standard defaults.
  pdfA.ctl->setStores(&drawing.defaults, &drawing.prefs);

  // Marked before the command, so events left in the ring by earlier tests are not counted.
  const uint32_t since = lastPerfSeq();
  drawing.ctl->x_set_page_display(QString("single"));
  EXPECT_EQ(drawing.defaults.string("VXMPdfPageDisplay"), std::optional<std::string>("single"));
  EXPECT_TRUE(a.singlePageActive());
  EXPECT_TRUE(b.singlePageActive()) << "every open document";
  // Exactly one call for one command. The cover is on because its key is still absent, and absent
  // reads as true.
  EXPECT_EQ(model->layouts, (std::vector<std::string>{"single+cover"}));
  const std::vector<std::string> events = perfEventsSince(since);
  EXPECT_EQ(std::count(events.begin(), events.end(), "USER: page display (single)"), 2)
      << "one trace event per document, the drawing's too";

  drawing.ctl->x_set_page_display(QString("facing"));
  EXPECT_FALSE(a.singlePageActive());
  EXPECT_EQ(model->layouts.back(), "facing+cover");
  // The toggle also re-applies the layout: the cover setting goes from absent (true) to false, so
  // the model gets "facing" without "+cover".
  drawing.ctl->x_toggle_facing_cover();
  EXPECT_EQ(model->layouts.back(), "facing");

  // "high" arrives at the canvases as quality 2, on both of them although one controller was
  // called.
  drawing.ctl->x_set_display_performance(QString("high"));
  EXPECT_EQ(a.displayQuality(), 2);
  EXPECT_EQ(b.displayQuality(), 2);
  // Tracing is a global switch, so it is turned off again for the tests that follow.
  vxm_perf_set_enabled(false);
}

// Select Again repeats the last criterion that x_select_advanced ran with success. An answer of 0
// (nothing selected) counts as success, -1 as not run.
TEST(SelectCommands, AdvancedSelectionAndSelectAgain) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  f.ctl->main_skia_view = &canvas;
  std::vector<std::string> ran;
  // Captured by reference below, so assigning to it later changes the outcome of the next run.
  int64_t answer = 0;
  // The hook is reached by reference and shared by all controllers, so the former function is kept
  // here and put back at the end.
  auto saved = VXMDocManager::canvasSelectByCriterion();
  VXMDocManager::canvasSelectByCriterion() = [&](VXMSkiaView*, const std::string& c) {
    ran.push_back(c);
    return answer;
  };
  const size_t mark = ctltest::logMark();
  f.ctl->x_select_advanced(QString("again"));
  EXPECT_TRUE(ran.empty()) << "Select Again before any criterion does nothing";
  EXPECT_EQ(ctltest::logLinesWith("Select ▸", mark), 0);

  f.ctl->x_select_advanced(QString("fill-color"));  // selects nothing but runs: a success
  EXPECT_TRUE(f.ctl->menuState().select_again_available);
  EXPECT_EQ(f.ctl->menuState().last_select_kind, std::optional<std::string>("fill-color"));
  f.ctl->x_select_advanced(QString("again"));
  // The hook receives the remembered criterion, not the word "again", and the repeat leaves that
  // criterion remembered.
  EXPECT_EQ(ran, (std::vector<std::string>{"fill-color", "fill-color"}));
  EXPECT_EQ(f.ctl->menuState().last_select_kind, std::optional<std::string>("fill-color"));

  answer = -1;
  f.ctl->x_select_advanced(QString("stroke-color"));
  EXPECT_EQ(f.ctl->menuState().last_select_kind, std::optional<std::string>("fill-color"))
      << "a failed run is not remembered";
  EXPECT_EQ(ctltest::logLinesWith("Select ▸ stroke-color: no reference element — criterion not run", mark), 1);

  f.ctl->x_select_same(QString("opacity"));
  EXPECT_EQ(ran.back(), "opacity");
  EXPECT_EQ(f.ctl->menuState().last_select_kind, std::optional<std::string>("fill-color"))
      << "Select Same leaves Again alone";
  f.ctl->x_select_same(QVariant());
  // Still four runs: fill-color twice, stroke-color and opacity. The empty QVariant never reached
  // the hook.
  EXPECT_EQ(ran.size(), 4u);
  VXMDocManager::canvasSelectByCriterion() = saved;
}

// A non-null supplementalTarget means the canvas takes the action. Null leaves it to its usual
// receiver, such as the text field being edited.
TEST(EditRouting, EditActionsGoToTheCanvasUnlessATextFieldIsEdited) {
  Fixture f;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* canvas = new VXMUndoGatedCanvasView;
  auto* field = new QLineEdit;
  // Adding the widgets to the layout makes them children of the window, which deletes them when it
  // goes out of scope.
  layout->addWidget(canvas);
  layout->addWidget(field);
  std::vector<std::string> editorActions;
  canvas->onEditorAction = [&](const std::string& a) { editorActions.push_back(a); };
  f.ctl->main_skia_view = canvas;
  VXMDocManagerResponder responder(f.ctl);
  window.show();

  struct Case {
    const char* what;
    QWidget* focus;
    const char* action;
    bool toCanvas;
  } cases[] = {
      {"copy with the canvas focused", canvas, "copy:", true},
      {"paste with nothing text-like focused", nullptr, "paste:", true},
      {"copy while a text field is edited", field, "copy:", false},
      {"selectAll: is never redirected", canvas, "selectAll:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.focus) {
      // Activation comes first: in an inactive window Qt only remembers the focus request, and the
      // application's focus widget would not change.
      window.activateWindow();
      c.focus->setFocus();
    } else {
      // Takes the focus off the previous case's widget and puts it on a plain widget that edits no
      // text.
      window.setFocus();
    }
    EXPECT_EQ(responder.supplementalTarget(c.action) != nullptr, c.toCanvas);
  }
}

TEST(LayoutDialogs, MasterPickerTitlesPreselectionAndAnswers) {
  app();
  const std::vector<VXMLayoutMaster> masters = {{"m1", "Master", "A", 0, {}}, {"m2", "Cover", "", 0, {}}};
  EXPECT_EQ(vxmMasterMenuTitle(masters[0]), "A-Master");
  EXPECT_EQ(vxmMasterMenuTitle(masters[1]), "Cover");
  VXMLayoutPage p0, p1;
  p0.index = 0;
  p1.index = 1;
  p1.masterId = "m2";
  const std::vector<VXMLayoutSpread> spreads = {{"s", {p0, p1}}};
  // Row 0 is [None], so a master at index i is on row i + 1. Page 1 uses "m2", index 1, hence row
  // 2.
  EXPECT_EQ(vxmPreselectedMasterRow(masters, spreads, 1), 2) << "after [None] and the first master";
  // Page 0 names no master, which also selects [None].
  EXPECT_EQ(vxmPreselectedMasterRow(masters, spreads, 0), 0);
  EXPECT_EQ(vxmPreselectedMasterRow(masters, spreads, 7), 0) << "a page not found leaves [None]";

  auto saved = vxmLayoutDialogRunner();
  struct Case {
    int pick;  // -1: cancel
    VXMMasterChoice expected;
  } cases[] = {{1, {VXMMasterChoice::Kind::master, "m1"}},
               {0, {VXMMasterChoice::Kind::noMaster, ""}},
               {-1, {VXMMasterChoice::Kind::cancelled, ""}}};
  for (const Case& c : cases) {
    QStringList offered;
    // Runs in place of showing the dialog. It finds the popup by its object name, so the name
    // "masters" has to stay as it is in the dialog.
    vxmLayoutDialogRunner() = [&](QDialog& d) {
      auto* popup = d.findChild<QComboBox*>("masters");
      for (int i = 0; i < popup->count(); ++i) offered << popup->itemText(i);
      EXPECT_EQ(popup->currentIndex(), 2);
      // False stands for Cancel. The answer must then be cancelled, even though row 2 was current
      // in the popup.
      if (c.pick < 0) return false;
      popup->setCurrentIndex(c.pick);
      return true;
    };
    // Pick 1 maps back to masters[0], "m1". Pick 0 gives noMaster with an empty id, which is
    // distinct from cancelling.
    EXPECT_EQ(vxmChooseMasterDialog(masters, spreads, 1), c.expected);
    EXPECT_EQ(offered, (QStringList{"[None]", "A-Master", "Cover"}));
  }
  vxmLayoutDialogRunner() = saved;
}

TEST(LayoutDialogs, PageNumberPromptAlertAndTheDigitCheck) {
  app();
  auto saved = vxmLayoutDialogRunner();
  vxmLayoutDialogRunner() = [](QDialog& d) {
    auto* field = d.findChild<QLineEdit*>("page");
    EXPECT_EQ(field->text(), "3");
    // setText does not emit editingFinished, so 12 is only returned if the text is read when the
    // dialog is accepted.
    field->setText("12");  // typed, not committed
    return true;
  };
  VXMPageNumberAnswer a = vxmAskLayoutPageNumber("Go to Page", "Page:", 3);
  EXPECT_FALSE(a.cancelled);
  EXPECT_EQ(a.value, 12);
  vxmLayoutDialogRunner() = [](QDialog&) { return false; };
  a = vxmAskLayoutPageNumber("Go to Page", "Page:", 3);
  EXPECT_TRUE(a.cancelled);
  // A cancelled prompt answers 0, not the 3 it was opened with.
  EXPECT_EQ(a.value, 0);

  QString informative;
  vxmLayoutDialogRunner() = [&](QDialog& d) {
    // The alert goes through the same runner as the other dialogs. The cast holds because this one
    // is a QMessageBox.
    informative = static_cast<QMessageBox&>(d).informativeText();
    return true;
  };
  vxmAlertLayoutPageOutOfRange("Go to Page", 9, 5);
  EXPECT_EQ(informative, "There is no page 9 — this document has 5 pages, so positions run from 1 to 5.");
  vxmLayoutDialogRunner() = saved;

  // Only the digits 0 to 9 pass, and empty text passes too. A sign, a space, a line end and the
  // Arabic-Indic digits fail, so QChar::isDigit, which accepts the latter, would be too wide a
  // check.
  struct Case {
    QString text;
    bool ok;
  } cases[] = {{"12", true},        {"", true},           {"1a", false},     {"-3", false},
               {" 1", false},       {QString::fromUtf8("\u0661\u0662"), false}, {"1\r\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(vxmIsWholeNumberText(c.text), c.ok);
  }
}

TEST(PageDisplay, ContinuousFacingFromTheViewMenuReachesEveryWindowsCanvas) {
  app();
  Fixture one, two;
  VXMUndoGatedCanvasView a, b;
  one.ctl->main_skia_view = &a;
  two.ctl->main_skia_view = &b;
  two.ctl->setStores(&one.defaults, &one.prefs);
  auto model = std::make_shared<LayoutRecordingPdfModel>();
  two.ctl->pdf_model = model;
  // Page display needs an engine with page navigation: the PDF document's.
  two.ctl->current_pdf_engine = std::make_shared<PageNavigationEngine>();
  VXMDocManagerResponder r1(one.ctl), r2(two.ctl);
  VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
  // The source is shared by the whole process and these lambdas refer to locals of this test, so
  // it has to be cleared before they go.
  src.all = [&] { return std::vector<VXMMenuDocument>{{one.ctl, &r1}, {two.ctl, &r2}}; };
  // The PDF window is the current one, so validation sees the engine with page navigation and
  // enables Single Page.
  src.current = [&]() -> std::optional<VXMMenuDocument> { return VXMMenuDocument{two.ctl, &r2}; };

  VXMMainMenu menu;
  auto b2 = builderFor(menu.root());
  // Has to run before the lookups below, which search the patched View menu.
  b2->installMenus();
  QAction* single = itemTitled(menu.menu("View"), "Single Page");
  QAction* facing = itemTitled(menu.menu("View"), "Continuous - Facing");
  ASSERT_TRUE(single && facing);
  EXPECT_TRUE(vxmValidateItem(single));
  single->trigger();
  EXPECT_TRUE(a.singlePageActive());
  EXPECT_TRUE(b.singlePageActive());
  facing->trigger();
  EXPECT_FALSE(a.singlePageActive());
  EXPECT_FALSE(b.singlePageActive());
  EXPECT_EQ(model->layouts.back(), "facing+cover");
  // The check marks follow the stored mode ("Continuous" is not checked while facing).
  vxmValidateItem(facing);
  // Validation is what updates a check mark, so both items are validated again before isChecked is
  // read.
  vxmValidateItem(itemTitled(menu.menu("View"), "Continuous"));
  EXPECT_TRUE(facing->isChecked());
  EXPECT_FALSE(itemTitled(menu.menu("View"), "Continuous")->isChecked());

  QAction* fast = itemTitled(menu.menu("View"), "Fast Display (256 px)");
  ASSERT_NE(fast, nullptr);
  fast->trigger();
  // Fast Display is quality 0, the other end from the 2 that "high" gives.
  EXPECT_EQ(a.displayQuality(), 0);
  EXPECT_EQ(b.displayQuality(), 0);
  vxmValidateItem(fast);
  EXPECT_TRUE(fast->isChecked());
  src = {};
}
