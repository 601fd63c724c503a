// The Type menu's commands on a recording engine and a recording canvas:
// the value dialogs' start values and their trials, change case (the canvas
// first, else the engine, reported as a gap without a canvas), alignment
// codes, Area Type Options in both forms with the exact dictionaries written
// back, Type on a Path Options only on the drawing engine, and the thread
// commands.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/text_options_dialogs.h"
#include "app/dialogs/text_value_dialog.h"
#include "engines/core/reporting.h"
#include "engines/panel/selected_panel.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// The PDF engine's place: records the text operations; each applied value
// leaves one step at the next undo position.
class TextCommandsEngine : public RecordingEngine {
 public:
  std::vector<std::string> calls;
  // Weak because the controller already holds the engine through current_pdf_engine; a shared
  // pointer back would keep both alive for good.
  std::weak_ptr<VXMDocManager> ctl;
  // The engine's own copy of the undo position: a step raises it, an undo lowers it, and either
  // way it is handed to the controller.
  int64_t position = 0;

  // The undo pointer moves before completion is reported, so code that continues from done already
  // finds the new position. The preview's undo depends on a trial having left such a step.
  void step(const std::string& what, VXMDone done) {
    calls.push_back(what);
    if (auto c = ctl.lock()) c->setUndoStackPointer(++position);
    vxm_complete(done);
  }
  // int() drops the fraction to keep the log short: 40.0 is logged as "tracking 40", and 40.7
  // would be logged the same way.
  void js_set_text_tracking_a(double v, VXMDone done) override { step("tracking " + std::to_string(int(v)), done); }
  void js_set_text_leading_a(double v, VXMDone done) override { step("leading " + std::to_string(int(v)), done); }
  void js_set_text_word_spacing_a(double v, VXMDone done) override { step("spacing " + std::to_string(int(v)), done); }
  void js_set_text_align_a(const std::string& code, VXMDone done) override { step("align " + code, done); }
  void js_set_text_case_a(const std::string& mode, VXMDone done) override { step("case " + mode, done); }
  // Runs at once and has no completion to report. After one trial the position goes from 1 back to
  // 0.
  void js_menu_undo_now() override {
    calls.push_back("undo");
    if (auto c = ctl.lock()) c->setUndoStackPointer(--position);
  }
};

// Answers the controller's questions from fields a test fills in beforehand and logs the commands
// it receives. It keeps its own list, apart from the engine's, so a test can tell which of the two
// was asked.
class TextCommandsCanvas : public VXMSkiaView {
 public:
  std::vector<std::string> calls;
  // The answer to a change of case: true means the text being edited took it, false passes the
  // command on to the engine.
  bool editingAcceptsCase = false;
  // Empty means there is no single area text to describe, and then no options dialog opens.
  std::optional<AreaTypeOptions> snapshot;
  // Stays empty until the dialog writes, which tells "never written" from "written with an empty
  // dictionary".
  std::optional<AreaTypeOptions> written;
  std::map<std::string, double> threads;

  bool textEditChangeCase(const std::string& mode) override {
    calls.push_back("case " + mode);
    return editingAcceptsCase;
  }
  std::optional<AreaTypeOptions> areaTypeOptions() const override { return snapshot; }
  bool setAreaTypeOptions(const AreaTypeOptions& options) override {
    written = options;
    return true;
  }
  void textThreadCreate() override { calls.push_back("thread create"); }
  void textThreadRelease() override { calls.push_back("thread release"); }
  void textThreadRemove() override { calls.push_back("thread remove"); }
  std::map<std::string, double> textThreadCaps() const override { return threads; }
};

// A controller wired to the recording engine and, unless told otherwise, to the recording canvas.
// Dialogs are looked up in the list of open ones, which is shared by all controllers, so each
// document must close its own before the next one is examined.
struct TextCommandsDoc : Fixture {
  std::shared_ptr<TextCommandsEngine> engine = std::make_shared<TextCommandsEngine>();
  TextCommandsCanvas canvas;
  explicit TextCommandsDoc(bool withCanvas = true) {
    engine->ctl = ctl;
    ctl->current_pdf_engine = engine;
    // Without a canvas the member still exists but is not attached; its empty call list can then
    // be compared like that of an attached one.
    if (withCanvas) ctl->main_skia_view = &canvas;
  }
  // The body runs before the members and the base fixture are destroyed, so closing dialogs and
  // the work they queue still find the canvas, the engine and the controller.
  ~TextCommandsDoc() {
    ctltest::closeOpenDialogs();
    drain();
  }
  // Gives the first open view of the wanted type, or null when there is none.
  template <class View>
  View* open() const {
    std::vector<View*> views = ctltest::openDialogViews<View>();
    return views.empty() ? nullptr : views.front();
  }
  // The empty string means that no dialog with a window is open. Tests use it to check both that a
  // dialog closed and that none appeared.
  std::string title() const {
    for (const auto& d : VXMFloatingDialog::openDialogs())
      if (d->window) return d->window->windowTitle().toStdString();
    return "";
  }
  // Imitates a menu item that carries its value in the action's data. The item lives only for the
  // duration of the call. A failed ASSERT here leaves this helper but not the calling test, which
  // goes on.
  void send(const char* action, const QVariant& represented = {}) {
    QAction item;
    item.setData(represented);
    ASSERT_TRUE(ctl->performMenuAction(action, &item)) << action;
  }
  void selectionDescription(const char* json) { ctl->applySelectedPanel(SVGSelectedPanel::fromJSONText(json)); }
};

// Replaces the field's text by keystrokes but does not commit it. The caller decides what follows:
// Return, Escape, the preview's pause or OK.
void text_commands_type(QLineEdit* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

// ---- the value dialogs ----------------------------------------------------------------------------

TEST(TextCommands, ValueDialogsStartFromTheLastSelectionAndLeaveOneStep) {
  TextCommandsDoc doc;
  doc.selectionDescription(R"({"has_selection": true, "tagName": "text", "text_tracking": 25, "text_leading": 30})");
  EXPECT_EQ(VXMSelectionTextMetrics::last().tracking, 25);
  // A metric missing from the description stays empty instead of becoming 0; the spacing dialog
  // then shows 0 as its start value.
  EXPECT_EQ(VXMSelectionTextMetrics::last().wordSpacing, std::nullopt);
  struct Case {
    const char* action;
    const char* title;
    const char* start;
    const char* call;
  } const cases[] = {
      {"x_text_tracking", "Tracking", "25", "tracking 40"},
      {"x_text_leading", "Leading", "30", "leading 40"},
      {"x_text_word_spacing", "Spacing", "0", "spacing 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // One document serves the three rows, so the list is emptied to leave only this row's call for
    // the comparison.
    doc.engine->calls.clear();
    doc.send(c.action);
    EXPECT_EQ(doc.title(), c.title);
    VXMTextValueDialog* view = doc.open<VXMTextValueDialog>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->valueField()->text(), c.start);
    // 40 and OK within the pause: no trial, one step with 40.
    text_commands_type(view->valueField(), "40");
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    EXPECT_EQ(doc.title(), "") << "OK closes the dialog";
    drain();
    EXPECT_EQ(doc.engine->calls, std::vector<std::string>{c.call});
  }
  // A description without text metrics starts the next dialog at 0.
  doc.selectionDescription(R"({"has_selection": true, "tagName": "rect"})");
  doc.send("x_text_tracking");
  // This dialog is left open on purpose of no check; the document's destructor closes it.
  EXPECT_EQ(doc.open<VXMTextValueDialog>()->valueField()->text(), "0");
}

// A trial is a real engine step, so leaving the dialog has to remove it. Cancel and the close box
// must give the same result.
TEST(TextCommands, ATrialIsTakenBackByCancelAndTheCloseBox) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "the close box" : "Cancel");
    TextCommandsDoc doc;
    doc.selectionDescription(R"({"has_selection": true, "tagName": "text", "text_tracking": 25})");
    doc.send("x_text_tracking");
    VXMTextValueDialog* view = doc.open<VXMTextValueDialog>();
    ASSERT_TRUE(view);
    text_commands_type(view->valueField(), "50");
    // Typing starts a pause of kDelayMs before the trial is sent. The extra 100 ms make sure it
    // has run out; the drain then lets the request reach the engine.
    QTest::qWait(VXMTextValuePreview::kDelayMs + 100);
    drain();
    EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"tracking 50"});
    if (closeBox) {
      view->window()->close();
    } else {
      QTest::keyClick(view->valueField(), Qt::Key_Escape);
    }
    drain();
    // The trial is taken back by one undo and not by setting the earlier 25 again, which would
    // leave a second step behind.
    EXPECT_EQ(doc.engine->calls, (std::vector<std::string>{"tracking 50", "undo"}));
    EXPECT_EQ(doc.engine->position, 0);
  }
}

// ---- change case and alignment --------------------------------------------------------------------------

TEST(TextCommands, ChangeCaseGoesToTheCanvasFirstAndReportsTheGapWithoutOne) {
  // canvas says whether one is attached, accepts what it answers. The engine is asked only when
  // the canvas is absent or declines, and only the absent one is reported as a gap: declining is
  // normal and gives no warning.
  struct Case {
    const char* name;
    bool canvas, accepts;
    std::vector<std::string> canvasCalls, engineCalls;
    int warnings;
  } const cases[] = {
      {"edited in place", true, true, {"case upper"}, {}, 0},
      {"the canvas declines", true, false, {"case upper"}, {"case upper"}, 0},
      {"no canvas", false, false, {}, {"case upper"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCommandsDoc doc(c.canvas);
    doc.canvas.editingAcceptsCase = c.accepts;
    // Taken just before the command, so only lines logged from here on are counted.
    const size_t mark = logMark();
    doc.send("x_change_case:", QString("upper"));
    drain();
    EXPECT_EQ(doc.canvas.calls, c.canvasCalls);
    EXPECT_EQ(doc.engine->calls, c.engineCalls);
    EXPECT_EQ(logLinesWith("edit_command_smart('case_upper'): no native twin webview-free — the invoking control "
                           "must be claimed natively or greyed (GAP-TEXT-12)",
                           mark),
              c.warnings);
    if (!c.canvas) {
      EXPECT_TRUE(vxm_dead_path_reported("skia:edit_command_smart"));
    }
  }
  TextCommandsDoc doc;
  // A number in place of text and a missing value are both dropped without a call. The third
  // command has a proper code, so its single entry shows that sending itself works.
  doc.send("x_change_case:", 3);
  doc.send("x_text_align:");
  doc.send("x_text_align:", QString("jc"));
  drain();
  EXPECT_TRUE(doc.canvas.calls.empty());
  EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"align jc"});
}

// ---- Area Type Options ------------------------------------------------------------------------------------

TEST(TextCommands, AreaTypeOptionsReadsTheSnapshotAndWritesTheFormsDictionary) {
  using AO = VXMSkiaView::AreaTypeOptions;
  {
    // With no snapshot set, the command opens nothing and leaves one line in the log. The
    // enclosing block ends this document before the cases begin.
    TextCommandsDoc doc;
    const size_t mark = logMark();
    doc.send("x_area_type_options");
    EXPECT_EQ(doc.title(), "");
    EXPECT_EQ(logLinesWith("Area Type Options: no area-text snapshot at click time — the selection is not a single "
                           "area text; nothing presented",
                           mark),
              1);
  }
  struct Case {
    const char* name;
    // Chooses the opener: the canvas route gives the compact form, the menu command the full one.
    bool fromCanvas;
    AO snapshot;
    // The insets start chained when the four are equal: 4, 4, 4, 4 is chained, a left inset of 5
    // breaks it, and four missing ones count as 0 and are chained.
    bool chained;
    // The mode the form shows at first; both "legacy" and a missing baseline appear as "ascent".
    const char* shownMode;
    std::function<void(VXMAreaTypeOptionsDialog&)> edit;
    // The whole dictionary handed back. The compact form leaves out width, height and baseline
    // even when the snapshot had them. The full form adds the baseline keys only after the user
    // has picked a mode, so an untouched "legacy" is not overwritten by the "ascent" on show.
    AO written;
  } const cases[] = {
      {"the compact form writes the insets and the justification",
       true,
       {{"width", 200.0}, {"height", 80.0}, {"insetTop", 4.0}, {"insetRight", 4.0}, {"insetBottom", 4.0},
        {"insetLeft", 4.0}, {"vAlign", std::string("bottom")}, {"firstBaseline", std::string("cap")}},
       true,
       "cap",
       [](VXMAreaTypeOptionsDialog& d) { text_commands_type(d.field("insetLeft"), "6"); },
       {{"insetTop", 6.0}, {"insetRight", 6.0}, {"insetBottom", 6.0}, {"insetLeft", 6.0},
        {"vAlign", std::string("bottom")}}},
      {"the full form without a baseline change",
       false,
       {{"width", 200.0}, {"height", 80.0}, {"insetTop", 4.0}, {"insetRight", 4.0}, {"insetBottom", 4.0},
        {"insetLeft", 5.0}, {"firstBaseline", std::string("legacy")}, {"firstBaselineMin", 3.0}},
       false,
       "ascent",
       [](VXMAreaTypeOptionsDialog& d) { text_commands_type(d.field("width"), "150"); },
       {{"width", 150.0}, {"height", 80.0}, {"insetTop", 4.0}, {"insetRight", 4.0}, {"insetBottom", 4.0},
        {"insetLeft", 5.0}, {"vAlign", std::string("top")}}},
      {"the full form with a new first baseline; missing and mistyped keys count as missing",
       false,
       {{"width", std::string("wide")}, {"vAlign", 3.0}},
       true,
       "ascent",
       [](VXMAreaTypeOptionsDialog& d) {
         QComboBox* modes = d.baselinePicker();
         // Looked up by the stored key and not by the visible label.
         const int fixed = modes->findData(QString("fixed"));
         modes->setCurrentIndex(fixed);
         // QComboBox emits activated only for a choice made by the user, so setCurrentIndex alone
         // would not count as picking a new baseline.
         Q_EMIT modes->activated(fixed);
         text_commands_type(d.field("fixedMin"), "12");
       },
       {{"width", 0.0}, {"height", 0.0}, {"insetTop", 0.0}, {"insetRight", 0.0}, {"insetBottom", 0.0},
        {"insetLeft", 0.0}, {"vAlign", std::string("top")}, {"firstBaseline", std::string("fixed")},
        {"firstBaselineMin", 12.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCommandsDoc doc;
    // Has to be in place before the dialog opens, since the form fills itself from it then.
    doc.canvas.snapshot = c.snapshot;
    if (c.fromCanvas) {
      doc.ctl->openGuideDialog("areatext", 0, 0);
    } else {
      doc.send("x_area_type_options");
    }
    EXPECT_EQ(doc.title(), c.fromCanvas ? "Text Frame Options" : "Area Type Options");
    VXMAreaTypeOptionsDialog* view = doc.open<VXMAreaTypeOptionsDialog>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->compact, c.fromCanvas);
    EXPECT_EQ(view->insetChained, c.chained);
    EXPECT_EQ(view->values.mode, c.shownMode);
    // In Qt, setFocus takes effect only in an active window, and the typing helper relies on it.
    view->window()->activateWindow();
    // In the compact case only the left inset is typed, but the chain carries the 6 to the other
    // three, and the written dictionary has 6 four times.
    c.edit(*view);
    // The last field has received keystrokes only, so OK must also take up text that was not
    // committed.
    view->pressOK();
    EXPECT_EQ(doc.title(), "");
    ASSERT_TRUE(doc.canvas.written);
    EXPECT_EQ(*doc.canvas.written, c.written);
  }
  // Lengths show in the display unit.
  TextCommandsDoc doc;
  // The settings are copied, changed in one place and set again as a whole, which leaves the other
  // preferences alone.
  vxm::KDSettings mm = doc.prefs.settings();
  mm.units = "mm";
  doc.prefs.setSettings(mm);
  doc.canvas.snapshot = AO{{"insetTop", 72.0}};
  doc.send("x_area_type_options");
  // 72 pt are 25.4 mm. The expected text goes through QLocale because the decimal sign follows the
  // default locale.
  EXPECT_EQ(doc.open<VXMAreaTypeOptionsDialog>()->field("insetTop")->text(), QLocale().toString(25.4));
}

// ---- Type on a Path Options and threads ---------------------------------------------------------------------

TEST(TextCommands, TypeOnAPathOptionsOpensNothingOffTheDrawingEngine) {
  // Both halves end with no dialog but for different reasons: here the active engine is the wrong
  // one, below it is the right one with nothing suitable selected.
  TextCommandsDoc pdf;  // the PDF engine's place
  pdf.send("x_type_on_path_options");
  drain();
  EXPECT_EQ(pdf.title(), "");
  TextCommandsDoc drawing;
  drawing.ctl->current_pdf_engine = nullptr;  // the native engine, nothing on a path selected
  drawing.send("x_type_on_path_options");
  drain();
  EXPECT_EQ(drawing.title(), "");
}

TEST(TextCommands, ThreadCommandsGoToTheCanvasAndRefreshTheirFlags) {
  {
    TextCommandsDoc doc(false);
    // Set by hand, so a refresh that ran without a canvas would be noticed.
    doc.ctl->menuState().caps.text_thread_create_available = true;
    for (const char* a : {"x_text_thread_create", "x_text_thread_release", "x_text_thread_remove"}) doc.send(a);
    EXPECT_TRUE(doc.ctl->menuState().caps.text_thread_create_available)
        << "without a canvas nothing changes, flags included";
  }
  TextCommandsDoc doc;
  doc.canvas.threads = {{"create", 0}, {"release", 1}, {"remove", 1}};
  // The opposite of what the canvas reports for "create". Only a real refresh after the command
  // can turn it off; 0 reads as unavailable and 1 as available.
  doc.ctl->menuState().caps.text_thread_create_available = true;
  doc.send("x_text_thread_create");
  EXPECT_FALSE(doc.ctl->menuState().caps.text_thread_create_available);
  EXPECT_TRUE(doc.ctl->menuState().caps.text_thread_release_available);
  doc.send("x_text_thread_release");
  doc.send("x_text_thread_remove");
  EXPECT_EQ(doc.canvas.calls, (std::vector<std::string>{"thread create", "thread release", "thread remove"}));
  // Thread commands belong to the canvas alone and leave no step on the engine.
  EXPECT_TRUE(doc.engine->calls.empty());
}

}  // namespace
