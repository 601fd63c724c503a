// The Window menu's palette items of a document: show then hide, one
// visibility for every window, the models bound to the document's engine,
// and the reset that only asks.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/menus/doc_manager_responder.h"
#include "app/menus/responder.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/toolbox/tools_palette.h"
#include "engines/core/text_edit_state.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// A real palette manager over offscreen panels and its own defaults, installed
// as the shared one for the test's life.
struct RealPalettes {
  platform::UserDefaults defaults{""};
  // Declared after the defaults it is built from, so it is destroyed before them.
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  // app() comes before the manager, because the panels a manager opens are widgets and Qt needs
  // its application object before the first widget.
  RealPalettes() {
    app();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
    // One fixed screen of 1440 by 875 starting at y 25 keeps panel placement independent of the
    // machine that runs the test.
    manager->setScreensForTesting({QRectF(0, 25, 1440, 875)});
    VXMPaletteManager::setShared(manager);
  }
  // The destructor body runs before the members go, so the shared pointer is dropped while the
  // manager and its defaults still exist, and the next test does not inherit them.
  ~RealPalettes() { VXMPaletteManager::setShared(nullptr); }
};

// Layers is toggled twice from one document, and the stored flag is checked beside the live state
// each time. Tools is then toggled once from each of two documents, which tells a per-manager
// state from a per-document one.
TEST(PaletteToggles, TwiceShowsThenHidesAcrossWindowsAndMovesTheActiveDocument) {
  RealPalettes palettes;
  Fixture first, second;
  first.ctl->x_toggle_layers_palette();
  EXPECT_TRUE(palettes.manager->isPaletteVisible("Layers"));
  EXPECT_EQ(palettes.defaults.boolean("VXMPaletteVisible.Layers"), true);
  EXPECT_TRUE(palettes.manager->isActiveDoc(first.ctl.get()));
  first.ctl->x_toggle_layers_palette();
  EXPECT_FALSE(palettes.manager->isPaletteVisible("Layers"));
  EXPECT_EQ(palettes.defaults.boolean("VXMPaletteVisible.Layers"), false);

  // Visibility is the manager's: the second window's item hides what the first showed.
  first.ctl->x_toggle_tools_palette();
  ASSERT_TRUE(palettes.manager->isPaletteVisible("Tools"));
  // This toggle only hides a palette, yet it still makes the second document the active one: the
  // document that sent the command becomes active whichever way the toggle goes.
  second.ctl->x_toggle_tools_palette();
  EXPECT_FALSE(palettes.manager->isPaletteVisible("Tools"));
  EXPECT_TRUE(palettes.manager->isActiveDoc(second.ctl.get()));
}

// Each action is sent by name through the responder, as a menu item would send it, and the
// recording manager shows which palette it reached. The four zeros in the expected text are the
// rectangle recorded when the sender is null.
TEST(PaletteToggles, EachItemNamesItsPaletteAndTheResponderRoutesIt) {
  struct Case {
    const char* action;
    const char* palette;
  } const cases[] = {
      {"x_toggle_tools_palette", "Tools"},        {"x_toggle_align_palette", "Align"},
      {"x_toggle_layers_palette", "Layers"},      {"x_toggle_transparency_palette", "Transparency"},
      {"x_toggle_stroke_palette", "Stroke"},      {"x_toggle_swatches_palette", "Swatches"},
      {"x_toggle_ai_console", "AI Console"},      {"x_toggle_gradient_palette", "Gradient"},
      {"x_toggle_pattern_palette", "Pattern"},    {"x_toggle_scripts_palette", "Scripts"},
  };
  PalettesScope scope;
  Fixture f;
  VXMDocManagerResponder responder(f.ctl);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_TRUE(responder.respondsToAction(c.action));
    // Cleared for each case, because the comparison below takes the whole list: a wrong palette
    // fails, and so does a second call.
    scope.palettes->calls.clear();
    responder.performAction(c.action, nullptr);
    EXPECT_EQ(scope.palettes->calls, std::vector<std::string>{std::string("show ") + c.palette + " 0,0,0,0"});
  }
  // A name with the usual x_toggle_ start is still refused when it belongs to no palette.
  EXPECT_FALSE(VXMDocManager::isPaletteToggle("x_toggle_nothing"));
}

// Toggling a palette must point its model at the active engine, or the panel would show another
// document's content. The recording manager opens no real panel, so only the binding is tested
// here.
TEST(PaletteToggles, ModelsAreBoundToTheDocumentsEngineFirst) {
  PalettesScope scope;
  Fixture f;
  f.ctl->x_toggle_stroke_palette();
  // The delegate is held weakly, so lock() is needed to compare it with the engine.
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.ctl->activeEngine());
  f.ctl->x_toggle_layers_palette();
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.js(), f.ctl->activeEngine());
  // No event has been processed since the toggle, so the refresh has been asked for but has not
  // run yet.
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.refreshPending());

  // Swatches load once per engine: a second toggle loads nothing, another engine loads again.
  f.ctl->x_toggle_swatches_palette();
  f.ctl->x_toggle_swatches_palette();
  EXPECT_EQ(f.ctl->panelState().svg_swatches_vm.loads(), 1);
  auto pdf = std::make_shared<RecordingEngine>();
  // Replacing the engine changes what the next palette command binds to. The swatches model
  // compares engines, so its load count goes from 1 to 2 here, while the two toggles above left it
  // at 1.
  f.ctl->current_pdf_engine = pdf;
  f.ctl->showSwatchesPalette();
  EXPECT_EQ(f.ctl->panelState().svg_swatches_vm.js(), pdf);
  EXPECT_EQ(f.ctl->panelState().svg_swatches_vm.loads(), 2);
  f.ctl->x_toggle_align_palette();
  // Align and Stroke share this model. The stroke toggle bound it to the earlier engine, and the
  // align toggle moves it to the new one.
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), pdf);
}

// The whole call list is compared, so a palette shown or hidden by the command itself would fail
// the test: the command leaves the decision to the manager's question.
TEST(PaletteToggles, ResetOnlyAsksTheManager) {
  class AskingPalettes : public RecordingPalettes {
   public:
    // Records the question in place of asking it, so no dialog waits for an answer during the
    // test.
    void confirmResetAllPalettes(QWidget*) override { calls.push_back("confirmResetAllPalettes"); }
  };
  auto palettes = std::make_shared<AskingPalettes>();
  VXMPaletteManager::setShared(palettes);
  Fixture f;
  f.ctl->x_reset_palettes();
  EXPECT_EQ(palettes->calls, std::vector<std::string>{"confirmResetAllPalettes"});
  EXPECT_TRUE(palettes->isActiveDoc(f.ctl.get()));
  // No scope object owns the shared manager in this test, so it is cleared by hand. A failed
  // EXPECT does not return, so this line is still reached.
  VXMPaletteManager::setShared(nullptr);
}

// Activates a drawing, then a PDF document, and checks that each controller's own panel models
// follow its engine. The toolbox hangs on the manager and is rebuilt by the same call: 24 cells
// for the drawing, 19 for the PDF.
TEST(ActiveDocument, TheSecondDocumentRebindsThePalettesModelsAndSwapsTheToolbox) {
  RealPalettes palettes;
  // Declared after the palettes, so it is destroyed before the manager it refers to.
  vxm::toolbox::VXMToolsPaletteRoot toolbox(*palettes.manager);
  Fixture drawing, pdf;
  auto pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  // Engine and tool are set before the document becomes active, because activation is what reads
  // them and hands them to the models.
  pdf.ctl->current_pdf_engine = pdf_engine;
  pdf.ctl->current_tool = vxm_tool::tool_hand;

  palettes.manager->setActiveDoc(drawing.ctl);
  EXPECT_EQ(toolbox.cellCount(), 24);
  EXPECT_EQ(drawing.ctl->panelState().svg_layers_vm.js(), drawing.ctl->activeEngine());

  palettes.manager->setActiveDoc(pdf.ctl);
  EXPECT_TRUE(palettes.manager->isActiveDoc(pdf.ctl.get()));
  EXPECT_EQ(pdf.ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex.lock(), pdf.ctl);
  EXPECT_EQ(pdf.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), pdf_engine);
  EXPECT_EQ(pdf.ctl->panelState().svg_layers_vm.js(), pdf_engine);
  EXPECT_EQ(pdf.ctl->panelState().svg_swatches_vm.js(), pdf_engine);
  EXPECT_EQ(pdf.ctl->panelState().svg_links_vm.js(), pdf_engine);
  EXPECT_EQ(pdf.ctl->panelState().svg_tool_sui_vm.currentTool(), vxm_tool::tool_hand) << "its tool applied again";
  EXPECT_EQ(toolbox.cellCount(), 19);
  EXPECT_TRUE(toolbox.cell(vxm_tool::tool_pdf_highlight)->isEnabled());

  // Made active again with nothing changed: no second rebinding.
  pdf.ctl->panelState().svg_links_vm.setJs(nullptr);
  // The null just put into the links model is a marker: a second rebinding would replace it with
  // pdf_engine, as the first activation did.
  palettes.manager->setActiveDoc(pdf.ctl);
  EXPECT_EQ(pdf.ctl->panelState().svg_links_vm.js(), nullptr);
}

// The document window: answers Save and Close and counts them.
class DocumentWindow : public QWidget, public VXMResponder {
 public:
  int saves = 0, closes = 0;
  // The names are matched whole, with their trailing colon.
  bool respondsToAction(std::string_view action) const override {
    return action == "saveDocument:" || action == "performClose:";
  }
  // The conditional picks one of the two counters and the increment applies to it. Whatever is not
  // a save counts as a close, so a caller must ask respondsToAction first.
  void performAction(std::string_view action, QObject*) override { ++(action == "saveDocument:" ? saves : closes); }
};

// A palette panel has the keyboard while the document is another window. The test follows each
// chord to where it ends up: the text field while it has something to undo or redo, then the
// document's engine, and for Save and Close the document window.
TEST(PaletteChords, UndoGoesToTheFieldThenTheDocumentAndSaveAndCloseToTheDocument) {
  RealPalettes palettes;
  // The body must be registered before setPaletteVisible, which creates the panel from it.
  vxm::palettes::PaletteWindowManager::registerBody("Info", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* field = new QLineEdit(body);
    field->setObjectName("field");
    layout->addWidget(field);
    // Leaves empty panel below the field, where the last click of the test can land without
    // hitting a control.
    layout->addSpacing(40);
    return body;
  });
  Fixture f;
  auto engine = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = engine;
  DocumentWindow window;
  VXMUndoGatedCanvasView canvas;  // leaves the window before the window goes
  auto* layout = new QVBoxLayout(&window);
  // The window would delete its children on destruction, and this canvas lives on the stack. Being
  // declared later it is destroyed first, and its destructor takes it out of the window.
  canvas.setParent(&window);
  layout->addWidget(&canvas);
  f.ctl->main_skia_view = &canvas;
  f.vc->root = &window;
  window.show();
  palettes.manager->setActiveDoc(f.ctl);
  palettes.manager->setPaletteVisible("Info", &window, QRect());
  QCoreApplication::processEvents();
  auto* panel = palettes.manager->existingPanel("Info");
  ASSERT_NE(panel, nullptr);
  auto* field = panel->findChild<QLineEdit*>("field");
  ASSERT_NE(field, nullptr);
  panel->activateWindow();
  // Focus is only real in the active window, so the rest of the test makes no sense until the
  // panel is active. The wait gives up after 30 seconds.
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 30000));
  field->setFocus();
  QTest::keyClicks(field, "12");

  // The line edit joins uninterrupted typing into one undo step, so one Ctrl+Z removes both
  // digits. The field then has nothing left to undo, and the next one goes to the engine.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "") << "the field's own typing first";
  EXPECT_EQ(engine->undos, 0);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(engine->undos, 1) << "then the document";
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field->text(), "12") << "the field redoes its typing";
  // The field has already redone its only step, so this redo falls through to the engine,
  // mirroring the undo above.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(engine->redos, 1);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(engine->undos, 1) << "Ctrl+Alt+Z is not the panel's";

  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
  // With Shift added the chord is no longer Save, so the count below stays at 1.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(window.saves, 1);
  EXPECT_EQ(window.closes, 1);

  // A click 2 points beside the field keeps the editing; 4 points beside it ends it.
  const QPoint right_edge = field->mapTo(panel, QPoint(field->width(), field->height() / 2));
  // The mapped point is already one past the field's last pixel. For a field 100 wide the last
  // pixel is at 99, the point is at 100 and the click lands at 101.
  QTest::mouseClick(panel, Qt::LeftButton, {}, right_edge + QPoint(1, 0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(field->hasFocus());
  const QPoint below = field->mapTo(panel, QPoint(field->width() / 2, field->height() - 1));
  // For a field 20 high the last row is 19 and the click lands at 24, 4 past the edge at 20 and
  // still inside the panel.
  QTest::mouseClick(panel, Qt::LeftButton, {}, below + QPoint(0, 5));
  QCoreApplication::processEvents();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 30000)) << "the document window takes the keyboard back";
  EXPECT_EQ(QApplication::focusWidget(), &canvas) << "and its canvas has the focus";

  panel->hide();
  // The fixture was declared before the canvas and the window and so outlives both. Its raw
  // pointers are cleared before those two are destroyed.
  f.ctl->main_skia_view = nullptr;
  f.vc->root = nullptr;
}

// Tab hides the visible palettes and a second Tab brings the same ones back. The test runs that
// cycle with and without Shift, then tries the places where Tab must keep its ordinary meaning.
TEST(PaletteTabKey, TabAndShiftTabOnTheDocumentWindowAndWhenTheyAreLeftAlone) {
  RealPalettes palettes;
  vxm::palettes::PaletteWindowManager::registerBody("Info", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    (new QVBoxLayout(body))->addWidget(new QLineEdit(body));
    return body;
  });
  Fixture f;
  DocumentWindow window;
  VXMUndoGatedCanvasView canvas;  // leaves the window before the window goes
  auto* layout = new QVBoxLayout(&window);
  canvas.setParent(&window);
  canvas.setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(&canvas);
  // A second widget that can take the focus, used below as the text field in which Tab must not
  // toggle palettes.
  auto* name = new QLineEdit(&window);
  layout->addWidget(name);
  f.ctl->main_skia_view = &canvas;
  f.vc->root = &window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  palettes.manager->setActiveDoc(f.ctl);
  for (const char* palette : {"Tools", "Layers", "Info"}) palettes.manager->setPaletteVisible(palette, &window, QRect());
  QCoreApplication::processEvents();
  // Showing the panels may have taken the activation away, and Tab is ignored while a palette is
  // the key window, so the document window is activated again.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  // Lists the visible palettes in a fixed order, not the order they were shown in, so the results
  // can be compared as whole vectors.
  auto shown = [&palettes] {
    std::vector<std::string> out;
    for (const char* palette : {"Tools", "Layers", "Info"})
      if (palettes.manager->isPanelVisible(palette)) out.push_back(palette);
    return out;
  };
  using Names = std::vector<std::string>;
  canvas.setFocus();

  QTest::keyClick(&canvas, Qt::Key_Tab);
  EXPECT_EQ(shown(), Names{});
  QTest::keyClick(&canvas, Qt::Key_Tab);
  EXPECT_EQ(shown(), (Names{"Tools", "Layers", "Info"}));
  // Qt reports Shift+Tab as Key_Backtab, so the test sends that key and not Key_Tab with Shift.
  QTest::keyClick(&canvas, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(shown(), Names{"Tools"}) << "Shift-Tab spares the toolbox";
  QTest::keyClick(&canvas, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(shown(), (Names{"Tools", "Layers", "Info"}));
  QTest::keyClick(&canvas, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(shown().size(), 3u) << "Ctrl+Tab is not the toggle";

  // Left alone: in a text field of the window, while canvas text is edited,
  // and while a palette is the key window.
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(shown().size(), 3u);
  canvas.setFocus();
  VXMTextEditState::shared().set_is_text_editing(true);
  QTest::keyClick(&canvas, Qt::Key_Tab);
  // The editing state is shared by the whole process. It is put back right after the key press,
  // before anything is checked, so the later cases do not run with it set.
  VXMTextEditState::shared().set_is_text_editing(false);
  EXPECT_EQ(shown().size(), 3u);
  vxm::palettes::VXMPalettePanel* info = palettes.manager->existingPanel("Info");
  ASSERT_NE(info, nullptr);
  info->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(info, 30000));
  QTest::keyClick(info, Qt::Key_Tab);
  EXPECT_EQ(shown().size(), 3u);

  for (const char* palette : {"Tools", "Layers", "Info"}) palettes.manager->hidePalette(palette);
  f.ctl->main_skia_view = nullptr;
  f.vc->root = nullptr;
}

}  // namespace
